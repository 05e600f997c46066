// The level object model: every floor, wall, stairs, box, mark and the figure
// derive from Obj and talk to each other only through receiveAction.
#ifndef ISOBOX_OBJECTS_OBJECTS_H
#define ISOBOX_OBJECTS_OBJECTS_H

#include <cstdint>
#include <string>

struct BITMAP;
class Cell;
class Player;

// A neighbour of a cell, a way to move or face; 0..3 also name the camera
// orientations. ALL only serves assignImage.
enum direction { NORTH = 0, EAST = 1, SOUTH = 2, WEST = 3, UP = 4, DOWN = 5, ALL = 6 };

// Messages from a mover to the objects its move concerns. STAND_ON, ENTER and
// LEAVE are requests; ARRIVED and DEPARTED are notifications whose answers are
// ignored. The gap at 3 is part of the stored numbering.
enum actKind { STAND_ON = 0, ARRIVED = 1, ENTER = 2, LEAVE = 4, DEPARTED = 5 };

// REFUSE: refused / did not happen. ALLOW: go on / happened. DONE: the
// receiver took the move over and the mover does nothing more.
enum actResult { REFUSE = 1, ALLOW = 2, DONE = 3 };

// The horizontal direction a quarter of a turn count away from d, kept in 0..3.
inline direction turnBy(int d, int quarters) {
  return static_cast<direction>(((d + quarters) % 4 + 4) % 4);
}

// One bit for each component of the class paths. The kind tests that run
// on every move, fall and turn (gravity, carrying, the answers to the
// figure, the completion test) compare these instead of searching the
// path; each concrete constructor sets classTags to the components of the
// classPath it sets, so both always say the same.
enum ClassTag : uint16_t {
  class_Obj = 1 << 0,
  class_MovableObj = 1 << 1,
  class_SpaceObj = 1 << 2,
  class_RequireObj = 1 << 3,
  class_PlainFloor = 1 << 4,
  class_PlainWall = 1 << 5,
  class_Stairs = 1 << 6,
  class_Box = 1 << 7,
  class_XMark = 1 << 8,
  class_Player = 1 << 9,
};

class Obj {
 public:
  std::string classPath;
  Cell *cell;
  Obj *standingOn;
  bool isFloor;
  // ClassTag bits of classPath's components; it fills the padding after
  // isFloor, so objects are no bigger for it.
  uint16_t classTags;
  BITMAP *images[4];
  int bottomRows[4];
  int height;
  int lift;

  Obj();
  virtual ~Obj();
  Obj(const Obj &) = delete;
  Obj &operator=(const Obj &) = delete;

  virtual void assignImage(BITMAP *image, direction orientation);
  virtual void draw(BITMAP *target, int x, int y, direction camera);
  virtual actResult receiveAction(actKind kind, Obj *mover, int dir) = 0;
  virtual actResult doSpaceAction(Player *player, direction dir);

  // True when the class path holds "/name/" as a whole component.
  bool ofClass(std::string name) const;
  // ofClass for a name that has a tag, without touching the string.
  bool hasClass(ClassTag tag) const { return (classTags & tag) != 0; }

 protected:
  // Draws `image` as draw() draws the object's own: left edge at x, the
  // row `bottomRow` of the image at y - lift.
  void drawImage(BITMAP *target, BITMAP *image, int bottomRow, int x, int y) const;
};

class MovableObj : public Obj {
 public:
  virtual actResult move(direction dir);
};

#endif
