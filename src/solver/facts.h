// What the solver learns about a level once, before it searches, by
// playing real keys on real worlds of the level: where a box on its own can
// go, in how many counted moves it can reach each mark, and how far the
// figure must walk before it can move a box. From these come the dead
// positions it prunes and the lower bound that turns its search into A*.
#ifndef ISOBOX_SOLVER_FACTS_H
#define ISOBOX_SOLVER_FACTS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "solver/world.h"

namespace solver {

// A bound no position reaches: the position is dead.
const uint32_t deadBound = 0xFFFFFFFFu;

class LevelFacts {
 public:
  // Learns the facts of the level of `record` for positions reachable from
  // `start` (a settled position). False when the search was cancelled
  // meanwhile (`stop` returned true); the facts are then the weak ones.
  bool learn(const std::string &record, const Position &start, const std::function<bool()> &stop);
  // What learn() plays on: two worlds of the level, given back when it
  // returns; none for a level too big to learn anything of.
  static size_t learningWorlds(const std::string &record);
  // The bytes the facts keep for the search (their tables).
  size_t bytes() const;

  // A lower bound of the counted moves still needed to complete the level
  // from `p`, or deadBound when no sequence of moves completes it. Never
  // above the true figure (see the proof in solver/facts.cpp).
  uint32_t bound(const Position &p) const { return bound(p, boxPart(p)); }
  // The bound's part that depends on the boxes alone, and the whole bound
  // from it: positions with the same boxes share the part.
  uint32_t boxPart(const Position &p) const;
  uint32_t bound(const Position &p, uint32_t boxPart) const;

  // The cheapest assignment behind boxPart(), kept with what it takes to
  // find the one of a position one box move away in far fewer steps than
  // from the start.
  struct Assignment {
    bool known = false;  // false: nothing kept (weak facts, a box off the nodes, dead, ...)
    uint32_t part = 0;   // boxPart() of the position
    size_t size = 0;     // boxes; rows are the mark cells, then rows that cost nothing
    uint32_t nodes[64];  // per column: the box's node
    int32_t u[65], v[65];
    uint8_t match[65];   // per column from 1: its row, 0 for none

    int32_t cost(const LevelFacts &f, size_t row, size_t column) const;
    void place(const LevelFacts &f, size_t row);
    uint32_t total(const LevelFacts &f) const;
  };
  // boxPart() of `p`, keeping the assignment in `a`; false when nothing is
  // kept.
  bool assign(const Position &p, Assignment *a) const;
  // boxPart() of `after`, a position one box move away from the one of
  // `before` (any other position is worked out afresh): the same number as
  // boxPart(after). `scratch` gets the assignment of `after`, or known false.
  uint32_t boxPartAfter(const Assignment &before, const Position &after, Assignment *scratch) const;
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
  // key moves a box. False when a box stands where no lone box goes, and so
  // nothing is known of its places.
  bool markMovingPlaces(const Position &p, std::vector<uint32_t> *stamps, uint32_t stamp) const;
  // With the strong facts: whether the figure stands where it may move one
  // of the boxes of `p`.
  bool mayMoveBoxFrom(const Position &p) const;
  // With the strong facts: whether a step from `cell` towards `dir`, facing
  // that way, changes nothing when the figure stands where it cannot move a
  // box (as the figure alone found it: the boxes can only stop a step).
  bool stepDoesNothing(uint32_t cell, int dir) const {
    if (!strong_) return false;
    const int n = figureNode(cell);
    return n >= 0 && !(stepsDoing_[static_cast<size_t>(n)] & (1 << dir));
  }
  // With the strong facts: what a step from `cell` towards `dir`, facing
  // that way, does when the figure is alone in the level (null when it does
  // nothing, or ends the attempt): the cell it takes the figure to, the
  // facing it leaves and its counted moves. It concerns the column the
  // figure stands in, the one it steps into and the one it ends in: with
  // boxes in none of them it does the same.
  static constexpr uint32_t noStep = 0xFFFFFFFFu;
  struct FigureStep {
    uint32_t to;
    uint8_t facing, moves;
  };
  const FigureStep *figureStep(uint32_t cell, int dir) const {
    const int n = figureNode(cell);
    if (!strong_ || n < 0) return nullptr;
    const FigureStep &s = figureSteps_[static_cast<size_t>(n) * 4 + static_cast<size_t>(dir)];
    return s.to == noStep ? nullptr : &s;
  }
  // Whether a box of `p` stands in the column of `cell`, or of the cell
  // beside it towards `dir` (dir < 0: `cell` only).
  bool boxInColumns(const Position &p, uint32_t cell, int dir) const;
  // The cell beside `cell` on its layer towards `dir` (NORTH .. WEST), or
  // noStep at the edge of the grid.
  uint32_t cellBeside(uint32_t cell, int dir) const {
    // Asked for on every step of every walk: a table, not divisions.
    const size_t at = size_t(cell) * 4 + static_cast<size_t>(dir);
    return dir >= 0 && dir < 4 && at < beside_.size() ? beside_[at] : besideWorkedOut(cell, dir);
  }
  // With the strong facts: whether the level plays on one layer like a
  // board: every step of the figure goes to a side neighbour on its layer,
  // and every key that moves a lone box takes it one cell on, away from the
  // figure beside it. The figure's reach and the boxes' moves are then
  // questions of the plane.
  bool flat() const { return strong_ && flat_; }
  // With the strong facts, for a lone box on `cell`: its moves, each the
  // cell it goes to, the cell the figure moves it from and how (direction,
  // and 4 for the action key), and what the key did: where it left the
  // figure, facing which way, its counted moves, and whether the attempt
  // went on.
  struct BoxMove {
    uint32_t to, by, figure;
    uint8_t how, facing, moves;
    bool playing;
  };
  // The move of a lone box on `cell` that the figure on `by` makes with
  // `how`, or null when that key does not move it.
  const BoxMove *boxMove(uint32_t cell, uint32_t by, uint8_t how) const {
    for (const BoxMove *m = movesOfBegin(cell); m != movesOfEnd(cell); m++)
      if (m->by == by && m->how == how) return m;
    return nullptr;
  }
  // With the strong facts: whether the action key towards `dir` changes
  // nothing when the figure stands on `cell` alone in the level.
  bool actionDoesNothing(uint32_t cell, int dir) const {
    const int n = figureNode(cell);
    return strong_ && n >= 0 && !(actionsDoing_[static_cast<size_t>(n)] & (1 << dir));
  }
  const BoxMove *movesOfBegin(uint32_t cell) const { return movesAt(cell, 0); }
  const BoxMove *movesOfEnd(uint32_t cell) const { return movesAt(cell, 1); }
  bool isFloor(uint32_t cell) const { return figureNode(cell) >= 0 || (cell < boxNode_.size() && boxNode_[cell] >= 0); }
  size_t boxCount() const { return boxCount_; }
  int sizeX() const { return sizeX_; }
  int sizeY() const { return sizeY_; }
  int sizeZ() const { return sizeZ_; }
  size_t markCells() const { return markCells_; }
  // The mark cells without a box: a guide for the quick search where the
  // bound knows nothing.
  uint32_t bareMarks(const Position &p) const;
  // With the strong facts: the boxes of `p` off the marks whose every move
  // that takes a lone box nearer a bare mark has another box in its way (on
  // the cell the figure moves it from, or on the cell it goes to). Part of
  // the quick search's guide, not of the bound: such a box waits for
  // another to move first, and again after it. `bare` is room for the
  // caller's thread.
  uint32_t boxesWaiting(const Position &p, std::vector<uint32_t> *bare) const;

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
  const std::vector<uint32_t> &boxCells() const { return boxCells_; }
  bool isMark(uint32_t cell) const { return cell < isMark_.size() && isMark_[cell]; }
  // Whether a lone box standing in `cell` can still reach a mark.
  bool boxCanReachMark(uint32_t cell) const;

 private:
  static constexpr uint16_t far = 0xFFFF;
  struct Learning;  // the steps of learn()

  bool strong_ = false, reversible_ = false, flat_ = false;
  std::vector<BoxMove> movesOut_;    // the lone box's moves by the node moved from
  std::vector<uint32_t> movesFrom_;  // per box node + 1: where its moves begin
  const BoxMove *movesAt(uint32_t cell, int end) const {
    if (!strong_ || cell >= boxNode_.size() || boxNode_[cell] < 0) return movesOut_.data();
    return movesOut_.data() + movesFrom_[static_cast<size_t>(boxNode_[cell]) + static_cast<size_t>(end)];
  }
  std::vector<uint8_t> isMark_;           // per cell
  size_t markCells_ = 0;
  std::vector<uint32_t> markList_;        // the mark cells, ascending
  std::vector<int32_t> boxNode_;          // per cell: index into boxCells_, or -1
  std::vector<uint32_t> boxCells_;
  std::vector<uint16_t> toMark_;          // [box node * markCells_ + mark]
  std::vector<uint16_t> nearest_;         // per box node: the nearest mark
  std::vector<int32_t> figureNode_;       // per cell
  std::vector<uint32_t> figureCells_;
  std::vector<uint8_t> stepsDoing_;       // per figure node: bit d, a step towards d does something
  std::vector<uint8_t> actionsDoing_;     // the same for the action key
  std::vector<FigureStep> figureSteps_;   // [figure node * 4 + d]: see figureStep()
  // [box node * figureNodes + figure node]: the fewest counted moves the
  // figure needs before it can move a box standing on that node; empty when
  // the table would be too big.
  std::vector<uint16_t> walk_;
  std::vector<std::vector<uint32_t>> movers_;  // per box node: figure nodes that moved it
  // The lone box's moves: node to node, and the figure node it moved from;
  // by the node moved to.
  struct Push {
    uint32_t from, to, by;
  };
  std::vector<Push> pushes_;
  std::vector<uint32_t> pushesInto_;  // per box node + 1: where its pushes begin
  int sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
  std::vector<uint32_t> beside_;  // [cell * 4 + dir]: cellBeside()
  uint32_t besideWorkedOut(uint32_t cell, int dir) const;
  size_t boxCount_ = 0;

  // Places beside a box cell from which the figure may move it.
  template <typename Visit>
  void placesBeside(uint32_t box, Visit visit) const;
  bool pairStuck(World *w, uint32_t a, uint32_t b) const;
  // The boxes of `cluster` that can never move again, the others of it
  // taken out one by one as they could move away.
  std::vector<uint32_t> frozen(World *w, const std::vector<uint32_t> &cluster) const;
  // Whether, with the boxes `fixed` standing for good, the other boxes of
  // `p` can no longer fill the other marks.
  bool stranded(const std::vector<uint32_t> &fixed, const Position &p) const;
  std::shared_ptr<const std::vector<uint64_t>> reachWithFixed(const std::vector<uint32_t> &fixed, const uint32_t *marks,
                                                              size_t markCount) const;
  bool movable(World *w, const std::vector<uint32_t> &boxes, size_t which, std::vector<uint32_t> *moved) const;
  // What the dead-end tests have learnt, shared by the threads of a search.
  // It is asked for nearly every box move: split by key, each part with a
  // lock of its own a cache line apart, so that the threads seldom wait on
  // each other.
  struct alignas(64) Learnt {
    std::mutex mutex;
    std::unordered_map<uint64_t, bool> pairs;
    std::unordered_map<std::string, std::vector<uint32_t>> clusters;
    // Per set of boxes fixed for good: per other mark, the box nodes that
    // can still reach it, a bit each.
    std::unordered_map<std::string, std::shared_ptr<const std::vector<uint64_t>>> strands;
  };
  static constexpr size_t learntParts = 64;
  std::unique_ptr<Learnt[]> learnt_{new Learnt[learntParts]};
  Learnt &learntFor(uint64_t key) const { return learnt_[(key * 0x9E3779B97F4A7C15ull) >> 58]; }
  Learnt &learntFor(const std::string &key) const { return learntFor(std::hash<std::string>()(key)); }
};

}  // namespace solver

#endif
