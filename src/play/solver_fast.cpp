// The quick search: any solution, soon. Its states are the positions right
// after a box moved; from each, the figure's reach is found by real steps
// that leave every box in place, and every key that moves a box from a
// reached place gives a next state. States are taken best-first by the
// distance of the boxes from the marks.
#include "play/solver_fast.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "objects/player.h"
#include "play/solver_corral.h"
#include "play/solver_facts.h"
#include "play/solver_search.h"
#include "play/solver_store.h"
#include "play/solver_walk.h"
#include "world/level.h"

namespace solver {

namespace {

const uint32_t noParent = 0xFFFFFFFFu;

// Beside its packed position (the figure's facing left out, it changes
// nothing the search cares about): the state it was reached from, the place
// the figure moved a box from and how (direction, and whether by the action
// key), the facing it was left with, the box moves so far.
struct Payload {
  uint32_t parent;
  uint32_t from;
  uint8_t how;
  uint8_t facing;
  uint16_t pushes;
};
const size_t payloadWidth = 12;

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
  auto guide = [&](const Position &p) { return strong ? facts.bound(p) : facts.bareMarks(p); };

  const Packing packing(worlds[0]->cellCount(), worlds[0]->boxes.size());
  const size_t width = packing.width();
  const uint32_t sizeX = static_cast<uint32_t>(worlds[0]->map->sizeX);
  MemoryBudget budget(options.maxMemory);
  StateStore store(width, payloadWidth, &budget);
  StateStore expanded(width, 0, &budget);
  // Two orders take turns, each with a queue of its own holding every
  // state: greedy by the distance part, then the fewest box moves (the
  // states nearest the goal lead there soonest), and a weighted sum of
  // box moves and distance, which keeps a region of undetected dead ends
  // that greed holds on to from holding the whole search. A board one
  // order loses its way on, the other often finds.
  const size_t orders = 2;
  std::vector<uint64_t> queues[orders];
  auto rankOf = [](size_t order, uint32_t pushes, uint32_t distance) -> uint64_t {
    const uint64_t d = std::min<uint32_t>(distance, 0xFFFF), g = std::min<uint32_t>(pushes, 0xFFFF);
    if (order == 0) return (d << 16) | g;
    return (std::min<uint64_t>(2 * g + 3 * d, 0xFFFF) << 16) | d;
  };
  auto push = [&](uint32_t s, uint32_t pushes, uint32_t distance) {
    for (size_t k = 0; k < orders; k++) {
      std::vector<uint64_t> &heap = queues[k];
      const size_t before = heap.capacity();
      heap.push_back((rankOf(k, pushes, distance) << 32) | s);
      std::push_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
      if (!budget.resized(before * sizeof(uint64_t), heap.capacity() * sizeof(uint64_t))) return false;
    }
    return true;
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
  if (!push(index, 0, guide(startPosition))) return done(SolveResult::MEMORY_LIMIT);

  // A round expands the best states side by side, one task each; how many
  // is fixed, so that the rounds, and so the answer, are the same for any
  // number of threads.
  const size_t perRound = 32;
  struct Report {
    uint32_t state = 0, reach = 0;
    std::vector<Move> moves;
    std::vector<uint8_t> positions;  // packed, one per move
    std::vector<uint32_t> beside;    // reached cells next to a box
    bool unplayable = false;
  };
  std::vector<Report> reports(perRound);
  std::vector<Walker> walkers(static_cast<size_t>(threads));
  std::vector<Position> here(static_cast<size_t>(threads)), parents(static_cast<size_t>(threads)),
      children(static_cast<size_t>(threads));
  std::vector<uint8_t> childKeys(static_cast<size_t>(threads) * width);
  std::vector<std::vector<Position>> pending(static_cast<size_t>(threads));
  // On a board: the corrals, per thread.
  const bool flat = strong && facts.flat();
  std::vector<CorralCut> corrals(static_cast<size_t>(threads));
  std::vector<std::vector<uint32_t>> corralBoxes(static_cast<size_t>(threads));
  std::unique_ptr<LocalLearnt> localLearnt(new LocalLearnt);
  std::vector<LocalCheck> locals(static_cast<size_t>(threads));
  for (LocalCheck &l : locals) l.learnt = localLearnt.get();
  // Per thread: the expanded state's assignment of boxes to marks, and room
  // for the one after a box move.
  std::vector<LevelFacts::Assignment> assigned(static_cast<size_t>(threads)), moved(static_cast<size_t>(threads));
  // The bound after one box move, from the assignment before it.
  auto guideAfter = [&](int w, const Position &after) {
    if (!strong) return facts.bareMarks(after);
    const size_t k = static_cast<size_t>(w);
    return facts.bound(after, facts.boxPartAfter(assigned[k], after, &moved[k]));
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
    LevelFacts::Assignment &mine = assigned[k];
    const uint32_t parent = payloadOf(store.payload(state)).parent;
    uint32_t depth = 0;
    mine.known = false;
    if (parent != noParent && keptSlots) {
      bool have = false;
      {
        std::lock_guard<std::mutex> lock(keptLocks[parent % keptSlots]);
        const Kept &slot = kept[parent % keptSlots];
        if (slot.state == parent && slot.depth < 64) {
          moved[k] = slot.assignment;
          depth = slot.depth + 1;
          have = true;
        }
      }
      if (have) facts.boxPartAfter(moved[k], p, &mine);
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

  auto expand = [&](int w, size_t task) {
    Report &r = reports[task];
    r.state = round[task];
    r.moves.clear();
    r.positions.clear();
    r.unplayable = false;
    if (stopper.stop()) return;
    World &world = *worlds[static_cast<size_t>(w)];
    Walker &walker = walkers[static_cast<size_t>(w)];
    Position &p = here[static_cast<size_t>(w)];
    packing.unpack(store.key(r.state), &p);
    p.facing = payloadOf(store.payload(r.state)).facing;
    if (strong) assignState(w, r.state, p);
    if (!prepared.helpers.empty()) {
      const Payload pay = payloadOf(store.payload(r.state));
      if (pay.parent != noParent) {
        Position &before = parents[static_cast<size_t>(w)];
        packing.unpack(store.key(pay.parent), &before);
        if (locals[static_cast<size_t>(w)].deadAfter(*prepared.helpers[static_cast<size_t>(w)], facts, before, p))
          return;
      }
    }
    size_t played = 0;
    // The box moves found, weighed only once the corrals have said which
    // are enough.
    std::vector<Position> &after = pending[static_cast<size_t>(w)];
    size_t boxMoves = 0;
    const bool ok = walker.walk(world, p, [&](uint32_t from, uint8_t how, const Outcome &o) {
      if ((++played & 63) == 0 && stopper.stop()) return false;
      if (o.end == COMPLETED) {
        r.moves.push_back(Move{from, how, 0, COMPLETED, 0, 0});
        r.positions.resize(r.positions.size() + width);
        return false;
      }
      if (o.end != PLAYING || !world.figure->cell) return true;
      Position &q = children[static_cast<size_t>(w)];
      q = o.after;
      q.facing = 0;
      uint8_t *key = childKeys.data() + static_cast<size_t>(w) * width;
      packing.pack(q, key);
      // A state found before gets nothing from this one (nothing is added
      // while the round's tasks run).
      if (store.has(key)) return true;
      r.moves.push_back(Move{from, how, static_cast<uint8_t>(o.after.facing), PLAYING, 0, 0});
      r.positions.insert(r.positions.end(), key, key + width);
      if (after.size() <= boxMoves) after.resize(boxMoves + 1);
      after[boxMoves++] = o.after;
      return true;
    }, strong ? &facts : nullptr);
    r.unplayable = !ok;
    // Where a corral's boxes can only go into it, their moves are enough.
    std::vector<uint32_t> &only = corralBoxes[static_cast<size_t>(w)];
    const bool cut = ok && flat && corrals[static_cast<size_t>(w)].restrict(facts, p, walker.order, &only);
    size_t kept = 0, next = 0;
    for (size_t m = 0; m < r.moves.size(); m++) {
      Move mv = r.moves[m];
      if (mv.end == PLAYING) {
        const Position &q = after[next++];
        if (cut && !std::binary_search(only.begin(), only.end(), facts.cellBeside(mv.from, mv.how & 3))) continue;
        mv.guide = guideAfter(w, q);
        if (options.prune && strong && mv.guide == deadBound) continue;
        if (!prepared.helpers.empty() && facts.deadlocked(prepared.helpers[static_cast<size_t>(w)].get(), p, q))
          continue;
      }
      if (kept != m)
        std::copy_n(r.positions.begin() + static_cast<long>(m * width), width,
                    r.positions.begin() + static_cast<long>(kept * width));
      r.moves[kept++] = mv;
    }
    r.moves.resize(kept);
    r.positions.resize(kept * width);
    r.reach = p.figure;
    r.beside.clear();
    if (sameReach)
      for (uint32_t c : walker.order) {
        r.reach = std::min(r.reach, c);
        // Where a box move leaves the figure: beside the box it moved.
        for (uint32_t next : {c - 1, c + 1, c - sizeX, c + sizeX})
          if (std::binary_search(p.boxes.begin(), p.boxes.end(), next)) {
            r.beside.push_back(c);
            break;
          }
      }
  };

  Workers workers(threads);
  size_t nextProgress = 100000;
  bool found = false;
  uint32_t goalParent = 0;
  Move goal{};
  auto queued = [&] {
    for (const std::vector<uint64_t> &heap : queues)
      if (!heap.empty()) return true;
    return false;
  };
  while (queued() && !found) {
    round.clear();
    // Each order in turn gives its best state not taken yet.
    for (size_t k = 0; round.size() < perRound && queued(); k = (k + 1) % orders) {
      std::vector<uint64_t> &heap = queues[k];
      while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
        const uint32_t s = static_cast<uint32_t>(heap.back() & 0xFFFFFFFFu);
        heap.pop_back();
        uint8_t *how = store.payload(s) + 8;
        if (*how & (covered | taken)) continue;
        *how |= taken;
        round.push_back(s);
        break;
      }
    }
    workers.run(round.size(), expand);
    if (stopper.stopped()) return done(stopper.why());
    for (size_t task = 0; task < round.size() && !found; task++) {
      const Report &r = reports[task];
      if (r.unplayable) {
        result.why = "a position of the search cannot be set up";
        return done(SolveResult::UNPLAYABLE);
      }
      Position seen;
      packing.unpack(store.key(r.state), &seen);
      seen.figure = r.reach;
      seen.facing = 0;
      packing.pack(seen, packed.data());
      const StateStore::Found e = expanded.findOrAdd(packed.data(), &index);
      if (e == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
      if (e == StateStore::OLD) continue;
      // The same boxes with the figure anywhere in this reach are this
      // state: found later, they are not searched again.
      for (uint32_t c : r.beside) {
        seen.figure = c;
        packing.pack(seen, packed.data());
        const StateStore::Found f = store.findOrAdd(packed.data(), &index);
        if (f == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
        uint8_t *pay = store.payload(index);
        Payload mark = payloadOf(pay);
        if (f == StateStore::NEW) mark = Payload{noParent, 0, 0, 0, 0};
        mark.how |= covered;
        setPayload(pay, mark);
      }
      const uint32_t pushes = uint32_t(payloadOf(store.payload(r.state)).pushes) + 1;
      if (pushes >= 0xFFFF) return done(SolveResult::LIMIT_REACHED);
      for (size_t m = 0; m < r.moves.size(); m++) {
        const Move &mv = r.moves[m];
        if (mv.end == COMPLETED) {
          found = true;
          goalParent = r.state;
          goal = mv;
          break;
        }
        const StateStore::Found f = store.findOrAdd(r.positions.data() + m * width, &index);
        if (f == StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
        if (f == StateStore::OLD) continue;
        if (static_cast<long>(store.size()) > options.maxStates) return done(SolveResult::LIMIT_REACHED);
        if (options.progress && store.size() >= nextProgress) {
          options.progress(static_cast<long>(store.size()), static_cast<int>(pushes));
          nextProgress += 100000;
        }
        setPayload(store.payload(index), Payload{r.state, mv.from, mv.how, mv.facing, static_cast<uint16_t>(pushes)});
        if (!push(index, pushes, mv.guide)) return done(SolveResult::MEMORY_LIMIT);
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
  Walker &walker = walkers[0];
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
