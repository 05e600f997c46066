// Fuzzes the solver on arbitrary level records. A record the reader takes
// must be searched without a crash or a leak; the search that moves the
// objects of one world back into place before every key must find exactly
// what a search that reads every position anew finds; the pruned search
// must agree with the plain one whenever both end within their limit
// (the dead positions and the bound are sound); the quick search must
// never call a level unsolvable that has a solution; and a solution must
// replay to completion through the game's own turn.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "solver/testhook.h"
#include "support/fuzzing.h"
#include "world/level.h"

using fuzzing::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Big grids only make each run slow; the rules are the same on small ones.
  if (size < 13 || size > 13 + 3 * 6 * 6 * 4) return 0;
  const std::string record(reinterpret_cast<const char *>(data), size);
  // The search through single keys, on one world put into place for each
  // position, against the same on a world read afresh for each key.
  solver::SolveOptions fast;
  fast.maxStates = 60;
  fast.threads = 1;
  solver::TestSwitches byKeys, fresh, plain;
  byKeys.boxSteps = false;
  fresh.freshWorldEachKey = true;
  plain.prune = false;
  plain.boxSteps = false;
  const solver::SolveResult a = solver::solveLevelWith(record, fast, byKeys);
  const solver::SolveResult b = solver::solveLevelWith(record, fast, fresh);
  check(a.status == b.status, "the two searches end differently");
  check(a.keys == b.keys && a.moves == b.moves, "the two searches find different solutions");
  check(a.statesExplored == b.statesExplored, "the two searches explore different numbers of states");

  const solver::SolveResult p = solver::solveLevelWith(record, fast, plain);
  // A search stopped by its state limit says nothing of the level, and the
  // two searches store different states before they stop.
  auto endedByItself = [](const solver::SolveResult &r) {
    return r.status == solver::SolveResult::SOLVED || r.status == solver::SolveResult::NO_SOLUTION;
  };
  if (endedByItself(p) && endedByItself(a)) {
    check(a.status == p.status, "the pruned search ends otherwise than the plain one");
    check(a.moves == p.moves && a.keys.size() == p.keys.size(), "the pruned search finds other fewest moves");
  }
  // On boards, the search from box move to box move.
  const solver::SolveResult x = solver::solveLevel(record, fast);
  check(x.status != solver::SolveResult::UNPLAYABLE || a.status == solver::SolveResult::UNPLAYABLE,
        "the search by box moves finds keys that do not replay");
  if (endedByItself(x) && endedByItself(a)) {
    check(x.status == a.status, "the search by box moves ends otherwise than the one by keys");
    check(x.moves == a.moves && x.keys.size() == a.keys.size(), "the search by box moves finds other fewest moves");
  }
  solver::SolveOptions quick = fast;
  quick.fast = true;
  const solver::SolveResult q = solver::solveLevel(record, quick);
  check(!(q.status == solver::SolveResult::NO_SOLUTION && p.status == solver::SolveResult::SOLVED),
        "the quick search proves no solution where there is one");
  check(!(q.status == solver::SolveResult::SOLVED && p.status == solver::SolveResult::NO_SOLUTION),
        "the quick search solves what has no solution");
  if (a.status != solver::SolveResult::SOLVED) return 0;

  Game game;
  std::istringstream in(record);
  game.levelMap = loadLevelFromStream(in, &game);
  check(game.levelMap && game.player, "a solved level cannot be read");
  Attempt attempt(game);
  bool going = attempt.begin();
  size_t played = 0;
  while (going && played < a.keys.size()) going = attempt.play(a.keys[played++]);
  check(game.endState == COMPLETED && played == a.keys.size(), "a solution does not replay");
  check(game.player->moves == a.moves, "a solution's moves differ in replay");
  return 0;
}
