// What the searches use where the facts are the strong ones (boxes only
// ever in each other's way), most of it on boards of one layer, the
// imported 2D collections: the shipped 3D levels store the same states
// with and without it. One part, so that a reader of a search sees the
// search, and a reader of the board sees the board:
// - the assignment bound kept from state to state: the bound of a position
//   one box move away is found from its parent's assignment of boxes to
//   marks in far fewer steps than afresh;
// - the dead-end tests of a box move (two boxes stuck together, boxes
//   frozen off marks) and the local checks (a few boxes near the one that
//   moved last, on their own), each on a helper world of its thread;
// - on flat boards, the cheapest walk to each place a box is moved from
//   (a step of the fewest-moves search is that walk and the move) and the
//   corrals (the quick search moves only a sealed-off part's boxes when
//   those can only go into it).
#ifndef ISOBOX_SOLVER_BOARD_H
#define ISOBOX_SOLVER_BOARD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "solver/corral.h"
#include "solver/facts.h"
#include "solver/search.h"
#include "solver/store.h"
#include "solver/walk.h"
#include "solver/world.h"

namespace solver {

class Board {
 public:
  // For a search on `threads` threads; `helpers` the worlds the dead-end
  // tests play on, one per thread, or none where they do not matter.
  Board(const LevelFacts &facts, size_t threads, std::vector<std::unique_ptr<World>> helpers);
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  bool flat() const { return facts_.flat(); }

  // The assignment of the state thread `w` expands, and the bound's part of
  // a position one box move from it.
  void assign(int w, const Position &p) { facts_.assign(p, &assigned_[at(w)].v); }
  uint32_t partAfter(int w, const Position &after) {
    return facts_.boxPartAfter(assigned_[at(w)].v, after, &moved_[at(w)].v);
  }
  // The same assignment, from the one of the state's parent where a recent
  // expansion kept it (see keepAssignments()).
  void assignState(int w, uint32_t state, uint32_t parent, const Position &p);
  // Keeps the assignments of the states expanded lately, as far as the
  // budget has room for them: they save time, not states.
  void keepAssignments(MemoryBudget *budget);

  // Whether thread `w` finds `p`, reached from `before` by one box move,
  // dead by the local checks, and `after`, one box move from `p`, by the
  // dead-end tests; false where those do not matter.
  bool deadAfter(int w, const Position &before, const Position &p);
  bool deadlocked(int w, const Position &p, const Position &after) const {
    return !helpers_.empty() && facts_.deadlocked(helpers_[at(w)].get(), p, after);
  }
  // Whether the local checks run: only then are deadAfter()'s answers worth
  // unpacking a parent for.
  bool checksLocally() const { return !helpers_.empty(); }

  // On a flat board: thread `w`'s cheapest walk, and the boxes whose moves
  // are enough from `p` (see CorralCut::restrict()).
  CheapestWalk &walk(int w) { return walks_[at(w)].v; }
  bool restrict(int w, const Position &p, const std::vector<uint32_t> &reached, std::vector<uint32_t> *boxes) {
    return corrals_[at(w)].v.restrict(facts_, p, reached, boxes);
  }

 private:
  static size_t at(int w) { return static_cast<size_t>(w); }

  const LevelFacts &facts_;
  std::vector<std::unique_ptr<World>> helpers_;
  PerThread<LevelFacts::Assignment> assigned_, moved_;
  std::unique_ptr<LocalLearnt> localLearnt_{new LocalLearnt};
  PerThread<LocalCheck> locals_;
  PerThread<CheapestWalk> walks_;
  PerThread<CorralCut> corrals_;
  // The assignments of states expanded lately, by state. A chain of states
  // each assigned from its parent's is cut now and then, so that the
  // potentials stay small.
  struct Kept {
    uint32_t state = 0xFFFFFFFFu, depth = 0;
    LevelFacts::Assignment assignment;
  };
  size_t keptSlots_ = 0;
  std::vector<Kept> kept_;
  std::vector<std::mutex> keptLocks_;
};

// The board part where the facts allow one, else null.
std::unique_ptr<Board> boardFor(const LevelFacts &facts, size_t threads, std::vector<std::unique_ptr<World>> helpers);

}  // namespace solver

#endif
