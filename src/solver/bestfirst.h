// The best-first search that both of the solver's searches are. A step
// takes the states its order puts first, expands them side by side, each
// on the world of its own thread, merges what they found into the parts of
// the state store side by side, each part by one thread in the order of
// the states (so that the outcome is the one a single thread reaches,
// whatever the number of threads), and hands the new and better states
// back to the order. The search gives the parts; the skeleton runs the
// steps and is the one place that looks at the stop conditions.
//
// The parts, as members of `Parts`:
//   bool pick(size_t *tasks)
//       The order: picks the states to expand in this step; *tasks is how
//       many of them are to be expanded now (0: all are expanded already).
//       False when nothing is left to search.
//   void expand(int worker, size_t task)
//       The successors of one of them, on the worker's world: every key
//       tried, what it led to, bounded and sifted, kept for the merge.
//   Verdict expanded()
//       What the expansions found that ends the search: a position that
//       cannot be set up, a limit of the labels or of memory.
//   Verdict select(size_t *again)
//       Which of the expanded states are merged in this step; *again of
//       them must be expanded again first (as in expand()).
//   size_t mergeWork() const
//       How many tried keys the merge goes through.
//   void merge(uint32_t first, uint32_t step)
//       Merges the keys whose positions belong in the store's parts first,
//       first + step, ... in the order of the step's states.
//   Verdict queue()
//       Hands the states the merge made new or better to the order.
// and, around the steps:
//   bool start()        the root state, stored and queued; false when there is no memory for it
//   bool found() const  whether the search reached the goal
//   bool answer()       the keys from the start to the goal, replayed; false (with why) when that fails
//   SolveResult &done(SolveResult::Status)   the result, with what every search reports
#ifndef ISOBOX_SOLVER_BESTFIRST_H
#define ISOBOX_SOLVER_BESTFIRST_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <memory>
#include <string>

#include "solver/board.h"
#include "solver/facts.h"
#include "solver/search.h"
#include "solver/store.h"
#include "solver/testhook.h"
#include "solver/world.h"

namespace solver {

// How a step ended the search, or nothing while it goes on.
using Verdict = std::optional<SolveResult::Status>;

template <typename Parts>
Verdict expandSideBySide(Parts &parts, Workers &workers, Stopper &stopper, size_t tasks) {
  workers.run(tasks, [&](int worker, size_t task) { parts.expand(worker, task); });
  if (stopper.stopped()) return stopper.why();
  return parts.expanded();
}

// What both searches are given, and keep alike.
class SearchBase {
 protected:
  SearchBase(const std::string &record, const SolveOptions &o, const TestSwitches &switches, Prepared &prepared,
             Stopper &stopper, MemoryBudget &budget)
      : record_(record), options_(o), switches_(switches), prepared_(prepared), threads_(prepared.threads),
        stopper_(stopper), facts_(prepared.facts),
        board_(switches.prune ? boardFor(prepared.facts, size_t(threads_), std::move(prepared.helpers)) : nullptr),
        packing_(prepared.worlds[0]->cellCount(), prepared.worlds[0]->boxes.size()), width_(packing_.width()),
        budget_(budget) {
    result_.threads = threads_;
  }

  const std::string &record_;
  const SolveOptions &options_;
  const TestSwitches &switches_;
  Prepared &prepared_;
  const int threads_;
  Stopper &stopper_;
  const LevelFacts &facts_;
  // Where the facts are the strong ones (and pruning is on), else null.
  std::unique_ptr<Board> board_;
  const Packing packing_;
  const size_t width_;
  // The search's cap, which its set-up drew on first.
  MemoryBudget &budget_;
  SolveResult result_;
};

// Runs the search's steps until the order has nothing left (nothing
// returned: the search looks at what it found) or a step ends it.
template <typename Parts>
Verdict bestFirst(Parts &parts, Workers &workers, Stopper &stopper) {
  const uint32_t mergers = std::min<uint32_t>(ShardedStore::shards, static_cast<uint32_t>(workers.count()));
  size_t tasks = 0;
  while (parts.pick(&tasks)) {
    if (Verdict v = expandSideBySide(parts, workers, stopper, tasks)) return v;
    size_t again = 0;
    if (Verdict v = parts.select(&again)) return v;
    if (again)
      if (Verdict v = expandSideBySide(parts, workers, stopper, again)) return v;
    // A merge of a few keys is quicker on this thread than handed round.
    if (parts.mergeWork() < 64) {
      for (uint32_t first = 0; first < mergers; first++) parts.merge(first, mergers);
    } else {
      workers.run(mergers, [&](int, size_t first) { parts.merge(static_cast<uint32_t>(first), mergers); });
    }
    if (Verdict v = parts.queue()) return v;
  }
  return std::nullopt;
}

// A whole search, from the record to the result: the worlds and the facts
// set up within the cap, the root, the steps, and the keys to the goal.
template <typename Search>
SolveResult searchWith(const std::string &record, const SolveOptions &options, const TestSwitches &switches,
                       int threads) {
  SolveResult result;
  Stopper stopper(options);
  MemoryBudget budget(options.maxMemory);
  Prepared prepared;
  if (!prepare(record, options, switches.prune, threads, &stopper, &budget, &prepared, &result)) {
    result.searchBytes = budget.used();
    result.peakBytes = budget.peak();
    return result;
  }
  Search search(record, options, switches, prepared, stopper, budget);
  if (!search.start()) return search.done(SolveResult::MEMORY_LIMIT);
  Workers workers(prepared.threads);
  if (Verdict v = bestFirst(search, workers, stopper)) return search.done(*v);
  if (!search.found()) return search.done(SolveResult::NO_SOLUTION);
  if (!search.answer()) return search.done(SolveResult::UNPLAYABLE);
  return search.done(SolveResult::SOLVED);
}

}  // namespace solver

#endif
