// Switches that turn parts of the searches off, so that tests and the
// fuzzer can hold each part against the plainer way it replaces. A player
// never wants them: the tool and the game use solveLevel() alone.
#ifndef ISOBOX_SOLVER_TESTHOOK_H
#define ISOBOX_SOLVER_TESTHOOK_H

#include <string>

#include "solver/solver.h"

namespace solver {

struct TestSwitches {
  // Off: the plain search, without dead-box pruning and lower bound.
  bool prune = true;
  // Reads every position anew from record bytes before each key instead of
  // putting the objects of one world back into place (much slower; the
  // fewest-moves search only, on one thread).
  bool freshWorldEachKey = false;
  // Off: on flat boards too, each step of the fewest-moves search is one
  // key, not a walk and a box move.
  bool boxSteps = true;
};

// solveLevel() with some of its parts switched off.
SolveResult solveLevelWith(const std::string &record, const SolveOptions &options, const TestSwitches &switches);

}  // namespace solver

#endif
