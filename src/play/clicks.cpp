/*
 * Turns a click on the drawn level into a plan of keys and plays that plan through a callback.
 * plan() finds the cell under the pixel, drops an outdated choice, then decides between choosing a
 * box, pushing the chosen one and walking, with the keys searched by routes_. The choice lives in
 * chosen_ and chosenCell_ from one click to the next. No search runs until useRecord() has given a
 * record, which ready() loads at the first click that needs it.
 */
#include "play/clicks.h"

#include <allegro.h>

#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "solver/solver.h"
#include "world/level.h"
#include "world/projection.h"

bool standingCellOf(const LevelMap &map, const PickedCell &picked, uint32_t *cell) {
  if (!picked.found) return false;
  const Cell *c = map.cells[picked.x][picked.y][picked.z];
  const Obj *top = c->topObj();
  if (!top) return false;
  // Floors and marks are walked on in their own cell, stairs too (a
  // figure rests on them there), and a mover's cell is where it stands;
  // walls and boxes are stood on from the cell above.
  if (top->isFloor || top->hasClass(class_Stairs) || top->hasClass(class_Player)) {
    *cell = map.cellIndex(*c);
    return true;
  }
  if (picked.z + 1 >= map.sizeZ) return false;
  *cell = map.cellIndex(*map.cells[picked.x][picked.y][picked.z + 1]);
  return true;
}

Clicks::Clicks(Game &game) : game_(game) {}

void Clicks::useRecord(const std::string &record) {
  if (record == record_ && !stale_) return;
  record_ = record;
  stale_ = true;
  chosen_ = false;
}

bool Clicks::ready() {
  if (stale_) {
    // Cleared before the load, so a record that fails to load is not read again at every click.
    stale_ = false;
    std::string why;
    if (record_.empty() || !routes_.load(record_, &why)) return false;
  }
  return routes_.loaded();
}

ClickPlan Clicks::walkTo(const solver::Position &from, uint32_t cell) {
  ClickPlan p;
  if (!ready() || !routes_.walk(from, cell, &p.keys) || p.keys.empty()) {
    p.keys.clear();
    return p;
  }
  p.kind = ClickPlan::WALK;
  return p;
}

ClickPlan Clicks::plan(int px, int py, int originX, int originY) {
  ClickPlan p;
  const LevelMap *map = game_.levelMap;
  solver::Position from;
  if (!map || !game_.player || !game_.player->cell || !solver::currentPosition(*map, &from)) return p;
  const PickedCell picked = cellUnderPoint(*map, originX, originY, px, py);
  const Cell *named = picked.found ? map->cells[picked.x][picked.y][picked.z] : nullptr;
  const Obj *top = named ? named->topObj() : nullptr;
  const bool onBox = top && top->hasClass(class_Box);
  // The 0 for no cell is also a real index; it does no harm because index is read only when onBox
  // holds.
  const uint32_t index = named ? map->cellIndex(*named) : 0;
  // A box chosen before the level changed under it is no longer there.
  if (chosen_) {
    const Cell *c = nullptr;
    const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
    // The bound comes before the unpacking: in a 4 by 3 layer, cell 17 is x 1, y 4 % 3 = 1, z 17 /
    // 12 = 1.
    if (chosenCell_ < sx * sy * static_cast<uint32_t>(map->sizeZ))
      c = map->cells[chosenCell_ % sx][(chosenCell_ / sx) % sy][chosenCell_ / (sx * sy)];
    if (!c || !c->topObj() || !c->topObj()->hasClass(class_Box)) chosen_ = false;
  }

  // A box that cannot be pushed falls through and serves as a destination, the cell on top of it.
  if (onBox && !(chosen_ && index == chosenCell_) && ready() && routes_.canPush(from, index)) {
    chosen_ = true;
    chosenCell_ = index;
    p.kind = ClickPlan::CHOOSE;
    p.box = index;
    return p;
  }
  uint32_t cell = 0;
  const bool stands = standingCellOf(*map, picked, &cell);
  if (chosen_) {
    // Dropped before the search, so a failed push leaves LET_GO; chosenCell_ keeps its value for
    // the lines below.
    chosen_ = false;
    p.kind = ClickPlan::LET_GO;
    if (onBox && index == chosenCell_) return p;
    if (stands && ready() && routes_.push(from, chosenCell_, cell, &p.keys) && !p.keys.empty()) {
      p.kind = ClickPlan::PUSH;
      p.box = chosenCell_;
    } else {
      p.keys.clear();
    }
  } else if (stands) {
    p = walkTo(from, cell);
  }
  for (int &k : p.keys) k = solver::keyUnderCamera(k, map->camera);
  return p;
}

size_t Clicks::play(Attempt &attempt, const ClickPlan &plan, const std::function<Attempt::Effect(int)> &press,
                    const std::function<bool(Attempt::Effect)> &goOn) {
  // Returns before chosen_ is cleared, so a CHOOSE plan passed here keeps its box.
  if (plan.kind != ClickPlan::WALK && plan.kind != ClickPlan::PUSH) return 0;
  size_t played = 0;
  attempt.groupMoves(true);
  for (int key : plan.keys) {
    const Attempt::Effect e = press(key);
    played++;
    // goOn comes last, so it is asked only between keys: at most twice for three keys.
    if (e != Attempt::MOVED || !attempt.goesOn(e) || played == plan.keys.size() || !goOn(e)) break;
  }
  attempt.groupMoves(false);
  chosen_ = false;
  return played;
}

void Clicks::drawChoice(BITMAP *target, int originX, int originY, int bottom) const {
  const LevelMap *map = game_.levelMap;
  BITMAP *mark = tile[tile_EditMark];
  if (!chosen_ || !map || !mark || !target) return;
  const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
  const int x = static_cast<int>(chosenCell_ % sx), y = static_cast<int>(chosenCell_ / sx % sy);
  const int z = static_cast<int>(chosenCell_ / (sx * sy));
  // x and y are remainders and always fit; only z can run past the grid.
  if (z >= map->sizeZ) return;
  const Obj *box = map->cells[x][y][z]->topObj();
  if (!box) return;
  const DrawPosition at =
      cellDrawPosition(map->camera, originX + map->renderOffsetX, originY + map->renderOffsetY, x, y, z);
  // Drawn as the box's own image is, over it; the panel below the scene
  // keeps what it shows.
  int cl, ct, cr, cb;
  get_clip_rect(target, &cl, &ct, &cr, &cb);
  // Allegro's clip corners are inclusive, so bottom - 1 is the last row drawn.
  set_clip_rect(target, 0, 0, target->w - 1, bottom - 1);
  draw_sprite(target, mark, at.x, at.y - box->lift - (mark->h - 1));
  set_clip_rect(target, cl, ct, cr, cb);
}
