// Checks of what the solver found, for the tests that link the level tool:
// a solution must complete the level with its last key, not before, and
// count the moves the solver says.
#ifndef ISOBOX_TESTS_SOLVER_CHECKS_H
#define ISOBOX_TESTS_SOLVER_CHECKS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levelTool/keys.h"
#include "play/game.h"
#include "solver/solver.h"
#include "solver/testhook.h"
#include "support/solution_replay.h"

namespace solverChecks {

// The searches without their pruning: no dead-box tests, no bound.
inline solver::SolveResult solvePlain(const std::string &rec, const solver::SolveOptions &o) {
  solver::TestSwitches plain;
  plain.prune = false;
  return solver::solveLevelWith(rec, o, plain);
}

inline std::string names(const std::vector<int> &keys) {
  std::string s;
  for (int k : keys) s += (s.empty() ? "" : " ") + levelTool::keyName(k);
  return s;
}

inline void expectReplays(const std::string &rec, const solver::SolveResult &r) {
  replay::Outcome o = replay::play(rec, r.keys);
  ASSERT_TRUE(o.read);
  EXPECT_EQ(o.end, COMPLETED) << names(r.keys);
  EXPECT_EQ(o.keysPlayed, r.keys.size()) << "completed before the last key: " << names(r.keys);
  EXPECT_EQ(o.moves, r.moves);
}

}  // namespace solverChecks

#endif
