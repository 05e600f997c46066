#include "solver/facts.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "objects/advobj.h"
#include "objects/player.h"
#include "world/level.h"

// Why the bound never overestimates.
//
// The facts are learnt on worlds of the level with a single box, or none:
// the figure is put on every cell it can reach from its start without boxes
// (through real steps), facing each way, in the column of a lone box on
// every cell such a box can reach or in a column beside it, and every key
// that could move the box is played through the real turn. That gives a
// graph of box cells whose edges cost the counted moves of the key, the
// places from which the figure moves a box, and the graph of the figure's
// own steps.
//
// Those places are all the places a key can move a box from. A key acts
// through the figure alone: a step takes it from its column into the one
// beside it, the action key acts on the cell in front of it. A mover takes
// along what stands on its head, in the column it leaves; what it pushes or
// lifts stands in the column it enters; what falls after the key falls in
// its own column. So every box a key moves stood in the figure's column or
// in one beside it, but at any height: climbing stairs, the figure first
// rises into the cell above them, a cell it never rests on, and carries a
// box hanging over that cell two layers above where it stood. (Learnt from
// the figure's layer and the layers next to it alone, that box seemed never
// to move, and the level seemed dead where the figure carried it onto a
// mark.) Such a carried box ends on the figure's head, over a cell the
// figure rests on, so a level where one can be carried never gets the
// strong facts below.
//
// The strong facts are used only when every cell a lone box reaches has no
// room above it (it is on the top layer, or the cell above holds a wall the
// figure never reaches), the cell below it is one that neither the figure
// nor a lone box ever reaches, its column holds something that never moves
// (a move into a column that holds nothing is refused, so a box alone in
// its column would open it to the figure and to other boxes), and nothing
// hangs in the air at the start. Then, with any number of boxes, no box
// ever stands on another, under one, on or under the figure; what holds a
// box or the figure never moves, so a refused move leaves everything as it
// was (a mover that nothing holds falls once it tries to move, refused or
// not: a figure hanging over a pit fell into it when a box refused its
// step, at no counted move, where the figure alone never went); the others
// can only refuse a box's move or a step, never make one possible. So in any
// play of the full level
//   - each key moves at most one box, along an edge of the lone-box graph,
//     from a place the figure stands on in that graph, at the edge's cost;
//   - each step that moves no box is an edge of the figure's graph.
// A solution from position P puts a distinct box into every mark cell (a box
// fills one cell), so its moves are at least the sum of those boxes'
// lone-box distances to their marks, which is at least the cheapest
// assignment A of distinct boxes to the mark cells by lone-box distance
// (infinite, dead, when no assignment reaches every mark). And while a mark
// is bare some box must still move: the moves before the first box move
// move no box and so add to those, and they are at least the figure's
// distance W to the nearest place from which it can move some box. bound()
// is A + W: never more than the moves a solution needs.
//
// It is also consistent: a key of cost c moves one box along an edge of
// cost c, which lowers A by at most c (the old assignment, with that box's
// distance c smaller at most, is one of the new ones), while W is 0 before
// it (the figure stood at a moving place); a key that moves no box is an
// edge of cost c of the figure's graph, and distances along a graph drop by
// at most the edge's cost. So A* never finds a shorter way to a state it has
// expanded.
//
// For the same reason two boxes side by side that, alone with a figure that
// may stand anywhere, never both reach marks, never do among more boxes
// either: with as many boxes as mark cells every box must end on a mark, so
// such a position is dead (stuckPair).
//
// Without the strong facts the bound is 0: a key may then move several boxes
// at once (a stack is carried along), let boxes fall for free, or complete
// the level without a counted move, and no box is known to be dead.

namespace solver {

namespace {

struct Edge {
  uint32_t from, to;
  uint8_t cost;
};

// Distances to a set of sources along the edges reversed (so: from every
// node to the nearest source), with costs 0 or 1.
void distancesTo(size_t nodes, const std::vector<Edge> &edges, const std::vector<uint32_t> &sources,
                 std::vector<uint32_t> *incoming, std::vector<uint32_t> *start, std::vector<uint16_t> *dist) {
  if (start->size() != nodes + 1) {
    start->assign(nodes + 1, 0);
    for (const Edge &e : edges) (*start)[e.to + 1]++;
    for (size_t i = 0; i < nodes; i++) (*start)[i + 1] += (*start)[i];
    incoming->assign(edges.size(), 0);
    std::vector<uint32_t> at(start->begin(), start->end() - 1);
    for (uint32_t i = 0; i < edges.size(); i++) (*incoming)[at[edges[i].to]++] = i;
  }
  dist->assign(nodes, 0xFFFF);
  std::deque<uint32_t> todo;
  for (uint32_t s : sources) {
    (*dist)[s] = 0;
    todo.push_back(s);
  }
  while (!todo.empty()) {
    const uint32_t n = todo.front();
    todo.pop_front();
    for (uint32_t k = (*start)[n]; k < (*start)[n + 1]; k++) {
      const Edge &e = edges[(*incoming)[k]];
      const uint32_t d = (*dist)[n] + e.cost;
      if (d >= (*dist)[e.from] || d >= 0xFFFF) continue;
      (*dist)[e.from] = static_cast<uint16_t>(d);
      if (e.cost == 0)
        todo.push_front(e.from);
      else
        todo.push_back(e.from);
    }
  }
}

// Grids beyond this many cells are not analysed (the facts would cost more
// than they save), nor walk tables beyond this many entries.
const uint32_t maxCells = 1u << 18;
// Learnt clusters and fixed sets kept at most in each part of what is
// learnt; beyond, they are learnt again.
const size_t maxLearnt = 1u << 10;
const size_t maxWalkEntries = size_t(1) << 24;

}  // namespace

uint32_t LevelFacts::besideWorkedOut(uint32_t cell, int dir) const {
  const uint32_t sx = static_cast<uint32_t>(sizeX_), plane = sx * static_cast<uint32_t>(sizeY_);
  const uint32_t inPlane = cell % plane, x = inPlane % sx;
  switch (dir) {
    case NORTH: return inPlane >= sx ? cell - sx : noStep;
    case EAST: return x + 1 < sx ? cell + 1 : noStep;
    case SOUTH: return inPlane + sx < plane ? cell + sx : noStep;
    default: return x > 0 ? cell - 1 : noStep;
  }
}

bool LevelFacts::boxInColumns(const Position &p, uint32_t cell, int dir) const {
  const uint32_t plane = static_cast<uint32_t>(sizeX_) * static_cast<uint32_t>(sizeY_);
  const uint32_t column = cell % plane, beside = dir < 0 ? noStep : cellBeside(cell, dir);
  const uint32_t next = beside == noStep ? column : beside % plane;
  for (uint32_t b : p.boxes)
    if (b % plane == column || b % plane == next) return true;
  return false;
}

bool LevelFacts::markMovingPlaces(const Position &p, std::vector<uint32_t> *stamps, uint32_t stamp) const {
  bool known = true;
  for (uint32_t b : p.boxes) {
    if (b >= boxNode_.size() || boxNode_[b] < 0) {
      known = false;
      continue;
    }
    for (uint32_t f : movers_[static_cast<size_t>(boxNode_[b])]) (*stamps)[figureCells_[f]] = stamp;
  }
  return known;
}

bool LevelFacts::mayMoveBoxFrom(const Position &p) const {
  const int f = figureNode(p.figure);
  if (f < 0) return true;
  for (uint32_t b : p.boxes) {
    if (b >= boxNode_.size() || boxNode_[b] < 0) return true;
    const std::vector<uint32_t> &m = movers_[static_cast<size_t>(boxNode_[b])];
    if (std::find(m.begin(), m.end(), static_cast<uint32_t>(f)) != m.end()) return true;
  }
  return false;
}

bool LevelFacts::boxCanReachMark(uint32_t cell) const {
  if (!strong_) return true;
  if (cell >= boxNode_.size() || boxNode_[cell] < 0) return true;
  return nearest_[static_cast<size_t>(boxNode_[cell])] != far;
}

// The steps of learn(), each on the two worlds it plays on: one with the
// figure alone, one with the figure and a lone box.
struct LevelFacts::Learning {
  LevelFacts &f;
  const Position &start;
  const std::function<bool()> &stop;
  World figureOnly, lone;
  uint32_t cells = 0;
  std::vector<Edge> steps, pushes;
  std::vector<BoxMove> moveOutcomes;  // beside f.pushes_
  Outcome o;

  uint32_t figureNodeOf(uint32_t cell) {
    if (f.figureNode_[cell] < 0) {
      f.figureNode_[cell] = static_cast<int32_t>(f.figureCells_.size());
      f.figureCells_.push_back(cell);
    }
    return static_cast<uint32_t>(f.figureNode_[cell]);
  }
  uint32_t boxNodeOf(uint32_t cell) {
    if (f.boxNode_[cell] < 0) {
      f.boxNode_[cell] = static_cast<int32_t>(f.boxCells_.size());
      f.boxCells_.push_back(cell);
      f.movers_.emplace_back();
    }
    return static_cast<uint32_t>(f.boxNode_[cell]);
  }
  void marks();
  bool figureSteps();
  void figureStepsFrom(size_t n);
  void reversible();
  bool boxMoves();
  void boxMovesFrom(size_t n, uint32_t by);
  bool boxesOnlyObstruct();
  void flat();
  void distances();
};

bool LevelFacts::learn(const std::string &record, const Position &start, const std::function<bool()> &stop) {
  strong_ = false;
  flat_ = false;
  beside_.clear();
  if (!learningWorlds(record)) return true;
  Learning l{*this, start, stop, {}, {}, 0, {}, {}, {}, {}};
  std::string why;
  if (!l.figureOnly.load(record, &why) || !l.lone.load(record, &why)) return true;
  l.cells = l.figureOnly.cellCount();
  l.marks();
  boxCount_ = start.boxes.size();
  if (start.boxes.empty()) return true;
  l.figureOnly.keepBoxes(0);
  l.lone.keepBoxes(1);
  if (!l.figureSteps()) return false;
  l.reversible();
  if (!l.boxMoves()) return false;
  if (!l.boxesOnlyObstruct()) return true;
  l.flat();
  l.distances();
  strong_ = true;
  return true;
}

size_t LevelFacts::learningWorlds(const std::string &record) {
  const uint32_t cells = recordCells(record);
  return cells == 0 || cells > maxCells ? 0 : 2;
}

size_t LevelFacts::bytes() const {
  size_t n = 0;
  auto add = [&](const auto &v) { n += v.capacity() * sizeof(v[0]); };
  add(movesOut_), add(movesFrom_), add(isMark_), add(markList_), add(boxNode_), add(boxCells_), add(toMark_);
  add(nearest_), add(figureNode_), add(figureCells_), add(stepsDoing_), add(actionsDoing_), add(figureSteps_);
  add(walk_), add(pushes_), add(pushesInto_), add(beside_);
  for (const std::vector<uint32_t> &m : movers_) n += m.capacity() * sizeof(uint32_t) + sizeof(m);
  return n;
}

void LevelFacts::Learning::marks() {
  f.isMark_.assign(cells, 0);
  f.markCells_ = 0;
  for (uint32_t i = 0; i < cells; i++) {
    const Cell *c = figureOnly.cellAt(i);
    for (int k = 0; k < c->count; k++)
      if (c->objs[k]->hasClass(class_XMark) && !f.isMark_[i]) {
        f.isMark_[i] = 1;
        f.markCells_++;
      }
  }
  f.markList_.clear();
  for (uint32_t i = 0; i < cells; i++)
    if (f.isMark_[i]) f.markList_.push_back(i);
}

// The figure's steps without boxes, from where it starts; false when the
// search was stopped meanwhile.
bool LevelFacts::Learning::figureSteps() {
  f.figureNode_.assign(cells, -1);
  f.figureCells_.clear();
  figureNodeOf(start.figure);
  f.stepsDoing_.clear();
  f.actionsDoing_.clear();
  f.figureSteps_.clear();
  for (size_t n = 0; n < f.figureCells_.size(); n++) {
    if ((n & 63) == 0 && stop()) return false;
    figureStepsFrom(n);
  }
  return true;
}

void LevelFacts::Learning::figureStepsFrom(size_t n) {
  const uint32_t here = f.figureCells_[n];
  f.stepsDoing_.push_back(0);
  f.actionsDoing_.push_back(0);
  f.figureSteps_.insert(f.figureSteps_.end(), 4, FigureStep{noStep, 0, 0});
  for (int d = 0; d < 4; d++) {
    if (!figureOnly.putFigure(here, d)) {
      f.stepsDoing_[n] = f.actionsDoing_[n] = 0xF;
      break;
    }
    figureOnly.play(actionKey, &o);
    if (!(o.end == PLAYING && figureOnly.figure->cell && o.after.figure == here && o.moves == 0 && o.after.facing == d))
      f.actionsDoing_[n] |= static_cast<uint8_t>(1 << d);
    if (!figureOnly.putFigure(here, d)) {
      f.stepsDoing_[n] = f.actionsDoing_[n] = 0xF;
      break;
    }
    figureOnly.play(stepKey(d), &o);
    const bool nothing =
        o.end == PLAYING && figureOnly.figure->cell && o.after.figure == here && o.moves == 0 && o.after.facing == d;
    if (!nothing) f.stepsDoing_[n] |= static_cast<uint8_t>(1 << d);
    if (o.end == DIED || !figureOnly.figure->cell || o.after.figure == here) continue;
    if (o.end == PLAYING)
      f.figureSteps_[n * 4 + static_cast<size_t>(d)] =
          FigureStep{o.after.figure, static_cast<uint8_t>(o.after.facing), static_cast<uint8_t>(o.moves)};
    const uint32_t to = figureNodeOf(o.after.figure);
    steps.push_back({static_cast<uint32_t>(n), to, static_cast<uint8_t>(o.moves ? 1 : 0)});
  }
}

void LevelFacts::Learning::reversible() {
  f.reversible_ = true;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (const Edge &e : steps) pairs.emplace_back(e.from, e.to);
  std::sort(pairs.begin(), pairs.end());
  for (const Edge &e : steps)
    if (!std::binary_search(pairs.begin(), pairs.end(), std::make_pair(e.to, e.from))) f.reversible_ = false;
}

// A lone box, from every cell a box starts on, moved from every place the
// figure can stand beside it; false when the search was stopped meanwhile.
bool LevelFacts::Learning::boxMoves() {
  f.boxNode_.assign(cells, -1);
  f.boxCells_.clear();
  f.movers_.clear();
  f.pushes_.clear();
  for (uint32_t b : start.boxes) boxNodeOf(b);
  f.sizeX_ = figureOnly.map->sizeX;
  f.sizeY_ = figureOnly.map->sizeY;
  f.sizeZ_ = figureOnly.map->sizeZ;
  f.beside_.reserve(size_t(cells) * 4);
  for (uint32_t c = 0; c < cells; c++)
    for (int d = 0; d < 4; d++) f.beside_.push_back(f.besideWorkedOut(c, d));
  for (size_t n = 0; n < f.boxCells_.size(); n++) {
    if ((n & 15) == 0 && stop()) return false;
    f.placesBeside(f.boxCells_[n], [&](uint32_t p) { boxMovesFrom(n, p); });
  }
  return true;
}

// The moves of the lone box on node `n` by the figure on cell `by`.
void LevelFacts::Learning::boxMovesFrom(size_t n, uint32_t by) {
  const uint32_t b = f.boxCells_[n];
  Position setup;
  setup.boxes.resize(1);
  setup.figure = by;
  setup.boxes[0] = b;
  for (int d = 0; d < 4; d++)
    for (int key : {stepKey(d), actionKey}) {
      setup.facing = d;
      if (!lone.place(setup)) continue;
      lone.play(key, &o);
      const Cell *now = lone.boxes[0]->cell;
      if (!now) continue;
      const uint32_t to = lone.indexOf(now);
      if (to == b) continue;
      const uint32_t figureNode = static_cast<uint32_t>(f.figureNode_[by]);
      pushes.push_back({static_cast<uint32_t>(n), boxNodeOf(to), static_cast<uint8_t>(o.moves ? 1 : 0)});
      f.pushes_.push_back({static_cast<uint32_t>(n), pushes.back().to, figureNode});
      const bool playing = o.end != DIED && lone.figure->cell;
      moveOutcomes.push_back(BoxMove{to, by, playing ? o.after.figure : 0,
                                     static_cast<uint8_t>(d | (key == actionKey ? 4 : 0)),
                                     static_cast<uint8_t>(playing ? o.after.facing : 0), static_cast<uint8_t>(o.moves),
                                     playing});
      std::vector<uint32_t> &m = f.movers_[n];
      if (std::find(m.begin(), m.end(), figureNode) == m.end()) m.push_back(figureNode);
    }
}

// Boxes only obstruct when nothing can ever be above a box, nothing that
// moves below it, and no box is all that holds its column: a box carried
// on the figure's head, one standing on another, or the only object of a
// column (a move into a column that holds nothing is refused, so such a
// box opens cells to the figure) would make boxes help as well as hinder.
// Nor may anything hang in the air at the start: the game leaves a box or
// the figure that nothing holds where it is until something tries to move
// it, and then it falls, also when the move is refused. A step or a push
// that another box refuses then does something (the figure falls, at no
// counted move, where it never goes alone), which neither the figure alone
// nor a lone box ever shows.
bool LevelFacts::Learning::boxesOnlyObstruct() {
  // Each is asked to move down, as the game's gravity asks it; what is
  // held refuses. (The worlds are placed afresh before every other use.)
  auto hangs = [](World &w, MovableObj *o) {
    const bool falls = o->move(DOWN) != REFUSE;
    w.map->fallList.clear();
    return falls;
  };
  Position at;
  at.figure = start.figure;
  at.facing = start.facing;
  if (!figureOnly.place(at) || hangs(figureOnly, figureOnly.figure)) return false;
  at.boxes.resize(1);
  for (uint32_t b : start.boxes) {
    at.boxes[0] = b;
    if (!lone.place(at) || hangs(lone, lone.boxes[0])) return false;
  }
  const uint32_t plane = static_cast<uint32_t>(f.sizeX_ * f.sizeY_);
  auto holdsWall = [&](uint32_t cell) {
    const Cell *c = figureOnly.cellAt(cell);
    for (int k = 0; k < c->count; k++)
      if (c->objs[k]->hasClass(class_PlainWall)) return true;
    return false;
  };
  auto fixedInColumn = [&](uint32_t cell) {
    for (uint32_t i = cell % plane; i < cells; i += plane) {
      const Cell *c = figureOnly.cellAt(i);
      for (int k = 0; k < c->count; k++)
        if (!c->objs[k]->hasClass(class_MovableObj)) return true;
    }
    return false;
  };
  for (uint32_t b : f.boxCells_) {
    if (figureOnly.layerOf(b) != f.sizeZ_ - 1) {
      const uint32_t above = b + plane;
      if (!holdsWall(above) || f.figureNode_[above] >= 0) return false;
    }
    if (figureOnly.layerOf(b) > 0) {
      const uint32_t below = b - plane;
      if (f.figureNode_[below] >= 0 || f.boxNode_[below] >= 0) return false;
    }
    if (!fixedInColumn(b)) return false;
  }
  return true;
}

// The lone box's moves by where they start, and whether the level is a
// board.
void LevelFacts::Learning::flat() {
  const size_t nodes = f.boxCells_.size();
  f.movesFrom_.assign(nodes + 1, 0);
  for (const Push &e : f.pushes_) f.movesFrom_[e.from + 1]++;
  for (size_t i = 0; i < nodes; i++) f.movesFrom_[i + 1] += f.movesFrom_[i];
  f.movesOut_.resize(f.pushes_.size());
  std::vector<uint32_t> at(f.movesFrom_.begin(), f.movesFrom_.end() - 1);
  for (size_t i = 0; i < f.pushes_.size(); i++) f.movesOut_[at[f.pushes_[i].from]++] = moveOutcomes[i];
  const uint32_t sx = static_cast<uint32_t>(f.sizeX_);
  auto sideBySide = [&](uint32_t a, uint32_t b) {
    const uint32_t ax = a % sx, bx = b % sx;
    return figureOnly.layerOf(a) == figureOnly.layerOf(b) && (a == b + 1 || b == a + 1 || a == b + sx || b == a + sx) &&
           (ax == bx || ax + 1 == bx || bx + 1 == ax);
  };
  f.flat_ = true;
  for (const Edge &e : steps)
    if (!sideBySide(f.figureCells_[e.from], f.figureCells_[e.to])) f.flat_ = false;
  for (const Push &e : f.pushes_) {
    const uint32_t from = f.boxCells_[e.from], to = f.boxCells_[e.to], by = f.figureCells_[e.by];
    if (!sideBySide(from, to) || !sideBySide(by, from) || to + by != 2 * from) f.flat_ = false;
  }
}

// Distances of a lone box to every mark, and the figure's walk to a place
// from which it moves a box on each node.
void LevelFacts::Learning::distances() {
  const size_t nodes = f.boxCells_.size();
  std::stable_sort(f.pushes_.begin(), f.pushes_.end(), [](const Push &a, const Push &b) { return a.to < b.to; });
  f.pushesInto_.assign(nodes + 1, 0);
  for (const Push &e : f.pushes_) f.pushesInto_[e.to + 1]++;
  for (size_t i = 0; i < nodes; i++) f.pushesInto_[i + 1] += f.pushesInto_[i];
  f.toMark_.assign(nodes * f.markCells_, far);
  f.nearest_.assign(nodes, far);
  std::vector<uint32_t> incoming, first;
  std::vector<uint16_t> dist;
  size_t m = 0;
  for (uint32_t cell = 0; cell < cells; cell++) {
    if (!f.isMark_[cell]) continue;
    if (f.boxNode_[cell] >= 0) {
      distancesTo(nodes, pushes, {static_cast<uint32_t>(f.boxNode_[cell])}, &incoming, &first, &dist);
      for (size_t n = 0; n < nodes; n++) {
        f.toMark_[n * f.markCells_ + m] = dist[n];
        f.nearest_[n] = std::min(f.nearest_[n], dist[n]);
      }
    }
    m++;
  }
  f.walk_.clear();
  if (nodes * f.figureCells_.size() > maxWalkEntries) return;
  f.walk_.assign(nodes * f.figureCells_.size(), far);
  incoming.clear();
  first.clear();
  for (size_t n = 0; n < nodes; n++) {
    if (f.movers_[n].empty()) continue;
    distancesTo(f.figureCells_.size(), steps, f.movers_[n], &incoming, &first, &dist);
    std::copy(dist.begin(), dist.end(), f.walk_.begin() + static_cast<long>(n * f.figureCells_.size()));
  }
}

uint32_t LevelFacts::bareMarks(const Position &p) const {
  uint32_t covered = 0;
  for (uint32_t b : p.boxes)
    if (b < isMark_.size() && isMark_[b]) covered++;
  return static_cast<uint32_t>(markCells_) - std::min<uint32_t>(covered, static_cast<uint32_t>(markCells_));
}

uint32_t LevelFacts::boxesWaiting(const Position &p, std::vector<uint32_t> *bare) const {
  if (!strong_) return 0;
  bare->clear();
  for (size_t m = 0; m < markList_.size(); m++)
    if (!std::binary_search(p.boxes.begin(), p.boxes.end(), markList_[m])) bare->push_back(static_cast<uint32_t>(m));
  auto nearest = [&](uint32_t cell) {
    uint16_t best = far;
    if (cell >= boxNode_.size() || boxNode_[cell] < 0) return best;
    const uint16_t *row = toMark_.data() + static_cast<size_t>(boxNode_[cell]) * markCells_;
    for (uint32_t m : *bare) best = std::min(best, row[m]);
    return best;
  };
  auto held = [&](uint32_t cell) { return std::binary_search(p.boxes.begin(), p.boxes.end(), cell); };
  uint32_t waiting = 0;
  for (uint32_t b : p.boxes) {
    if (b < isMark_.size() && isMark_[b]) continue;
    const uint16_t here = nearest(b);
    bool free = false, blocked = false;
    for (const BoxMove *m = movesOfBegin(b); m != movesOfEnd(b) && !free; m++) {
      if (nearest(m->to) >= here) continue;
      if (held(m->by) || held(m->to))
        blocked = true;
      else
        free = true;
    }
    if (blocked && !free) waiting++;
  }
  return waiting;
}

template <typename Visit>
void LevelFacts::placesBeside(uint32_t box, Visit visit) const {
  // Every key that moves a box starts with the figure in the box's column or
  // in one beside it, at any height (see the proof above: a climb lifts the
  // figure under a box two layers over the stairs, which a block of three
  // layers round the box missed); the places it cannot reach without boxes
  // it never stands on.
  const int sx = sizeX_, sy = sizeY_, sz = sizeZ_;
  const int bx = static_cast<int>(box % static_cast<uint32_t>(sx));
  const int by = static_cast<int>((box / static_cast<uint32_t>(sx)) % static_cast<uint32_t>(sy));
  for (int z = 0; z < sz; z++)
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) {
        const int x = bx + dx, y = by + dy;
        if (x < 0 || y < 0 || x >= sx || y >= sy) continue;
        const uint32_t p = static_cast<uint32_t>(x + sx * (y + sy * z));
        if (p != box && figureNode_[p] >= 0) visit(p);
      }
}

namespace {

// Costs of `unreachable` or more mean "never".
const int32_t unreachable = 1 << 20;

}  // namespace

// The Hungarian method on a square table: rows are the mark cells, then
// rows that cost nothing for boxes beyond the marks; columns are the boxes.
// Everything is numbered from 1, row and column 0 serve the method.
int32_t LevelFacts::Assignment::cost(const LevelFacts &f, size_t row, size_t column) const {
  if (row > f.markCells_) return 0;
  const uint16_t d = f.toMark_[nodes[column - 1] * f.markCells_ + (row - 1)];
  return d == far ? unreachable : static_cast<int32_t>(d);
}

void LevelFacts::Assignment::place(const LevelFacts &f, size_t row) {
  // The shortest way, in the costs reduced by the potentials, from `row` to
  // the one column without a row; the potentials keep every reduced cost
  // at 0 or more.
  const int32_t inf = 1 << 30;
  int32_t minv[65];
  uint8_t way[65];
  bool used[65];
  std::fill(minv, minv + size + 1, inf);
  std::fill(used, used + size + 1, false);
  match[0] = static_cast<uint8_t>(row);
  size_t j0 = 0;
  do {
    used[j0] = true;
    const size_t i0 = match[j0];
    int32_t delta = inf;
    size_t j1 = 0;
    for (size_t j = 1; j <= size; j++) {
      if (used[j]) continue;
      const int32_t cur = cost(f, i0, j) - u[i0] - v[j];
      if (cur < minv[j]) {
        minv[j] = cur;
        way[j] = static_cast<uint8_t>(j0);
      }
      if (minv[j] < delta) {
        delta = minv[j];
        j1 = j;
      }
    }
    for (size_t j = 0; j <= size; j++) {
      if (used[j]) {
        u[match[j]] += delta;
        v[j] -= delta;
      } else {
        minv[j] -= delta;
      }
    }
    j0 = j1;
  } while (match[j0] != 0);
  do {
    const size_t j1 = way[j0];
    match[j0] = match[j1];
    j0 = j1;
  } while (j0);
}

uint32_t LevelFacts::Assignment::total(const LevelFacts &f) const {
  int32_t sum = 0;
  for (size_t j = 1; j <= size; j++) sum += cost(f, match[j], j);
  return sum >= unreachable ? deadBound : static_cast<uint32_t>(sum);
}

bool LevelFacts::assign(const Position &p, Assignment *a) const {
  a->known = false;
  a->part = 0;
  if (!strong_) return false;
  const size_t boxes = p.boxes.size();
  if (boxes > 64) return false;
  if (boxes < markCells_) {
    a->part = deadBound;
    return false;
  }
  for (size_t i = 0; i < boxes; i++) {
    const uint32_t c = p.boxes[i];
    // A box where no lone box goes is a position the facts did not foresee:
    // nothing is known of it.
    if (c >= boxNode_.size() || boxNode_[c] < 0) return false;
    a->nodes[i] = static_cast<uint32_t>(boxNode_[c]);
  }
  // Each mark cell its own box: the cheapest such assignment of lone-box
  // distances.
  a->size = boxes;
  std::fill(a->u, a->u + boxes + 1, 0);
  std::fill(a->v, a->v + boxes + 1, 0);
  std::fill(a->match, a->match + boxes + 1, 0);
  for (size_t row = 1; row <= boxes; row++) a->place(*this, row);
  a->part = a->total(*this);
  a->known = a->part != deadBound;
  return a->known;
}

uint32_t LevelFacts::boxPart(const Position &p) const {
  Assignment a;
  assign(p, &a);
  return a.part;
}

uint32_t LevelFacts::boxPartAfter(const Assignment &before, const Position &after, Assignment *scratch) const {
  scratch->known = false;
  if (!before.known || after.boxes.size() != before.size) return boxPart(after);
  // The one box that moved: the column whose cell `after` lacks, and the
  // cell of `after` that no column holds.
  uint32_t cells[64];
  size_t column = 0;
  for (size_t j = 0; j < before.size; j++) {
    cells[j] = boxCells_[before.nodes[j]];
    if (!std::binary_search(after.boxes.begin(), after.boxes.end(), cells[j])) {
      if (column) return boxPart(after);
      column = j + 1;
    }
  }
  if (!column) return boxPart(after);
  std::sort(cells, cells + before.size);
  uint32_t to = 0;
  int fresh = 0;
  for (uint32_t c : after.boxes)
    if (!std::binary_search(cells, cells + before.size, c)) {
      to = c;
      fresh++;
    }
  if (fresh != 1 || to >= boxNode_.size() || boxNode_[to] < 0) return boxPart(after);
  // Only the moved box's column changes: it loses its row, its potential
  // drops until no reduced cost in it is below 0, and the row is placed
  // again. The other pairs keep their reduced cost of 0, so one shortest
  // way gives the cheapest assignment again.
  Assignment &a = *scratch;
  a = before;
  a.nodes[column - 1] = static_cast<uint32_t>(boxNode_[to]);
  const size_t row = a.match[column];
  a.match[column] = 0;
  int32_t lowest = 1 << 30;
  for (size_t i = 1; i <= a.size; i++) lowest = std::min(lowest, a.cost(*this, i, column) - a.u[i]);
  a.v[column] = lowest;
  a.place(*this, row);
  a.part = a.total(*this);
  a.known = a.part != deadBound;
  return a.part;
}

uint32_t LevelFacts::bound(const Position &p, uint32_t part) const {
  if (part == 0 || part == deadBound || walk_.empty()) return part;
  const int f = figureNode(p.figure);
  if (f < 0) return part;
  uint32_t walk = far;
  for (uint32_t c : p.boxes) {
    if (c >= boxNode_.size() || boxNode_[c] < 0) return part;
    walk = std::min<uint32_t>(walk, walk_[static_cast<size_t>(boxNode_[c]) * figureCells_.size() + static_cast<size_t>(f)]);
  }
  // No box can ever be moved again, and a mark is bare.
  if (walk == far) return deadBound;
  return part + walk;
}

bool LevelFacts::deadlocked(World *helper, const Position &before, const Position &after) const {
  if (!deadlocksMatter() || after.boxes.size() != markCells_) return false;
  // The box that moved: the cell of `after` that `before` does not hold.
  uint32_t moved = 0;
  bool found = false;
  for (uint32_t c : after.boxes)
    if (!std::binary_search(before.boxes.begin(), before.boxes.end(), c)) {
      moved = c;
      found = true;
    }
  if (!found) return false;
  const uint32_t sx = static_cast<uint32_t>(sizeX_), plane = sx * static_cast<uint32_t>(sizeY_);
  auto besides = [&](uint32_t c, uint32_t *out) {
    size_t n = 0;
    const uint32_t candidates[4] = {c - 1, c + 1, c - sx, c + sx};
    for (int k = 0; k < 4; k++) {
      const uint32_t o = candidates[k];
      if (k < 2 && o / sx != c / sx) continue;
      if (k >= 2 && o / plane != c / plane) continue;
      if (std::binary_search(after.boxes.begin(), after.boxes.end(), o)) out[n++] = o;
    }
    return n;
  };
  uint32_t near[4];
  const size_t count = besides(moved, near);
  // A box alone can still be fixed for good on a mark (in a corner), and
  // close the way to others.
  if (count == 0) {
    if (!isMark_[moved]) return false;
    const std::vector<uint32_t> fixed = frozen(helper, {moved});
    return !fixed.empty() && stranded(fixed, after);
  }
  for (size_t k = 0; k < count; k++)
    if (pairStuck(helper, moved, near[k])) return true;
  // The boxes that touch the moved one, and those that touch them.
  std::vector<uint32_t> cluster = {moved};
  const size_t most = 10;
  for (size_t i = 0; i < cluster.size() && cluster.size() < most; i++) {
    uint32_t more[4];
    const size_t n = besides(cluster[i], more);
    for (size_t k = 0; k < n && cluster.size() < most; k++)
      if (std::find(cluster.begin(), cluster.end(), more[k]) == cluster.end()) cluster.push_back(more[k]);
  }
  std::sort(cluster.begin(), cluster.end());
  const std::vector<uint32_t> fixed = frozen(helper, cluster);
  for (uint32_t b : fixed)
    if (!isMark_[b]) return true;
  return !fixed.empty() && stranded(fixed, after);
}

bool LevelFacts::movable(World *w, const std::vector<uint32_t> &boxes, size_t which,
                         std::vector<uint32_t> *moved) const {
  Position setup;
  setup.boxes = boxes;
  Outcome o;
  bool any = false;
  placesBeside(boxes[which], [&](uint32_t f) {
    if (any || std::find(boxes.begin(), boxes.end(), f) != boxes.end()) return;
    setup.figure = f;
    for (int d = 0; d < 4 && !any; d++)
      for (int key : {stepKey(d), actionKey}) {
        setup.facing = d;
        if (!w->place(setup)) continue;
        w->play(key, &o);
        for (size_t i = 0; i < boxes.size(); i++)
          if (!w->boxes[i]->cell || w->indexOf(w->boxes[i]->cell) != boxes[i]) {
            moved->push_back(boxes[i]);
            any = true;
          }
        if (any) break;
      }
  });
  return any;
}

std::vector<uint32_t> LevelFacts::frozen(World *w, const std::vector<uint32_t> &cluster) const {
  std::string key(reinterpret_cast<const char *>(cluster.data()), cluster.size() * sizeof(uint32_t));
  Learnt &learnt = learntFor(key);
  {
    std::lock_guard<std::mutex> lock(learnt.mutex);
    auto it = learnt.clusters.find(key);
    if (it != learnt.clusters.end()) return it->second;
  }
  // Boxes that can move with only the others of the cluster in the level
  // are taken out (they may go away; the rest only get more room), until
  // none of those left can move: those never can.
  std::vector<uint32_t> left = cluster, moved;
  for (bool changed = true; changed && !left.empty();) {
    changed = false;
    for (size_t i = 0; i < left.size(); i++) {
      moved.clear();
      if (!movable(w, left, i, &moved)) continue;
      for (uint32_t m : moved) left.erase(std::find(left.begin(), left.end(), m));
      changed = true;
      break;
    }
  }
  std::lock_guard<std::mutex> lock(learnt.mutex);
  if (learnt.clusters.size() > maxLearnt) learnt.clusters.clear();
  learnt.clusters[key] = left;
  return left;
}

namespace {

// Kuhn's augmenting path for mark `m`: adj[m] holds a bit per box that can
// reach it, markOf[box] the mark matched to it so far (-1 for none).
bool augment(size_t m, const uint64_t *adj, uint64_t *visited, int8_t *markOf) {
  for (uint64_t open = adj[m] & ~*visited; open; open &= open - 1) {
    const int j = __builtin_ctzll(open);
    *visited |= uint64_t(1) << j;
    if (markOf[j] < 0 || augment(static_cast<size_t>(markOf[j]), adj, visited, markOf)) {
      markOf[j] = static_cast<int8_t>(m);
      return true;
    }
  }
  return false;
}

}  // namespace

// Per mark of `marks`, a bit per box node that can still reach it with the
// boxes `fixed` standing for good; empty when that takes no mark away from
// any box but the fixed ones.
std::shared_ptr<const std::vector<uint64_t>> LevelFacts::reachWithFixed(const std::vector<uint32_t> &fixed,
                                                                         const uint32_t *marks,
                                                                         size_t markCount) const {
  const size_t nodes = boxCells_.size();
  const size_t words = (nodes + 63) / 64;
  // Backwards from each mark along the lone box's moves that neither
  // start nor end in a fixed box's cell nor need the figure there. With
  // the fixed boxes in the level a box has those moves at most (boxes only
  // obstruct), so a node this misses can truly never reach the mark.
  std::vector<uint8_t> blockedNode(nodes, 0), blockedFigure(figureCells_.size(), 0);
  for (uint32_t c : fixed) {
    if (boxNode_[c] >= 0) blockedNode[static_cast<size_t>(boxNode_[c])] = 1;
    if (figureNode_[c] >= 0) blockedFigure[static_cast<size_t>(figureNode_[c])] = 1;
  }
  auto reach = std::make_shared<std::vector<uint64_t>>(markCount * words, 0);
  std::vector<uint32_t> todo;
  for (size_t m = 0; m < markCount; m++) {
    uint64_t *bits = reach->data() + m * words;
    const int32_t start = boxNode_[marks[m]];
    if (start < 0) continue;
    todo.assign(1, static_cast<uint32_t>(start));
    bits[start / 64] |= uint64_t(1) << (start % 64);
    while (!todo.empty()) {
      const uint32_t n = todo.back();
      todo.pop_back();
      for (uint32_t k = pushesInto_[n]; k < pushesInto_[n + 1]; k++) {
        const Push &e = pushes_[k];
        if (blockedNode[e.from] || blockedFigure[e.by] || (bits[e.from / 64] >> (e.from % 64) & 1)) continue;
        bits[e.from / 64] |= uint64_t(1) << (e.from % 64);
        todo.push_back(e.from);
      }
    }
  }
  // When the fixed boxes take no mark away from any box but themselves,
  // the bound already knows all this says.
  bool matters = false;
  for (size_t m = 0; m < markCount && !matters; m++) {
    const uint64_t *bits = reach->data() + m * words;
    size_t column = 0;
    while (markList_[column] != marks[m]) column++;
    for (size_t n = 0; n < nodes && !matters; n++)
      if (!blockedNode[n] && toMark_[n * markCells_ + column] != far && !(bits[n / 64] >> (n % 64) & 1))
        matters = true;
  }
  if (!matters) reach->clear();
  return reach;
}

bool LevelFacts::stranded(const std::vector<uint32_t> &fixed, const Position &p) const {
  if (p.boxes.size() > 64) return false;
  const size_t nodes = boxCells_.size();
  const size_t words = (nodes + 63) / 64;
  std::string key(reinterpret_cast<const char *>(fixed.data()), fixed.size() * sizeof(uint32_t));
  std::shared_ptr<const std::vector<uint64_t>> kept;
  Learnt &learnt = learntFor(key);
  {
    std::lock_guard<std::mutex> lock(learnt.mutex);
    auto it = learnt.strands.find(key);
    if (it != learnt.strands.end()) kept = it->second;
  }
  // The marks not held by the fixed boxes, in cell order.
  uint32_t marks[64];
  size_t markCount = 0;
  for (uint32_t c : markList_)
    if (!std::binary_search(fixed.begin(), fixed.end(), c)) {
      if (markCount == 64) return false;
      marks[markCount++] = c;
    }
  if (!kept) {
    kept = reachWithFixed(fixed, marks, markCount);
    std::lock_guard<std::mutex> lock(learnt.mutex);
    if (learnt.strands.size() > maxLearnt) learnt.strands.clear();
    learnt.strands[key] = kept;
  }
  if (kept->empty()) return false;
  // Every other mark needs a box of its own among the boxes not fixed: a
  // matching of marks to boxes that can reach them.
  uint32_t free[64];
  size_t freeCount = 0;
  for (uint32_t b : p.boxes)
    if (!std::binary_search(fixed.begin(), fixed.end(), b)) {
      if (boxNode_[b] < 0) return false;
      free[freeCount++] = static_cast<uint32_t>(boxNode_[b]);
    }
  if (freeCount < markCount) return true;
  uint64_t adj[64];
  for (size_t m = 0; m < markCount; m++) {
    const uint64_t *bits = kept->data() + m * words;
    adj[m] = 0;
    for (size_t j = 0; j < freeCount; j++)
      if (bits[free[j] / 64] >> (free[j] % 64) & 1) adj[m] |= uint64_t(1) << j;
    if (!adj[m]) return true;
  }
  int8_t markOf[64];
  std::fill(markOf, markOf + freeCount, static_cast<int8_t>(-1));
  for (size_t m = 0; m < markCount; m++) {
    uint64_t visited = 0;
    if (!augment(m, adj, &visited, markOf)) return true;
  }
  return false;
}

bool LevelFacts::pairStuck(World *w, uint32_t a, uint32_t b) const {
  if (a > b) std::swap(a, b);
  const uint64_t key = (uint64_t(a) << 32) | b;
  Learnt &learnt = learntFor(key);
  {
    std::lock_guard<std::mutex> lock(learnt.mutex);
    auto it = learnt.pairs.find(key);
    if (it != learnt.pairs.end()) return it->second;
  }
  // The two boxes alone, the figure anywhere it could stand: stuck when
  // they never both stand on marks, among few enough arrangements to try
  // them all. More arrangements than that count as free.
  const size_t most = 24;
  std::vector<std::pair<uint32_t, uint32_t>> seen = {{a, b}};
  bool stuck = true;
  Position setup;
  setup.boxes.resize(2);
  Outcome o;
  for (size_t i = 0; i < seen.size() && stuck; i++) {
    const auto here = seen[i];
    if (isMark_[here.first] && isMark_[here.second]) {
      stuck = false;
      break;
    }
    for (uint32_t box : {here.first, here.second}) {
      placesBeside(box, [&](uint32_t f) {
        if (!stuck || f == here.first || f == here.second) return;
        setup.figure = f;
        setup.boxes[0] = here.first;
        setup.boxes[1] = here.second;
        for (int d = 0; d < 4 && stuck; d++)
          for (int key : {stepKey(d), actionKey}) {
            setup.facing = d;
            if (!w->place(setup)) continue;
            w->play(key, &o);
            if (!w->boxes[0]->cell || !w->boxes[1]->cell) continue;
            uint32_t c0 = w->indexOf(w->boxes[0]->cell), c1 = w->indexOf(w->boxes[1]->cell);
            if (c0 > c1) std::swap(c0, c1);
            const std::pair<uint32_t, uint32_t> next(c0, c1);
            if (std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
            seen.push_back(next);
            if (seen.size() > most) {
              stuck = false;
              break;
            }
          }
      });
    }
  }
  std::lock_guard<std::mutex> lock(learnt.mutex);
  learnt.pairs[key] = stuck;
  return stuck;
}

}  // namespace solver
