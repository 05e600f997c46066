// The solver's view of a level: a real Game world read by the game's own
// reader, whose movable objects are put into place for a position, and the
// packed form of positions.
#ifndef ISOBOX_SOLVER_WORLD_H
#define ISOBOX_SOLVER_WORLD_H

#include <cstdint>
#include <string>
#include <vector>

#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"

class Box;
class Cell;
class LevelMap;
class Player;

namespace solver {

// Where the movable objects are once the world has settled: the figure's
// cell and facing, and the cells of the boxes, which the solver keeps in
// ascending order (boxes are all alike, so their order carries nothing).
// Walls, stairs and marks never move and are not part of it.
using Position = StartPosition;

// What one key did.
struct Outcome {
  int8_t end = PLAYING;
  int moves = 0;   // counted moves of the key: 0 or 1
  Position after;  // only meaningful while the attempt goes on
};

// The key that steps (or first turns) towards a direction under camera 0;
// the search never turns the camera.
int stepKey(int direction);
extern const int actionKey;

// The packed form of a Position: the figure's cell times four plus its
// facing, then each box's cell, each in as few bytes as the grid needs.
class Packing {
 public:
  Packing(uint32_t cellCount, size_t boxCount);
  size_t width() const { return width_; }
  void pack(const Position &p, uint8_t *out) const;
  void unpack(const uint8_t *in, Position *p) const;

 private:
  int figureBytes_, boxBytes_;
  size_t boxCount_, width_;
};

// What a search's worlds of a level cost, from its record alone (before a
// world is read), for the memory cap: a World read from it (its cells, its
// objects, the attempt around them), and what a thread's walks keep per
// cell besides (`walks`: those of the strong facts too, over four facings).
// Estimates a little above what the allocator hands out.
uint32_t recordCells(const std::string &record);
size_t worldBytes(const std::string &record);
size_t threadBytes(const std::string &record, bool walks);

// One level read by the game's own reader into a Game, played through an
// attempt without history, with its movable objects at hand.
class World {
 public:
  World();
  ~World();
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  bool load(const std::string &record, std::string *why);
  // Takes every box but the first `keep` out of the level for good, for the
  // facts the solver learns about a box on its own.
  void keepBoxes(size_t keep);

  uint32_t cellCount() const;
  uint32_t indexOf(const Cell *c) const;
  Cell *cellAt(uint32_t index) const;
  int layerOf(uint32_t index) const;

  // The position of the movable objects as they stand (the boxes in the
  // level); the figure must be in the grid.
  void read(Position *p) const;
  // Puts the movable objects where `p` says, as the level reader would have
  // placed them in a record holding that position. A new attempt begins: no
  // moves, still playing, nothing waiting to fall. Box i goes to
  // p.boxes[i]; boxes beyond the cells `p` gives stay out of the level.
  bool place(const Position &p);
  // Moves only the figure, to `cell` facing `facing`; the boxes stay.
  bool putFigure(uint32_t cell, int facing);
  // Whether box i stands in cell `cells[i]` for every cell given.
  bool boxesAt(const std::vector<uint32_t> &cells) const;

  // One turn of the game: the key, then the settling the next turn starts
  // with.
  void play(int key, Outcome *result);
  // The first turn: settles the world as read before any key.
  void settle();

  Game game;
  LevelMap *map = nullptr;
  Player *figure = nullptr;
  std::vector<Box *> boxes;

 private:
  // The figure's and the boxes' places among the attempt's movers.
  void findFigureAndBoxes();
  // The movers where wanted_ says, and the attempt as if it began there:
  // no moves, still playing.
  bool placeAfresh();

  Attempt attempt_;
  size_t figureMover_ = 0;
  std::vector<size_t> boxMovers_;
  std::vector<uint32_t> wanted_;
};

}  // namespace solver

#endif
