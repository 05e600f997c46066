// The figure's walk among boxes that stay where they are, through real
// steps, which the quick search takes its box moves from, and a check of a
// few boxes on their own that finds positions where they can never all
// reach marks.
#ifndef ISOBOX_SOLVER_WALK_H
#define ISOBOX_SOLVER_WALK_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "objects/player.h"
#include "solver/facts.h"
#include "solver/world.h"
#include "world/level.h"

namespace solver {

// The key of a move: bits 0-1 the direction, bit 2 the action key.
inline int moveKey(uint8_t how) { return (how & 4) ? actionKey : stepKey(how & 3); }

// What the key of lone-box move `m` does to the box on `box` among the
// boxes of `p`, its way free.
inline void moveBox(const LevelFacts &facts, const Position &p, uint32_t box, const LevelFacts::BoxMove &m,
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


// The figure's cheapest walks among boxes that stay where they are: the
// fewest counted moves, then the fewest keys, to every cell and facing it
// reaches from a position, through real steps (or what the facts know of
// them on a board), and every key from there that moves a box or ends the
// attempt. As in the fewest-moves search, a key towards another way than
// the figure faces costs one key more, the turn before it, and a key that
// changes nothing leads nowhere.
class CheapestWalk {
 public:
  // A cost: counted moves in the high half, keys in the low one, so that
  // the smaller number is the cheaper.
  static uint32_t cost(uint32_t moves, uint32_t keys) { return (moves << 16) | keys; }

  // From the world's position `p` (strong facts): visit(node, action,
  // outcome, cost) for every key that moves a box or ends the attempt, from
  // node (cell * 4 + facing) with action (bits 0-1 the direction, bit 2 the
  // action key), the cost the cheapest walk there and the key took
  // together. False when the world could not be set up, or visit returned
  // false. A key may be visited twice, with the same outcome.
  template <typename Visit>
  bool walk(World &world, const Position &p, const LevelFacts &facts, Visit visit) {
    if (plain_ < 0) plain_ = plainSteps(facts, world.cellCount()) ? 1 : 0;
    if (plain_) {
      const int done = boardWalk(world, p, facts, visit);
      if (done >= 0) return done == 1;
    }
    return anyWalk(world, p, facts, visit);
  }

  // The keys of the cheapest walk the last walk found to `node`.
  void keysTo(uint32_t node, std::vector<int> *keys) const {
    std::vector<int> back;
    while (node != start_) {
      const uint32_t from = cameFrom_[node];
      const uint8_t a = action_[node] & 7;
      back.push_back(moveKey(a));
      if (from % 4 != (a & 3u)) back.push_back(stepKey(a & 3));
      node = from;
    }
    keys->insert(keys->end(), back.rbegin(), back.rend());
  }

 private:
  static constexpr uint32_t unreached = 0xFFFFFFFFu;

  // Whether every key of the figure alone, anywhere, is a plain step: one
  // counted move to the cell beside, facing that way, or nothing (and the
  // action key always nothing). The walks are then a question of the plane:
  // the fewest moves are the fewest steps, and the fewest keys among those
  // add the turns.
  static bool plainSteps(const LevelFacts &facts, uint32_t cells) {
    if (!facts.flat()) return false;
    for (uint32_t c = 0; c < cells; c++) {
      if (facts.figureNode(c) < 0) continue;
      for (int d = 0; d < 4; d++) {
        if (!facts.actionDoesNothing(c, d)) return false;
        if (facts.stepDoesNothing(c, d)) continue;
        const LevelFacts::FigureStep *step = facts.figureStep(c, d);
        if (!step || step->moves != 1 || step->facing != d || step->to != facts.cellBeside(c, d)) return false;
      }
    }
    return true;
  }

  // The walk of a level of plain steps, when all the boxes of `p` stand
  // where lone boxes go (-1 otherwise, before or after some visits: walk()
  // then goes through every key, and may visit a key twice): the fewest
  // steps to each cell, breadth first, then the fewest keys to each cell and
  // facing along those shortest ways, cell after cell in the order reached.
  // 1 when done, 0 as walk() says false.
  template <typename Visit>
  int boardWalk(World &world, const Position &p, const LevelFacts &facts, Visit visit) {
    const uint32_t cells = world.cellCount();
    newStamp(cells);
    if (!facts.markMovingPlaces(p, &moving_, stamp_)) return -1;
    for (uint32_t b : p.boxes) box_[b] = stamp_;
    boardSteps(p, facts, cells);
    bool placed = false;
    for (uint32_t c : order_) {
      const int done = boardKeysFrom(world, p, facts, cells, c, &placed, visit);
      if (done < 1) return done;
    }
    return 1;
  }

  bool isBox(uint32_t cell, uint32_t cells) const { return cell < cells && box_[cell] == stamp_; }

  // The fewest steps to each cell the figure reaches without moving a box,
  // breadth first, and no keys yet to any facing but the start's.
  void boardSteps(const Position &p, const LevelFacts &facts, uint32_t cells) {
    order_.clear();
    order_.push_back(p.figure);
    steps_[p.figure] = 0;
    cellSeen_[p.figure] = stamp_;
    for (size_t i = 0; i < order_.size(); i++) {
      const uint32_t c = order_[i];
      for (int d = 0; d < 4; d++) {
        if (facts.stepDoesNothing(c, d)) continue;
        const uint32_t to = facts.cellBeside(c, d);
        if (isBox(to, cells) || cellSeen_[to] == stamp_) continue;
        cellSeen_[to] = stamp_;
        steps_[to] = steps_[c] + 1;
        order_.push_back(to);
      }
    }
    start_ = p.figure * 4 + static_cast<uint32_t>(p.facing);
    for (uint32_t c : order_)
      for (uint32_t f = 0; f < 4; f++) best_[c * 4 + f] = unreached;
    best_[start_] = 0;
  }

  // The fewest keys to press towards `d` from a cell whose facings cost
  // `keys` (a turn first where the facing is another), and the facing.
  static uint32_t cheapest(const uint32_t keys[4], uint32_t d, uint32_t *facing) {
    uint32_t most = unreached;
    for (uint32_t f = 0; f < 4; f++) {
      if (keys[f] == unreached) continue;
      const uint32_t k = keys[f] + 1 + (f == d ? 0 : 1);
      if (k < most) {
        most = k;
        *facing = f;
      }
    }
    return most;
  }

  // The eight keys from cell `c`: a step on along a shortest way gives the
  // cell beside its keys, a key at a box is visited. As boardWalk() says.
  template <typename Visit>
  int boardKeysFrom(World &world, const Position &p, const LevelFacts &facts, uint32_t cells, uint32_t c,
                    bool *placed, Visit &visit) {
    uint32_t keys[4];
    for (uint32_t f = 0; f < 4; f++) keys[f] = best_[c * 4 + f];
    Outcome &o = outcome_;
    for (uint8_t a = 0; a < 8; a++) {
      const uint32_t d = a & 3u;
      const uint32_t front = facts.cellBeside(c, static_cast<int>(d));
      if (!isBox(front, cells)) {
        if (a & 4 || facts.stepDoesNothing(c, static_cast<int>(d))) continue;
        if (steps_[front] != steps_[c] + 1) continue;
        uint32_t f = 0;
        const uint32_t k = cheapest(keys, d, &f);
        uint32_t &there = best_[front * 4 + d];
        if (k < there) {
          there = k;
          cameFrom_[front * 4 + d] = c * 4 + f;
          action_[front * 4 + d] = a;
        }
        continue;
      }
      if (moving_[c] != stamp_) continue;
      const LevelFacts::BoxMove *m = facts.boxMove(front, c, a);
      if (!m) continue;
      uint32_t f = 0;
      const uint32_t k = cheapest(keys, d, &f);
      if (k == unreached) continue;
      const uint32_t node = c * 4 + f;
      if (m->playing && (m->figure == front || !isBox(m->figure, cells))) {
        if (isBox(m->to, cells)) continue;
        moveBox(facts, p, front, *m, &o);
      } else {
        if (!*placed && !world.place(p)) return 0;
        if (!world.putFigure(c, static_cast<int>(d))) return 0;
        world.play(moveKey(a), &o);
        *placed = o.end == PLAYING && world.figure->cell && world.boxesAt(p.boxes);
        if (o.end != PLAYING && o.end != COMPLETED) continue;
        if (*placed) {
          // A key at a box that moved no box: it may still have taken the
          // figure somewhere, which only the walk through every key
          // follows.
          if (o.after.figure == c) continue;
          return -1;
        }
      }
      // (The key itself is in the cost: one key, after the turn.)
      if (!visit(node, a, o, cost(steps_[c] + static_cast<uint32_t>(o.moves), k))) return 0;
    }
    return 1;
  }

  // A fresh stamp for the walk's marks, the tables sized for `cells`.
  void newStamp(uint32_t cells) {
    if (best_.size() != size_t(cells) * 4) {
      best_.assign(size_t(cells) * 4, 0);
      seen_.assign(size_t(cells) * 4, 0);
      cameFrom_.assign(size_t(cells) * 4, 0);
      action_.assign(size_t(cells) * 4, 0);
      box_.assign(cells, 0);
      cellSeen_.assign(cells, 0);
      steps_.assign(cells, 0);
      moving_.assign(cells, 0);
      stamp_ = 0;
    }
    if (++stamp_ == 0) {
      for (auto *v : {&seen_, &columns_, &moving_, &box_, &cellSeen_}) std::fill(v->begin(), v->end(), 0);
      stamp_ = 1;
    }
  }

  // Any level: the cheapest walks by Dijkstra over cells and facings,
  // every key that the facts do not know played for real.
  template <typename Visit>
  bool anyWalk(World &world, const Position &p, const LevelFacts &facts, Visit visit) {
    const uint32_t cells = world.cellCount();
    newStamp(cells);
    const uint32_t plane = static_cast<uint32_t>(world.map->sizeX) * static_cast<uint32_t>(world.map->sizeY);
    if (columns_.size() != plane) columns_.assign(plane, 0);
    for (uint32_t b : p.boxes) columns_[b % plane] = stamp_;
    auto boxColumn = [&](uint32_t cell) { return cell != LevelFacts::noStep && columns_[cell % plane] == stamp_; };
    const bool board = facts.flat() && facts.markMovingPlaces(p, &moving_, stamp_);
    heap_.clear();
    start_ = p.figure * 4 + static_cast<uint32_t>(p.facing);
    reach(start_, start_, 0, 0);
    if (!world.place(p)) return false;
    bool moved = false;
    Outcome o;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<uint64_t>());
      const uint32_t node = static_cast<uint32_t>(heap_.back()), here = static_cast<uint32_t>(heap_.back() >> 32);
      heap_.pop_back();
      if (best_[node] != here || settled(node)) continue;
      action_[node] |= 0x80;
      const uint32_t c = node / 4, f = node % 4;
      for (uint8_t a = 0; a < 8; a++) {
        const uint32_t d = a & 3u, turn = f == d ? 0 : 1;
        const uint32_t front = facts.cellBeside(c, static_cast<int>(d));
        if (board && !boxColumn(c)) {
          if (!boxColumn(front)) {
            if (a & 4) {
              if (facts.actionDoesNothing(c, static_cast<int>(d))) continue;
            } else {
              if (facts.stepDoesNothing(c, static_cast<int>(d))) continue;
              const LevelFacts::FigureStep *step = facts.figureStep(c, static_cast<int>(d));
              if (step && !boxColumn(step->to)) {
                reach(step->to * 4 + step->facing, node, a, here + cost(step->moves, 1 + turn));
                continue;
              }
            }
          } else {
            const LevelFacts::BoxMove *m = facts.boxMove(front, c, a);
            if (!m) continue;
            if (m->playing && (m->figure == front || !boxColumn(m->figure))) {
              if (boxColumn(m->to)) continue;
              moveBox(facts, p, front, *m, &o);
              if (!visit(node, a, o, here + cost(m->moves, 1 + turn))) return false;
              continue;
            }
          }
        }
        if (moved) {
          if (!world.place(p)) return false;
          moved = false;
        }
        if (!world.putFigure(c, static_cast<int>(d))) return false;
        world.play(moveKey(a), &o);
        const uint32_t paid = here + cost(static_cast<uint32_t>(o.moves), 1 + turn);
        if (o.end == PLAYING && world.figure->cell && world.boxesAt(p.boxes)) {
          const uint32_t to = o.after.figure * 4 + static_cast<uint32_t>(o.after.facing);
          // A key that changed nothing but the facing it was pressed with.
          if (to != c * 4 + d) reach(to, node, a, paid);
          continue;
        }
        moved = true;
        if (o.end != PLAYING && o.end != COMPLETED) continue;
        if (!visit(node, a, o, paid)) return false;
      }
    }
    return true;
  }

  bool settled(uint32_t node) const { return action_[node] & 0x80; }
  void reach(uint32_t node, uint32_t from, uint8_t a, uint32_t paid) {
    if (seen_[node] == stamp_ && (settled(node) || best_[node] <= paid)) return;
    seen_[node] = stamp_;
    best_[node] = paid;
    cameFrom_[node] = from;
    action_[node] = a;
    heap_.push_back((uint64_t(paid) << 32) | node);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<uint64_t>());
  }

  Outcome outcome_;  // what the last key of a board walk did
  // Per node (cell * 4 + facing): the cheapest cost found (keys alone in a
  // board walk), whether it is this walk's, the node and the action it was
  // reached with (bit 7: settled).
  std::vector<uint32_t> best_, seen_, cameFrom_;
  std::vector<uint8_t> action_;
  // Per cell: this walk's marks of the boxes, of the places a box may be
  // moved from and of the cells reached, and the steps to them; per column
  // of the plane, whether a box stands in it.
  std::vector<uint32_t> box_, moving_, cellSeen_, steps_, columns_;
  std::vector<uint32_t> order_;
  std::vector<uint64_t> heap_;
  uint32_t stamp_ = 0, start_ = 0;
  int plain_ = -1;  // whether plainSteps() holds, once known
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
