/*
 * Sets up the level pieces and decides how each answers a mover. receiveAction gets the kind of
 * step: ALLOW lets it go on, REFUSE stops it, and DONE says the piece has already moved the mover
 * itself. Stairs shift the mover between cell stacks, boxes move themselves, and a box and its
 * mark both judge a filled goal by the cell's top object.
 */
#include "objects/advobj.h"

#include <allegro.h>

#include "objects/player.h"
#include "resources/catalogue.h"
#include "world/level.h"

PlainFloor::PlainFloor() {
  classPath = "/Obj/PlainFloor/";
  classTags = class_Obj | class_PlainFloor;
  assignImage(tile[tile_Floor], ALL);
  isFloor = true;
  height = 0;
}

actResult PlainFloor::receiveAction(actKind kind, Obj *, int dir) {
  if (kind == LEAVE && dir == DOWN) return REFUSE;
  return ALLOW;
}

PlainWall::PlainWall(int wallKind) {
  classPath = "/Obj/PlainWall/";
  classTags = class_Obj | class_PlainWall;
  // Only three looks exist; anything else gets the top layer's look.
  if (wallKind < 0) wallKind = 0;
  // A kind of 7 becomes 2 and -1 becomes 0, which keeps the index into tile_Wall within 0 to 2.
  if (wallKind > 2) wallKind = 2;
  assignImage(tile[tile_Wall[wallKind]], ALL);
  isFloor = false;
  height = 20;
}

actResult PlainWall::receiveAction(actKind kind, Obj *, int dir) {
  switch (kind) {
    case STAND_ON:
      return ALLOW;
    case LEAVE:
      return dir == DOWN ? REFUSE : ALLOW;
    default:
      return REFUSE;
  }
}

Stairs::Stairs(direction f) {
  classPath = "/Obj/SpaceObj/Stairs/";
  classTags = class_Obj | class_SpaceObj | class_Stairs;
  facing = turnBy(f, 0);
  opposite = turnBy(facing, 2);
  for (int i = 0; i < 4; i++)
    assignImage(tile[tile_Stairs[turnBy(facing, -i)]], static_cast<direction>(i));
  isFloor = false;
  height = 10;
}

actResult Stairs::receiveAction(actKind kind, Obj *mover, int dir) {
  bool isPlayer = mover->hasClass(class_Player);
  switch (kind) {
    case STAND_ON:
      // The mover comes from the high side. It must top its own cell, because popObj takes
      // whatever is on top.
      if (isPlayer && dir == opposite) {
        // Stepping down from the high side lands on the stairs at once.
        if (!mover->cell || mover->cell->topObj() != mover || cell->count >= 3) return REFUSE;
        mover->cell->popObj();
        cell->pushObj(mover);
        return DONE;
      }
      return REFUSE;
    case ENTER:
      return (isPlayer && dir == facing) ? ALLOW : REFUSE;
    case LEAVE:
      if (dir == opposite) return ALLOW;
      // While climb holds the mover in the cell above, mover->cell differs from cell, so a LEAVE
      // asked then is allowed instead of starting a second climb.
      if (dir == facing) return mover->cell != cell ? ALLOW : climb(mover);
      return REFUSE;
    default:
      return ALLOW;
  }
}

actResult Stairs::climb(Obj *mover) {
  Cell *up = cell->neighbour(UP);
  if (!up || !up->empty()) return REFUSE;
  if (cell->topObj() != mover) return REFUSE;
  cell->popObj();
  up->pushObj(mover);
  actResult r = static_cast<MovableObj *>(mover)->move(facing);
  // The step off the top was refused and the mover still hangs above the stairs, so the lift is
  // undone.
  if (r == REFUSE && mover->cell == up) {
    up->popObj();
    cell->pushObj(mover);
    return REFUSE;
  }
  return DONE;
}

Box::Box() {
  classPath = "/Obj/MovableObj/Box/";
  classTags = class_Obj | class_MovableObj | class_Box;
  assignImage(tile[tile_Box], ALL);
  isFloor = false;
  height = 20;
}

actResult Box::receiveAction(actKind kind, Obj *mover, int dir) {
  if (kind != ENTER) return ALLOW;
  // The box's own move is the answer, so the player can enter only if the box gives way. A mover
  // that is not the player is refused, so one box cannot push another.
  if (mover->hasClass(class_Player) && dir != DOWN) return move(static_cast<direction>(dir));
  return REFUSE;
}

actResult Box::doSpaceAction(Player *player, direction dir) {
  actResult r = move(dir);
  if (r != REFUSE) return r;
  // The plain push failed, so the box is lifted one layer and tried sideways from there. If that
  // works the player follows into the freed square; if it is refused the box goes back down.
  r = move(UP);
  if (r != ALLOW) return r;
  r = move(dir);
  if (r == ALLOW)
    player->move(dir);
  else
    move(DOWN);
  return r;
}

void Box::draw(BITMAP *target, int x, int y, direction camera) {
  if (boxOnMarkTile && camera >= 0 && camera <= 3 && onMark())
    drawImage(target, boxOnMarkTile, boxOnMarkTile->h - 1, x, y);
  else
    Obj::draw(target, x, y, camera);
}

bool Box::onMark() const {
  if (!cell || cell->topObj() != this) return false;
  // The class tag is what makes the cast to XMark valid.
  for (int i = 0; i < cell->count; i++)
    if (cell->objs[i]->hasClass(class_XMark)) return static_cast<XMark *>(cell->objs[i])->checkRequirement();
  return false;
}

XMark::XMark() {
  classPath = "/Obj/RequireObj/PlainFloor/XMark/";
  classTags = class_Obj | class_RequireObj | class_PlainFloor | class_XMark;
  assignImage(tile[tile_Mark], ALL);
  // PlainFloor's constructor has already run: its height of 0 stays, while path, tags and image
  // are replaced above.
  isFloor = true;
}

bool XMark::checkRequirement() {
  // On an empty goal the mark itself is the top object, and it is no box, so the answer is false.
  Obj *top = cell ? cell->topObj() : nullptr;
  return top && top->hasClass(class_Box);
}
