// The solver's exact search: among the solutions with the fewest counted
// moves, one with the fewest keys.
#ifndef ISOBOX_SOLVER_EXACT_H
#define ISOBOX_SOLVER_EXACT_H

#include <string>

#include "solver/solver.h"
#include "solver/testhook.h"

namespace solver {

SolveResult exactSearch(const std::string &record, const SolveOptions &options, const TestSwitches &switches);

}  // namespace solver

#endif
