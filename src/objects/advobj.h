// The concrete level objects other than the figure.
#ifndef ISOBOX_OBJECTS_ADVOBJ_H
#define ISOBOX_OBJECTS_ADVOBJ_H

#include "objects/objects.h"

// A flat tile at the bottom of its cell: carries what enters its cell and
// lets nothing fall through.
class PlainFloor : public Obj {
 public:
  PlainFloor();
  actResult receiveAction(actKind kind, Obj *mover, int dir) override;
};

// A solid block that nothing enters. The wall kind only picks its look.
class PlainWall : public Obj {
 public:
  explicit PlainWall(int wallKind);
  actResult receiveAction(actKind kind, Obj *mover, int dir) override;
};

// A half block climbed in `facing` and walked down in `opposite`; only the
// figure ever stands on it.
class Stairs : public Obj {
 public:
  direction opposite;
  direction facing;

  explicit Stairs(direction facing);
  actResult receiveAction(actKind kind, Obj *mover, int dir) override;

 private:
  actResult climb(Obj *mover);
};

class Box : public MovableObj {
 public:
  Box();
  actResult receiveAction(actKind kind, Obj *mover, int dir) override;
  actResult doSpaceAction(Player *player, direction dir) override;
  // A box that meets a mark's requirement shows it, in every view, with
  // boxOnMarkTile; any other box, or every box while that tile is not
  // loaded (the tools, most tests), looks as it always did.
  void draw(BITMAP *target, int x, int y, direction camera) override;
  // Whether this box is what makes the mark of its cell satisfied: it is
  // the cell's top object, as XMark::checkRequirement asks.
  bool onMark() const;
};

// A completion condition of a level, asked once per turn.
class RequireObj {
 public:
  virtual ~RequireObj() {}
  virtual bool checkRequirement() = 0;
};

// A floor tile that wants a box on it.
class XMark : public PlainFloor, public RequireObj {
 public:
  XMark();
  bool checkRequirement() override;
};

#endif
