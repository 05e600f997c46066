// The quick search: any solution, soon. Its states are the positions right
// after a box moved; from each, the figure's reach is found by real steps
// that leave every box in place, and every key that moves a box from a
// reached place gives a next state. States are taken best-first by the
// distance of the boxes from the marks.
#include "solver/fast.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "objects/player.h"
#include "solver/corral.h"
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
// key), the facing it was left with, the box moves so far. Then, apart, the
// first box move from the start it follows (see the third order below).
struct Payload {
  uint32_t parent;
  uint32_t from;
  uint8_t how;
  uint8_t facing;
  uint16_t pushes;
};
const size_t payloadWidth = 14;
const size_t branchAt = 12;
const uint16_t lastBranch = 0xFFFF;

uint16_t branchOf(const uint8_t *payload) {
  uint16_t b;
  std::memcpy(&b, payload + branchAt, 2);
  return b;
}

Payload payloadOf(const uint8_t *in) {
  Payload p;
  std::memcpy(&p.parent, in, 4);
  std::memcpy(&p.from, in + 4, 4);
  p.how = in[8];
  p.facing = in[9];
  std::memcpy(&p.pushes, in + 10, 2);
  return p;
}

void setPayload(uint8_t *out, const Payload &p) {
  std::memcpy(out, &p.parent, 4);
  std::memcpy(out + 4, &p.from, 4);
  out[8] = p.how;
  out[9] = p.facing;
  std::memcpy(out + 10, &p.pushes, 2);
}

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

}  // namespace

SolveResult fastSearch(const std::string &record, const SolveOptions &options) {
  SolveResult result;
  Stopper stopper(options);
  const int threads = threadsFor(options);
  Prepared prepared;
  if (!prepare(record, options, threads, &stopper, &prepared, &result)) return result;
  std::vector<std::unique_ptr<World>> &worlds = prepared.worlds;
  const LevelFacts &facts = prepared.facts;
  const Position &startPosition = prepared.start.position;
  const bool strong = options.prune && facts.boxesOnlyObstruct();
  // The figure's reach is the same from every cell of it when its steps
  // can be walked back; two states with the same boxes and the same reach
  // are then one.
  const bool sameReach = options.prune && facts.stepsReversible();
  // The distance part of the orders: the bound, and one more for each box
  // that waits for another to get out of its way (see boxesWaiting()). On
  // long rows of boxes where each must be moved aside for the next to get
  // home (Microban II 131), every box move there changes the bound by one
  // up and one down again, and only the waiting boxes show the way.
  auto guide = [&](const Position &p) {
    if (!strong) return facts.bareMarks(p);
    const uint32_t bound = facts.bound(p);
    std::vector<uint32_t> bare;
    return bound == deadBound ? bound : bound + facts.boxesWaiting(p, &bare);
  };

  const Packing packing(worlds[0]->cellCount(), worlds[0]->boxes.size());
  const size_t width = packing.width();
  const uint32_t sizeX = static_cast<uint32_t>(worlds[0]->map->sizeX);
  MemoryBudget budget(options.maxMemory);
  // Split, so that the states a round found are added side by side.
  ShardedStore store(width, payloadWidth, &budget);
  StateStore expanded(width, 0, &budget);
  // Three orders take turns. Greed: by the distance part, then the fewest
  // box moves (the states nearest the goal lead there soonest). A weighted
  // sum of box moves and distance, which keeps a region of undetected dead
  // ends that greed holds on to from holding the whole search. And greed
  // shared out: every first box move from the start heads a branch, and
  // the branches take turns, so that a board whose most promising first
  // moves lead into a vast plain of positions (Microban II 130: the boxes
  // at the top shuffled every way) still has the branch that leads out
  // searched from the start. A board one order loses its way on, another
  // often finds.
  std::vector<uint64_t> weighted;
  auto rankOf = [](size_t order, uint32_t pushes, uint32_t distance) -> uint64_t {
    const uint64_t d = std::min<uint32_t>(distance, 0xFFFF), g = std::min<uint32_t>(pushes, 0xFFFF);
    if (order == 0) return (d << 16) | g;
    return (std::min<uint64_t>(2 * g + 3 * d, 0xFFFF) << 16) | d;
  };
  // Greed's queue is split by branch, branch 0 the start alone: greed takes
  // the best of the branches' best, the third order the best of the next
  // branch. The weighted order has a queue of its own.
  std::vector<std::vector<uint64_t>> branches(1);
  size_t nextBranch = 0;
  auto toHeap = [&](std::vector<uint64_t> &heap, uint64_t entry) {
    const size_t before = heap.capacity();
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
    return budget.resized(before * sizeof(uint64_t), heap.capacity() * sizeof(uint64_t));
  };
  auto push = [&](uint32_t s, uint32_t pushes, uint32_t distance, uint16_t branch) {
    if (!toHeap(weighted, (rankOf(1, pushes, distance) << 32) | s)) return false;
    if (branch >= branches.size()) branches.resize(branch + 1u);
    return toHeap(branches[branch], (rankOf(0, pushes, distance) << 32) | s);
  };
  auto done = [&](SolveResult::Status s) {
    return ended(result, s, static_cast<long>(store.size()), options.maxStates, budget);
  };

  std::vector<uint8_t> packed(width);
  Position root = startPosition;
  root.facing = 0;
  packing.pack(root, packed.data());
  uint32_t index = 0;
  if (store.findOrAdd(packed.data(), &index) == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
  setPayload(store.payload(index), Payload{noParent, 0, 0, static_cast<uint8_t>(startPosition.facing), 0});
  const uint16_t startBranch = 0;
  std::memcpy(store.payload(index) + branchAt, &startBranch, 2);
  const uint32_t startState = index;
  if (!push(index, 0, guide(startPosition), startBranch)) return done(SolveResult::MEMORY_LIMIT);

  // A round expands the best states side by side, one task each; how many
  // is fixed, so that the rounds, and so the answer, are the same for any
  // number of threads.
  const size_t perRound = 256;
  // A cache line apart, as everything the threads write (side by side on
  // one line, the threads would wait on each other's writes).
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
  std::vector<Report> reports(perRound);
  const size_t threadCount = static_cast<size_t>(threads);
  PerThread<Walker> walkers(threadCount);
  PerThread<Position> here(threadCount), parents(threadCount), children(threadCount);
  PerThread<std::vector<uint8_t>> childKeys(threadCount);
  for (auto &k : childKeys) k.v.resize(width);
  PerThread<std::vector<Position>> pending(threadCount);
  // On a board: the corrals, per thread.
  const bool flat = strong && facts.flat();
  PerThread<CorralCut> corrals(threadCount);
  PerThread<std::vector<uint32_t>> bareMarks(threadCount);
  PerThread<std::vector<uint32_t>> corralBoxes(threadCount);
  std::unique_ptr<LocalLearnt> localLearnt(new LocalLearnt);
  PerThread<LocalCheck> locals(threadCount);
  for (auto &l : locals) l.v.learnt = localLearnt.get();
  // Per thread: the expanded state's assignment of boxes to marks, and room
  // for the one after a box move.
  PerThread<LevelFacts::Assignment> assigned(threadCount), moved(threadCount);
  // The bound after one box move, from the assignment before it.
  auto guideAfter = [&](int w, const Position &after) {
    if (!strong) return facts.bareMarks(after);
    const size_t k = static_cast<size_t>(w);
    return facts.bound(after, facts.boxPartAfter(assigned[k].v, after, &moved[k].v));
  };
  // The assignments of states expanded lately, by state: a state whose
  // parent's is still here gets its own with one box move, not afresh. A
  // chain of such steps is cut now and then, so that the potentials stay
  // small.
  struct Kept {
    uint32_t state = noParent, depth = 0;
    LevelFacts::Assignment assignment;
  };
  // Only where the memory cap leaves room for them: they save time, not
  // states.
  size_t keptSlots = strong ? 4096 : 0;
  if (keptSlots && !budget.take(keptSlots * (sizeof(Kept) + sizeof(std::mutex)))) keptSlots = 0;
  std::vector<Kept> kept(keptSlots);
  std::vector<std::mutex> keptLocks(keptSlots);
  auto assignState = [&](int w, uint32_t state, const Position &p) {
    const size_t k = static_cast<size_t>(w);
    LevelFacts::Assignment &mine = assigned[k].v;
    const uint32_t parent = payloadOf(store.payload(state)).parent;
    uint32_t depth = 0;
    mine.known = false;
    if (parent != noParent && keptSlots) {
      bool have = false;
      {
        std::lock_guard<std::mutex> lock(keptLocks[parent % keptSlots]);
        const Kept &slot = kept[parent % keptSlots];
        if (slot.state == parent && slot.depth < 64) {
          moved[k].v = slot.assignment;
          depth = slot.depth + 1;
          have = true;
        }
      }
      if (have) facts.boxPartAfter(moved[k].v, p, &mine);
    }
    if (!mine.known) {
      facts.assign(p, &mine);
      depth = 0;
    }
    if (!mine.known || !keptSlots) return;
    std::lock_guard<std::mutex> lock(keptLocks[state % keptSlots]);
    Kept &slot = kept[state % keptSlots];
    slot.state = state;
    slot.depth = depth;
    slot.assignment = mine;
  };
  std::vector<uint32_t> round;
  // Per round: the reaches walked so far, each with the first task of the
  // round that walked it, plus one (0: free); and the reaches' hashes, by
  // task.
  std::vector<std::atomic<uint32_t>> claims(4 * perRound);
  std::vector<uint32_t> reachHashes(perRound);
  // False when a task before `task` in the round's order has walked the
  // same reach (set in its report) already: the merge takes that one and
  // skips this one. True does not make a task the first (an earlier one
  // may walk the reach later, and the merge then skips this one instead),
  // so the round's outcome never depends on which thread was quicker.
  // Claims are written only once a task's reach and hash are.
  auto firstWithReach = [&](size_t task) {
    const uint8_t *mine = reports[task].reach.data();
    const uint32_t h = expanded.hashOf(mine);
    reachHashes[task] = h;
    for (size_t i = h % claims.size();; i = (i + 1) % claims.size()) {
      uint32_t other = claims[i].load();
      if (!other && claims[i].compare_exchange_strong(other, static_cast<uint32_t>(task + 1))) return true;
      const size_t t = other - 1;
      if (reachHashes[t] == h && std::memcmp(reports[t].reach.data(), mine, width) == 0) return task < t;
    }
  };

  auto expand = [&](int w, size_t task) {
    Report &r = reports[task];
    r.state = round[task];
    r.moves.clear();
    r.positions.clear();
    r.hashes.clear();
    r.beside.clear();
    r.besideHashes.clear();
    r.added.clear();
    r.besideAdded.clear();
    r.unplayable = false;
    World &world = *worlds[static_cast<size_t>(w)];
    Walker &walker = walkers[static_cast<size_t>(w)].v;
    Position &p = here[static_cast<size_t>(w)].v;
    packing.unpack(store.key(r.state), &p);
    // Until the walk has found the reach, the state stands for itself only:
    // a state given up on below covers nothing else.
    r.reach.assign(store.key(r.state), store.key(r.state) + width);
    if (stopper.stop()) return;
    p.facing = payloadOf(store.payload(r.state)).facing;
    if (strong) assignState(w, r.state, p);
    if (!prepared.helpers.empty()) {
      const Payload pay = payloadOf(store.payload(r.state));
      if (pay.parent != noParent) {
        Position &before = parents[static_cast<size_t>(w)].v;
        packing.unpack(store.key(pay.parent), &before);
        if (locals[static_cast<size_t>(w)].v.deadAfter(*prepared.helpers[static_cast<size_t>(w)], facts, before, p))
          return;
      }
    }
    size_t played = 0;
    // The box moves found, weighed only once the corrals have said which
    // are enough.
    std::vector<Position> &after = pending[static_cast<size_t>(w)].v;
    size_t boxMoves = 0;
    const bool ok = walker.walk(world, p, [&](uint32_t from, uint8_t how, const Outcome &o) {
      if ((++played & 63) == 0 && stopper.stop()) return false;
      if (o.end == COMPLETED) {
        r.moves.push_back(Move{from, how, 0, COMPLETED, 0, 0});
        r.positions.resize(r.positions.size() + width);
        return false;
      }
      if (o.end != PLAYING || !world.figure->cell) return true;
      Position &q = children[static_cast<size_t>(w)].v;
      q = o.after;
      q.facing = 0;
      r.moves.push_back(Move{from, how, static_cast<uint8_t>(o.after.facing), PLAYING, 0, 0});
      r.positions.resize(r.positions.size() + width);
      packing.pack(q, r.positions.data() + r.positions.size() - width);
      if (after.size() <= boxMoves) after.resize(boxMoves + 1);
      after[boxMoves++] = o.after;
      return true;
    }, strong ? &facts : nullptr);
    r.unplayable = !ok;
    const bool completes = !r.moves.empty() && r.moves.back().end == COMPLETED;
    if (ok && sameReach && !completes) {
      Position &seen = children[static_cast<size_t>(w)].v;
      seen = p;
      seen.facing = 0;
      for (uint32_t c : walker.order) seen.figure = std::min(seen.figure, c);
      packing.pack(seen, r.reach.data());
      // Another state of this round with the same boxes and reach, before
      // this one in the round's order: the merge takes that one's moves
      // and skips these, so there is no need to weigh them.
      if (!firstWithReach(task)) {
        r.moves.clear();
        r.positions.clear();
        return;
      }
    }
    // Where a corral's boxes can only go into it, their moves are enough.
    std::vector<uint32_t> &only = corralBoxes[static_cast<size_t>(w)].v;
    const bool cut = ok && flat && corrals[static_cast<size_t>(w)].v.restrict(facts, p, walker.order, &only);
    size_t kept = 0, next = 0;
    r.hashes.resize(r.moves.size());
    for (size_t m = 0; m < r.moves.size(); m++) {
      Move mv = r.moves[m];
      if (mv.end == PLAYING) {
        const Position &q = after[next++];
        // A state found before gets nothing from this one (nothing is
        // added while the round's tasks run).
        const uint8_t *key = r.positions.data() + m * width;
        const uint32_t h = store.hashOf(key);
        uint32_t known = 0;
        if (store.find(key, h, &known)) continue;
        r.hashes[m] = h;
        if (cut && !std::binary_search(only.begin(), only.end(), facts.cellBeside(mv.from, mv.how & 3))) continue;
        mv.guide = guideAfter(w, q);
        if (options.prune && strong && mv.guide == deadBound) continue;
        if (strong) mv.guide += facts.boxesWaiting(q, &bareMarks[static_cast<size_t>(w)].v);
        if (!prepared.helpers.empty() && facts.deadlocked(prepared.helpers[static_cast<size_t>(w)].get(), p, q))
          continue;
      }
      if (kept != m)
        std::copy_n(r.positions.begin() + static_cast<long>(m * width), width,
                    r.positions.begin() + static_cast<long>(kept * width));
      r.hashes[kept] = r.hashes[m];
      r.moves[kept++] = mv;
    }
    r.moves.resize(kept);
    r.positions.resize(kept * width);
    r.hashes.resize(kept);
    r.added.assign(kept, 0);
    if (!sameReach) return;
    Position &seen = children[static_cast<size_t>(w)].v;
    seen = p;
    seen.facing = 0;
    uint8_t *key = childKeys[static_cast<size_t>(w)].v.data();
    for (uint32_t c : walker.order)
      // Where a box move leaves the figure: beside the box it moved.
      for (uint32_t next : {c - 1, c + 1, c - sizeX, c + sizeX})
        if (std::binary_search(p.boxes.begin(), p.boxes.end(), next)) {
          seen.figure = c;
          packing.pack(seen, key);
          r.beside.insert(r.beside.end(), key, key + width);
          r.besideHashes.push_back(store.hashOf(key));
          break;
        }
    r.besideAdded.assign(r.besideHashes.size(), 0);
  };

  Workers workers(threads);
  const uint32_t shardTasks = std::min<uint32_t>(ShardedStore::shards, static_cast<uint32_t>(threads));
  // Per report of a round: the box moves up to its positions, 0 when its
  // reach was searched before.
  std::vector<uint32_t> pushesOf(perRound);
  std::atomic<bool> full{false};
  long stored = static_cast<long>(store.size());
  size_t nextProgress = 100000;
  bool found = false;
  uint32_t goalParent = 0;
  Move goal{};
  auto queued = [&] {
    if (!weighted.empty()) return true;
    for (const std::vector<uint64_t> &heap : branches)
      if (!heap.empty()) return true;
    return false;
  };
  // Pops the best entry of `heap`: true with its state when it is to be
  // expanded (not covered, not taken by another order).
  auto popFrom = [&](std::vector<uint64_t> &heap, uint32_t *state) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
    *state = static_cast<uint32_t>(heap.back() & 0xFFFFFFFFu);
    heap.pop_back();
    uint8_t *how = store.payload(*state) + 8;
    if (*how & (covered | taken)) return false;
    *how |= taken;
    return true;
  };
  // The next state of an order, or false when it has none.
  auto nextOf = [&](size_t order, uint32_t *state) {
    if (order == 1) {
      while (!weighted.empty())
        if (popFrom(weighted, state)) return true;
      return false;
    }
    if (order == 0) {
      for (;;) {
        std::vector<uint64_t> *best = nullptr;
        for (std::vector<uint64_t> &heap : branches)
          if (!heap.empty() && (!best || heap.front() < best->front())) best = &heap;
        if (!best) return false;
        if (popFrom(*best, state)) return true;
      }
    }
    for (size_t tried = 0; tried < branches.size(); tried++) {
      std::vector<uint64_t> &heap = branches[nextBranch];
      nextBranch = (nextBranch + 1) % branches.size();
      while (!heap.empty())
        if (popFrom(heap, state)) return true;
    }
    return false;
  };
  while (queued() && !found) {
    round.clear();
    // Each order in turn gives its best state not taken yet.
    for (size_t k = 0; round.size() < perRound && queued(); k = (k + 1) % 3) {
      uint32_t s = 0;
      if (nextOf(k, &s)) round.push_back(s);
    }
    for (std::atomic<uint32_t> &c : claims) c.store(0, std::memory_order_relaxed);
    workers.run(round.size(), expand);
    if (stopper.stopped()) return done(stopper.why());
    // First, in the round's order, which reports count: those whose reach
    // was not searched already, up to the first completion.
    size_t merged = 0, goalMove = 0;
    for (; merged < round.size() && !found; merged++) {
      Report &r = reports[merged];
      if (r.unplayable) {
        result.why = "a position of the search cannot be set up";
        return done(SolveResult::UNPLAYABLE);
      }
      const StateStore::Found e = expanded.findOrAdd(r.reach.data(), &index);
      if (e == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
      pushesOf[merged] = 0;
      if (e == StateStore::OLD) continue;
      pushesOf[merged] = uint32_t(payloadOf(store.payload(r.state)).pushes) + 1;
      if (pushesOf[merged] >= 0xFFFF) return done(SolveResult::LIMIT_REACHED);
      for (size_t m = 0; m < r.moves.size(); m++)
        if (r.moves[m].end == COMPLETED) {
          found = true;
          goalParent = r.state;
          goal = r.moves[m];
          goalMove = m;
          break;
        }
    }
    // The moves of report `t` that count: those before the completion.
    auto movesMerged = [&](size_t t) { return found && t + 1 == merged ? goalMove : reports[t].moves.size(); };
    // Then each part of the store takes, side by side with the others, the
    // positions of those reports that belong in it, in the round's order: a
    // position is in one part only, so every state is found or added as one
    // thread going through the round would.
    workers.run(shardTasks, [&](int, size_t task) {
      auto mine = [&](uint32_t h) { return ShardedStore::shardOf(h) % shardTasks == task; };
      // A full store ends the merge on every thread.
      auto add = [&](const uint8_t *key, uint32_t h, uint32_t *at) {
        const StateStore::Found f = store.findOrAdd(key, h, at);
        if (f == StateStore::FULL) full = true;
        return f;
      };
      for (size_t t = 0; t < merged; t++) {
        Report &r = reports[t];
        if (!pushesOf[t]) continue;
        // The same boxes with the figure anywhere in this reach are this
        // state: found later, they are not searched again.
        for (size_t b = 0; b < r.besideHashes.size(); b++) {
          if (!mine(r.besideHashes[b])) continue;
          uint32_t at = 0;
          const StateStore::Found f = add(r.beside.data() + b * width, r.besideHashes[b], &at);
          if (f == StateStore::FULL) return;
          uint8_t *pay = store.payload(at);
          Payload mark = payloadOf(pay);
          if (f == StateStore::NEW) mark = Payload{noParent, 0, 0, 0, 0};
          mark.how |= covered;
          setPayload(pay, mark);
          r.besideAdded[b] = f == StateStore::NEW;
        }
        for (size_t m = 0; m < movesMerged(t); m++) {
          if (!mine(r.hashes[m])) continue;
          uint32_t at = 0;
          const StateStore::Found f = add(r.positions.data() + m * width, r.hashes[m], &at);
          if (f == StateStore::FULL) return;
          if (f == StateStore::OLD) continue;
          const Move &mv = r.moves[m];
          setPayload(store.payload(at),
                     Payload{r.state, mv.from, mv.how, mv.facing, static_cast<uint16_t>(pushesOf[t])});
          r.added[m] = at + 1;
        }
      }
    });
    if (full) return done(SolveResult::MEMORY_LIMIT);
    // Last, the new states are queued in the round's order.
    for (size_t t = 0; t < merged; t++) {
      const Report &r = reports[t];
      if (!pushesOf[t]) continue;
      for (uint8_t a : r.besideAdded) stored += a;
      for (size_t m = 0; m < movesMerged(t); m++) {
        if (!r.added[m]) continue;
        if (++stored > options.maxStates) return done(SolveResult::LIMIT_REACHED);
        if (options.progress && stored >= static_cast<long>(nextProgress)) {
          options.progress(stored, static_cast<int>(pushesOf[t]));
          nextProgress += 100000;
        }
        const uint32_t child = r.added[m] - 1;
        uint16_t branch = branchOf(store.payload(r.state));
        if (r.state == startState) branch = static_cast<uint16_t>(std::min<size_t>(branches.size(), lastBranch));
        std::memcpy(store.payload(child) + branchAt, &branch, 2);
        if (!push(child, pushesOf[t], r.moves[m].guide, branch)) return done(SolveResult::MEMORY_LIMIT);
      }
    }
  }
  if (!found) return done(SolveResult::NO_SOLUTION);

  // The keys: for every box move from the start on, the walk to its place
  // found again through real steps, a turn when needed, and the key.
  std::vector<std::pair<uint32_t, Move>> chain = {{goalParent, goal}};
  for (uint32_t s = goalParent;;) {
    const Payload p = payloadOf(store.payload(s));
    if (p.parent == noParent) break;
    chain.push_back({p.parent, Move{p.from, p.how, 0, PLAYING, 0, 0}});
    s = p.parent;
  }
  std::reverse(chain.begin(), chain.end());
  World &world = *worlds[0];
  Walker &walker = walkers[0].v;
  for (const auto &step : chain) {
    Position p;
    packing.unpack(store.key(step.first), &p);
    int facing = payloadOf(store.payload(step.first)).facing;
    p.facing = facing;
    if (!walker.walk(world, p, [](uint32_t, uint8_t, const Outcome &) { return true; }, nullptr,
                     step.second.from)) {
      result.why = "a position of the search cannot be set up";
      return done(SolveResult::UNPLAYABLE);
    }
    std::vector<uint8_t> dirs = walker.stepsTo(p.figure, step.second.from);
    dirs.push_back(step.second.how & 3);
    for (size_t i = 0; i < dirs.size(); i++) {
      if (facing != dirs[i]) {
        result.keys.push_back(stepKey(dirs[i]));
        facing = dirs[i];
      }
      if (i + 1 < dirs.size()) result.keys.push_back(stepKey(dirs[i]));
    }
    result.keys.push_back(moveKey(step.second.how));
  }
  if (!replays(record, options, result.keys, &result.moves)) {
    result.keys.clear();
    result.why = "the solution found does not replay through the game's turn";
    return done(SolveResult::UNPLAYABLE);
  }
  return done(SolveResult::SOLVED);
}

}  // namespace solver
