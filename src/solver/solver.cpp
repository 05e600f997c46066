/*
 * Chooses between the two searches, times the one that runs, and answers the game's questions with
 * it. The hint and the dead-end warning overwrite the options' `fast` and `from`, run a whole
 * search and read its status. Listing the positions along a solution runs no search: it plays the
 * given keys through a world of its own.
 */
#include "solver/solver.h"

#include <allegro.h>

#include <chrono>

#include "objects/keys.h"
#include "objects/player.h"
#include "solver/exact.h"
#include "solver/fast.h"
#include "solver/search.h"
#include "solver/testhook.h"
#include "world/level.h"

namespace solver {

// The index of a walk key is the direction that keyUnderCamera() counts with, so the four walk
// keys must stay first and in this order.
const std::vector<int> &solverKeys() {
  static const std::vector<int> keys = {keyFor(KeyRole::walk, 0), keyFor(KeyRole::walk, 1), keyFor(KeyRole::walk, 2),
                                        keyFor(KeyRole::walk, 3), keyFor(KeyRole::action)};
  return keys;
}

SolveResult solveLevel(const std::string &record, const SolveOptions &options) {
  return solveLevelWith(record, options, TestSwitches());
}

SolveResult solveLevelWith(const std::string &record, const SolveOptions &options, const TestSwitches &switches) {
  const auto began = std::chrono::steady_clock::now();
  SolveResult r = options.fast ? fastSearch(record, options, switches) : exactSearch(record, options, switches);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return r;
}

// Collected in a local and copied out only once a figure has been found, so `*position` keeps its
// old value when this returns false.
bool currentPosition(const LevelMap &map, StartPosition *position) {
  StartPosition p;
  bool figure = false;
  for (const Obj *o : map.objectsOf(class_MovableObj)) {
    const uint32_t at = map.cellIndex(*o->cell);
    if (o->hasClass(class_Player)) {
      figure = true;
      p.figure = at;
      p.facing = static_cast<const Player *>(o)->facing;
    } else if (o->hasClass(class_Box)) {
      p.boxes.push_back(at);
    }
  }
  if (!figure) return false;
  *position = p;
  return true;
}

int keyUnderCamera(int key, int camera) {
  const std::vector<int> &keys = solverKeys();
  // Turns the index back by `camera`, wrapping within four: key 0 under camera 1 gives (0 - 1) % 4
  // = -1, then 3. The added 4 is needed because a C++ remainder keeps the sign.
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
  // Only a finished proof counts as NO; a limit, a cancel or an unplayable record ends as UNKNOWN.
  if (r.status == SolveResult::NO_SOLUTION) return Finishable::NO;
  return Finishable::UNKNOWN;
}

std::vector<StartPosition> positionsAlong(const std::string &record, const StartPosition &from,
                                          const std::vector<int> &keys) {
  SolveOptions o;
  o.from = from;
  World world;
  Start start;
  std::string why;
  std::vector<StartPosition> along;
  if (!startOf(record, o, &world, &start, &why) || start.end != PLAYING) return along;
  along.push_back(start.position);
  Outcome out;
  for (int key : keys) {
    // Tested before each key, so keys left over after the level has ended make the whole result
    // empty.
    if (world.game.endState != PLAYING) return {};
    world.play(key, &out);
    if (out.end == DIED || !world.figure->cell) return {};
    along.push_back(out.after);
  }
  if (world.game.endState != COMPLETED) return {};
  return along;
}

}  // namespace solver
