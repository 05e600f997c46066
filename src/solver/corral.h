// Corrals: regions of a board the figure cannot reach, sealed off by boxes.
// When every move the figure could make of a corral's boxes goes into it,
// some solution (if any) moves one of them first, and the quick search need
// try only those moves.
#ifndef ISOBOX_SOLVER_CORRAL_H
#define ISOBOX_SOLVER_CORRAL_H

#include <cstdint>
#include <vector>

#include "solver/facts.h"
#include "solver/world.h"

namespace solver {

// Why it holds. Let A be a corral: a largest connected part of the board's
// floor (box cells included) without the figure's reach R, and B its boxes
// beside R. Every cell beside A is in R or holds no floor; a box beside A is
// in A. Suppose A still has work left (a bare mark, or, with as many boxes
// as marks, a box off a mark), so every solution moves some box of A. Until
// the first such move c, nothing enters A (its side towards R is all
// boxes), so c moves a box b of B from a cell f beside it outside A, which
// is in R now, to a cell t that is free then and so now, when t is in A.
// If every move of a box of B from R goes into A, c goes into A and can be
// played now: on a board it asks only f, b and t. With as many boxes as
// marks, a move to where no box ever reaches a mark may be left out of that:
// after it no solution is left, so c is not it. With boxes to spare it may
// not: a box pushed out of A onto such a cell stays there for good, and may
// be just what opens A to the figure. Played first, the moves before it still can be (they
// stay outside A, where c only freed b), and the same position follows.
// So from any position with a solution some solution starts with a move of
// B into A; every box move being a step of the search, the search of the
// positions that follow only those still reaches every level it could.
// Playing c first takes the figure away from where the moves before it
// began; that it can walk back there asks that every step of the figure
// alone can be taken back (LevelFacts::stepsReversible()). A level with a
// step that cannot (a figure that starts inside a wall and cannot step in
// again, a one-way stair) gets no cut.
class CorralCut {
 public:
  // For position `p` of a flat level (facts.flat()), `reached` the cells
  // the figure reaches: false when every box move must be tried; else true
  // with `*boxes` the cells (ascending) of the boxes whose moves are
  // enough — none when the position is dead (a corral with work left that
  // no move opens).
  bool restrict(const LevelFacts &facts, const Position &p, const std::vector<uint32_t> &reached,
                std::vector<uint32_t> *boxes);

 private:
  static constexpr int32_t unseen = -1, inReach = -2;
  std::vector<int32_t> region_;  // per cell: a corral's number, inReach or unseen
  std::vector<uint8_t> isBox_;
  std::vector<uint32_t> todo_, cells_, border_;
};

}  // namespace solver

#endif
