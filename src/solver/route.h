// The ways a click asks for: the figure's cheapest walk to a cell without
// moving a box, and the cheapest pushes of one box to a cell. Both search
// the level as it stands through the game's own turn, in a World read from
// the level's record, so that they hold on any level: stairs, ledges of any
// height, boxes carried and dropped.
//
// The keys they give are the solver's, under camera 0 (the play loop turns
// them for its camera with keyUnderCamera). A walk key towards another way
// than the figure faces only turns it: one key, no move, which the search
// knows without playing it; every other key is played.
#ifndef ISOBOX_SOLVER_ROUTE_H
#define ISOBOX_SOLVER_ROUTE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "solver/world.h"

namespace solver {

class Routes {
 public:
  // Reads the level's record into the world the searches play in.
  bool load(const std::string &record, std::string *why);
  bool loaded() const { return loaded_; }
  const World &world() const { return world_; }

  // The keys of the walk from `from` into cell `target` (facing any way)
  // with the fewest counted moves, and among those the fewest keys, during
  // which no box moves and the attempt goes on. Empty when the figure is
  // there already. False when there is no such walk.
  bool walk(const Position &from, uint32_t target, std::vector<int> *keys);

  // The keys that bring the box in cell `box` into cell `target` with the
  // fewest pushes (keys that move that box: a step into it, or the action
  // key's shove or lift), then the fewest counted moves, then the fewest
  // keys, moving no other box; the last push may complete the level, and
  // none before it ends the attempt. False when the box cannot get there
  // (or the search gave up, past `mostStates` positions).
  bool push(const Position &from, uint32_t box, uint32_t target, std::vector<int> *keys);
  // Whether the figure can push the box in cell `box` at all from `from`:
  // reach it without moving a box and move it by one key.
  bool canPush(const Position &from, uint32_t box);

  // The positions (box cell, figure cell and facing) a push search looks
  // at before it gives up.
  size_t mostStates = 400000;

 private:
  // What a key did from a node (figure cell * 4 + facing): the node it
  // left the figure on and the counted moves it made.
  struct Step {
    uint32_t to;
    uint8_t moves;
  };
  static constexpr uint32_t noNode = 0xFFFFFFFFu;
  // The box search's answer when it is asked for any push at all.
  static constexpr uint32_t anyCell = 0xFFFFFFFEu;

  bool search(const Position &from, uint32_t box, uint32_t target, std::vector<int> *keys);
  // The positions of one push search, and the keys played from one of them.
  struct PushSearch;
  void expandPush(PushSearch &search, uint64_t state);
  // The step of the walk key `d` from cell `c`, facing d, with every box
  // but the chosen one where `from` has it (the chosen one out of the
  // level, or all of them when none is chosen): noNode when it does not
  // move the figure alone, or ends the attempt.
  Step plainStep(uint32_t c, int d);
  // Puts the figure into cell c facing `facing`, with the boxes as
  // `placement` says (1: as plainStep wants them, 2: the chosen box in
  // `box` too), placing them anew only when the world holds others.
  bool setUp(int placement, uint32_t box, uint32_t c, int facing);
  // Plays `key` from cell c facing `facing`, the chosen box in `box`.
  void playWithBox(uint32_t box, uint32_t c, int facing, int key, Outcome *o);
  // Whether the boxes other than the chosen one are where they were.
  bool othersStay() const;
  uint32_t chosenCell() const;
  // Whether the columns a step from c in direction d concerns (its own,
  // the two ahead, the one it ends in) hold the box's column.
  bool concerns(uint32_t c, int d, uint32_t to, uint32_t box) const;
  uint32_t beside(uint32_t c, int d) const;
  int columnDistance(uint32_t a, uint32_t b) const;

  World world_;
  bool loaded_ = false;
  uint32_t cells_ = 0, sizeX_ = 0, sizeY_ = 0;

  // The search under way: the boxes of the start, the chosen one last.
  std::vector<uint32_t> others_, withBox_;
  // What the world holds now: 0 nothing known, 1 the boxes as plainStep
  // wants them, 2 the chosen box too, in placedBox_.
  int placed_ = 0;
  uint32_t placedBox_ = 0;
  std::vector<Step> plain_;  // per node: plainStep, computed once per search
  std::vector<uint8_t> plainKnown_;
};

}  // namespace solver

#endif
