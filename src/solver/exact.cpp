// The search for the fewest moves, then the fewest keys, playing every key
// through the game's turn on worlds of the level, one per thread: the
// parts the best-first skeleton (solver/bestfirst.h) is given.
//
// A* on (moves, keys) with the facts' bound on moves, a bucket of one label
// at a time. A step from a state is one of the eight actions, a step key
// or the action key towards each direction, after the turn key that faces
// the figure that way when it does not already: a key that only turns
// leads nowhere else, so the best sequences never press one but before an
// action. On a flat board a step is the figure's cheapest walk to a place
// and the key that moves a box from there. The workers play the keys of
// the states next in the queue, each on a world of its own, and report
// what they did; the reports are merged in the order of the states and
// keys, each part of the state store by a thread of its own, so that the
// result is the one a single thread finds.
#include "solver/exact.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "levelio/objectcodes.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/game.h"
#include "solver/bestfirst.h"
#include "solver/board.h"
#include "solver/facts.h"
#include "solver/search.h"
#include "solver/store.h"
#include "solver/walk.h"
#include "solver/world.h"
#include "world/level.h"

namespace solver {

namespace {

// The level as record bytes without its movable objects, to write a record
// for any position (the slow way of trying a key).
class StillLife {
 public:
  explicit StillLife(const World &w)
      : sx_(w.map->sizeX), sy_(w.map->sizeY), sz_(w.map->sizeZ), codes_(size_t(3) * w.cellCount(), codeEmpty) {
    for (int z = 0; z < sz_; z++)
      for (int y = 0; y < sy_; y++)
        for (int x = 0; x < sx_; x++) {
          const Cell *c = w.map->cells[x][y][z];
          size_t at = 3 * size_t(w.indexOf(c));
          for (int i = 0; i < c->count; i++) {
            Obj *o = c->objs[i];
            if (o->hasClass(class_MovableObj)) continue;
            const ObjectCode *row = objectCodeOf(o);
            codes_[at++] = row ? row->code : codeEnd;
          }
        }
  }

  std::string recordFor(const Position &p) const {
    std::vector<uint8_t> codes = codes_;
    auto put = [&](uint32_t cell, uint8_t code) {
      size_t at = 3 * size_t(cell);
      while (at < 3 * size_t(cell) + 2 && codes[at] != codeEmpty) at++;
      codes[at] = code;
    };
    put(p.figure, codePlayer);
    for (uint32_t b : p.boxes) put(b, codeBox);
    std::ostringstream out;
    writeRecordHead(out, sx_, sy_, sz_, sz_);
    out.write(reinterpret_cast<const char *>(codes.data()), static_cast<std::streamsize>(codes.size()));
    return out.str();
  }

 private:
  int sx_, sy_, sz_;
  std::vector<uint8_t> codes_;
};

// A search label: counted moves first, then keys, in one comparable number.
uint64_t label(uint32_t moves, uint32_t keys) { return (uint64_t(moves) << 32) | keys; }
uint32_t movesOf(uint64_t l) { return static_cast<uint32_t>(l >> 32); }

const uint32_t noParent = 0xFFFFFFFFu;

// What the search keeps of a state beside its packed position: the state it
// was best reached from and the key, its counted moves and keys so far, its
// lower bound, and the bound's part that depends on the boxes alone (which
// the states the figure walks to without moving a box share). Where a step
// is a walk and a box move, `from` is the cell the box was moved from and
// `key` holds the facing it was moved with in bits 3-4.
#pragma pack(push, 1)
struct Payload {
  uint32_t parent;
  uint8_t key;
  uint16_t moves, keys, bound, part;
  uint32_t from;
};
#pragma pack(pop)
static_assert(sizeof(Payload) == 17, "the payload is packed");

// Counted moves and keys are kept in 16 bits; a search that gets beyond
// them gives up at its limit.
const uint32_t labelCeiling = 0xFFFF;

// One key tried from one state, as a worker reports it to the merge.
struct Tried {
  uint32_t parent;
  uint8_t key;    // as in the payload
  int8_t end;
  uint16_t moves;
  uint16_t keys;  // 1, or 2 with the turn it needs first; a walk's keys too
  uint32_t bound, part;
  uint32_t hash;  // of the packed position, for the state index
  uint32_t from;
};

class ExactSearch : SearchBase {
 public:
  ExactSearch(const std::string &record, const SolveOptions &o, const TestSwitches &switches, Prepared &prepared,
              Stopper &stopper, MemoryBudget &budget);
  // The parts of the skeleton (solver/bestfirst.h).
  bool start();
  bool found() const { return haveGoal_; }
  bool answer();
  SolveResult &done(SolveResult::Status s);
  bool pick(size_t *tasks);
  void expand(int w, size_t task);
  Verdict expanded();
  Verdict select(size_t *again);
  size_t mergeWork();
  void merge(uint32_t first, uint32_t step);
  Verdict queue();

 private:
  // A state's tried keys, grouped by the store their positions belong in
  // (in the order tried within each), so that the merge of one store reads
  // only its own.
  struct Slot {
    std::vector<uint8_t> records;
    uint32_t starts[ShardedStore::shards + 1];  // per store: its first record
  };
  // One state's expansion on one thread.
  struct Expansion {
    uint32_t state;
    Slot *slot;
    Payload mine;
    Position *p;
    int facing;
    bool action;            // whether the action key may change anything here
    bool assignedHere = false;
    int placedAs = -1;      // the facing the world holds this state with
    size_t made = 0;        // records in the slot
  };
  // What each thread works with, a cache line apart from the next thread's.
  struct Scratch {
    Position here, parent;
    Outcome outcome;
    std::vector<Position> afters;  // the positions of the records, by record
    std::vector<uint8_t> grouped;
    // Per cell and key: where its record is in the slot, for this state.
    std::vector<uint32_t> seen;
    std::vector<size_t> at;
    uint32_t stamp = 0;
  };
  // A run of expanded states of the bucket, merged together.
  struct Merged {
    uint32_t state;
    uint32_t slot;
    Payload from;
  };

  Payload payload(uint32_t s) const { return loadPayload<Payload>(store_.payload(s)); }
  uint64_t labelOf(const Payload &p) const { return label(uint32_t(p.moves) + p.bound, p.keys); }
  bool isAhead(uint32_t s) const { return s < slotOf_.size() && slotOf_[s]; }
  bool enqueue(uint32_t s, uint64_t l);
  void finishBucket();
  size_t pickAhead(const std::vector<uint32_t> &bucket, size_t from);
  bool takeAhead(uint32_t s, uint64_t l);
  void report(Expansion &e, Scratch &mine, Tried t, const Outcome &after);
  void walkToBoxes(int w, Expansion &e);
  bool playKey(int w, Expansion &e, uint8_t a);
  void sift(int w, Expansion &e);
  void groupByStore(int w, Slot &slot);
  bool mergeState(size_t m, uint32_t first, uint32_t step);

  const bool strong_, boxSteps_;
  const size_t recordWidth_;
  std::unique_ptr<StillLife> still_;
  ShardedStore store_;
  std::map<uint64_t, std::vector<uint32_t>> queue_;
  // The few buckets a bucket's states go to, at hand without a look-up.
  // (A bucket's states lead to a few hundred labels.)
  static constexpr size_t recentCount = 1024;
  std::vector<std::pair<uint64_t, std::vector<uint32_t> *>> recent_;
  static size_t recentOf(uint64_t l) { return static_cast<size_t>(((l ^ (l >> 29)) * 0x9E3779B97F4A7C15ull) >> 54); }

  // The best completion found so far: the state it was reached from and the
  // key. It is the answer once nothing queued has a smaller label.
  bool haveGoal_ = false;
  uint64_t goalLabel_ = 0;
  uint32_t goalParent_ = noParent;
  uint8_t goalKey_ = 0;
  uint32_t goalFrom_ = 0;

  PerThread<Scratch> scratch_;
  std::atomic<bool> unplayable_{false}, ceilingHit_{false}, recordsFull_{false};

  // What the keys do from a state depends on its position alone, not on
  // how it was reached: so the states next in the queue are expanded ahead,
  // side by side, into slots, and merged one by one in the queue's order
  // (the order one thread would take), which keeps the result the same.
  static constexpr size_t lookahead = 4096, mostAhead = 65536;
  std::vector<Slot> slots_;
  // Per slot: the state's label when its keys were tried (the keys that
  // lead where a position is stored at no more cost are left out, which
  // holds only for a state reached at no less cost since). Apart from the
  // slots and set before the keys are tried, so that reading it does not
  // wait for the line a worker wrote.
  std::vector<uint64_t> triedAs_;
  std::vector<uint32_t> freeSlots_;
  // Per state: its slot plus one while it is expanded ahead, else 0.
  std::vector<uint32_t> slotOf_;
  size_t readyCount_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ahead_;  // state, slot
  // Where the expansion ahead stopped past the first bucket.
  std::map<uint64_t, std::vector<uint32_t>>::iterator scanned_;
  size_t scannedAt_ = 0;
  size_t at_ = 0;  // the next state of the first bucket

  // The merge of a run: first each store takes, side by side with the
  // others, the tried keys whose positions belong in it, in the run's order
  // (a position is in one store only, so every state is found, added and
  // given its best label exactly as one thread going through the run
  // would); then the states whose labels got better are queued in the
  // run's order.
  std::vector<Merged> run_;
  // Per tried key of the run: the state it leads to plus one when its label
  // got better there, else 0, and the label it got.
  std::vector<uint32_t> better_;
  std::vector<uint64_t> betterLabel_;
  std::vector<size_t> firstOf_;  // per state of the run: where its keys start in better_
  size_t keys_ = 0;
  std::atomic<bool> full_{false}, ceiling_{false};
  size_t nextProgress_ = 100000, slotsCharged_ = 0;
};

ExactSearch::ExactSearch(const std::string &record, const SolveOptions &o, const TestSwitches &switches,
                         Prepared &prepared, Stopper &stopper, MemoryBudget &budget)
    : SearchBase(record, o, switches, prepared, stopper, budget),
      strong_(board_ != nullptr),
      // On a board, a step of the search is the figure's cheapest walk to a
      // place and the key that moves a box from there: the positions in
      // between are never states, and a solution's walks between its box
      // moves can all be the cheapest ones.
      boxSteps_(switches.boxSteps && board_ && board_->flat() && !switches.freshWorldEachKey),
      recordWidth_(sizeof(Tried) + width_), store_(width_, sizeof(Payload), &budget_),
      recent_(recentCount), scratch_(static_cast<size_t>(threads_)), scanned_(queue_.end()) {
  if (switches.freshWorldEachKey) still_.reset(new StillLife(*prepared.worlds[0]));
}

bool ExactSearch::enqueue(uint32_t s, uint64_t l) {
  auto &hit = recent_[recentOf(l)];
  if (!hit.second || hit.first != l) hit = {l, &queue_[l]};
  std::vector<uint32_t> &q = *hit.second;
  if (q.size() == q.capacity()) {
    const size_t before = q.capacity();
    q.push_back(s);
    return budget_.resized(before * sizeof(uint32_t), q.capacity() * sizeof(uint32_t));
  }
  q.push_back(s);
  return true;
}

SolveResult &ExactSearch::done(SolveResult::Status s) {
  return ended(result_, s, static_cast<long>(store_.size()), options_.maxStates, budget_);
}

// The root: the start, with its bound.
bool ExactSearch::start() {
  const Position &p = prepared_.start.position;
  std::vector<uint8_t> packed(width_);
  packing_.pack(p, packed.data());
  uint32_t index = 0;
  if (store_.findOrAdd(packed.data(), &index) == StateStore::FULL) return false;
  const uint32_t bound = switches_.prune ? facts_.bound(p) : 0, part = switches_.prune ? facts_.boxPart(p) : 0;
  const Payload root{noParent, 0, 0, 0, static_cast<uint16_t>(std::min<uint32_t>(bound, labelCeiling)),
                     static_cast<uint16_t>(std::min<uint32_t>(part, labelCeiling)), 0};
  storePayload(store_.payload(index), root);
  return enqueue(index, labelOf(root));
}

bool ExactSearch::pick(size_t *tasks) {
  for (;;) {
    if (queue_.empty()) return false;
    const uint64_t now = queue_.begin()->first;
    if (haveGoal_ && goalLabel_ <= now) return false;
    // Nothing joins the bucket while it is expanded: every key adds one to
    // the keys of the label. A state queued again with a better label is
    // skipped where its old label stands.
    const std::vector<uint32_t> &bucket = queue_.begin()->second;
    while (at_ < bucket.size() && labelOf(payload(bucket[at_])) != now) at_++;
    if (at_ == bucket.size()) {
      finishBucket();
      continue;
    }
    *tasks = isAhead(bucket[at_]) ? 0 : pickAhead(bucket, at_);
    return true;
  }
}

void ExactSearch::finishBucket() {
  budget_.give(queue_.begin()->second.capacity() * sizeof(uint32_t));
  if (scanned_ == queue_.begin()) {
    ++scanned_;
    scannedAt_ = 0;
  }
  if (recent_[recentOf(queue_.begin()->first)].second == &queue_.begin()->second)
    recent_[recentOf(queue_.begin()->first)].second = nullptr;
  queue_.erase(queue_.begin());
  at_ = 0;
}

// A state to expand ahead, unless there is no room for more; false then.
bool ExactSearch::takeAhead(uint32_t s, uint64_t l) {
  if (ahead_.size() >= lookahead) return false;
  if (s >= slotOf_.size()) slotOf_.resize(store_.bound(), 0);
  if (slotOf_[s]) return true;
  const Payload p = payload(s);
  if (labelOf(p) == l) {
    if (freeSlots_.empty()) {
      freeSlots_.push_back(static_cast<uint32_t>(slots_.size()));
      slots_.emplace_back();
      triedAs_.push_back(0);
    }
    triedAs_[freeSlots_.back()] = label(p.moves, p.keys);
    ahead_.emplace_back(s, freeSlots_.back());
    freeSlots_.pop_back();
    slotOf_[s] = ahead_.back().second + 1;
    readyCount_++;
  }
  return true;
}

// The live states of the queue to expand ahead, from position `from` of
// its first bucket on, as many as there are free slots. Past the first
// bucket it goes on where it stopped last time (states added behind that
// point are expanded when the queue comes to them).
size_t ExactSearch::pickAhead(const std::vector<uint32_t> &bucket, size_t from) {
  ahead_.clear();
  const uint64_t now = queue_.begin()->first;
  for (size_t i = from; i < bucket.size(); i++)
    if (!takeAhead(bucket[i], now)) break;
  if (scanned_ == queue_.end() || scanned_->first <= now) {
    scanned_ = std::next(queue_.begin());
    scannedAt_ = 0;
  }
  while (scanned_ != queue_.end() && ahead_.size() < lookahead && readyCount_ < mostAhead) {
    const std::vector<uint32_t> &b = scanned_->second;
    while (scannedAt_ < b.size() && takeAhead(b[scannedAt_], scanned_->first)) scannedAt_++;
    if (scannedAt_ < b.size()) break;
    ++scanned_;
    scannedAt_ = 0;
  }
  return ahead_.size();
}

Verdict ExactSearch::expanded() {
  if (unplayable_) {
    result_.why = "a position of the search cannot be set up";
    return SolveResult::UNPLAYABLE;
  }
  if (ceilingHit_) return SolveResult::LIMIT_REACHED;
  if (recordsFull_) return SolveResult::MEMORY_LIMIT;
  return std::nullopt;
}

// The run: the states of the bucket from here on that are expanded (or
// stale); those reached more cheaply since their keys were tried are tried
// again.
Verdict ExactSearch::select(size_t *again) {
  const size_t slotBytes = slots_.size() * (sizeof(Slot) + sizeof(uint64_t)) + slotOf_.capacity() * sizeof(uint32_t);
  if (slotBytes > slotsCharged_) {
    if (!budget_.take(slotBytes - slotsCharged_)) return SolveResult::MEMORY_LIMIT;
    slotsCharged_ = slotBytes;
  }
  const uint64_t now = queue_.begin()->first;
  const std::vector<uint32_t> &bucket = queue_.begin()->second;
  run_.clear();
  ahead_.clear();
  for (; at_ < bucket.size(); at_++) {
    const uint32_t s = bucket[at_];
    const Payload from = payload(s);
    if (labelOf(from) != now) continue;
    if (!isAhead(s)) break;
    const uint32_t slot = slotOf_[s] - 1;
    slotOf_[s] = 0;
    readyCount_--;
    run_.push_back(Merged{s, slot, from});
    if (triedAs_[slot] != label(from.moves, from.keys)) {
      triedAs_[slot] = label(from.moves, from.keys);
      ahead_.emplace_back(s, slot);
    }
  }
  *again = ahead_.size();
  return std::nullopt;
}

// Plays every key from one state into its slot.
void ExactSearch::expand(int w, size_t task) {
  if (stopper_.stop()) return;
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  Expansion e;
  e.state = ahead_[task].first;
  e.slot = &slots_[ahead_[task].second];
  e.slot->records.clear();
  // What the records hold is charged as it grows (the slots are many).
  const size_t heldBefore = e.slot->records.capacity() + mine.grouped.capacity();
  e.p = &mine.here;
  packing_.unpack(store_.key(e.state), e.p);
  e.facing = e.p->facing;
  e.mine = payload(e.state);
  // Where no box can move, the action key changes nothing.
  e.action = !strong_ || facts_.mayMoveBoxFrom(*e.p);
  // When a few boxes near the one that moved last can never all reach
  // marks on their own, nothing from here leads anywhere.
  bool dead = false;
  if (board_ && board_->checksLocally() && e.mine.parent != noParent) {
    packing_.unpack(store_.key(e.mine.parent), &mine.parent);
    dead = board_->deadAfter(w, mine.parent, *e.p);
  }
  if (boxSteps_ && !dead) walkToBoxes(w, e);
  for (uint8_t a = boxSteps_ || dead ? 8 : 0; a < 8; a++)
    if (!playKey(w, e, a)) return;
  sift(w, e);
  groupByStore(w, *e.slot);
  const size_t heldAfter = e.slot->records.capacity() + mine.grouped.capacity();
  if (heldAfter != heldBefore && !budget_.resized(heldBefore, heldAfter)) recordsFull_ = true;
}

// A report of a key that moved a box (or ended the attempt) into the slot.
// The store is looked up only once every key is tried, all of the records'
// memory asked for together: each look-up is mostly a wait for memory.
void ExactSearch::report(Expansion &e, Scratch &mine, Tried t, const Outcome &after) {
  std::vector<uint8_t> &out = e.slot->records;
  const size_t at = out.size();
  out.resize(at + recordWidth_);
  if (after.end == PLAYING) {
    uint8_t *packedAfter = out.data() + at + sizeof t;
    packing_.pack(after.after, packedAfter);
    t.hash = store_.hashOf(packedAfter);
    store_.prefetchSlot(t.hash);
    if (mine.afters.size() <= e.made) mine.afters.resize(e.made + 1);
    mine.afters[e.made] = after.after;
  }
  std::memcpy(out.data() + at, &t, sizeof t);
  e.made++;
}

// On a board: every box move from the places the figure walks to, each
// with the cost of its cheapest walk.
void ExactSearch::walkToBoxes(int w, Expansion &e) {
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  if (++mine.stamp == 0) {
    std::fill(mine.seen.begin(), mine.seen.end(), 0);
    mine.stamp = 1;
  }
  World &world = *prepared_.worlds[static_cast<size_t>(w)];
  const bool walked = board_->walk(w).walk(world, *e.p, facts_, [&](uint32_t node, uint8_t a, const Outcome &after,
                                                                      uint32_t paid) {
    const uint32_t moves = paid >> 16, keys = paid & 0xFFFF;
    if (moves >= labelCeiling || keys >= labelCeiling) {
      ceilingHit_ = true;
      return false;
    }
    const uint8_t key = static_cast<uint8_t>(a | ((node & 3) << 3));
    // The same key from the same cell with another facing: the cheaper one
    // is kept.
    const size_t which = size_t(node / 4) * 8 + a;
    if (which >= mine.seen.size()) {
      mine.seen.resize(which + 1, 0);
      mine.at.resize(which + 1, 0);
    }
    if (mine.seen[which] != mine.stamp) {
      mine.seen[which] = mine.stamp;
      mine.at[which] = e.slot->records.size();
      report(e, mine, Tried{e.state, key, after.end, static_cast<uint16_t>(moves), static_cast<uint16_t>(keys), 0, 0,
                            0, node / 4},
             after);
      return true;
    }
    uint8_t *record = e.slot->records.data() + mine.at[which];
    Tried t;
    std::memcpy(&t, record, sizeof t);
    if (CheapestWalk::cost(t.moves, t.keys) > paid) {
      t.moves = static_cast<uint16_t>(moves);
      t.keys = static_cast<uint16_t>(keys);
      t.key = key;
      std::memcpy(record, &t, sizeof t);
    }
    return true;
  });
  if (!walked && !ceilingHit_) unplayable_ = true;
}

// Plays action `a` (bits 0-1 the direction, bit 2 the action key) from the
// state; false when the world could not be set up.
bool ExactSearch::playKey(int w, Expansion &e, uint8_t a) {
  Position &p = *e.p;
  const int d = a & 3;
  if ((a & 4) && !e.action) return true;
  // Away from the boxes, a step that the figure alone could not take
  // changes nothing.
  if (!(a & 4) && !e.action && strong_ && facts_.stepDoesNothing(p.figure, d)) return true;
  const int key = (a & 4) ? actionKey : stepKey(d);
  p.facing = d;
  Outcome &o = scratch_[static_cast<size_t>(w)].v.outcome;
  // Away from the boxes, a step does what it does with the figure alone,
  // which the facts know (the slow way plays every key, to hold the facts
  // to it).
  const LevelFacts::FigureStep *alone =
      !(a & 4) && !e.action && strong_ && !still_ ? facts_.figureStep(p.figure, d) : nullptr;
  const bool fromFacts = alone && !facts_.boxInColumns(p, p.figure, d) && !facts_.boxInColumns(p, alone->to, -1);
  if (fromFacts) {
    o.end = PLAYING;
    o.moves = alone->moves;
    o.after.figure = alone->to;
    o.after.facing = alone->facing;
    o.after.boxes = p.boxes;
  } else if (still_) {
    World fresh;
    std::string why;
    if (!fresh.load(still_->recordFor(p), &why)) {
      unplayable_ = true;
      return false;
    }
    fresh.figure->turn(static_cast<direction>(d));
    fresh.play(key, &o);
  } else {
    World &world = *prepared_.worlds[static_cast<size_t>(w)];
    if (e.placedAs >= 0) {
      world.figure->turn(static_cast<direction>(d));
    } else if (!world.place(p)) {
      unplayable_ = true;
      return false;
    }
    world.play(key, &o);
  }
  // An action that changed nothing leaves the world in this state (but for
  // the facing), and leads nowhere new.
  const bool unchanged = o.end == PLAYING && o.after.figure == p.figure && o.after.facing == d && o.after.boxes == p.boxes;
  // (A step taken from the facts left the world as it was.)
  if (!fromFacts) e.placedAs = unchanged ? d : -1;
  if (unchanged || o.end == DIED || (o.end != PLAYING && o.end != COMPLETED)) return true;
  const uint8_t keyCount = static_cast<uint8_t>(e.facing == d ? 1 : 2);
  report(e, scratch_[static_cast<size_t>(w)].v, Tried{e.state, a, o.end, static_cast<uint16_t>(o.moves), keyCount, 0, 0, 0, 0}, o);
  return true;
}

// Leaves out the reports whose positions are stored at no more cost
// already (they get nothing from this key: nothing is stored while the
// keys are tried) or are dead, and gives the others their bounds.
void ExactSearch::sift(int w, Expansion &e) {
  std::vector<uint8_t> &out = e.slot->records;
  const Position &p = *e.p;
  const std::vector<Position> &afters = scratch_[static_cast<size_t>(w)].v.afters;
  // The assignment is worked out only for a key that moves a box: the
  // steps of the figure keep the part the state has.
  for (size_t at = 0; at < out.size(); at += recordWidth_) {
    Tried t;
    std::memcpy(&t, out.data() + at, sizeof t);
    if (t.end == PLAYING) store_.prefetchState(t.hash);
  }
  size_t kept = 0, n = 0;
  for (size_t at = 0; at < out.size(); at += recordWidth_, n++) {
    Tried t;
    std::memcpy(&t, out.data() + at, sizeof t);
    if (t.end == PLAYING) {
      uint32_t old = 0;
      if (store_.find(out.data() + at + sizeof t, t.hash, &old)) {
        const Payload known = payload(old);
        if (label(uint32_t(e.mine.moves) + t.moves, uint32_t(e.mine.keys) + t.keys) >= label(known.moves, known.keys))
          continue;
      }
      const Position &after = afters[n];
      const bool sameBoxes = after.boxes == p.boxes;
      if (switches_.prune) {
        t.part = e.mine.part;
        if (!sameBoxes && board_) {
          if (!e.assignedHere) {
            board_->assign(w, p);
            e.assignedHere = true;
          }
          t.part = board_->partAfter(w, after);
        }
        t.bound = facts_.bound(after, t.part);
      }
      if (t.bound == deadBound || (board_ && !sameBoxes && board_->deadlocked(w, p, after))) continue;
    }
    if (kept != at) std::memmove(out.data() + kept + sizeof t, out.data() + at + sizeof t, recordWidth_ - sizeof t);
    std::memcpy(out.data() + kept, &t, sizeof t);
    kept += recordWidth_;
  }
  out.resize(kept);
}

void ExactSearch::groupByStore(int w, Slot &slot) {
  std::vector<uint8_t> &out = slot.records;
  std::vector<uint8_t> &sorted = scratch_[static_cast<size_t>(w)].v.grouped;
  uint32_t *starts = slot.starts;
  std::fill(starts, starts + ShardedStore::shards + 1, 0);
  auto shardAt = [&](size_t at) {
    Tried t;
    std::memcpy(&t, out.data() + at, sizeof t);
    return t.end == COMPLETED ? 0 : ShardedStore::shardOf(t.hash);
  };
  for (size_t at = 0; at < out.size(); at += recordWidth_) starts[shardAt(at) + 1]++;
  for (uint32_t i = 0; i < ShardedStore::shards; i++) starts[i + 1] += starts[i];
  sorted.resize(out.size());
  uint32_t fill[ShardedStore::shards];
  std::copy(starts, starts + ShardedStore::shards, fill);
  for (size_t at = 0; at < out.size(); at += recordWidth_)
    std::memcpy(sorted.data() + size_t(fill[shardAt(at)]++) * recordWidth_, out.data() + at, recordWidth_);
  std::copy(sorted.begin(), sorted.end(), out.begin());
}

size_t ExactSearch::mergeWork() {
  firstOf_.clear();
  keys_ = 0;
  for (const Merged &m : run_) {
    firstOf_.push_back(keys_);
    keys_ += slots_[m.slot].records.size() / recordWidth_;
  }
  better_.assign(keys_, 0);
  betterLabel_.resize(keys_);
  return keys_;
}

void ExactSearch::merge(uint32_t first, uint32_t step) {
  for (size_t m = 0; m < run_.size(); m++)
    if (!mergeState(m, first, step)) return;
}

// The tried keys of state `m` of the run whose positions belong in stores
// first, first + step, ...; false when the store is full or a label beyond
// its limit.
bool ExactSearch::mergeState(size_t m, uint32_t first, uint32_t step) {
  const Slot &slot = slots_[run_[m].slot];
  const Payload from = run_[m].from;
  const size_t base = firstOf_[m];
  for (uint32_t shard = first; shard < ShardedStore::shards; shard += step) {
    for (uint32_t r = slot.starts[shard]; r < slot.starts[shard + 1]; r++) {
      const uint8_t *record = slot.records.data() + size_t(r) * recordWidth_;
      Tried t;
      std::memcpy(&t, record, sizeof t);
      if (t.end == COMPLETED) continue;
      const uint32_t moves = uint32_t(from.moves) + t.moves, keyCount = uint32_t(from.keys) + t.keys;
      if (moves + std::min<uint32_t>(t.bound, labelCeiling) >= labelCeiling || keyCount >= labelCeiling) {
        ceiling_ = true;
        return false;
      }
      uint32_t at = 0;
      const StateStore::Found found = store_.findOrAdd(record + sizeof t, t.hash, &at);
      if (found == StateStore::FULL) {
        full_ = true;
        return false;
      }
      if (found == StateStore::OLD) {
        const Payload old = payload(at);
        if (label(moves, keyCount) >= label(old.moves, old.keys)) continue;
      }
      const Payload next{t.parent, t.key, static_cast<uint16_t>(moves), static_cast<uint16_t>(keyCount),
                         static_cast<uint16_t>(t.bound), static_cast<uint16_t>(t.part), t.from};
      storePayload(store_.payload(at), next);
      better_[base + r] = at + 1;
      betterLabel_[base + r] = labelOf(next);
    }
  }
  return true;
}

Verdict ExactSearch::queue() {
  if (full_) return SolveResult::MEMORY_LIMIT;
  if (ceiling_) return SolveResult::LIMIT_REACHED;
  for (size_t m = 0; m < run_.size(); m++) {
    const Slot &slot = slots_[run_[m].slot];
    // The completions are among the records of the first store's group;
    // the merge left the rest what they need here.
    const Payload &from = run_[m].from;
    for (uint32_t r = slot.starts[0]; r < slot.starts[1]; r++) {
      Tried t;
      std::memcpy(&t, slot.records.data() + size_t(r) * recordWidth_, sizeof t);
      if (t.end != COMPLETED) continue;
      const uint64_t reached = label(uint32_t(from.moves) + t.moves, uint32_t(from.keys) + t.keys);
      if (!haveGoal_ || reached < goalLabel_) {
        haveGoal_ = true;
        goalLabel_ = reached;
        goalParent_ = t.parent;
        goalKey_ = t.key;
        goalFrom_ = t.from;
      }
    }
    const size_t end = m + 1 < run_.size() ? firstOf_[m + 1] : keys_;
    for (size_t k = firstOf_[m]; k < end; k++)
      if (better_[k] && !enqueue(better_[k] - 1, betterLabel_[k])) return SolveResult::MEMORY_LIMIT;
    freeSlots_.push_back(run_[m].slot);
  }
  const uint32_t stored = store_.size();
  if (static_cast<long>(stored) > options_.maxStates) return SolveResult::LIMIT_REACHED;
  if (options_.progress && stored >= nextProgress_) {
    options_.progress(static_cast<long>(stored), static_cast<int>(movesOf(queue_.begin()->first)));
    nextProgress_ = (stored / 100000 + 1) * 100000;
  }
  return std::nullopt;
}

// The keys from the start to the goal: the chain of states back from it,
// each step's walk found again on a board, the turn it needs and its key.
bool ExactSearch::answer() {
  result_.moves = static_cast<int>(movesOf(goalLabel_));
  std::vector<std::pair<uint32_t, Payload>> chain;  // from the goal back: the state and how it was left
  Payload last{};
  last.key = goalKey_;
  last.from = goalFrom_;
  chain.push_back({goalParent_, last});
  for (uint32_t s = goalParent_;;) {
    const Payload p = payload(s);
    if (p.parent == noParent) break;
    chain.push_back({p.parent, p});
    s = p.parent;
  }
  std::reverse(chain.begin(), chain.end());
  for (const auto &step : chain) {
    Position from;
    packing_.unpack(store_.key(step.first), &from);
    const uint8_t a = step.second.key & 7;
    int facing = from.facing;
    if (boxSteps_) {
      CheapestWalk &walk = board_->walk(0);
      if (!walk.walk(*prepared_.worlds[0], from, facts_, [](uint32_t, uint8_t, const Outcome &, uint32_t) { return true; })) {
        result_.why = "a position of the search cannot be set up";
        return false;
      }
      facing = (step.second.key >> 3) & 3;
      walk.keysTo(step.second.from * 4 + static_cast<uint32_t>(facing), &result_.keys);
    }
    // The action, after the turn it needs.
    if (facing != (a & 3)) result_.keys.push_back(stepKey(a & 3));
    result_.keys.push_back((a & 4) ? actionKey : stepKey(a & 3));
  }
  if (!boxSteps_) return true;
  int moves = 0;
  if (replays(record_, options_, result_.keys, &moves) && moves == result_.moves) return true;
  result_.keys.clear();
  result_.why = "the solution found does not replay through the game's turn";
  return false;
}

}  // namespace

SolveResult exactSearch(const std::string &record, const SolveOptions &options, const TestSwitches &switches) {
  return searchWith<ExactSearch>(record, options, switches, switches.freshWorldEachKey ? 1 : threadsFor(options));
}

}  // namespace solver
