// The search for the fewest moves, then the fewest keys, playing every key
// through the game's turn on worlds of the level, one per thread.
#include "solver/exact.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "levelio/levelio.h"
#include "objects/player.h"
#include "play/game.h"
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
            if (o->ofClass("MovableObj")) continue;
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
struct Payload {
  uint32_t parent;
  uint8_t key;
  uint16_t moves, keys, bound, part;
  uint32_t from;
};
const size_t payloadWidth = 17;

Payload payloadOf(const uint8_t *in) {
  Payload p;
  std::memcpy(&p.parent, in, 4);
  p.key = in[4];
  std::memcpy(&p.moves, in + 5, 2);
  std::memcpy(&p.keys, in + 7, 2);
  std::memcpy(&p.bound, in + 9, 2);
  std::memcpy(&p.part, in + 11, 2);
  std::memcpy(&p.from, in + 13, 4);
  return p;
}

void setPayload(uint8_t *out, const Payload &p) {
  std::memcpy(out, &p.parent, 4);
  out[4] = p.key;
  std::memcpy(out + 5, &p.moves, 2);
  std::memcpy(out + 7, &p.keys, 2);
  std::memcpy(out + 9, &p.bound, 2);
  std::memcpy(out + 11, &p.part, 2);
  std::memcpy(out + 13, &p.from, 4);
}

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

}  // namespace

// The fewest moves, then the fewest keys: A* on (moves, keys) with the
// facts' bound on moves, a bucket of one label at a time. A step from a
// state is one of the eight actions, a step key or the action key towards
// each direction, after the turn key that faces the figure that way when it
// does not already: a key that only turns leads nowhere else, so the best
// sequences never press one but before an action. The workers play
// the keys of the states next in the queue, each on a world of its own, and
// report what they did; the reports are merged in the order of the states
// and keys, each part of the state store by a thread of its own, so that
// the result is the one a single thread finds.
SolveResult exactSearch(const std::string &record, const SolveOptions &options) {
  SolveResult result;
  Stopper stopper(options);
  const int threads = options.freshWorldEachKey ? 1 : threadsFor(options);
  Prepared prepared;
  if (!prepare(record, options, threads, &stopper, &prepared, &result)) return result;
  std::vector<std::unique_ptr<World>> &worlds = prepared.worlds;
  const LevelFacts &facts = prepared.facts;
  const uint32_t rootBound = options.prune ? facts.bound(prepared.start.position) : 0;
  const bool strong = options.prune && facts.boxesOnlyObstruct();
  // On a board, a step of the search is the figure's cheapest walk to a
  // place and the key that moves a box from there: the positions in between
  // are never states, and a solution's walks between its box moves can all
  // be the cheapest ones.
  const bool boxSteps = options.boxSteps && strong && facts.flat() && !options.freshWorldEachKey;
  const Packing packing(worlds[0]->cellCount(), worlds[0]->boxes.size());
  const size_t width = packing.width();
  std::unique_ptr<StillLife> still;
  if (options.freshWorldEachKey) still.reset(new StillLife(*worlds[0]));

  MemoryBudget budget(options.maxMemory);
  ShardedStore store(width, payloadWidth, &budget);
  std::map<uint64_t, std::vector<uint32_t>> queue;
  auto labelOf = [&](const Payload &p) { return label(uint32_t(p.moves) + p.bound, p.keys); };
  // The few buckets a bucket's states go to, at hand without a look-up.
  // (A bucket's states lead to a few hundred labels.)
  const size_t recentCount = 1024;
  std::vector<std::pair<uint64_t, std::vector<uint32_t> *>> recent(recentCount);
  auto recentOf = [](uint64_t l) { return static_cast<size_t>(((l ^ (l >> 29)) * 0x9E3779B97F4A7C15ull) >> 54); };
  auto enqueue = [&](uint32_t s, uint64_t l) {
    auto &hit = recent[recentOf(l)];
    if (!hit.second || hit.first != l) hit = {l, &queue[l]};
    std::vector<uint32_t> &q = *hit.second;
    if (q.size() == q.capacity()) {
      const size_t before = q.capacity();
      q.push_back(s);
      return budget.resized(before * sizeof(uint32_t), q.capacity() * sizeof(uint32_t));
    }
    q.push_back(s);
    return true;
  };
  auto done = [&](SolveResult::Status s) {
    return ended(result, s, static_cast<long>(store.size()), options.maxStates, budget);
  };

  std::vector<uint8_t> packed(width);
  packing.pack(prepared.start.position, packed.data());
  uint32_t index = 0;
  if (store.findOrAdd(packed.data(), &index) == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
  const uint32_t rootPart = options.prune ? facts.boxPart(prepared.start.position) : 0;
  Payload root{noParent, 0, 0, 0, static_cast<uint16_t>(std::min<uint32_t>(rootBound, labelCeiling)),
               static_cast<uint16_t>(std::min<uint32_t>(rootPart, labelCeiling)), 0};
  setPayload(store.payload(index), root);
  if (!enqueue(index, labelOf(root))) return done(SolveResult::MEMORY_LIMIT);

  // The best completion found so far: the state it was reached from and the
  // key. It is the answer once nothing queued has a smaller label.
  bool haveGoal = false;
  uint64_t goalLabel = 0;
  uint32_t goalParent = noParent;
  uint8_t goalKey = 0;
  uint32_t goalFrom = 0;

  const size_t recordWidth = sizeof(Tried) + width;
  PerThread<Position> here(static_cast<size_t>(threads));
  PerThread<Outcome> outcome(static_cast<size_t>(threads));
  // Per thread: the assignment of boxes to marks of the state expanded, and
  // room for the one after a box move.
  PerThread<LevelFacts::Assignment> assigned(static_cast<size_t>(threads)), movedOne(static_cast<size_t>(threads));
  PerThread<CheapestWalk> walks(static_cast<size_t>(threads));
  PerThread<Position> parents(static_cast<size_t>(threads));
  PerThread<std::vector<Position>> positionsAfter(static_cast<size_t>(threads));
  struct SameKey {
    std::vector<uint32_t> seen;
    std::vector<size_t> at;
    uint32_t stamp = 0;
  };
  PerThread<SameKey> sameKeys(static_cast<size_t>(threads));
  std::unique_ptr<LocalLearnt> localLearnt(new LocalLearnt);
  PerThread<LocalCheck> locals(static_cast<size_t>(threads));
  for (auto &l : locals) l.v.learnt = localLearnt.get();
  std::atomic<bool> unplayable{false}, ceilingHit{false}, recordsFull{false};

  // What the keys do from a state depends on its position alone, not on
  // how it was reached: so the states next in the queue are expanded ahead,
  // side by side, into slots, and merged one by one in the queue's order
  // (the order one thread would take), which keeps the result the same.
  const size_t lookahead = 4096, mostAhead = 65536;
  // A state's tried keys, grouped by the store their positions belong in
  // (in the order tried within each), so that the merge of one store reads
  // only its own.
  struct Slot {
    std::vector<uint8_t> records;
    uint32_t starts[ShardedStore::shards + 1];  // per store: its first record
  };
  std::vector<Slot> slots;
  // Per slot: the state's label when its keys were tried (the keys that
  // lead where a position is stored at no more cost are left out, which
  // holds only for a state reached at no less cost since). Apart from the
  // slots and set before the keys are tried, so that reading it does not
  // wait for the line a worker wrote.
  std::vector<uint64_t> triedAs;
  PerThread<std::vector<uint8_t>> grouped(static_cast<size_t>(threads));
  std::vector<uint32_t> freeSlots;
  // Per state: its slot plus one while it is expanded ahead, else 0.
  std::vector<uint32_t> slotOf;
  size_t readyCount = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ahead;  // state, slot

  // Plays every key from one state into its slot.
  auto expand = [&](int w, size_t task) {
    if (stopper.stop()) return;
    const uint32_t s = ahead[task].first;
    Slot &slot = slots[ahead[task].second];
    std::vector<uint8_t> &out = slot.records;
    out.clear();
    std::vector<uint8_t> &sorted = grouped[static_cast<size_t>(w)].v;
    // What the records hold is charged as it grows (the slots are many).
    const size_t heldBefore = out.capacity() + sorted.capacity();
    World &world = *worlds[static_cast<size_t>(w)];
    Position &p = here[static_cast<size_t>(w)].v;
    Outcome &o = outcome[static_cast<size_t>(w)].v;
    packing.unpack(store.key(s), &p);
    const int facing = p.facing;
    LevelFacts::Assignment &assignment = assigned[static_cast<size_t>(w)].v;
    // The assignment is worked out only for a key that moves a box: the
    // steps of the figure keep the part the state has.
    const uint32_t part = payloadOf(store.payload(s)).part;
    bool assignedHere = false;
    // Where no box can move, the action key changes nothing.
    const bool action = !strong || facts.mayMoveBoxFrom(p);
    int placedAs = -1;  // the facing the world holds this state with
    const Payload mine = payloadOf(store.payload(s));
    // The positions of the records in `out`, by record. The store is
    // looked up only once every key is tried, all of the records' memory
    // asked for together: each look-up is mostly a wait for memory.
    std::vector<Position> &afters = positionsAfter[static_cast<size_t>(w)].v;
    // A report of a key that moved a box (or ended the attempt) into the
    // slot.
    size_t made = 0;  // records in `out`
    auto report = [&](Tried t, const Outcome &after) {
      const size_t at = out.size();
      out.resize(at + recordWidth);
      if (after.end == PLAYING) {
        uint8_t *packedAfter = out.data() + at + sizeof t;
        packing.pack(after.after, packedAfter);
        t.hash = store.hashOf(packedAfter);
        store.prefetchSlot(t.hash);
        if (afters.size() <= made) afters.resize(made + 1);
        afters[made] = after.after;
      }
      std::memcpy(out.data() + at, &t, sizeof t);
      made++;
    };
    // Leaves out the reports whose positions are stored at no more cost
    // already (they get nothing from this key: nothing is stored while the
    // keys are tried) or are dead, and gives the others their bounds.
    auto sift = [&]() {
      for (size_t at = 0; at < out.size(); at += recordWidth) {
        Tried t;
        std::memcpy(&t, out.data() + at, sizeof t);
        if (t.end == PLAYING) store.prefetchState(t.hash);
      }
      size_t kept = 0, n = 0;
      for (size_t at = 0; at < out.size(); at += recordWidth, n++) {
        Tried t;
        std::memcpy(&t, out.data() + at, sizeof t);
        if (t.end == PLAYING) {
          const uint8_t *packedAfter = out.data() + at + sizeof t;
          uint32_t old = 0;
          if (store.find(packedAfter, t.hash, &old)) {
            const Payload known = payloadOf(store.payload(old));
            if (label(uint32_t(mine.moves) + t.moves, uint32_t(mine.keys) + t.keys) >= label(known.moves, known.keys))
              continue;
          }
          const Position &after = afters[n];
          const bool sameBoxes = after.boxes == p.boxes;
          if (options.prune) {
            t.part = part;
            if (!sameBoxes) {
              if (!assignedHere) {
                facts.assign(p, &assignment);
                assignedHere = true;
              }
              t.part = facts.boxPartAfter(assignment, after, &movedOne[static_cast<size_t>(w)].v);
            }
            t.bound = facts.bound(after, t.part);
          }
          if (t.bound == deadBound || (!prepared.helpers.empty() && !sameBoxes &&
                                       facts.deadlocked(prepared.helpers[static_cast<size_t>(w)].get(), p, after)))
            continue;
        }
        if (kept != at) std::memmove(out.data() + kept + sizeof t, out.data() + at + sizeof t, recordWidth - sizeof t);
        std::memcpy(out.data() + kept, &t, sizeof t);
        kept += recordWidth;
      }
      out.resize(kept);
    };
    // When a few boxes near the one that moved last can never all reach
    // marks on their own, nothing from here leads anywhere.
    bool dead = false;
    if (!prepared.helpers.empty() && mine.parent != noParent) {
      Position &before = parents[static_cast<size_t>(w)].v;
      packing.unpack(store.key(mine.parent), &before);
      dead = locals[static_cast<size_t>(w)].v.deadAfter(*prepared.helpers[static_cast<size_t>(w)], facts, before, p);
    }
    if (boxSteps && !dead) {
      // Per cell and key: where its record is in `out`, for this state.
      SameKey &sameKey = sameKeys[static_cast<size_t>(w)].v;
      if (++sameKey.stamp == 0) {
        std::fill(sameKey.seen.begin(), sameKey.seen.end(), 0);
        sameKey.stamp = 1;
      }
      const bool walked = walks[static_cast<size_t>(w)].v.walk(
          world, p, facts, [&](uint32_t node, uint8_t a, const Outcome &after, uint32_t paid) {
            const uint32_t moves = paid >> 16, keys = paid & 0xFFFF;
            if (moves >= labelCeiling || keys >= labelCeiling) {
              ceilingHit = true;
              return false;
            }
            // The same key from the same cell with another facing: the
            // cheaper one is kept.
            const size_t which = size_t(node / 4) * 8 + a;
            if (which >= sameKey.seen.size()) {
              sameKey.seen.resize(which + 1, 0);
              sameKey.at.resize(which + 1, 0);
            }
            if (sameKey.seen[which] == sameKey.stamp) {
              const size_t at = sameKey.at[which];
              Tried t;
              std::memcpy(&t, out.data() + at, sizeof t);
              if (CheapestWalk::cost(t.moves, t.keys) > paid) {
                t.moves = static_cast<uint16_t>(moves);
                t.keys = static_cast<uint16_t>(keys);
                t.key = static_cast<uint8_t>(a | ((node & 3) << 3));
                std::memcpy(out.data() + at, &t, sizeof t);
              }
              return true;
            }
            sameKey.seen[which] = sameKey.stamp;
            sameKey.at[which] = out.size();
            report(Tried{s, static_cast<uint8_t>(a | ((node & 3) << 3)), after.end, static_cast<uint16_t>(moves),
                         static_cast<uint16_t>(keys), 0, 0, 0, node / 4},
                   after);
            return true;
          });
      if (!walked && !ceilingHit) unplayable = true;
    }
    for (uint8_t a = boxSteps || dead ? 8 : 0; a < 8; a++) {
      const int d = a & 3;
      if ((a & 4) && !action) continue;
      // Away from the boxes, a step that the figure alone could not take
      // changes nothing.
      if (!(a & 4) && !action && strong && facts.stepDoesNothing(p.figure, d)) continue;
      const int key = (a & 4) ? actionKey : stepKey(d);
      p.facing = d;
      // Away from the boxes, a step does what it does with the figure
      // alone, which the facts know (the slow way plays every key, to hold
      // the facts to it).
      const LevelFacts::FigureStep *alone =
          !(a & 4) && !action && strong && !still ? facts.figureStep(p.figure, d) : nullptr;
      const bool fromFacts = alone && !facts.boxInColumns(p, p.figure, d) && !facts.boxInColumns(p, alone->to, -1);
      if (fromFacts) {
        o.end = PLAYING;
        o.moves = alone->moves;
        o.after.figure = alone->to;
        o.after.facing = alone->facing;
        o.after.boxes = p.boxes;
      } else if (still) {
        World fresh;
        std::string why;
        if (!fresh.load(still->recordFor(p), &why)) {
          unplayable = true;
          return;
        }
        fresh.figure->turn(static_cast<direction>(d));
        fresh.play(key, &o);
      } else {
        if (placedAs >= 0) {
          world.figure->turn(static_cast<direction>(d));
        } else if (!world.place(p)) {
          unplayable = true;
          return;
        }
        world.play(key, &o);
      }
      // An action that changed nothing leaves the world in this state (but
      // for the facing), and leads nowhere new.
      const bool unchanged =
          o.end == PLAYING && o.after.figure == p.figure && o.after.facing == d && o.after.boxes == p.boxes;
      // (A step taken from the facts left the world as it was.)
      if (!fromFacts) placedAs = unchanged ? d : -1;
      if (unchanged) continue;
      if (o.end == DIED || (o.end != PLAYING && o.end != COMPLETED)) continue;
      const uint8_t keyCount = static_cast<uint8_t>(facing == d ? 1 : 2);
      report(Tried{s, a, o.end, static_cast<uint16_t>(o.moves), keyCount, 0, 0, 0, 0}, o);
    }
    sift();
    uint32_t *starts = slot.starts;
    std::fill(starts, starts + ShardedStore::shards + 1, 0);
    auto shardAt = [&](size_t at) {
      Tried t;
      std::memcpy(&t, out.data() + at, sizeof t);
      return t.end == COMPLETED ? 0 : ShardedStore::shardOf(t.hash);
    };
    for (size_t at = 0; at < out.size(); at += recordWidth) starts[shardAt(at) + 1]++;
    for (uint32_t i = 0; i < ShardedStore::shards; i++) starts[i + 1] += starts[i];
    sorted.resize(out.size());
    uint32_t fill[ShardedStore::shards];
    std::copy(starts, starts + ShardedStore::shards, fill);
    for (size_t at = 0; at < out.size(); at += recordWidth)
      std::memcpy(sorted.data() + size_t(fill[shardAt(at)]++) * recordWidth, out.data() + at, recordWidth);
    std::copy(sorted.begin(), sorted.end(), out.begin());
    const size_t heldAfter = out.capacity() + sorted.capacity();
    if (heldAfter != heldBefore && !budget.resized(heldBefore, heldAfter)) recordsFull = true;
  };

  // Expands ahead the live states of the queue from position `from` of its
  // first bucket on, as many as there are free slots. Past the first bucket
  // it goes on where it stopped last time (states added behind that point
  // are expanded when the queue comes to them).
  Workers workers(threads);
  auto scanned = queue.end();
  size_t scannedAt = 0;
  auto expandAhead = [&](const std::vector<uint32_t> &bucket, size_t from) {
    ahead.clear();
    auto take = [&](uint32_t s, uint64_t l) {
      if (ahead.size() >= lookahead) return false;
      if (s >= slotOf.size()) slotOf.resize(store.bound(), 0);
      if (slotOf[s]) return true;
      const Payload p = payloadOf(store.payload(s));
      if (labelOf(p) == l) {
        if (freeSlots.empty()) {
          freeSlots.push_back(static_cast<uint32_t>(slots.size()));
          slots.emplace_back();
          triedAs.push_back(0);
        }
        triedAs[freeSlots.back()] = label(p.moves, p.keys);
        ahead.emplace_back(s, freeSlots.back());
        freeSlots.pop_back();
        slotOf[s] = ahead.back().second + 1;
        readyCount++;
      }
      return true;
    };
    const uint64_t now = queue.begin()->first;
    for (size_t i = from; i < bucket.size(); i++)
      if (!take(bucket[i], now)) break;
    if (scanned == queue.end() || scanned->first <= now) {
      scanned = std::next(queue.begin());
      scannedAt = 0;
    }
    while (scanned != queue.end() && ahead.size() < lookahead && readyCount < mostAhead) {
      const std::vector<uint32_t> &b = scanned->second;
      while (scannedAt < b.size() && take(b[scannedAt], scanned->first)) scannedAt++;
      if (scannedAt < b.size()) break;
      ++scanned;
      scannedAt = 0;
    }
    workers.run(ahead.size(), expand);
  };

  // The merge of a run of expanded states of the bucket: first each store
  // takes, side by side with the others, the tried keys whose positions
  // belong in it, in the run's order (a position is in one store only, so
  // every state is found, added and given its best label exactly as one
  // thread going through the run would); then the states whose labels got
  // better are queued in the run's order.
  struct Merged {
    uint32_t state;
    uint32_t slot;
    Payload from;
  };
  std::vector<Merged> run;
  // Per tried key of the run: the state it leads to plus one when its label
  // got better there, else 0.
  std::vector<uint32_t> better;
  std::vector<uint64_t> betterLabel;  // and the label it got
  std::vector<size_t> firstOf;  // per state of the run: where its keys start in `better`
  std::atomic<bool> full{false}, ceiling{false};
  const uint32_t shardTasks = std::min<uint32_t>(ShardedStore::shards, static_cast<uint32_t>(threads));
  auto mergeShards = [&](int, size_t task) {
    for (size_t m = 0; m < run.size(); m++) {
      const Slot &slot = slots[run[m].slot];
      const Payload &from = run[m].from;
      for (uint32_t shard = static_cast<uint32_t>(task); shard < ShardedStore::shards; shard += shardTasks)
        for (uint32_t r = slot.starts[shard]; r < slot.starts[shard + 1]; r++) {
          const uint8_t *record = slot.records.data() + size_t(r) * recordWidth;
          Tried t;
          std::memcpy(&t, record, sizeof t);
          if (t.end == COMPLETED) continue;
          const uint32_t moves = uint32_t(from.moves) + t.moves, keyCount = uint32_t(from.keys) + t.keys;
          if (moves + std::min<uint32_t>(t.bound, labelCeiling) >= labelCeiling || keyCount >= labelCeiling) {
            ceiling = true;
            return;
          }
          uint32_t at = 0;
          const StateStore::Found found = store.findOrAdd(record + sizeof t, t.hash, &at);
          if (found == StateStore::FULL) {
            full = true;
            return;
          }
          if (found == StateStore::OLD) {
            const Payload old = payloadOf(store.payload(at));
            if (label(moves, keyCount) >= label(old.moves, old.keys)) continue;
          }
          const Payload next{t.parent, t.key, static_cast<uint16_t>(moves), static_cast<uint16_t>(keyCount),
                             static_cast<uint16_t>(t.bound), static_cast<uint16_t>(t.part), t.from};
          setPayload(store.payload(at), next);
          better[firstOf[m] + r] = at + 1;
          betterLabel[firstOf[m] + r] = labelOf(next);
        }
    }
  };

  size_t nextProgress = 100000, slotsCharged = 0;
  while (!queue.empty()) {
    const uint64_t now = queue.begin()->first;
    if (haveGoal && goalLabel <= now) break;
    // Nothing joins the bucket while it is expanded: every key adds one to
    // the keys of the label.
    const std::vector<uint32_t> &bucket = queue.begin()->second;
    for (size_t i = 0; i < bucket.size();) {
      // A state queued again with a better label is skipped where its old
      // label stands.
      if (labelOf(payloadOf(store.payload(bucket[i]))) != now) {
        i++;
        continue;
      }
      if (bucket[i] >= slotOf.size() || !slotOf[bucket[i]]) expandAhead(bucket, i);
      if (unplayable) {
        result.why = "a position of the search cannot be set up";
        return done(SolveResult::UNPLAYABLE);
      }
      if (stopper.stopped()) return done(stopper.why());
      if (ceilingHit) return done(SolveResult::LIMIT_REACHED);
      if (recordsFull) return done(SolveResult::MEMORY_LIMIT);
      const size_t slotBytes =
          slots.size() * (sizeof(Slot) + sizeof(uint64_t)) + slotOf.capacity() * sizeof(uint32_t);
      if (slotBytes > slotsCharged) {
        if (!budget.take(slotBytes - slotsCharged)) return done(SolveResult::MEMORY_LIMIT);
        slotsCharged = slotBytes;
      }
      // The run: the states from here on that are expanded (or stale).
      run.clear();
      firstOf.clear();
      size_t keys = 0;
      ahead.clear();
      for (; i < bucket.size(); i++) {
        const uint32_t s = bucket[i];
        const Payload from = payloadOf(store.payload(s));
        if (labelOf(from) != now) continue;
        if (s >= slotOf.size() || !slotOf[s]) break;
        const uint32_t slot = slotOf[s] - 1;
        slotOf[s] = 0;
        readyCount--;
        run.push_back(Merged{s, slot, from});
        // Reached more cheaply since its keys were tried: tried again.
        if (triedAs[slot] != label(from.moves, from.keys)) {
          triedAs[slot] = label(from.moves, from.keys);
          ahead.emplace_back(s, slot);
        }
      }
      if (!ahead.empty()) {
        workers.run(ahead.size(), expand);
        if (unplayable) {
          result.why = "a position of the search cannot be set up";
          return done(SolveResult::UNPLAYABLE);
        }
        if (stopper.stopped()) return done(stopper.why());
        if (ceilingHit) return done(SolveResult::LIMIT_REACHED);
        if (recordsFull) return done(SolveResult::MEMORY_LIMIT);
      }
      for (const Merged &m : run) {
        firstOf.push_back(keys);
        keys += slots[m.slot].records.size() / recordWidth;
      }
      better.assign(keys, 0);
      betterLabel.resize(keys);
      // A merge of a few keys is quicker on this thread than handed round.
      if (keys < 64) {
        for (uint32_t t = 0; t < shardTasks; t++) mergeShards(0, t);
      } else {
        workers.run(shardTasks, mergeShards);
      }
      if (full) return done(SolveResult::MEMORY_LIMIT);
      if (ceiling) return done(SolveResult::LIMIT_REACHED);
      for (size_t m = 0; m < run.size(); m++) {
        const Slot &slot = slots[run[m].slot];
        // The completions are among the records of the first store's
        // group; the merge left the rest what they need here.
        const Payload &from = run[m].from;
        for (uint32_t r = slot.starts[0]; r < slot.starts[1]; r++) {
          Tried t;
          std::memcpy(&t, slot.records.data() + size_t(r) * recordWidth, sizeof t);
          if (t.end != COMPLETED) continue;
          const uint64_t reached = label(uint32_t(from.moves) + t.moves, uint32_t(from.keys) + t.keys);
          if (!haveGoal || reached < goalLabel) {
            haveGoal = true;
            goalLabel = reached;
            goalParent = t.parent;
            goalKey = t.key;
            goalFrom = t.from;
          }
        }
        const size_t end = m + 1 < run.size() ? firstOf[m + 1] : keys;
        for (size_t k = firstOf[m]; k < end; k++)
          if (better[k] && !enqueue(better[k] - 1, betterLabel[k])) return done(SolveResult::MEMORY_LIMIT);
        freeSlots.push_back(run[m].slot);
      }
      const uint32_t stored = store.size();
      if (static_cast<long>(stored) > options.maxStates) return done(SolveResult::LIMIT_REACHED);
      if (options.progress && stored >= nextProgress) {
        options.progress(static_cast<long>(stored), static_cast<int>(movesOf(now)));
        nextProgress = (stored / 100000 + 1) * 100000;
      }
    }
    budget.give(queue.begin()->second.capacity() * sizeof(uint32_t));
    if (scanned == queue.begin()) {
      ++scanned;
      scannedAt = 0;
    }
    if (recent[recentOf(queue.begin()->first)].second == &queue.begin()->second)
      recent[recentOf(queue.begin()->first)].second = nullptr;
    queue.erase(queue.begin());
  }
  if (!haveGoal) return done(SolveResult::NO_SOLUTION);
  result.moves = static_cast<int>(movesOf(goalLabel));
  std::vector<std::pair<uint32_t, Payload>> chain;  // from the goal back: the state and how it was left
  Payload last{};
  last.key = goalKey;
  last.from = goalFrom;
  chain.push_back({goalParent, last});
  for (uint32_t s = goalParent;;) {
    const Payload p = payloadOf(store.payload(s));
    if (p.parent == noParent) break;
    chain.push_back({p.parent, p});
    s = p.parent;
  }
  std::reverse(chain.begin(), chain.end());
  for (const auto &step : chain) {
    Position from;
    packing.unpack(store.key(step.first), &from);
    const uint8_t a = step.second.key & 7;
    int facing = from.facing;
    if (boxSteps) {
      // The cheapest walk to the place, found again.
      CheapestWalk &walk = walks[0].v;
      if (!walk.walk(*worlds[0], from, facts, [](uint32_t, uint8_t, const Outcome &, uint32_t) { return true; })) {
        result.why = "a position of the search cannot be set up";
        return done(SolveResult::UNPLAYABLE);
      }
      facing = (step.second.key >> 3) & 3;
      walk.keysTo(step.second.from * 4 + static_cast<uint32_t>(facing), &result.keys);
    }
    // The action, after the turn it needs.
    if (facing != (a & 3)) result.keys.push_back(stepKey(a & 3));
    result.keys.push_back((a & 4) ? actionKey : stepKey(a & 3));
  }
  if (boxSteps) {
    int moves = 0;
    if (!replays(record, options, result.keys, &moves) || moves != result.moves) {
      result.keys.clear();
      result.why = "the solution found does not replay through the game's turn";
      return done(SolveResult::UNPLAYABLE);
    }
  }
  return done(SolveResult::SOLVED);
}

}  // namespace solver
