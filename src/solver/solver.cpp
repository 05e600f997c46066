#include "solver/solver.h"

#include <allegro.h>

#include <chrono>

#include "objects/player.h"
#include "solver/exact.h"
#include "solver/fast.h"
#include "solver/testhook.h"
#include "world/level.h"

namespace solver {

const std::vector<int> &solverKeys() {
  static const std::vector<int> keys = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_SPACE};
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

bool currentPosition(const LevelMap &map, StartPosition *position) {
  StartPosition p;
  bool figure = false;
  const uint32_t sx = static_cast<uint32_t>(map.sizeX), sy = static_cast<uint32_t>(map.sizeY);
  for (int z = 0; z < map.sizeZ; z++)
    for (int y = 0; y < map.sizeY; y++)
      for (int x = 0; x < map.sizeX; x++) {
        const Cell *c = map.cells[x][y][z];
        const uint32_t at = static_cast<uint32_t>(x) + sx * (static_cast<uint32_t>(y) + sy * static_cast<uint32_t>(z));
        for (int i = 0; i < c->count; i++) {
          Obj *o = c->objs[i];
          if (o->ofClass("Player")) {
            figure = true;
            p.figure = at;
            p.facing = static_cast<Player *>(o)->facing;
          } else if (o->ofClass("Box")) {
            p.boxes.push_back(at);
          }
        }
      }
  if (!figure) return false;
  *position = p;
  return true;
}

int keyUnderCamera(int key, int camera) {
  const std::vector<int> &keys = solverKeys();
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
  if (r.status == SolveResult::NO_SOLUTION) return Finishable::NO;
  return Finishable::UNKNOWN;
}

}  // namespace solver
