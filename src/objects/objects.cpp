#include "objects/objects.h"

#include <allegro.h>

#include "world/level.h"

Obj::Obj()
    : classPath(), cell(nullptr), standingOn(nullptr), isFloor(false), images{}, bottomRows{},
      height(0), lift(0) {}

Obj::~Obj() {}

void Obj::assignImage(BITMAP *image, direction orientation) {
  if (orientation == ALL) {
    for (int o = 0; o < 4; o++) assignImage(image, static_cast<direction>(o));
    return;
  }
  if (orientation < 0 || orientation > 3) return;
  images[orientation] = image;
  // Tools read levels without loading any art, so images may be missing.
  bottomRows[orientation] = image ? image->h - 1 : -1;
}

void Obj::draw(BITMAP *target, int x, int y, direction camera) {
  if (camera < 0 || camera > 3 || !images[camera]) return;
  draw_sprite(target, images[camera], x, y - lift - bottomRows[camera]);
}

actResult Obj::doSpaceAction(Player *, direction) { return REFUSE; }

bool Obj::ofClass(std::string name) const {
  if (name.empty()) return false;
  return classPath.find("/" + name + "/") != std::string::npos;
}

actResult MovableObj::move(direction dir) {
  // A figure taken out of the grid by its death may still be asked by
  // gravity; it has nowhere to go.
  if (!cell) return REFUSE;
  Cell *c = cell;
  LevelMap *m = c->map;

  if (!m->fallList.contains(this)) m->fallList.push_front(this);

  Obj *oldSupport = standingOn;
  Cell *target = c->neighbour(dir);
  Cell *below = target ? target->neighbour(DOWN) : nullptr;
  Cell *above = c->neighbour(UP);

  if (!target) return REFUSE;
  if (m->topLayer[target->x][target->y] == -1) return REFUSE;

  if (standingOn) {
    actResult r = standingOn->receiveAction(LEAVE, this, dir);
    if (r != ALLOW) return r;
  }

  bool floorAsked = false;
  // Answers may take objects out of the target, so its count is read anew.
  for (int i = 0; i < target->count; i++) {
    Obj *o = target->objs[i];
    actResult r;
    if (o->isFloor) {
      floorAsked = true;
      r = o->receiveAction(STAND_ON, this, dir);
    } else {
      r = o->receiveAction(ENTER, this, dir);
    }
    if (r != ALLOW) return r;
  }

  if (!floorAsked && below && !below->empty()) {
    actResult r = below->topObj()->receiveAction(STAND_ON, this, dir);
    if (r != ALLOW) return r;
  }

  // Leaving the cell only to find the target full would leave the mover in
  // no cell at all; and only the top object of a cell can be taken out.
  if (!cell || target->count >= 3 || cell->topObj() != this) return REFUSE;
  cell->popObj();
  target->pushObj(this);

  if (oldSupport) oldSupport->receiveAction(DEPARTED, this, dir);
  if (standingOn) standingOn->receiveAction(ARRIVED, this, dir);

  if (dir != UP && above && !above->empty()) {
    Obj *top = above->topObj();
    if (top->ofClass("MovableObj")) static_cast<MovableObj *>(top)->move(dir);
  }
  return ALLOW;
}
