// The quick search: any solution, soon, as the parts the best-first
// skeleton (solver/bestfirst.h) is given. Its states are the positions
// right after a box moved; from each, the figure's reach is found by real
// steps that leave every box in place, and every key that moves a box from
// a reached place gives a next state. States are taken best-first by the
// distance of the boxes from the marks, in three orders that take turns.
#include "solver/fast.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>

#include "objects/player.h"
#include "solver/bestfirst.h"
#include "solver/board.h"
#include "solver/facts.h"
#include "solver/search.h"
#include "solver/store.h"
#include "solver/walk.h"
#include "world/level.h"

namespace solver {

namespace {

const uint32_t noParent = 0xFFFFFFFFu;

// Beside its packed position (the figure's facing left out, it changes
// nothing the search cares about): the state it was reached from, the place
// the figure moved a box from and how (direction, and whether by the action
// key), the facing it was left with, the box moves so far, and the first
// box move from the start it follows (see the third order below).
#pragma pack(push, 1)
struct Payload {
  uint32_t parent;
  uint32_t from;
  uint8_t how;
  uint8_t facing;
  uint16_t pushes;
  uint16_t branch;
};
#pragma pack(pop)
static_assert(sizeof(Payload) == 14, "the payload is packed");
const uint16_t lastBranch = 0xFFFF;

// Set in `how` of a state whose reach a searched state already covered.
const uint8_t covered = 0x80;
// Set in `how` of a state one of the orders has taken for expansion.
const uint8_t taken = 0x40;

// A box move found while expanding a state.
struct Move {
  uint32_t from;  // the figure's cell
  uint8_t how;
  uint8_t facing;
  int8_t end;     // PLAYING or COMPLETED
  uint8_t unused = 0;
  uint32_t guide; // the priority's distance part
};

// A round expands the best states side by side, one task each; how many is
// fixed, so that the rounds, and so the answer, are the same for any number
// of threads.
const size_t perRound = 256;

class FastSearch : SearchBase {
 public:
  FastSearch(const std::string &record, const SolveOptions &o, const TestSwitches &switches, Prepared &prepared,
             Stopper &stopper, MemoryBudget &budget);
  // The parts of the skeleton (solver/bestfirst.h).
  bool start();
  bool found() const { return found_; }
  bool answer();
  SolveResult &done(SolveResult::Status s);
  bool pick(size_t *tasks);
  void expand(int w, size_t task);
  Verdict expanded() { return std::nullopt; }
  Verdict select(size_t *again);
  size_t mergeWork() const;
  void merge(uint32_t first, uint32_t step);
  Verdict queue();

 private:
  // What one task of a round found, a cache line apart from the next one's
  // (side by side on one line, the threads would wait on each other's
  // writes).
  struct alignas(64) Report {
    uint32_t state = 0;
    std::vector<Move> moves;
    std::vector<uint8_t> positions;  // packed, one per move
    std::vector<uint32_t> hashes;    // of each position
    // The boxes with the figure on the first cell of its reach, which
    // stands for the reach.
    std::vector<uint8_t> reach;
    // The boxes with the figure on each reached cell next to a box, and
    // their hashes.
    std::vector<uint8_t> beside;
    std::vector<uint32_t> besideHashes;
    // From the merge: per move, its state plus one when it was new, else
    // 0; per cell beside, whether its state was new.
    std::vector<uint32_t> added;
    std::vector<uint8_t> besideAdded;
    bool unplayable = false;
  };
  // What each thread works with.
  struct Scratch {
    Walker walker;
    Position here, parent, child;
    std::vector<uint8_t> childKey;
    // The box moves found, weighed only once the corrals have said which
    // are enough.
    std::vector<Position> after;
    std::vector<uint32_t> bareMarks, corralBoxes;
  };

  Payload payload(uint32_t s) const { return loadPayload<Payload>(store_.payload(s)); }
  uint32_t guide(const Position &p) const;
  uint32_t guideAfter(int w, const Position &after) const;
  bool toHeap(std::vector<uint64_t> &heap, uint64_t entry);
  bool push(uint32_t s, uint32_t pushes, uint32_t distance, uint16_t branch);
  bool queued() const;
  bool popFrom(std::vector<uint64_t> &heap, uint32_t *state);
  bool nextOf(size_t order, uint32_t *state);
  bool firstWithReach(size_t task);
  bool walkReach(int w, Report &r);
  void weigh(int w, Report &r, bool cut);
  void besideReach(int w, Report &r);
  size_t movesMerged(size_t t) const { return found_ && t + 1 == merged_ ? goalMove_ : reports_[t].moves.size(); }
  void mergeReport(Report &r, size_t t, uint32_t first, uint32_t step);

  const bool strong_;
  // The figure's reach is the same from every cell of it when its steps
  // can be walked back; two states with the same boxes and the same reach
  // are then one.
  const bool sameReach_;
  const bool flat_;  // on a board: the corrals
  const uint32_t sizeX_;
  // Split, so that the states a round found are added side by side.
  ShardedStore store_;
  StateStore expanded_;
  // Three orders take turns. Greed: by the distance part, then the fewest
  // box moves (the states nearest the goal lead there soonest). A weighted
  // sum of box moves and distance, which keeps a region of undetected dead
  // ends that greed holds on to from holding the whole search. And greed
  // shared out: every first box move from the start heads a branch, and
  // the branches take turns, so that a board whose most promising first
  // moves lead into a vast plain of positions (Microban II 130: the boxes
  // at the top shuffled every way) still has the branch that leads out
  // searched from the start. A board one order loses its way on, another
  // often finds. Greed's queue is split by branch, branch 0 the start
  // alone: greed takes the best of the branches' best, the third order the
  // best of the next branch. The weighted order has a queue of its own.
  std::vector<uint64_t> weighted_;
  std::vector<std::vector<uint64_t>> branches_;
  size_t nextBranch_ = 0;
  uint32_t startState_ = 0;

  std::vector<Report> reports_;
  PerThread<Scratch> scratch_;
  std::vector<uint32_t> round_;
  // Per round: the reaches walked so far, each with the first task of the
  // round that walked it, plus one (0: free); and the reaches' hashes, by
  // task.
  std::vector<std::atomic<uint32_t>> claims_;
  std::vector<uint32_t> reachHashes_;
  // Per report of a round: the box moves up to its positions, 0 when its
  // reach was searched before.
  std::vector<uint32_t> pushesOf_;
  std::atomic<bool> full_{false};
  long stored_ = 0;
  size_t nextProgress_ = 100000;
  // Which reports of the round count (those before the first completion),
  // and the completion.
  size_t merged_ = 0, goalMove_ = 0;
  bool found_ = false;
  uint32_t goalParent_ = 0;
  Move goal_{};
};

FastSearch::FastSearch(const std::string &record, const SolveOptions &o, const TestSwitches &switches,
                       Prepared &prepared, Stopper &stopper, MemoryBudget &budget)
    : SearchBase(record, o, switches, prepared, stopper, budget), strong_(board_ != nullptr), sameReach_(switches.prune && facts_.stepsReversible()),
      flat_(board_ && board_->flat()),
      sizeX_(static_cast<uint32_t>(prepared.worlds[0]->map->sizeX)),
      store_(width_, sizeof(Payload), &budget_), expanded_(width_, 0, &budget_), branches_(1), reports_(perRound),
      scratch_(static_cast<size_t>(threads_)), claims_(4 * perRound), reachHashes_(perRound), pushesOf_(perRound) {
  for (auto &s : scratch_) s.v.childKey.resize(width_);
}

SolveResult &FastSearch::done(SolveResult::Status s) {
  return ended(result_, s, static_cast<long>(store_.size()), options_.maxStates, budget_);
}

// The distance part of the orders: the bound, and one more for each box
// that waits for another to get out of its way (see boxesWaiting()). On
// long rows of boxes where each must be moved aside for the next to get
// home (Microban II 131), every box move there changes the bound by one up
// and one down again, and only the waiting boxes show the way.
uint32_t FastSearch::guide(const Position &p) const {
  if (!strong_) return facts_.bareMarks(p);
  const uint32_t bound = facts_.bound(p);
  std::vector<uint32_t> bare;
  return bound == deadBound ? bound : bound + facts_.boxesWaiting(p, &bare);
}

// The bound after one box move, from the assignment before it.
uint32_t FastSearch::guideAfter(int w, const Position &after) const {
  if (!strong_) return facts_.bareMarks(after);
  return facts_.bound(after, board_->partAfter(w, after));
}

bool FastSearch::toHeap(std::vector<uint64_t> &heap, uint64_t entry) {
  const size_t before = heap.capacity();
  heap.push_back(entry);
  std::push_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
  return budget_.resized(before * sizeof(uint64_t), heap.capacity() * sizeof(uint64_t));
}

uint64_t rankOf(size_t order, uint32_t pushes, uint32_t distance) {
  const uint64_t d = std::min<uint32_t>(distance, 0xFFFF), g = std::min<uint32_t>(pushes, 0xFFFF);
  if (order == 0) return (d << 16) | g;
  return (std::min<uint64_t>(2 * g + 3 * d, 0xFFFF) << 16) | d;
}

bool FastSearch::push(uint32_t s, uint32_t pushes, uint32_t distance, uint16_t branch) {
  if (!toHeap(weighted_, (rankOf(1, pushes, distance) << 32) | s)) return false;
  if (branch >= branches_.size()) branches_.resize(branch + 1u);
  return toHeap(branches_[branch], (rankOf(0, pushes, distance) << 32) | s);
}

bool FastSearch::start() {
  const Position &at = prepared_.start.position;
  std::vector<uint8_t> packed(width_);
  Position root = at;
  root.facing = 0;
  packing_.pack(root, packed.data());
  if (store_.findOrAdd(packed.data(), &startState_) == StateStore::FULL) return false;
  storePayload(store_.payload(startState_), Payload{noParent, 0, 0, static_cast<uint8_t>(at.facing), 0, 0});
  stored_ = static_cast<long>(store_.size());
  if (!push(startState_, 0, guide(at), 0)) return false;
  if (board_) board_->keepAssignments(&budget_);
  return true;
}

bool FastSearch::queued() const {
  if (!weighted_.empty()) return true;
  for (const std::vector<uint64_t> &heap : branches_)
    if (!heap.empty()) return true;
  return false;
}

// Pops the best entry of `heap`: true with its state when it is to be
// expanded (not covered, not taken by another order).
bool FastSearch::popFrom(std::vector<uint64_t> &heap, uint32_t *state) {
  std::pop_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
  *state = static_cast<uint32_t>(heap.back() & 0xFFFFFFFFu);
  heap.pop_back();
  uint8_t *how = store_.payload(*state) + offsetof(Payload, how);
  if (*how & (covered | taken)) return false;
  *how |= taken;
  return true;
}

// The next state of an order, or false when it has none.
bool FastSearch::nextOf(size_t order, uint32_t *state) {
  if (order == 1) {
    while (!weighted_.empty())
      if (popFrom(weighted_, state)) return true;
    return false;
  }
  if (order == 0) {
    for (;;) {
      std::vector<uint64_t> *best = nullptr;
      for (std::vector<uint64_t> &heap : branches_)
        if (!heap.empty() && (!best || heap.front() < best->front())) best = &heap;
      if (!best) return false;
      if (popFrom(*best, state)) return true;
    }
  }
  for (size_t tried = 0; tried < branches_.size(); tried++) {
    std::vector<uint64_t> &heap = branches_[nextBranch_];
    nextBranch_ = (nextBranch_ + 1) % branches_.size();
    while (!heap.empty())
      if (popFrom(heap, state)) return true;
  }
  return false;
}

// Each order in turn gives its best state not taken yet.
bool FastSearch::pick(size_t *tasks) {
  if (!queued() || found_) return false;
  round_.clear();
  for (size_t k = 0; round_.size() < perRound && queued(); k = (k + 1) % 3) {
    uint32_t s = 0;
    if (nextOf(k, &s)) round_.push_back(s);
  }
  for (std::atomic<uint32_t> &c : claims_) c.store(0, std::memory_order_relaxed);
  *tasks = round_.size();
  return true;
}

// False when a task before `task` in the round's order has walked the
// same reach (set in its report) already: the merge takes that one and
// skips this one. True does not make a task the first (an earlier one may
// walk the reach later, and the merge then skips this one instead), so the
// round's outcome never depends on which thread was quicker. Claims are
// written only once a task's reach and hash are.
bool FastSearch::firstWithReach(size_t task) {
  const uint8_t *mine = reports_[task].reach.data();
  const uint32_t h = expanded_.hashOf(mine);
  reachHashes_[task] = h;
  for (size_t i = h % claims_.size();; i = (i + 1) % claims_.size()) {
    uint32_t other = claims_[i].load();
    if (!other && claims_[i].compare_exchange_strong(other, static_cast<uint32_t>(task + 1))) return true;
    const size_t t = other - 1;
    if (reachHashes_[t] == h && std::memcmp(reports_[t].reach.data(), mine, width_) == 0) return task < t;
  }
}

void FastSearch::expand(int w, size_t task) {
  Report &r = reports_[task];
  r.state = round_[task];
  r.moves.clear();
  r.positions.clear();
  r.hashes.clear();
  r.beside.clear();
  r.besideHashes.clear();
  r.added.clear();
  r.besideAdded.clear();
  r.unplayable = false;
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  Position &p = mine.here;
  packing_.unpack(store_.key(r.state), &p);
  // Until the walk has found the reach, the state stands for itself only:
  // a state given up on below covers nothing else.
  r.reach.assign(store_.key(r.state), store_.key(r.state) + width_);
  if (stopper_.stop()) return;
  const Payload pay = payload(r.state);
  p.facing = pay.facing;
  if (strong_) board_->assignState(w, r.state, pay.parent, p);
  if (board_ && board_->checksLocally() && pay.parent != noParent) {
    packing_.unpack(store_.key(pay.parent), &mine.parent);
    if (board_->deadAfter(w, mine.parent, p)) return;
  }
  const bool ok = walkReach(w, r);
  r.unplayable = !ok;
  const bool completes = !r.moves.empty() && r.moves.back().end == COMPLETED;
  if (ok && sameReach_ && !completes) {
    Position &seen = mine.child;
    seen = p;
    seen.facing = 0;
    for (uint32_t c : mine.walker.order) seen.figure = std::min(seen.figure, c);
    packing_.pack(seen, r.reach.data());
    // Another state of this round with the same boxes and reach, before
    // this one in the round's order: the merge takes that one's moves and
    // skips these, so there is no need to weigh them.
    if (!firstWithReach(task)) {
      r.moves.clear();
      r.positions.clear();
      return;
    }
  }
  // Where a corral's boxes can only go into it, their moves are enough.
  weigh(w, r, ok && flat_ && board_->restrict(w, p, mine.walker.order, &mine.corralBoxes));
  if (sameReach_) besideReach(w, r);
}

// Every box move from the figure's reach, as moves of the report; false
// when the world could not be set up.
bool FastSearch::walkReach(int w, Report &r) {
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  World &world = *prepared_.worlds[static_cast<size_t>(w)];
  size_t played = 0, boxMoves = 0;
  return mine.walker.walk(world, mine.here, [&](uint32_t from, uint8_t how, const Outcome &o) {
    if ((++played & 63) == 0 && stopper_.stop()) return false;
    if (o.end == COMPLETED) {
      r.moves.push_back(Move{from, how, 0, COMPLETED, 0, 0});
      r.positions.resize(r.positions.size() + width_);
      return false;
    }
    if (o.end != PLAYING || !world.figure->cell) return true;
    Position &q = mine.child;
    q = o.after;
    q.facing = 0;
    r.moves.push_back(Move{from, how, static_cast<uint8_t>(o.after.facing), PLAYING, 0, 0});
    r.positions.resize(r.positions.size() + width_);
    packing_.pack(q, r.positions.data() + r.positions.size() - width_);
    if (mine.after.size() <= boxMoves) mine.after.resize(boxMoves + 1);
    mine.after[boxMoves++] = o.after;
    return true;
  }, strong_ ? &facts_ : nullptr);
}

// Keeps the moves to positions not found before (nothing is added while
// the round's tasks run), not cut by a corral (`cut`), not dead, each with
// its guide.
void FastSearch::weigh(int w, Report &r, bool cut) {
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  const std::vector<uint32_t> &only = mine.corralBoxes;
  size_t kept = 0, next = 0;
  r.hashes.resize(r.moves.size());
  for (size_t m = 0; m < r.moves.size(); m++) {
    Move mv = r.moves[m];
    if (mv.end == PLAYING) {
      const Position &q = mine.after[next++];
      const uint8_t *key = r.positions.data() + m * width_;
      const uint32_t h = store_.hashOf(key);
      uint32_t known = 0;
      if (store_.find(key, h, &known)) continue;
      r.hashes[m] = h;
      if (cut && !std::binary_search(only.begin(), only.end(), facts_.cellBeside(mv.from, mv.how & 3))) continue;
      mv.guide = guideAfter(w, q);
      if (switches_.prune && strong_ && mv.guide == deadBound) continue;
      if (strong_) mv.guide += facts_.boxesWaiting(q, &mine.bareMarks);
      if (board_ && board_->deadlocked(w, mine.here, q)) continue;
    }
    if (kept != m)
      std::copy_n(r.positions.begin() + static_cast<long>(m * width_), width_,
                  r.positions.begin() + static_cast<long>(kept * width_));
    r.hashes[kept] = r.hashes[m];
    r.moves[kept++] = mv;
  }
  r.moves.resize(kept);
  r.positions.resize(kept * width_);
  r.hashes.resize(kept);
  r.added.assign(kept, 0);
}

// The boxes with the figure on each cell of its reach where a box move
// leaves it: beside a box.
void FastSearch::besideReach(int w, Report &r) {
  Scratch &mine = scratch_[static_cast<size_t>(w)].v;
  const Position &p = mine.here;
  Position &seen = mine.child;
  seen = p;
  seen.facing = 0;
  uint8_t *key = mine.childKey.data();
  for (uint32_t c : mine.walker.order)
    for (uint32_t next : {c - 1, c + 1, c - sizeX_, c + sizeX_})
      if (std::binary_search(p.boxes.begin(), p.boxes.end(), next)) {
        seen.figure = c;
        packing_.pack(seen, key);
        r.beside.insert(r.beside.end(), key, key + width_);
        r.besideHashes.push_back(store_.hashOf(key));
        break;
      }
  r.besideAdded.assign(r.besideHashes.size(), 0);
}

// Which reports count, in the round's order: those whose reach was not
// searched already, up to the first completion.
Verdict FastSearch::select(size_t *again) {
  *again = 0;
  merged_ = 0;
  goalMove_ = 0;
  for (; merged_ < round_.size() && !found_; merged_++) {
    Report &r = reports_[merged_];
    if (r.unplayable) {
      result_.why = "a position of the search cannot be set up";
      return SolveResult::UNPLAYABLE;
    }
    uint32_t index = 0;
    const StateStore::Found e = expanded_.findOrAdd(r.reach.data(), &index);
    if (e == StateStore::FULL) return SolveResult::MEMORY_LIMIT;
    pushesOf_[merged_] = 0;
    if (e == StateStore::OLD) continue;
    pushesOf_[merged_] = uint32_t(payload(r.state).pushes) + 1;
    if (pushesOf_[merged_] >= 0xFFFF) return SolveResult::LIMIT_REACHED;
    for (size_t m = 0; m < r.moves.size(); m++)
      if (r.moves[m].end == COMPLETED) {
        found_ = true;
        goalParent_ = r.state;
        goal_ = r.moves[m];
        goalMove_ = m;
        break;
      }
  }
  return std::nullopt;
}

size_t FastSearch::mergeWork() const {
  size_t work = 0;
  for (size_t t = 0; t < merged_; t++)
    if (pushesOf_[t]) work += reports_[t].besideHashes.size() + movesMerged(t);
  return work;
}

// Each part of the store takes, side by side with the others, the
// positions of the counted reports that belong in it, in the round's
// order: a position is in one part only, so every state is found or added
// as one thread going through the round would.
void FastSearch::merge(uint32_t first, uint32_t step) {
  for (size_t t = 0; t < merged_ && !full_; t++)
    if (pushesOf_[t]) mergeReport(reports_[t], t, first, step);
}

void FastSearch::mergeReport(Report &r, size_t t, uint32_t first, uint32_t step) {
  auto mine = [&](uint32_t h) { return ShardedStore::shardOf(h) % step == first; };
  // A full store ends the merge on every thread.
  auto add = [&](const uint8_t *key, uint32_t h, uint32_t *at) {
    const StateStore::Found f = store_.findOrAdd(key, h, at);
    if (f == StateStore::FULL) full_ = true;
    return f;
  };
  // The same boxes with the figure anywhere in this reach are this state:
  // found later, they are not searched again.
  for (size_t b = 0; b < r.besideHashes.size(); b++) {
    if (!mine(r.besideHashes[b])) continue;
    uint32_t at = 0;
    const StateStore::Found f = add(r.beside.data() + b * width_, r.besideHashes[b], &at);
    if (f == StateStore::FULL) return;
    Payload mark = payload(at);
    if (f == StateStore::NEW) mark = Payload{noParent, 0, 0, 0, 0, 0};
    mark.how |= covered;
    storePayload(store_.payload(at), mark);
    r.besideAdded[b] = f == StateStore::NEW;
  }
  for (size_t m = 0; m < movesMerged(t); m++) {
    if (!mine(r.hashes[m])) continue;
    uint32_t at = 0;
    const StateStore::Found f = add(r.positions.data() + m * width_, r.hashes[m], &at);
    if (f == StateStore::FULL) return;
    if (f == StateStore::OLD) continue;
    const Move &mv = r.moves[m];
    storePayload(store_.payload(at), Payload{r.state, mv.from, mv.how, mv.facing, static_cast<uint16_t>(pushesOf_[t]), 0});
    r.added[m] = at + 1;
  }
}

// The new states are queued in the round's order, each in the branch of
// the first box move it follows.
Verdict FastSearch::queue() {
  if (full_) return SolveResult::MEMORY_LIMIT;
  for (size_t t = 0; t < merged_; t++) {
    const Report &r = reports_[t];
    if (!pushesOf_[t]) continue;
    for (uint8_t a : r.besideAdded) stored_ += a;
    for (size_t m = 0; m < movesMerged(t); m++) {
      if (!r.added[m]) continue;
      if (++stored_ > options_.maxStates) return SolveResult::LIMIT_REACHED;
      if (options_.progress && stored_ >= static_cast<long>(nextProgress_)) {
        options_.progress(stored_, static_cast<int>(pushesOf_[t]));
        nextProgress_ += 100000;
      }
      const uint32_t child = r.added[m] - 1;
      uint16_t branch = payload(r.state).branch;
      if (r.state == startState_) branch = static_cast<uint16_t>(std::min<size_t>(branches_.size(), lastBranch));
      std::memcpy(store_.payload(child) + offsetof(Payload, branch), &branch, 2);
      if (!push(child, pushesOf_[t], r.moves[m].guide, branch)) return SolveResult::MEMORY_LIMIT;
    }
  }
  return std::nullopt;
}

// The keys: for every box move from the start on, the walk to its place
// found again through real steps, a turn when needed, and the key.
bool FastSearch::answer() {
  std::vector<std::pair<uint32_t, Move>> chain = {{goalParent_, goal_}};
  for (uint32_t s = goalParent_;;) {
    const Payload p = payload(s);
    if (p.parent == noParent) break;
    chain.push_back({p.parent, Move{p.from, p.how, 0, PLAYING, 0, 0}});
    s = p.parent;
  }
  std::reverse(chain.begin(), chain.end());
  World &world = *prepared_.worlds[0];
  Walker &walker = scratch_[0].v.walker;
  for (const auto &step : chain) {
    Position p;
    packing_.unpack(store_.key(step.first), &p);
    int facing = payload(step.first).facing;
    p.facing = facing;
    if (!walker.walk(world, p, [](uint32_t, uint8_t, const Outcome &) { return true; }, nullptr, step.second.from)) {
      result_.why = "a position of the search cannot be set up";
      return false;
    }
    std::vector<uint8_t> dirs = walker.stepsTo(p.figure, step.second.from);
    dirs.push_back(step.second.how & 3);
    for (size_t i = 0; i < dirs.size(); i++) {
      if (facing != dirs[i]) {
        result_.keys.push_back(stepKey(dirs[i]));
        facing = dirs[i];
      }
      if (i + 1 < dirs.size()) result_.keys.push_back(stepKey(dirs[i]));
    }
    result_.keys.push_back(moveKey(step.second.how));
  }
  if (replays(record_, options_, result_.keys, &result_.moves)) return true;
  result_.keys.clear();
  result_.why = "the solution found does not replay through the game's turn";
  return false;
}

}  // namespace

SolveResult fastSearch(const std::string &record, const SolveOptions &options, const TestSwitches &switches) {
  return searchWith<FastSearch>(record, options, switches, threadsFor(options));
}

}  // namespace solver
