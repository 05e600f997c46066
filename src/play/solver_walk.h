// The figure's walk among boxes that stay where they are, through real
// steps, which the quick search takes its box moves from, and a check of a
// few boxes on their own that finds positions where they can never all
// reach marks.
#ifndef ISOBOX_PLAY_SOLVER_WALK_H
#define ISOBOX_PLAY_SOLVER_WALK_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "objects/player.h"
#include "play/solver_facts.h"
#include "play/solver_world.h"
#include "world/level.h"

namespace solver {

// The key of a move: bits 0-1 the direction, bit 2 the action key.
inline int moveKey(uint8_t how) { return (how & 4) ? actionKey : stepKey(how & 3); }

// The figure's walk without moving a box, through real steps: from the
// world's position `p`, every cell reached, in the order found, with the
// cell each was first reached from and the direction. `visit(cell, dir,
// key, outcome)` sees every key played that moved a box (or ended the
// attempt); the world is put back before the next key.
class Walker {
 public:
  void reset(uint32_t cells) {
    if (seen_.size() != cells) {
      seen_.assign(cells, 0);
      moving_.clear();
      columns_.clear();
      stamp_ = 0;
      cameFrom_.assign(cells, 0);
      how_.assign(cells, 0);
    }
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      std::fill(moving_.begin(), moving_.end(), 0);
      std::fill(columns_.begin(), columns_.end(), 0);
      stamp_ = 1;
    }
    order.clear();
  }

  // False when the world could not be set up. With `facts` (strong ones),
  // the action key is only tried where it may move a box: anywhere else it
  // changes nothing.
  template <typename Visit>
  bool walk(World &world, const Position &p, Visit visit, const LevelFacts *facts,
            uint32_t target = 0xFFFFFFFFu) {
    reset(world.cellCount());
    bool known = false;
    const uint32_t plane = static_cast<uint32_t>(world.map->sizeX) * static_cast<uint32_t>(world.map->sizeY);
    if (facts) {
      if (moving_.size() != seen_.size()) moving_.assign(seen_.size(), 0);
      known = facts->markMovingPlaces(p, &moving_, stamp_);
      if (known) markBoxColumns(p, plane);
    }
    const bool board = known && facts->flat();
    order.push_back(p.figure);
    seen_[p.figure] = stamp_;
    bool moved = false;
    if (!world.place(p)) return false;
    Outcome o;
    for (size_t i = 0; i < order.size(); i++) {
      const uint32_t c = order[i];
      if (c == target) return true;
      const bool action = !facts || moving_[c] == stamp_;
      // Away from the boxes, a step that the figure alone could not take
      // changes nothing.
      const bool quiet = known && !action;
      for (uint8_t how = 0; how < 8; how++) {
        if ((how & 4) && !action) continue;
        if (quiet && facts->stepDoesNothing(c, how & 3)) continue;
        const int d = how & 3;
        const uint32_t column = c % plane, front = known ? facts->cellBeside(c, d) : LevelFacts::noStep;
        const uint32_t ahead = front == LevelFacts::noStep ? front : front % plane;
        // A key concerns the column the figure stands in, the one in front
        // and the one it ends in; with no box in them it does what it does
        // with the figure alone, which the facts know: no turn to play. On
        // a board, a box in front moves as a lone box there would, and
        // stays when its way is taken.
        if (known && (quiet || board) && !boxColumn(column) && !boxColumn(ahead)) {
          if (how & 4) {
            if (facts->actionDoesNothing(c, d)) continue;
          } else {
            if (facts->stepDoesNothing(c, d)) continue;
            const LevelFacts::FigureStep *step = facts->figureStep(c, d);
            if (step && !boxColumn(step->to % plane)) {
              reach(step->to, c, how);
              continue;
            }
          }
        } else if (board && !boxColumn(column) && boxColumn(ahead)) {
          const uint32_t box = front;
          const LevelFacts::BoxMove *m = facts->boxMove(box, c, how);
          if (!m) continue;
          if (m->playing && (m->figure == box || !boxColumn(m->figure % plane))) {
            if (boxColumn(m->to % plane)) continue;
            moveBox(*facts, p, box, *m, &o);
            if (!visit(c, how, o)) return true;
            continue;
          }
        }
        if (moved) {
          if (!world.place(p)) return false;
          moved = false;
        }
        if (!world.putFigure(c, how & 3)) return false;
        world.play(moveKey(how), &o);
        if (o.end == PLAYING && world.figure->cell && world.boxesAt(p.boxes)) {
          reach(o.after.figure, c, how);
          continue;
        }
        moved = true;
        if (!visit(c, how, o)) return true;
      }
    }
    return true;
  }

  // The directions of the steps from the walk's start to `cell`, which it
  // reached.
  std::vector<uint8_t> stepsTo(uint32_t start, uint32_t cell) const {
    std::vector<uint8_t> steps;
    while (cell != start) {
      steps.push_back(how_[cell] & 3);
      cell = cameFrom_[cell];
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
  }

  std::vector<uint32_t> order;

 private:
  // What the key of lone-box move `m` does to the box on `box` among the
  // boxes of `p`, its way free.
  static void moveBox(const LevelFacts &facts, const Position &p, uint32_t box, const LevelFacts::BoxMove &m,
                      Outcome *o) {
    o->moves = m.moves;
    o->after.figure = m.figure;
    o->after.facing = m.facing;
    o->after.boxes = p.boxes;
    std::vector<uint32_t> &b = o->after.boxes;
    *std::lower_bound(b.begin(), b.end(), box) = m.to;
    std::sort(b.begin(), b.end());
    o->end = facts.bareMarks(o->after) == 0 ? COMPLETED : PLAYING;
  }
  void reach(uint32_t cell, uint32_t from, uint8_t how) {
    if (seen_[cell] == stamp_) return;
    seen_[cell] = stamp_;
    cameFrom_[cell] = from;
    how_[cell] = how;
    order.push_back(cell);
  }
  // columns_[column] = stamp_ for every column of the plane of x and y
  // that holds a box.
  void markBoxColumns(const Position &p, uint32_t plane) {
    if (columns_.size() != plane) columns_.assign(plane, 0);
    for (uint32_t b : p.boxes) columns_[b % plane] = stamp_;
  }
  // (A column outside the plane holds no box.)
  bool boxColumn(uint32_t column) const { return column < columns_.size() && columns_[column] == stamp_; }

  std::vector<uint32_t> seen_, moving_, columns_;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> cameFrom_;
  std::vector<uint8_t> how_;
};


// What the local checks have found, shared by the threads of a search.
class LocalLearnt {
 public:
  // 0 unknown, 1 dead, 2 not known to be dead.
  int find(const std::string &key);
  void keep(const std::string &key, bool dead);

 private:
  static constexpr size_t shards = 64, mostPerShard = size_t(1) << 14;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, bool> map;
  };
  Shard &shard(const std::string &key) { return shards_[std::hash<std::string>()(key) % shards]; }
  Shard shards_[shards];
};

// A few boxes near the one that moved last, on their own: when no play of
// those boxes alone (the others taken out of the level, the figure where it
// stands) ever brings each onto a mark, the position is dead. With boxes
// only in each other's way the others could only take moves away from
// them, and every solution ends with each box on a mark. The search of the
// few is cut after a handful of positions (then nothing is known), and
// what it finds is kept for the next time. Only for the strong facts, with
// as many boxes as marks; one per thread.
class LocalCheck {
 public:
  // Whether `p`, whose box in cell `moved` moved last, is dead for this
  // reason. `helper` is a world of the level for this thread alone.
  bool dead(World &helper, const LevelFacts &facts, const Position &p, uint32_t moved);
  // The same for `after`, one box move away from `before`.
  bool deadAfter(World &helper, const LevelFacts &facts, const Position &before, const Position &after);

  LocalLearnt *learnt = nullptr;

 private:
  static constexpr size_t mostBoxes = 3, mostPositions = 8;
  bool search(World &helper, const LevelFacts &facts, const Position &start);

  Walker walker_;
  std::vector<Position> queue_;
  std::unordered_set<std::string> seen_;
};

}  // namespace solver

#endif
