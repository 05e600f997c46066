// What the solver's two searches share: the stop conditions, the pool of
// worker threads, the start and the replay.
#ifndef ISOBOX_SOLVER_SEARCH_H
#define ISOBOX_SOLVER_SEARCH_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solver/solver.h"
#include "solver/facts.h"
#include "solver/store.h"
#include "solver/world.h"

namespace solver {

// The time limit and the cancel flag, as one test any thread may make.
class Stopper {
 public:
  explicit Stopper(const SolveOptions &o);
  // True once the search must stop; the first reason sticks.
  bool stop();
  bool stopped() const { return why_.load() != SolveResult::SOLVED; }
  SolveResult::Status why() const { return why_.load(); }

 private:
  const std::atomic<bool> *cancel_;
  bool timed_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<SolveResult::Status> why_{SolveResult::SOLVED};
};

// Threads that run the tasks of one step of a search side by side; the
// calling thread is worker 0.
class Workers {
 public:
  explicit Workers(int count);
  ~Workers();
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  int count() const { return count_; }
  // job(worker, task) for every task of [0, tasks); returns when all ran.
  void run(size_t tasks, const std::function<void(int, size_t)> &job);

 private:
  void loop(int worker);
  void work(int worker);

  int count_;
  std::vector<std::thread> threads_;
  // A search's steps follow each other within microseconds: a thread
  // waits for the next one spinning a little before it sleeps, which
  // spares most steps a sleep and a wake-up.
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, size_t)> *job_ = nullptr;
  size_t tasks_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<int> busy_{0};          // workers not done with this step yet
  std::atomic<int> sleeping_{0};      // workers asleep on wake_
  std::atomic<unsigned long> generation_{0};
  std::atomic<bool> quit_{false};
};

int threadsFor(const SolveOptions &o);

// What each thread of a search works on, a cache line apart from the next
// thread's: side by side, their writes would make the threads wait on each
// other's lines.
template <typename T>
struct alignas(64) Own {
  T v;
};
template <typename T>
using PerThread = std::vector<Own<T>>;

// The start of a search: a world settled at the position searched from.
struct Start {
  Position position;
  int8_t end = PLAYING;  // after the first settling
};
bool startOf(const std::string &record, const SolveOptions &o, World *world, Start *start, std::string *why);

// The beginning both searches share: a world per thread, the settled
// start, the level's facts. False when the search is over before it began
// (`result` then says how).
//
// Everything it sets up is charged to `budget`, the search's cap, before
// it is made: the first world, the two the facts are learnt on (given back
// after; without room for them the search goes without the facts), the
// facts' tables, and per thread its world, its helper world and its walks'
// tables. The threads beyond the first may take an eighth of the cap (the
// rest is for the states): the search runs on as many threads as that
// holds, fewer than asked for when the level is big. The stop flag
// and the time limit are looked at before each world is read.
struct Prepared {
  int threads = 1;  // the threads the worlds were set up for
  std::vector<std::unique_ptr<World>> worlds;
  // Per thread, when the facts can use them: worlds for their deadlock
  // tests.
  std::vector<std::unique_ptr<World>> helpers;
  Start start;
  LevelFacts facts;
};
// `prune`: with the facts and what they allow.
bool prepare(const std::string &record, const SolveOptions &o, bool prune, int threads, Stopper *stopper,
             MemoryBudget *budget, Prepared *p, SolveResult *result);

// Fills in what every search reports at its end.
SolveResult &ended(SolveResult &result, SolveResult::Status status, long stored, long maxStates,
                   const MemoryBudget &budget);

// Plays keys from the start through the real turn: true when the last key,
// and no earlier one, completes the level; the counted moves in `moves`.
bool replays(const std::string &record, const SolveOptions &o, const std::vector<int> &keys, int *moves);

}  // namespace solver

#endif
