// The grid of cells that holds a level, its isometric drawing and the two
// rules that run once per turn.
#ifndef ISOBOX_WORLD_LEVEL_H
#define ISOBOX_WORLD_LEVEL_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "objects/objects.h"

struct BITMAP;
class Game;
class LevelMap;
class RequireObj;

// The objects asked to move since they last came to rest, front first.
// Movement enters an object at the front unless it is in already, and
// only the gravity daemon takes entries out. It also knows in constant time
// whether an object is in it: every move asks that before it enters the
// mover, and a falling stack moves each of its objects once per layer, so a
// linear search made gravity on tall stacks grow with the square of their
// height.
//
// The list is held, not inherited, so that nothing can add, move or drop
// an entry except through the members below, which keep the counts.
class FallList {
 public:
  using const_iterator = std::list<Obj *>::const_iterator;

  const_iterator begin() const { return entries.begin(); }
  const_iterator end() const { return entries.end(); }
  Obj *front() const { return entries.front(); }
  bool empty() const { return entries.empty(); }
  std::size_t size() const { return entries.size(); }

  bool contains(const Obj *o) const {
    auto c = counts.find(o);
    return c != counts.end() && c->second != 0;
  }

  void push_front(Obj *o) {
    entries.push_front(o);
    ++counts[o];
  }
  // Returns the entry after the one taken out.
  const_iterator erase(const_iterator it) {
    --counts[*it];  // every entry came in through push_front
    const_iterator next = entries.erase(it);
    // A count that drops to 0 keeps its slot until the list is empty (the
    // end of every gravity run): a falling stack leaves and enters the list
    // once per layer.
    if (entries.empty()) counts.clear();
    return next;
  }
  void clear() {
    entries.clear();
    counts.clear();
  }

 private:
  std::list<Obj *> entries;
  std::unordered_map<const Obj *, unsigned> counts;  // entries per object
};

class Cell {
 public:
  Obj *objs[3];
  int8_t count;
  int8_t stackHeight;  // 8-bit sum of the objects' heights
  LevelMap *map;
  int8_t x, y, z;

  Cell(LevelMap *map, int x, int y, int z);
  ~Cell();
  Cell(const Cell &) = delete;
  Cell &operator=(const Cell &) = delete;

  bool empty() const { return count == 0; }
  Obj *topObj() const { return count ? objs[count - 1] : nullptr; }
  Cell *neighbour(direction d) const;
  void pushObj(Obj *o);
  Obj *popObj();
  void draw(BITMAP *target, int x, int y, direction camera);
};

// One frame of motion: movers drawn between cells. Each is drawn in the
// drawing order where the objects of cell (x, y, z) are, after them, at
// the pixel (px, py) that Obj::draw is given (before the object's lift):
// on its way with the look of a box that is not on a mark, and once it has
// come to rest in its cell with its own. An object that is in a cell is
// not drawn there as well.
//
// While a mover glides from one column to the next, the one of the two
// drawn first (the farther) would be painted over the mover in one place
// and the mover over it in another: the layers of that column above the
// mover belong in front of it, those below behind it. A column put off
// this way draws its layers up to `upTo` in its own turn and the ones
// above in the turn of column (toX, toY), each layer just before that
// column's own layer of the same height.
struct DrawnApart {
  Obj *obj;
  int x, y, z;
  int px, py;
  bool resting;
};
struct PutOff {
  int x, y, upTo;
  int toX, toY;
};
struct FrameApart {
  std::vector<DrawnApart> movers;  // bottom first within one cell's turn
  std::vector<PutOff> putOff;
};

// Told when a gravity run begins, before anything falls: the moment where
// the move of a turn has ended and its falls have not begun, which is all
// that tells a box lifted and then dropped from one only shoved.
class SettleWatch {
 public:
  virtual ~SettleWatch() = default;
  virtual void settling() = 0;
};

class LevelMap {
 public:
  Cell ****cells;    // [x][y][z]
  int8_t **topLayer; // [x][y]: highest occupied layer, -1 for an empty column
  int8_t sizeX, sizeY, sizeZ;
  Game *game;
  std::list<RequireObj *> requirements;
  int satisfiedCount;
  uint32_t requirementCount;
  FallList fallList;
  int camera;
  bool needsRedraw;
  int renderOffsetX, renderOffsetY;
  // Objects that left the grid for good (the figure after its death). No
  // cell owns them any more, so the map frees them with itself.
  std::vector<Obj *> outcasts;
  // Not owned; null for none.
  SettleWatch *settleWatch = nullptr;

  LevelMap(Game *game, int sizeX, int sizeY, int sizeZ);
  ~LevelMap();
  LevelMap(const LevelMap &) = delete;
  LevelMap &operator=(const LevelMap &) = delete;

  void recountRenderPos();
  // The offsets recountRenderPos sets for a camera (0 to 3), for a map of
  // this size.
  void offsetsUnder(int camera, int *offsetX, int *offsetY) const;
  // Where render_it puts the cell (x, y, z) under a camera when it is given
  // the origin (originX, originY): the point the cell's objects are drawn
  // at. The first form is the current camera's.
  void cellScreenPos(int x, int y, int z, int originX, int originY, int *sx, int *sy) const;
  void cellScreenPosUnder(int camera, int x, int y, int z, int originX, int originY, int *sx, int *sy) const;
  void render_it(BITMAP *target, int originX, int originY);
  // Draws only the layers from `lowest` to `highest`, in the same order:
  // the level editor shows the layers above the one being edited apart.
  void render_layers(BITMAP *target, int originX, int originY, int lowest, int highest);
  // The same picture with some objects drawn away from their cells: one
  // frame of the motion of a turn.
  void render_it(BITMAP *target, int originX, int originY, const FrameApart &apart);
  // The drawing of every turn: it draws the whole scene each time, whatever
  // needsRedraw holds, as nothing keeps track of what changed.
  void neccessaryRedraw(BITMAP *target, int originX, int originY);
  void turnCameraAClockwise();
  void turnCameraClockwise();

  void gravityDaemon();
  void requirementsDaemon();

  // Where a cell stands in the order the level record stores cells, layer
  // by layer and row by row: x + sizeX * (y + sizeY * z).
  uint32_t cellIndex(const Cell &c) const {
    const uint32_t sx = static_cast<uint32_t>(sizeX), sy = static_cast<uint32_t>(sizeY);
    return static_cast<uint32_t>(c.x) + sx * (static_cast<uint32_t>(c.y) + sy * static_cast<uint32_t>(c.z));
  }
  // The objects of a kind (their ClassTag) in the cells of the grid, in
  // that order and within a cell from the bottom. The movers, the figures
  // and the boxes, are those of class_MovableObj.
  std::vector<Obj *> objectsOf(ClassTag kind) const;

 private:
  void drawScene(BITMAP *target, int originX, int originY, const FrameApart *apart, int lowest, int highest);
};

#endif
