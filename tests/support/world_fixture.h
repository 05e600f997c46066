// Small levels built from text, for the world's tests.
//
// A level is a list of layers, bottom first; a layer is a list of rows (y),
// a row holds one token per cell (x), separated by blanks. A token lists the
// cell's objects bottom first:
//   F floor   M mark   # wall   B box   P player
//   n e s w   stairs facing NORTH, EAST, SOUTH, WEST
//   .         an empty cell
// The walls take the layer number as their kind, as the level reader does.
#ifndef ISOBOX_TESTS_WORLD_FIXTURE_H
#define ISOBOX_TESTS_WORLD_FIXTURE_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

struct BITMAP;

// Starts the library without any driver, once per process.
void ensureAllegro();

using Layers = std::vector<std::vector<std::string>>;

// Fills a map from layers; marks go to the map's requirements; the first
// figure is returned through player (if given). Returns the new map.
LevelMap *buildMap(Game *game, const Layers &layers, Player **player = nullptr);

struct World {
  std::unique_ptr<Game> game;
  LevelMap *map = nullptr;  // owned by game when there is one
  Player *player = nullptr;
  std::unique_ptr<LevelMap> ownMap;  // when built without a game

  World(std::initializer_list<std::vector<std::string>> layers, bool withGame = true)
      : World(Layers(layers), withGame) {}
  World(const Layers &layers, bool withGame);
  Cell *at(int x, int y, int z) const { return map->cells[x][y][z]; }
  // The cell's objects as tokens, bottom first ("" for an empty cell).
  std::string codes(int x, int y, int z) const;
  // Where the figure is, as "x,y,z", or "-" when it is in no cell.
  std::string playerAt() const;
  void turn() { map->gravityDaemon(); map->requirementsDaemon(); }
};

std::string codeOf(const Obj *o);

// Test art: every tile and player image a bitmap of its own size and
// colour, installed into the catalogue globals for the fixture's lifetime.
struct TestArt {
  BITMAP *tiles[11];
  BITMAP *sprites[4];
  TestArt();
  ~TestArt();
  // Size of tile i is (10 + i) x (20 + i); of sprite i (30 + i) x (40 + i).
  static int tileW(int i) { return 10 + i; }
  static int tileH(int i) { return 20 + i; }
  static int spriteW(int i) { return 30 + i; }
  static int spriteH(int i) { return 40 + i; }
  static int tileColour(int i);
  static int spriteColour(int i);
};

#endif
