// The stop conditions, the worker threads, and the start and the replay
// that the solver's two searches share.
#include "solver/search.h"

#include <sched.h>

#include <algorithm>

#include "objects/player.h"
#include "world/level.h"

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
  quit_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  wake_.notify_all();
  for (std::thread &t : threads_) t.join();
}

namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `ready` holds or a fifth of a millisecond has passed (longer
// than the main thread's work between two steps); whether it holds. After
// the first 50 microseconds it yields now and then: with more threads than
// free cores, a spinning thread must not keep the one with work from
// running.
template <typename Ready>
bool spin(Ready ready) {
  const auto start = std::chrono::steady_clock::now();
  const auto yielding = start + std::chrono::microseconds(50), until = start + std::chrono::microseconds(200);
  for (;;) {
    for (int i = 0; i < 64; i++) {
      if (ready()) return true;
      pause();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return ready();
    if (now >= yielding) std::this_thread::yield();
  }
}

}  // namespace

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
    auto ready = [&] { return quit_.load() || generation_.load() != seen; };
    if (!spin(ready)) {
      // Counted asleep before the test under the lock: a step started after
      // the test finds the count and wakes this thread.
      std::unique_lock<std::mutex> lock(mutex_);
      sleeping_++;
      wake_.wait(lock, ready);
      sleeping_--;
    }
    if (quit_.load()) return;
    seen = generation_.load();
    work(worker);
    if (busy_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

void Workers::run(size_t tasks, const std::function<void(int, size_t)> &job) {
  // Few tasks are quicker on this thread alone than handed round.
  if (threads_.empty() || tasks < 2) {
    for (size_t t = 0; t < tasks; t++) job(0, t);
    return;
  }
  job_ = &job;
  tasks_ = tasks;
  next_.store(0);
  busy_.store(static_cast<int>(threads_.size()));
  generation_.fetch_add(1);
  if (sleeping_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
  work(0);
  if (spin([&] { return busy_.load() == 0; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_.load() == 0; });
}

int threadsFor(const SolveOptions &o) {
  if (o.threads > 0) return o.threads;
  // The cores this process may run on, not all the machine has: more
  // threads than those only take turns.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

namespace {

// The facts, learnt on worlds of their own where the cap has room for them.
bool learnFacts(const std::string &record, Stopper *stopper, MemoryBudget *budget, Prepared *p, SolveResult *result) {
  const size_t learning = LevelFacts::learningWorlds(record) * worldBytes(record);
  if (budget->take(learning)) {
    const bool learnt = p->facts.learn(record, p->start.position, [&] { return stopper->stop(); });
    budget->give(learning);
    if (!learnt) {
      result->status = stopper->why();
      return false;
    }
  }
  if (budget->take(p->facts.bytes())) return true;
  result->status = SolveResult::MEMORY_LIMIT;
  return false;
}

// A world for each thread but the first, which has one, and a helper world
// for each where the deadlock tests want them: as many threads as the cap
// leaves room for.
bool setUpThreads(const std::string &record, bool prune, int threads, Stopper *stopper, MemoryBudget *budget,
                  Prepared *p, SolveResult *result) {
  const size_t world = worldBytes(record);
  const bool helpers = prune && p->facts.deadlocksMatter();
  const size_t first = threadBytes(record, prune && p->facts.boxesOnlyObstruct()) + (helpers ? world : 0);
  // The threads beyond the first may take an eighth of the cap: the rest
  // is for the states, which a thread more only finds sooner.
  const size_t more = first + world, room = budget->cap() / 8;
  const size_t fit = 1 + room / more;
  threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(1, threads)), fit));
  for (int i = 0; i < threads; i++) {
    if (stopper->stop()) {
      result->status = stopper->why();
      return false;
    }
    if (!budget->take(i ? more : first)) {
      if (i > 0) break;
      result->status = SolveResult::MEMORY_LIMIT;
      return false;
    }
    if (i > 0) p->worlds.emplace_back(new World);
    if (helpers) p->helpers.emplace_back(new World);
    if ((i > 0 && !p->worlds.back()->load(record, &result->why)) ||
        (helpers && !p->helpers.back()->load(record, &result->why))) {
      result->status = SolveResult::UNPLAYABLE;
      return false;
    }
  }
  p->threads = static_cast<int>(p->worlds.size());
  return true;
}

}  // namespace

bool prepare(const std::string &record, const SolveOptions &o, bool prune, int threads, Stopper *stopper,
             MemoryBudget *budget, Prepared *p, SolveResult *result) {
  result->statesExplored = 1;
  if (stopper->stop()) {
    result->status = stopper->why();
    return false;
  }
  // The first world is read whatever the cap (the start and the answer's
  // replay need it), but not beyond it.
  if (!budget->take(worldBytes(record))) {
    result->statesExplored = 0;
    result->status = SolveResult::MEMORY_LIMIT;
    return false;
  }
  p->worlds.emplace_back(new World);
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
  if (prune && !learnFacts(record, stopper, budget, p, result)) return false;
  // Proved at once: no box can ever cover some mark.
  if (prune && p->facts.bound(p->start.position) == deadBound) {
    result->status = SolveResult::NO_SOLUTION;
    return false;
  }
  return setUpThreads(record, prune, threads, stopper, budget, p, result);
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
