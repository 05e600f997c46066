// The quick search: any solution, soon. Its states are the positions right
// after a box moved; from each, the figure's reach is found by real steps
// that leave every box in place, and every key that moves a box from a
// reached place gives a next state. States are taken best-first by the
// distance of the boxes from the marks.
#include "play/solver_fast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "objects/player.h"
#include "play/solver_facts.h"
#include "play/solver_search.h"
#include "play/solver_store.h"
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

int keyOf(uint8_t how) { return (how & 4) ? actionKey : stepKey(how & 3); }

// A box move found while expanding a state.
struct Move {
  uint32_t from;  // the figure's cell
  uint8_t how;
  uint8_t facing;
  int8_t end;     // PLAYING or COMPLETED
  uint8_t unused = 0;
  uint32_t guide; // the priority's distance part
};

// The figure's walk without moving a box, through real steps: from the
// world's position `p`, every cell reached, in the order found, with the
// cell each was first reached from and the direction. `visit(cell, dir,
// key, outcome)` sees every key played that moved a box (or ended the
// attempt); the world is put back before the next key.
class Walker {
 public:
  void reset(uint32_t cells) {
    if (seen_.size() != cells) {
      seen_.assign(cells, 0);
      stamp_ = 0;
      cameFrom_.assign(cells, 0);
      how_.assign(cells, 0);
    }
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    order.clear();
  }

  // False when the world could not be set up. With `facts` (strong ones),
  // the action key is only tried where it may move a box: anywhere else it
  // changes nothing.
  template <typename Visit>
  bool walk(World &world, const Position &p, Visit visit, const LevelFacts *facts,
            uint32_t target = 0xFFFFFFFFu) {
    reset(world.cellCount());
    bool known = false;
    if (facts) {
      if (moving_.size() != seen_.size()) moving_.assign(seen_.size(), 0);
      known = facts->markMovingPlaces(p, &moving_, stamp_);
    }
    order.push_back(p.figure);
    seen_[p.figure] = stamp_;
    bool moved = false;
    if (!world.place(p)) return false;
    Outcome o;
    for (size_t i = 0; i < order.size(); i++) {
      const uint32_t c = order[i];
      if (c == target) return true;
      const bool action = !facts || moving_[c] == stamp_;
      // Away from the boxes, a step that the figure alone could not take
      // changes nothing.
      const bool quiet = known && !action;
      for (uint8_t how = 0; how < 8; how++) {
        if ((how & 4) && !action) continue;
        if (quiet && facts->stepDoesNothing(c, how & 3)) continue;
        if (moved) {
          if (!world.place(p)) return false;
          moved = false;
        }
        if (!world.putFigure(c, how & 3)) return false;
        world.play(keyOf(how), &o);
        if (o.end == PLAYING && world.figure->cell && world.boxesAt(p.boxes)) {
          const uint32_t q = o.after.figure;
          if (seen_[q] != stamp_) {
            seen_[q] = stamp_;
            cameFrom_[q] = c;
            how_[q] = how;
            order.push_back(q);
          }
          continue;
        }
        moved = true;
        if (!visit(c, how, o)) return true;
      }
    }
    return true;
  }

  // The directions of the steps from the walk's start to `cell`, which it
  // reached.
  std::vector<uint8_t> stepsTo(uint32_t start, uint32_t cell) const {
    std::vector<uint8_t> steps;
    while (cell != start) {
      steps.push_back(how_[cell] & 3);
      cell = cameFrom_[cell];
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
  }

  std::vector<uint32_t> order;

 private:
  std::vector<uint32_t> seen_, moving_;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> cameFrom_;
  std::vector<uint8_t> how_;
};


// A few boxes near the one that moved last, on their own: when no play of
// those boxes alone (the others taken out of the level, the figure where it
// stands) ever brings each onto a mark, the position is dead. With boxes
// only in each other's way, the others could only take moves away from
// them, and every solution ends with each box on a mark. The search of the
// few is cut after a handful of positions (then nothing is known), and
// what it finds is kept for the next time.
// What the checks have found, shared by the threads.
class LocalLearnt {
 public:
  // 0 unknown, 1 dead, 2 not known dead.
  int find(const std::string &key) {
    Shard &s = shard(key);
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.map.find(key);
    return it == s.map.end() ? 0 : (it->second ? 1 : 2);
  }
  void keep(const std::string &key, bool dead) {
    Shard &s = shard(key);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.map.size() > mostPerShard) s.map.clear();
    s.map[key] = dead;
  }

 private:
  static constexpr size_t shards = 64, mostPerShard = size_t(1) << 14;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, bool> map;
  };
  Shard &shard(const std::string &key) { return shards_[std::hash<std::string>()(key) % shards]; }
  Shard shards_[shards];
};

class LocalCheck {
 public:
  // Whether `p`, whose box in cell `moved` moved last, is dead for this
  // reason.
  bool dead(World &helper, const LevelFacts &facts, const Position &p, uint32_t moved) {
    const int sx = helper.map->sizeX, sy = helper.map->sizeY;
    auto xyz = [&](uint32_t c, int *x, int *y, int *z) {
      *x = static_cast<int>(c % static_cast<uint32_t>(sx));
      *y = static_cast<int>(c / static_cast<uint32_t>(sx) % static_cast<uint32_t>(sy));
      *z = static_cast<int>(c / static_cast<uint32_t>(sx * sy));
    };
    // The boxes within two cells of the moved one, and of those, a few.
    std::vector<uint32_t> few = {moved};
    for (size_t i = 0; i < few.size() && few.size() < mostBoxes; i++) {
      int x, y, z;
      xyz(few[i], &x, &y, &z);
      for (uint32_t b : p.boxes) {
        if (few.size() >= mostBoxes) break;
        int bx, by, bz;
        xyz(b, &bx, &by, &bz);
        if (bz != z || std::abs(bx - x) > 2 || std::abs(by - y) > 2) continue;
        if (std::find(few.begin(), few.end(), b) == few.end()) few.push_back(b);
      }
    }
    if (few.size() < 2 || few.size() >= p.boxes.size()) return false;
    std::sort(few.begin(), few.end());
    Position start;
    start.figure = p.figure;
    start.facing = p.facing;
    start.boxes = few;
    const std::string key = keyOf(start);
    const int known = learnt->find(key);
    if (known) return known == 1;
    const bool stuck = search(helper, facts, start);
    learnt->keep(key, stuck);
    return stuck;
  }

  LocalLearnt *learnt = nullptr;

 private:
  static constexpr size_t mostBoxes = 3, mostPositions = 8;

  static std::string keyOf(const Position &p) {
    std::string key(reinterpret_cast<const char *>(&p.figure), sizeof(p.figure));
    key.append(reinterpret_cast<const char *>(p.boxes.data()), p.boxes.size() * sizeof(uint32_t));
    return key;
  }

  bool search(World &helper, const LevelFacts &facts, const Position &start) {
    bool all = true;
    for (uint32_t b : start.boxes)
      if (!facts.isMark(b)) all = false;
    if (all) return false;
    queue_.assign(1, start);
    seen_.clear();
    seen_.insert(keyOf(start));
    for (size_t i = 0; i < queue_.size(); i++) {
      if (i >= mostPositions) return false;
      bool onMarks = false, ok = true;
      const Position here = queue_[i];
      ok = walker_.walk(helper, here, [&](uint32_t, uint8_t, const Outcome &o) {
        if (o.end != PLAYING || !helper.figure->cell) return true;
        bool all = true;
        for (uint32_t b : o.after.boxes) {
          if (!facts.boxCanReachMark(b)) return true;
          if (!facts.isMark(b)) all = false;
        }
        if (all) {
          onMarks = true;
          return false;
        }
        Position q = o.after;
        q.facing = 0;
        if (seen_.insert(keyOf(q)).second) queue_.push_back(q);
        return true;
      }, &facts);
      if (!ok || onMarks) return false;
    }
    return true;
  }

  Walker walker_;
  std::vector<Position> queue_;
  std::unordered_set<std::string> seen_;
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
  std::vector<Position> here(static_cast<size_t>(threads)), parents(static_cast<size_t>(threads));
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
        for (uint32_t b : p.boxes)
          if (!std::binary_search(before.boxes.begin(), before.boxes.end(), b)) {
            if (locals[static_cast<size_t>(w)].dead(*prepared.helpers[static_cast<size_t>(w)], facts, p, b)) return;
            break;
          }
      }
    }
    size_t played = 0;
    const bool ok = walker.walk(world, p, [&](uint32_t from, uint8_t how, const Outcome &o) {
      if ((++played & 63) == 0 && stopper.stop()) return false;
      if (o.end == COMPLETED) {
        r.moves.push_back(Move{from, how, 0, COMPLETED, 0, 0});
        r.positions.resize(r.positions.size() + width);
        return false;
      }
      if (o.end != PLAYING || !world.figure->cell) return true;
      const uint32_t distance = guideAfter(w, o.after);
      if (options.prune && strong && distance == deadBound) return true;
      if (!prepared.helpers.empty() && facts.deadlocked(prepared.helpers[static_cast<size_t>(w)].get(), p, o.after))
        return true;
      r.moves.push_back(Move{from, how, static_cast<uint8_t>(o.after.facing), PLAYING, 0, distance});
      Position q = o.after;
      q.facing = 0;
      r.positions.resize(r.positions.size() + width);
      packing.pack(q, r.positions.data() + r.positions.size() - width);
      return true;
    }, strong ? &facts : nullptr);
    r.unplayable = !ok;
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
    result.keys.push_back(keyOf(step.second.how));
  }
  if (!replays(record, options, result.keys, &result.moves)) {
    result.keys.clear();
    result.why = "the solution found does not replay through the game's turn";
    return done(SolveResult::UNPLAYABLE);
  }
  return done(SolveResult::SOLVED);
}

}  // namespace solver
