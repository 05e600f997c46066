// The grid of cells that holds a level, its isometric drawing and the two
// rules that run once per turn.
#ifndef ISOBOX_WORLD_LEVEL_H
#define ISOBOX_WORLD_LEVEL_H

#include <cstdint>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

#include "objects/objects.h"

struct BITMAP;
class Game;
class LevelMap;
class RequireObj;

// The objects asked to move since they last came to rest, front first. It
// is a list, but it also knows in constant time whether an object is in
// it: every move asks that before it enters the mover, and a falling stack
// moves each of its objects once per layer, so a linear search made
// gravity on tall stacks grow with the square of their height.
//
// It is a std::list<Obj *> in every way that reads it; the members that add
// or take entries are its own, so that they keep the counts. Change it only
// through them (not through a reference to the plain list).
class FallList : public std::list<Obj *> {
 public:
  using Base = std::list<Obj *>;

  bool contains(const Obj *o) const {
    auto c = counts.find(o);
    return c != counts.end() && c->second != 0;
  }

  void push_front(Obj *o) {
    Base::push_front(o);
    ++counts[o];
  }
  void push_back(Obj *o) {
    Base::push_back(o);
    ++counts[o];
  }
  iterator insert(const_iterator at, Obj *o) {
    ++counts[o];
    return Base::insert(at, o);
  }
  void pop_front() { erase(begin()); }
  void pop_back() { erase(std::prev(end())); }
  iterator erase(const_iterator it) {
    forget(*it);
    iterator next = Base::erase(it);
    settle();
    return next;
  }
  iterator erase(const_iterator first, const_iterator last) {
    while (first != last) first = erase(first);
    return Base::erase(last, last);
  }
  size_type remove(Obj *const &o) {
    size_type n = 0;
    for (auto it = cbegin(); it != cend();) {
      if (*it == o) {
        it = erase(it);
        n++;
      } else {
        ++it;
      }
    }
    return n;
  }
  void clear() {
    Base::clear();
    counts.clear();
  }

 private:
  void forget(const Obj *o) {
    auto c = counts.find(o);
    if (c != counts.end() && c->second) --c->second;
  }
  // A count that drops to 0 keeps its slot until the list is empty (the
  // end of every gravity run): a falling stack leaves and enters the list
  // once per layer.
  void settle() {
    if (Base::empty()) counts.clear();
  }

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

  LevelMap(Game *game, int sizeX, int sizeY, int sizeZ);
  ~LevelMap();
  LevelMap(const LevelMap &) = delete;
  LevelMap &operator=(const LevelMap &) = delete;

  void recountRenderPos();
  void render_it(BITMAP *target, int originX, int originY);
  void neccessaryRedraw(BITMAP *target, int originX, int originY);
  void turnCameraAClockwise();
  void turnCameraClockwise();

  void gravityDaemon();
  void requirementsDaemon();
};

#endif
