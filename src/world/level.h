// The grid of cells that holds a level, its isometric drawing and the two
// rules that run once per turn.
#ifndef ISOBOX_WORLD_LEVEL_H
#define ISOBOX_WORLD_LEVEL_H

#include <cstdint>
#include <list>
#include <vector>

#include "objects/objects.h"

struct BITMAP;
class Game;
class LevelMap;
class RequireObj;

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
  std::list<Obj *> fallList;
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
