// What a left click on the scene asks of the attempt, without any screen:
// the cell it names (the projection's frontmost cell under the pointer),
// and then a walk there, the choice of a box, or the push of the chosen box
// to the cell. The play loop shows and plays what this plans; the tests
// plan and play the same way headless.
//
// A click on the top of a cell where the figure can stand (a floor or a
// mark, stairs, or the top of a wall or a box below it) walks him there by
// the fewest moves, moving no box. A click on a box he can push chooses it;
// the next click on a cell pushes it there by the fewest pushes, or, when
// it cannot go there, lets it go; a click on the chosen box, on no cell or
// a key lets it go too, and a click on another box he can push chooses that
// one. A click on no cell, or on a cell he cannot reach, does nothing.
#ifndef ISOBOX_PLAY_CLICKS_H
#define ISOBOX_PLAY_CLICKS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "play/attempt.h"
#include "solver/route.h"

struct BITMAP;
class Game;
class LevelMap;
struct PickedCell;

// What a click asks for.
struct ClickPlan {
  enum Kind {
    NOTHING,  // nothing changes
    WALK,     // play `keys`: the figure walks, no box moves
    PUSH,     // play `keys`: the chosen box goes where the click named
    CHOOSE,   // the box in `box` is chosen now (and shown so)
    LET_GO,   // the chosen box is no longer chosen
  };
  Kind kind = NOTHING;
  std::vector<int> keys;  // under the camera the click was made with
  uint32_t box = 0;
};

// The cell a figure (or a box) stands in when the click names `picked`: a
// cell with a floor, a mark, stairs or a mover on top itself, the cell
// above one with a wall or a box on top; false when there is none (the top
// layer, or nothing named).
bool standingCellOf(const LevelMap &map, const PickedCell &picked, uint32_t *cell);

class Clicks {
 public:
  explicit Clicks(Game &game);

  // The level's record for the searches; a new one (the attempt restarted
  // from a file that may have changed) is read at the next click. Empty:
  // clicks do nothing.
  void useRecord(const std::string &record);

  // The plan for a left click at pixel (px, py) of the scene drawn with its
  // origin at (originX, originY), with the level as it stands. A plan that
  // chooses or lets go is in force at once.
  ClickPlan plan(int px, int py, int originX, int originY);

  // Plays the plan's keys one by one through `press` (the attempt's own
  // press, or the play loop's with sound) as one step of undo. Between two
  // keys `goOn(effect)`, told what the last one did, says whether to play
  // the next (the play loop shows the key's picture there and stops for a
  // key of the player's); a key that did nothing, or ended the attempt,
  // stops the walk too. Lets a pushed box go. Returns how many keys were
  // played.
  size_t play(Attempt &attempt, const ClickPlan &plan, const std::function<Attempt::Effect(int)> &press,
              const std::function<bool(Attempt::Effect)> &goOn);

  // The chosen box marked with the art's mark of a cell being edited,
  // drawn over the box in a picture of the scene with its origin at
  // (originX, originY), above the row `bottom` (the panel's top). Nothing
  // when no box is chosen or the art has no mark.
  void drawChoice(BITMAP *target, int originX, int originY, int bottom) const;

  bool hasChosen() const { return chosen_; }
  // The chosen box's cell (x + sizeX * (y + sizeY * z)).
  uint32_t chosenCell() const { return chosenCell_; }
  void letGo() { chosen_ = false; }

 private:
  bool ready();
  ClickPlan walkTo(const solver::Position &from, uint32_t cell);

  Game &game_;
  std::string record_;
  bool stale_ = true;
  solver::Routes routes_;
  bool chosen_ = false;
  uint32_t chosenCell_ = 0;
};

#endif
