/*
 * Gives each search thread its assignments of boxes to marks, derived from the parent state's
 * where that was kept. assignState() reads and refills a table of slots that keepAssignments()
 * sets up; without it every assignment is worked out afresh. Entries indexed by `w` have no lock,
 * so one `w` must not serve two threads at once.
 */
#include "solver/board.h"

#include <utility>

namespace solver {

Board::Board(const LevelFacts &facts, size_t threads, std::vector<std::unique_ptr<World>> helpers)
    : facts_(facts), helpers_(std::move(helpers)), assigned_(threads), moved_(threads), locals_(threads),
      walks_(threads), corrals_(threads) {
  for (auto &l : locals_) l.v.learnt = localLearnt_.get();
}

std::unique_ptr<Board> boardFor(const LevelFacts &facts, size_t threads, std::vector<std::unique_ptr<World>> helpers) {
  if (!facts.boxesOnlyObstruct()) return nullptr;
  return std::unique_ptr<Board>(new Board(facts, threads, std::move(helpers)));
}

void Board::keepAssignments(MemoryBudget *budget) {
  const size_t slots = 4096;
  if (keptSlots_ || !budget->take(slots * (sizeof(Kept) + sizeof(std::mutex)))) return;
  keptSlots_ = slots;
  kept_ = std::vector<Kept>(slots);
  keptLocks_ = std::vector<std::mutex>(slots);
}

void Board::assignState(int w, uint32_t state, uint32_t parent, const Position &p) {
  LevelFacts::Assignment &mine = assigned_[at(w)].v;
  uint32_t depth = 0;
  mine.known = false;
  if (parent != 0xFFFFFFFFu && keptSlots_) {
    bool have = false;
    {
      // Copied out under the lock, which is dropped before the state's own slot is locked below:
      // both can be the same mutex.
      std::lock_guard<std::mutex> lock(keptLocks_[parent % keptSlots_]);
      const Kept &slot = kept_[parent % keptSlots_];
      // States 5 and 4101 share slot 5, so the number must match. A parent at depth 63 still
      // passes and gives depth 64; the children of that state start afresh at depth 0.
      if (slot.state == parent && slot.depth < 64) {
        moved_[at(w)].v = slot.assignment;
        depth = slot.depth + 1;
        have = true;
      }
    }
    if (have) facts_.boxPartAfter(moved_[at(w)].v, p, &mine);
  }
  if (!mine.known) {
    facts_.assign(p, &mine);
    depth = 0;
  }
  if (!mine.known || !keptSlots_) return;
  std::lock_guard<std::mutex> lock(keptLocks_[state % keptSlots_]);
  Kept &slot = kept_[state % keptSlots_];
  slot.state = state;
  slot.depth = depth;
  slot.assignment = mine;
}

bool Board::deadAfter(int w, const Position &before, const Position &p) {
  return !helpers_.empty() && locals_[at(w)].v.deadAfter(*helpers_[at(w)], facts_, before, p);
}

}  // namespace solver
