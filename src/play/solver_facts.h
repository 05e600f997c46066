// What the solver learns about a level once, before it searches, by
// playing real keys on real worlds of the level: where a box on its own can
// go, in how many counted moves it can reach each mark, and how far the
// figure must walk before it can move a box. From these come the dead
// positions it prunes and the lower bound that turns its search into A*.
#ifndef ISOBOX_PLAY_SOLVER_FACTS_H
#define ISOBOX_PLAY_SOLVER_FACTS_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "play/solver_world.h"

namespace solver {

// A bound no position reaches: the position is dead.
const uint32_t deadBound = 0xFFFFFFFFu;

class LevelFacts {
 public:
  // Learns the facts of the level of `record` for positions reachable from
  // `start` (a settled position). False when the search was cancelled
  // meanwhile (`stop` returned true); the facts are then the weak ones.
  bool learn(const std::string &record, const Position &start, const std::function<bool()> &stop);

  // A lower bound of the counted moves still needed to complete the level
  // from `p`, or deadBound when no sequence of moves completes it. Never
  // above the true figure (see the proof in solver_facts.cpp).
  uint32_t bound(const Position &p) const { return bound(p, boxPart(p)); }
  // The bound's part that depends on the boxes alone, and the whole bound
  // from it: positions with the same boxes share the part.
  uint32_t boxPart(const Position &p) const;
  uint32_t bound(const Position &p, uint32_t boxPart) const;
  // After a key moved a box from `before` to `after`: whether the boxes
  // are now stuck for good, because the moved box and a box beside it
  // alone can never both reach marks, or because among the boxes touching
  // it some that are not on marks can never move again. It is learnt by
  // playing those boxes alone on `helper` (a world of the level that the
  // caller gives each thread) and kept for the next time. Only with the
  // strong facts and as many boxes as mark cells; false otherwise.
  bool deadlocked(World *helper, const Position &before, const Position &after) const;
  bool deadlocksMatter() const { return strong_ && boxCount_ >= 2 && boxCount_ == markCells_; }
  // With the strong facts: sets (*stamps)[cell] = stamp for every cell from
  // which the figure may move one of the boxes of `p`; from any other cell no
  // key moves a box.
  void markMovingPlaces(const Position &p, std::vector<uint32_t> *stamps, uint32_t stamp) const;
  // With the strong facts: whether the figure stands where it may move one
  // of the boxes of `p`.
  bool mayMoveBoxFrom(const Position &p) const;
  // The mark cells without a box: a guide for the quick search where the
  // bound knows nothing.
  uint32_t bareMarks(const Position &p) const;

  // Whether the full facts hold: boxes can only ever be in each other's way
  // (no box can carry, support, lift or hold another, or the figure).
  // Without them the bound is only "one more move while a mark is bare".
  bool boxesOnlyObstruct() const { return strong_; }
  // The figure's steps can all be walked back (with boxes only in the way,
  // the figure's reach from a cell is then the same from every cell of it).
  bool stepsReversible() const { return strong_ && reversible_; }
  // The figure cells reachable without boxes, numbered; -1 elsewhere.
  int figureNode(uint32_t cell) const { return cell < figureNode_.size() ? figureNode_[cell] : -1; }
  size_t figureNodes() const { return figureCells_.size(); }
  // Cells a lone box can reach from where the boxes start.
  size_t boxNodes() const { return boxCells_.size(); }
  // Whether a lone box standing in `cell` can still reach a mark.
  bool boxCanReachMark(uint32_t cell) const;

 private:
  static constexpr uint16_t far = 0xFFFF;

  bool strong_ = false, reversible_ = false;
  std::vector<uint8_t> isMark_;           // per cell
  size_t markCells_ = 0;
  std::vector<int32_t> boxNode_;          // per cell: index into boxCells_, or -1
  std::vector<uint32_t> boxCells_;
  std::vector<uint16_t> toMark_;          // [box node * markCells_ + mark]
  std::vector<uint16_t> nearest_;         // per box node: the nearest mark
  std::vector<int32_t> figureNode_;       // per cell
  std::vector<uint32_t> figureCells_;
  // [box node * figureNodes + figure node]: the fewest counted moves the
  // figure needs before it can move a box standing on that node; empty when
  // the table would be too big.
  std::vector<uint16_t> walk_;
  std::vector<std::vector<uint32_t>> movers_;  // per box node: figure nodes that moved it
  int sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
  size_t boxCount_ = 0;

  // Places beside a box cell from which the figure may move it.
  template <typename Visit>
  void placesBeside(uint32_t box, Visit visit) const;
  bool pairStuck(World *w, uint32_t a, uint32_t b) const;
  bool frozen(World *w, const std::vector<uint32_t> &cluster) const;
  bool movable(World *w, const std::vector<uint32_t> &boxes, size_t which, std::vector<uint32_t> *moved) const;
  mutable std::mutex learntMutex_;
  mutable std::unordered_map<uint64_t, bool> pairs_;
  mutable std::unordered_map<std::string, bool> clusters_;
};

}  // namespace solver

#endif
