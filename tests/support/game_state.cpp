/*
 * Reduces a running game to plain values that tests compare with ==. The map is saved through the
 * game's own writer to a temporary file and read back as bytes, and a walk over the cells
 * describes supports and lifts as text. The same saved bytes, loaded into a second map, give the
 * supports that a fresh read produces.
 */
#include "support/game_state.h"

#include <memory>
#include <sstream>

#include "levelio/record.h"
#include "objects/player.h"
#include "play/game.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace gamestate {

namespace {

std::string recordOf(LevelMap *map) {
  lvbytes::TempDir dir;
  const std::string path = dir.path("state.lvl");
  if (!saveLevelToDisk(path.c_str(), map)) return "(not written)";
  return lvbytes::readFile(path);
}

// Gives "2,1,0/1" for the object in slot 1 of cell (2, 1, 0), "-" for a null pointer and "nowhere"
// for an object without a cell.
std::string place(const Obj *o) {
  if (!o) return "-";
  if (!o->cell) return "nowhere";
  const Cell *c = o->cell;
  int slot = 0;
  while (slot < c->count && c->objs[slot] != o) slot++;
  return std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z) + "/" +
         std::to_string(slot);
}

std::string supportsOf(const LevelMap *map) {
  std::ostringstream out;
  for (int z = 0; z < map->sizeZ; z++)
    for (int y = 0; y < map->sizeY; y++)
      for (int x = 0; x < map->sizeX; x++) {
        const Cell *c = map->cells[x][y][z];
        for (int s = 0; s < c->count; s++) {
          const Obj *o = c->objs[s];
          // Slot order within a cell is part of the text, so two maps with equal contents but
          // swapped slots compare as different.
          out << place(o) << lvbytes::objToken(o) << " on " << place(o->standingOn) << " lift "
              << o->lift << "; ";
        }
      }
  return out.str();
}

}  // namespace

State of(const Game &game) {
  State s;
  // Without a map every field keeps its default, so two such states are equal.
  if (!game.levelMap) return s;
  s.record = recordOf(game.levelMap);
  s.supports = supportsOf(game.levelMap);
  s.satisfied = game.levelMap->satisfiedCount;
  s.required = game.levelMap->requirementCount;
  s.end = game.endState;
  if (game.player) {
    s.facing = game.player->facing;
    s.moves = game.player->moves;
  }
  return s;
}

std::string freshSupports(const Game &game) {
  std::istringstream in(recordOf(game.levelMap));
  std::unique_ptr<LevelMap> fresh(loadLevelFromStream(in, nullptr));
  return fresh ? supportsOf(fresh.get()) : "(unreadable)";
}

std::ostream &operator<<(std::ostream &out, const State &s) {
  return out << "{end " << s.end << ", facing " << s.facing << ", moves " << s.moves << ", marks "
             << s.satisfied << "/" << s.required << ", " << s.record.size() << " record bytes, supports "
             << s.supports << "}";
}

}  // namespace gamestate
