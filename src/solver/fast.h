// The solver's quick search: any solution, found soon, box move by box
// move.
#ifndef ISOBOX_SOLVER_FAST_H
#define ISOBOX_SOLVER_FAST_H

#include <string>

#include "solver/solver.h"

namespace solver {

SolveResult fastSearch(const std::string &record, const SolveOptions &options);

}  // namespace solver

#endif
