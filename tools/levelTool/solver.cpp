#include "levelTool/solver.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "levelTool/solver_facts.h"
#include "levelTool/solver_search.h"
#include "levelTool/solver_store.h"
#include "levelTool/solver_world.h"
#include "levelio/levelio.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

namespace levelTool {

namespace {

using solver::Outcome;
using solver::Position;
using solver::World;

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
// was best reached from and the key, its counted moves and keys so far, and
// its lower bound.
struct Payload {
  uint32_t parent;
  uint8_t key;
  uint16_t moves, keys, bound;
};
const size_t payloadWidth = 11;

Payload payloadOf(const uint8_t *in) {
  Payload p;
  std::memcpy(&p.parent, in, 4);
  p.key = in[4];
  std::memcpy(&p.moves, in + 5, 2);
  std::memcpy(&p.keys, in + 7, 2);
  std::memcpy(&p.bound, in + 9, 2);
  return p;
}

void setPayload(uint8_t *out, const Payload &p) {
  std::memcpy(out, &p.parent, 4);
  out[4] = p.key;
  std::memcpy(out + 5, &p.moves, 2);
  std::memcpy(out + 7, &p.keys, 2);
  std::memcpy(out + 9, &p.bound, 2);
}

// Counted moves and keys are kept in 16 bits; a search that gets beyond
// them gives up at its limit.
const uint32_t labelCeiling = 0xFFFF;

// One key tried from one state, as a worker reports it to the merge.
struct Tried {
  uint32_t parent;
  uint8_t key;
  uint8_t moves;
  int8_t end;
  uint8_t keys;   // 1, or 2 with the turn it needs first
  uint32_t bound;
  uint32_t hash;  // of the packed position, for the state index
};

// The fewest moves, then the fewest keys: A* on (moves, keys) with the
// facts' bound on moves, a bucket of one label at a time. A step from a
// state is one of the eight actions, a step key or the action key towards
// each direction, after the turn key that faces the figure that way when it
// does not already: a key that only turns leads nowhere else, so the best
// sequences never press one but before an action. The workers play
// the keys of the states next in the queue, each on a world of its own, and
// report what they did; the reports are merged in the order of the states
// and keys, so that the result is the one a single thread finds.
SolveResult exactSearch(const std::string &record, const SolveOptions &options) {
  SolveResult result;
  solver::Stopper stopper(options);
  const int threads = options.freshWorldEachKey ? 1 : solver::threadsFor(options);
  solver::Prepared prepared;
  if (!solver::prepare(record, options, threads, &stopper, &prepared, &result)) return result;
  std::vector<std::unique_ptr<World>> &worlds = prepared.worlds;
  const solver::LevelFacts &facts = prepared.facts;
  const uint32_t rootBound = options.prune ? facts.bound(prepared.start.position) : 0;
  const bool strong = options.prune && facts.boxesOnlyObstruct();
  const solver::Packing packing(worlds[0]->cellCount(), worlds[0]->boxes.size());
  const size_t width = packing.width();
  std::unique_ptr<StillLife> still;
  if (options.freshWorldEachKey) still.reset(new StillLife(*worlds[0]));

  solver::MemoryBudget budget(options.maxMemory);
  solver::StateStore store(width, payloadWidth, &budget);
  std::map<uint64_t, std::vector<uint32_t>> queue;
  auto labelOf = [&](const Payload &p) { return label(uint32_t(p.moves) + p.bound, p.keys); };
  // The few buckets a bucket's states go to, at hand without a look-up.
  std::pair<uint64_t, std::vector<uint32_t> *> recent[8] = {};
  auto enqueue = [&](uint32_t s, const Payload &p) {
    const uint64_t l = labelOf(p);
    auto &hit = recent[(l ^ (l >> 32)) & 7];
    if (!hit.second || hit.first != l) hit = {l, &queue[l]};
    std::vector<uint32_t> &q = *hit.second;
    const size_t before = q.capacity();
    q.push_back(s);
    return budget.resized(before * sizeof(uint32_t), q.capacity() * sizeof(uint32_t));
  };
  auto done = [&](SolveResult::Status s) {
    return solver::ended(result, s, static_cast<long>(store.size()), options.maxStates, budget);
  };

  std::vector<uint8_t> packed(width);
  packing.pack(prepared.start.position, packed.data());
  uint32_t index = 0;
  if (store.findOrAdd(packed.data(), &index) == solver::StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
  Payload root{noParent, 0, 0, 0, static_cast<uint16_t>(std::min<uint32_t>(rootBound, labelCeiling))};
  setPayload(store.payload(index), root);
  if (!enqueue(index, root)) return done(SolveResult::MEMORY_LIMIT);

  // The best completion found so far: the state it was reached from and the
  // key. It is the answer once nothing queued has a smaller label.
  bool haveGoal = false;
  uint64_t goalLabel = 0;
  uint32_t goalParent = noParent;
  uint8_t goalKey = 0;

  const size_t recordWidth = sizeof(Tried) + width;
  std::vector<Position> here(static_cast<size_t>(threads));
  std::vector<Outcome> outcome(static_cast<size_t>(threads));
  std::atomic<bool> unplayable{false};

  // What the keys do from a state depends on its position alone, not on
  // how it was reached: so the states next in the queue are expanded ahead,
  // side by side, into slots, and merged one by one in the queue's order
  // (the order one thread would take), which keeps the result the same.
  const size_t lookahead = 4096, mostAhead = 65536;
  std::vector<std::vector<uint8_t>> slots;
  std::vector<uint32_t> freeSlots;
  // Per state: its slot plus one while it is expanded ahead, else 0.
  std::vector<uint32_t> slotOf;
  size_t readyCount = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ahead;  // state, slot

  // Plays every key from one state into its slot.
  auto expand = [&](int w, size_t task) {
    if (stopper.stop()) return;
    const uint32_t s = ahead[task].first;
    std::vector<uint8_t> &out = slots[ahead[task].second];
    out.clear();
    World &world = *worlds[static_cast<size_t>(w)];
    Position &p = here[static_cast<size_t>(w)];
    Outcome &o = outcome[static_cast<size_t>(w)];
    packing.unpack(store.key(s), &p);
    const int facing = p.facing;
    const uint32_t part = options.prune ? facts.boxPart(p) : 0;
    // Where no box can move, the action key changes nothing.
    const bool action = !strong || facts.mayMoveBoxFrom(p);
    int placedAs = -1;  // the facing the world holds this state with
    for (uint8_t a = 0; a < 8; a++) {
      const int d = a & 3;
      if ((a & 4) && !action) continue;
      const int key = (a & 4) ? solver::actionKey : solver::stepKey(d);
      p.facing = d;
      if (still) {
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
      placedAs = unchanged ? d : -1;
      if (unchanged) continue;
      if (o.end == DIED || (o.end != PLAYING && o.end != COMPLETED)) continue;
      const uint8_t keyCount = static_cast<uint8_t>(facing == d ? 1 : 2);
      Tried t{s, a, static_cast<uint8_t>(o.moves), o.end, keyCount, 0, 0};
      if (o.end == PLAYING) {
        const bool sameBoxes = o.after.boxes == p.boxes;
        t.bound = options.prune ? facts.bound(o.after, sameBoxes ? part : facts.boxPart(o.after)) : 0;
        if (t.bound == solver::deadBound) continue;
        if (!prepared.helpers.empty() && !sameBoxes &&
            facts.deadlocked(prepared.helpers[static_cast<size_t>(w)].get(), p, o.after))
          continue;
      }
      const size_t at = out.size();
      out.resize(at + recordWidth);
      if (o.end == PLAYING) {
        uint8_t *packedAfter = out.data() + at + sizeof t;
        packing.pack(o.after, packedAfter);
        t.hash = store.hashOf(packedAfter);
      }
      std::memcpy(out.data() + at, &t, sizeof t);
    }
  };

  // Expands ahead the live states of the queue from position `from` of its
  // first bucket on, as many as there are free slots. Past the first bucket
  // it goes on where it stopped last time (states added behind that point
  // are expanded when the queue comes to them).
  solver::Workers workers(threads);
  auto scanned = queue.end();
  size_t scannedAt = 0;
  auto expandAhead = [&](const std::vector<uint32_t> &bucket, size_t from) {
    ahead.clear();
    auto take = [&](uint32_t s, uint64_t l) {
      if (ahead.size() >= lookahead) return false;
      if (s >= slotOf.size()) slotOf.resize(store.size(), 0);
      if (!slotOf[s] && labelOf(payloadOf(store.payload(s))) == l) {
        if (freeSlots.empty()) {
          freeSlots.push_back(static_cast<uint32_t>(slots.size()));
          slots.emplace_back();
        }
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

  size_t nextProgress = 100000, slotsCharged = 0;
  while (!queue.empty()) {
    const uint64_t now = queue.begin()->first;
    if (haveGoal && goalLabel <= now) break;
    // Nothing joins the bucket while it is expanded: every key adds one to
    // the keys of the label.
    const std::vector<uint32_t> &bucket = queue.begin()->second;
    for (size_t i = 0; i < bucket.size(); i++) {
      const uint32_t s = bucket[i];
      // A state queued again with a better label is skipped where its old
      // label stands.
      if (labelOf(payloadOf(store.payload(s))) != now) continue;
      if (s >= slotOf.size() || !slotOf[s]) expandAhead(bucket, i);
      if (unplayable) {
        result.why = "a position of the search cannot be set up";
        return done(SolveResult::UNPLAYABLE);
      }
      if (stopper.stopped()) return done(stopper.why());
      const uint32_t slot = slotOf[s] - 1;
      slotOf[s] = 0;
      readyCount--;
      freeSlots.push_back(slot);
      const size_t slotBytes =
          slots.size() * (sizeof(std::vector<uint8_t>) + 8 * recordWidth) + slotOf.capacity() * sizeof(uint32_t);
      if (slotBytes > slotsCharged) {
        if (!budget.take(slotBytes - slotsCharged)) return done(SolveResult::MEMORY_LIMIT);
        slotsCharged = slotBytes;
      }
      const std::vector<uint8_t> &in = slots[slot];
      const Payload from = payloadOf(store.payload(s));
      for (size_t at = 0; at < in.size(); at += recordWidth) {
        Tried t;
        std::memcpy(&t, in.data() + at, sizeof t);
        const uint32_t moves = uint32_t(from.moves) + t.moves, keyCount = uint32_t(from.keys) + t.keys;
        if (t.end == COMPLETED) {
          const uint64_t reached = label(moves, keyCount);
          if (!haveGoal || reached < goalLabel) {
            haveGoal = true;
            goalLabel = reached;
            goalParent = t.parent;
            goalKey = t.key;
          }
          continue;
        }
        if (moves + std::min<uint32_t>(t.bound, labelCeiling) >= labelCeiling || keyCount >= labelCeiling)
          return done(SolveResult::LIMIT_REACHED);
        const solver::StateStore::Found found = store.findOrAdd(in.data() + at + sizeof t, t.hash, &index);
        if (found == solver::StateStore::FULL) return done(SolveResult::MEMORY_LIMIT);
        const Payload next{t.parent, t.key, static_cast<uint16_t>(moves), static_cast<uint16_t>(keyCount),
                           static_cast<uint16_t>(t.bound)};
        if (found == solver::StateStore::NEW) {
          if (static_cast<long>(store.size()) > options.maxStates) return done(SolveResult::LIMIT_REACHED);
          if (options.progress && store.size() >= nextProgress) {
            options.progress(static_cast<long>(store.size()), static_cast<int>(movesOf(now)));
            nextProgress += 100000;
          }
        } else {
          const Payload old = payloadOf(store.payload(index));
          if (label(moves, keyCount) >= label(old.moves, old.keys)) continue;
        }
        setPayload(store.payload(index), next);
        if (!enqueue(index, next)) return done(SolveResult::MEMORY_LIMIT);
      }
    }
    budget.give(queue.begin()->second.capacity() * sizeof(uint32_t));
    if (scanned == queue.begin()) {
      ++scanned;
      scannedAt = 0;
    }
    for (auto &r : recent)
      if (r.second == &queue.begin()->second) r.second = nullptr;
    queue.erase(queue.begin());
  }
  if (!haveGoal) return done(SolveResult::NO_SOLUTION);
  result.moves = static_cast<int>(movesOf(goalLabel));
  // Each step back: the action, and before it the turn it needed.
  auto unwind = [&](uint32_t parent, uint8_t a) {
    Position from;
    packing.unpack(store.key(parent), &from);
    result.keys.push_back((a & 4) ? solver::actionKey : solver::stepKey(a & 3));
    if (from.facing != (a & 3)) result.keys.push_back(solver::stepKey(a & 3));
  };
  unwind(goalParent, goalKey);
  for (uint32_t s = goalParent;;) {
    const Payload p = payloadOf(store.payload(s));
    if (p.parent == noParent) break;
    unwind(p.parent, p.key);
    s = p.parent;
  }
  std::reverse(result.keys.begin(), result.keys.end());
  return done(SolveResult::SOLVED);
}

}  // namespace

namespace solver {

Stopper::Stopper(const SolveOptions &o) : cancel_(o.cancel), timed_(o.timeLimit > 0) {
  if (timed_)
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.timeLimit));
}

bool Stopper::stop() {
  if (why_.load(std::memory_order_relaxed) != SolveResult::SOLVED) return true;
  SolveResult::Status s = SolveResult::SOLVED;
  if (cancel_ && cancel_->load(std::memory_order_relaxed))
    s = SolveResult::CANCELLED;
  else if (timed_ && std::chrono::steady_clock::now() >= deadline_)
    s = SolveResult::TIME_LIMIT;
  if (s == SolveResult::SOLVED) return false;
  SolveResult::Status none = SolveResult::SOLVED;
  why_.compare_exchange_strong(none, s);
  return true;
}

Workers::Workers(int count) : count_(std::max(1, count)) {
  for (int i = 1; i < count_; i++) threads_.emplace_back([this, i] { loop(i); });
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread &t : threads_) t.join();
}

void Workers::work(int worker) {
  for (;;) {
    const size_t task = next_.fetch_add(1);
    if (task >= tasks_) return;
    (*job_)(worker, task);
  }
}

void Workers::loop(int worker) {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    work(worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_--;
    }
    done_.notify_one();
  }
}

void Workers::run(size_t tasks, const std::function<void(int, size_t)> &job) {
  // Few tasks are quicker on this thread alone than handed round.
  if (threads_.empty() || tasks < 2) {
    for (size_t t = 0; t < tasks; t++) job(0, t);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    tasks_ = tasks;
    next_.store(0);
    busy_ = static_cast<int>(threads_.size());
    generation_++;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
}

int threadsFor(const SolveOptions &o) {
  if (o.threads > 0) return o.threads;
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

bool prepare(const std::string &record, const SolveOptions &o, int threads, Stopper *stopper, Prepared *p,
             SolveResult *result) {
  p->worlds.emplace_back(new World);
  result->statesExplored = 1;
  if (!startOf(record, o, p->worlds[0].get(), &p->start, &result->why)) {
    result->status = SolveResult::UNPLAYABLE;
    return false;
  }
  result->status = p->start.end == COMPLETED ? SolveResult::SOLVED : SolveResult::NO_SOLUTION;
  if (p->start.end != PLAYING) return false;
  if (o.maxStates < 1) {
    result->statesExplored = 0;
    result->status = SolveResult::LIMIT_REACHED;
    return false;
  }
  if (o.prune && !p->facts.learn(record, p->start.position, [&] { return stopper->stop(); })) {
    result->status = stopper->why();
    return false;
  }
  // Proved at once: no box can ever cover some mark.
  if (o.prune && p->facts.bound(p->start.position) == deadBound) {
    result->status = SolveResult::NO_SOLUTION;
    return false;
  }
  for (int i = 0; i < threads; i++) {
    if (i > 0) {
      p->worlds.emplace_back(new World);
      if (!p->worlds.back()->load(record, &result->why)) {
        result->status = SolveResult::UNPLAYABLE;
        return false;
      }
    }
    if (o.prune && p->facts.deadlocksMatter()) {
      p->helpers.emplace_back(new World);
      if (!p->helpers.back()->load(record, &result->why)) {
        result->status = SolveResult::UNPLAYABLE;
        return false;
      }
    }
  }
  return true;
}

SolveResult &ended(SolveResult &result, SolveResult::Status status, long stored, long maxStates,
                   const MemoryBudget &budget) {
  result.status = status;
  result.statesExplored = std::min(stored, maxStates);
  result.searchBytes = budget.used();
  result.peakBytes = budget.peak();
  return result;
}

bool startOf(const std::string &record, const SolveOptions &o, World *world, Start *start, std::string *why) {
  if (!world->load(record, why)) return false;
  if (o.from) {
    const StartPosition &f = *o.from;
    const uint32_t cells = world->cellCount();
    bool inside = f.figure < cells && f.boxes.size() == world->boxes.size() && f.facing >= 0 && f.facing < 4;
    for (uint32_t b : f.boxes) inside = inside && b < cells;
    Position p = f;
    std::sort(p.boxes.begin(), p.boxes.end());
    if (!inside || !world->place(p)) {
      *why = "the position to search from does not fit the level (" + std::to_string(world->boxes.size()) +
             " boxes, " + std::to_string(cells) + " cells)";
      return false;
    }
  }
  // The first turn settles the world before any key.
  world->settle();
  start->end = world->game.endState;
  if (!world->figure->cell) {
    if (start->end == PLAYING) start->end = DIED;
    return true;
  }
  world->read(&start->position);
  return true;
}

bool replays(const std::string &record, const SolveOptions &o, const std::vector<int> &keys, int *moves) {
  World world;
  Start start;
  std::string why;
  if (!startOf(record, o, &world, &start, &why)) return false;
  if (start.end == COMPLETED) {
    *moves = 0;
    return keys.empty();
  }
  Outcome out;
  for (size_t i = 0; i < keys.size(); i++) {
    if (world.game.endState != PLAYING) return false;
    world.play(keys[i], &out);
  }
  *moves = world.figure->moves;
  return world.game.endState == COMPLETED;
}

}  // namespace solver

const std::vector<int> &solverKeys() {
  static const std::vector<int> keys = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_SPACE};
  return keys;
}

SolveResult solveLevel(const std::string &record, const SolveOptions &options) {
  const auto began = std::chrono::steady_clock::now();
  SolveResult r = options.fast ? solver::fastSearch(record, options) : exactSearch(record, options);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return r;
}

bool currentPosition(const LevelMap &map, StartPosition *position) {
  StartPosition p;
  bool figure = false;
  const uint32_t sx = static_cast<uint32_t>(map.sizeX), sy = static_cast<uint32_t>(map.sizeY);
  for (int z = 0; z < map.sizeZ; z++)
    for (int y = 0; y < map.sizeY; y++)
      for (int x = 0; x < map.sizeX; x++) {
        const Cell *c = map.cells[x][y][z];
        const uint32_t at = static_cast<uint32_t>(x) + sx * (static_cast<uint32_t>(y) + sy * static_cast<uint32_t>(z));
        for (int i = 0; i < c->count; i++) {
          Obj *o = c->objs[i];
          if (o->ofClass("Player")) {
            figure = true;
            p.figure = at;
            p.facing = static_cast<Player *>(o)->facing;
          } else if (o->ofClass("Box")) {
            p.boxes.push_back(at);
          }
        }
      }
  if (!figure) return false;
  *position = p;
  return true;
}

int keyUnderCamera(int key, int camera) {
  const std::vector<int> &keys = solverKeys();
  for (int d = 0; d < 4; d++)
    if (keys[static_cast<size_t>(d)] == key) return keys[static_cast<size_t>(((d - camera) % 4 + 4) % 4)];
  return key;
}

int hintKey(const std::string &record, const StartPosition &from, int camera, SolveOptions options,
            SolveResult::Status *status) {
  options.fast = false;
  options.from = from;
  const SolveResult r = solveLevel(record, options);
  *status = r.status;
  // Solved without keys: the position is complete, there is nothing to do.
  if (r.status != SolveResult::SOLVED || r.keys.empty()) return -1;
  return keyUnderCamera(r.keys[0], camera);
}

Finishable canFinish(const std::string &record, const StartPosition &from, SolveOptions options) {
  options.fast = true;
  options.from = from;
  const SolveResult r = solveLevel(record, options);
  if (r.status == SolveResult::SOLVED) return Finishable::YES;
  if (r.status == SolveResult::NO_SOLUTION) return Finishable::NO;
  return Finishable::UNKNOWN;
}

}  // namespace levelTool
