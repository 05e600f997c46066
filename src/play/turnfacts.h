// What one key did to the world, found by comparing the world before the
// key, where the key's own move left it (just before gravity), and after it
// settled: which movers went from where to where, which fell and how far,
// which marks were covered or uncovered, and whether the figure died or the
// level was completed. The sound of a turn is chosen from these facts, and
// a turn's motion glides and drops the same movers between the same places.
#ifndef ISOBOX_PLAY_TURNFACTS_H
#define ISOBOX_PLAY_TURNFACTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "play/attempt.h"
#include "world/level.h"

class Game;

// A cell of the level, or no cell (a figure that has died).
struct Place {
  int x = 0, y = 0, z = 0;
  bool inLevel = false;
  bool operator==(const Place &o) const {
    return inLevel == o.inLevel && (!inLevel || (x == o.x && y == o.y && z == o.z));
  }
  bool operator!=(const Place &o) const { return !(*this == o); }
};

// One mover (its index in Attempt::movers()) that changed cells.
struct MoverChange {
  size_t mover = 0;
  bool figure = false;  // a figure, not a box
  Place from, to;
  // How far the mover was drawn raised inside its cell at either end (a
  // figure on stairs stands half a block up).
  int liftFrom = 0, liftTo = 0;
};

struct TurnFacts {
  Attempt::Effect effect = Attempt::NOTHING;
  // A restart read the level anew: its movers are new objects, and nothing
  // of the turn compares with what was there before.
  bool newLevel = false;
  // The key's own move (or the whole of an undo or redo), in the order of
  // the movers.
  std::vector<MoverChange> moved;
  // The falls that followed it, straight down, `from` where the move left
  // the mover; then what left the level (the figure a box fell on).
  std::vector<MoverChange> fell;
  std::vector<MoverChange> gone;
  // The figure's move began or ended in a cell with stairs.
  bool stairs = false;
  int covered = 0, uncovered = 0;
  bool died = false, completed = false;
  // The camera before the key and after it.
  int cameraBefore = 0, cameraAfter = 0;

  // How many layers a change of `fell` came down.
  static int layers(const MoverChange &c) { return c.from.z - c.to.z; }
};

// Watches one key: before() it, then the key through the attempt, then
// after(). It asks the level map to tell it when gravity begins, and stops
// asking in after().
class TurnWatch : private SettleWatch {
 public:
  TurnWatch() = default;
  ~TurnWatch() override;
  TurnWatch(const TurnWatch &) = delete;
  TurnWatch &operator=(const TurnWatch &) = delete;

  void before(Game &game, const Attempt &attempt);
  TurnFacts after(Game &game, const Attempt &attempt, Attempt::Effect effect);

 private:
  struct Snapshot {
    std::vector<const Cell *> cells;  // per mover
    std::vector<int> lifts;           // per mover
    std::vector<bool> marks;          // per requirement of the map, in its order
    int8_t end = 0;
    int camera = 0;
    bool taken = false;
  };
  void settling() override;
  void take(Snapshot &s) const;
  void unwatch();

  Game *game_ = nullptr;
  const Attempt *attempt_ = nullptr;
  LevelMap *map_ = nullptr;
  std::vector<MovableObj *> movers_;
  Snapshot before_, settling_;
};

#endif
