/*
 * Floods the floor outside the figure's reach, starting at boxes beside it, and picks one
 * sealed-off region whose boxes are enough to move. A region counts only with work left in it and
 * when the moves open to the figure lead inside. The one with the fewest moves wins, but one with
 * none ends the scan at once. The buffers are reused between calls, so an object serves one thread
 * at a time.
 */
#include "solver/corral.h"

#include <algorithm>

namespace solver {

bool CorralCut::restrict(const LevelFacts &facts, const Position &p, const std::vector<uint32_t> &reached,
                         std::vector<uint32_t> *boxes) {
  boxes->clear();
  if (!facts.flat() || p.boxes.empty()) return false;
  const uint32_t total =
      static_cast<uint32_t>(facts.sizeX()) * static_cast<uint32_t>(facts.sizeY()) * static_cast<uint32_t>(facts.sizeZ());
  if (!facts.stepsReversible()) return false;
  region_.assign(total, unseen);
  isBox_.assign(total, 0);
  for (uint32_t c : reached)
    if (c < total) region_[c] = inReach;
  for (uint32_t b : p.boxes) {
    if (b >= total) return false;
    isBox_[b] = 1;
  }
  // The side neighbours of a cell on its layer.
  auto neighbours = [&](uint32_t c, uint32_t out[4]) {
    int n = 0;
    for (int d = 0; d < 4; d++) {
      const uint32_t next = facts.cellBeside(c, d);
      if (next != LevelFacts::noStep) out[n++] = next;
    }
    return n;
  };
  auto besideReach = [&](uint32_t c) {
    uint32_t next[4];
    const int n = neighbours(c, next);
    for (int i = 0; i < n; i++)
      if (region_[next[i]] == inReach) return true;
    return false;
  };
  const bool everyBoxOnAMark = facts.boxCount() == facts.markCells();
  int32_t corrals = 0;
  size_t bestMoves = 0;
  bool found = false;
  for (uint32_t start : p.boxes) {
    // A box that an earlier flood took already has a corral's number, so no corral is gone through
    // twice.
    if (region_[start] != unseen || !besideReach(start)) continue;
    // The corral round this box.
    const int32_t k = corrals++;
    cells_.clear();
    todo_.assign(1, start);
    region_[start] = k;
    while (!todo_.empty()) {
      const uint32_t c = todo_.back();
      todo_.pop_back();
      cells_.push_back(c);
      uint32_t next[4];
      const int n = neighbours(c, next);
      for (int i = 0; i < n; i++)
        if (region_[next[i]] == unseen && facts.isFloor(next[i])) {
          region_[next[i]] = k;
          todo_.push_back(next[i]);
        }
    }
    bool work = false;
    // With 3 boxes for 3 marks, a box off a mark is work too; with 4 boxes for 3 marks only a bare
    // mark is, since one box may stay anywhere.
    for (uint32_t c : cells_)
      if (facts.isMark(c) ? !isBox_[c] : (isBox_[c] && everyBoxOnAMark)) work = true;
    if (!work) continue;
    // Every move of its boxes beside the reach must go into it.
    border_.clear();
    size_t moves = 0;
    bool into = true;
    for (uint32_t c : cells_) {
      if (!isBox_[c] || !besideReach(c)) continue;
      border_.push_back(c);
      for (const LevelFacts::BoxMove *m = facts.movesOfBegin(c); m != facts.movesOfEnd(c) && into; m++) {
        if (region_[m->by] != inReach) continue;
        if (region_[m->to] == k) {
          // A move onto another box stays inside the corral but cannot be played now, so it is not
          // counted.
          if (!isBox_[m->to]) moves++;
        } else if (!everyBoxOnAMark || facts.boxCanReachMark(m->to)) {
          // A box to spare may be parked for good where it never reaches a
          // mark, and so open the corral.
          into = false;
        }
      }
      if (!into) break;
    }
    if (!into) continue;
    if (!found || moves < bestMoves) {
      found = true;
      bestMoves = moves;
      std::sort(border_.begin(), border_.end());
      *boxes = border_;
    }
    if (moves == 0) {
      // Nothing can open it: no solution from here.
      boxes->clear();
      return true;
    }
  }
  // When this is false `*boxes` is still empty, as it also is for a dead position: the result
  // tells the two apart.
  return found;
}

}  // namespace solver
