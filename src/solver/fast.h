// The solver's quick search: any solution, found soon, box move by box
// move.
#ifndef ISOBOX_SOLVER_FAST_H
#define ISOBOX_SOLVER_FAST_H

#include <string>

#include "solver/solver.h"
#include "solver/testhook.h"

namespace solver {

SolveResult fastSearch(const std::string &record, const SolveOptions &options, const TestSwitches &switches);

}  // namespace solver

#endif
