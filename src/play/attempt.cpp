#include "play/attempt.h"

#include <algorithm>

#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

Attempt::Attempt(Game &game) : game_(game) {}

Attempt::~Attempt() = default;

void Attempt::forget() {
  moves_.clear();
  changes_.clear();
  done_ = 0;
}

bool Attempt::begin() {
  takeMovers();
  game_.endState = PLAYING;
  return game_.settle();
}

void Attempt::takeMovers() {
  forget();
  findMovers();
}

bool Attempt::playing() const {
  return game_.levelMap && game_.player && game_.player->cell && game_.endState == PLAYING;
}

Attempt::Effect Attempt::press(int key) {
  const KeyRole role = keyRole(key);
  if (role == KeyRole::undo) return undo();
  if (role == KeyRole::redo) return redo();
  if (!playing()) return NOTHING;
  return takeTurn(key & ~KEY_SHIFTED, role);
}

bool Attempt::play(int key, Effect *effect) {
  const Effect e = press(key);
  if (effect) *effect = e;
  return goesOn(e);
}

Attempt::Effect Attempt::takeTurn(int scancode, KeyRole role) {
  const int camera = game_.levelMap->camera;
  const size_t moverCount = movers_.size();
  Move m;
  m.facingBefore = static_cast<int8_t>(game_.player->facing);
  m.movesBefore = game_.player->moves;
  m.endBefore = game_.endState;
  if (!game_.handleKey(scancode)) return ENDED;
  if (role == KeyRole::restart) {
    // A restart reads the level again into new objects. Read from the same
    // file they stand in the same order, so the moves before it still name
    // the right ones; a file that changed meanwhile leaves nothing to take
    // back.
    scratch_.swap(cells_);
    findMovers();
    if (movers_.size() != moverCount) {
      forget();
      game_.settle();
      return MOVED;
    }
    cells_.swap(scratch_);
    for (size_t i = 0; i < cells_.size(); i++) where_[i] = cells_[i] == noCell ? nullptr : cellAt(cells_[i]);
  }
  game_.settle();
  m.facingAfter = game_.player ? static_cast<int8_t>(game_.player->facing) : m.facingBefore;
  m.movesAfter = game_.player ? game_.player->moves : m.movesBefore;
  m.endAfter = game_.endState;

  pending_.clear();
  const bool shifted = readCells(keepHistory_ ? &pending_ : nullptr);
  const bool moved = shifted || m.facingAfter != m.facingBefore || m.movesAfter != m.movesBefore ||
                     m.endAfter != m.endBefore;
  if (!moved) return game_.levelMap->camera != camera ? VIEW : NOTHING;
  if (!keepHistory_) return MOVED;
  // A new move: the moves taken back before it cannot come again.
  if (done_ < moves_.size()) {
    changes_.resize(moves_[done_].firstChange);
    moves_.resize(done_);
  }
  m.firstChange = static_cast<uint32_t>(changes_.size());
  m.changeCount = static_cast<uint32_t>(pending_.size());
  m.restart = role == KeyRole::restart;
  m.joined = grouping_ && groupHasMove_ && !moves_.empty();
  if (grouping_) groupHasMove_ = true;
  changes_.insert(changes_.end(), pending_.begin(), pending_.end());
  moves_.push_back(m);
  done_ = moves_.size();
  return MOVED;
}

Attempt::Effect Attempt::undo() {
  if (!canUndo()) return NOTHING;
  return step(done_, stepBefore(done_));
}

Attempt::Effect Attempt::redo() {
  if (!canRedo()) return NOTHING;
  return step(done_, stepAfter(done_));
}

// A boundary lies between two moves not joined in a group, where what
// comes before is over as a step: a restart always stands alone, and turns
// in place belong to the counted move after them, unless a restart or the
// end of the history comes first, when they belong to the step before them
// (or, with none before them, make a step of their own).
bool Attempt::stepBoundary(size_t at) const {
  if (at == 0 || at >= moves_.size()) return true;
  if (moves_[at].joined) return false;
  if (moves_[at].restart) return true;
  // Whether the group that ends at `at` counts: any of its moves not a turn.
  bool counted = false;
  for (size_t i = at; i-- > 0;) {
    if (!moves_[i].turnOnly()) counted = true;
    if (!moves_[i].joined) break;
  }
  if (!counted) return false;
  // The first group after the turns that follow.
  for (size_t i = at; i < moves_.size(); i++) {
    if (moves_[i].turnOnly()) continue;
    if (moves_[i].restart) return false;
    return true;
  }
  return false;
}

size_t Attempt::stepBefore(size_t at) const {
  size_t from = at;
  while (from > 0 && !stepBoundary(--from)) {
  }
  return from;
}

size_t Attempt::stepAfter(size_t at) const {
  size_t to = at;
  while (to < moves_.size() && !stepBoundary(++to)) {
  }
  return to;
}

Attempt::Effect Attempt::step(size_t from, size_t to) {
  if (!game_.levelMap || !game_.player || from == to) return NOTHING;
  const bool forward = to > from;
  scratch_ = cells_;
  for (size_t k = std::min(from, to); k < std::max(from, to); k++) {
    const Move &m = moves_[forward ? k : from + to - 1 - k];
    for (uint32_t i = 0; i < m.changeCount; i++) {
      const Change &c = changes_[m.firstChange + i];
      scratch_[c.mover] = forward ? c.to : c.from;
    }
  }
  if (!place(scratch_)) return NOTHING;
  if (forward) {
    const Move &last = moves_[to - 1];
    settleStatus(last.facingAfter, last.movesAfter, last.endAfter);
  } else {
    const Move &first = moves_[to];
    settleStatus(first.facingBefore, first.movesBefore, first.endBefore);
  }
  done_ = to;
  return forward ? REDONE : UNDONE;
}

void Attempt::settleStatus(int facing, int moves, int8_t end) {
  Player *figure = game_.player;
  if (figure->facing != facing) figure->turn(static_cast<direction>(facing));
  figure->moves = moves;
  game_.endState = end;
}

bool Attempt::place(const std::vector<uint32_t> &wanted) {
  LevelMap *map = game_.levelMap;
  if (!map || wanted.size() != movers_.size()) return false;
  const uint32_t cellCount =
      static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(map->sizeZ);

  // Every check comes before anything moves. A mover is always the top
  // object of its cell and no cell holds two of them, so a cell can take
  // the mover meant for it when no mover stays there and, once its own
  // mover has left, it has a free slot.
  order_.clear();
  for (uint32_t i = 0; i < wanted.size(); i++) {
    if (wanted[i] == cells_[i]) continue;
    if (wanted[i] != noCell && wanted[i] >= cellCount) return false;
    order_.push_back(i);
  }
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return wanted[a] < wanted[b]; });
  targets_.resize(order_.size());
  for (size_t k = 0; k < order_.size(); k++) {
    const uint32_t i = order_[k];
    const Cell *from = movers_[i]->cell;
    if (from && from->topObj() != movers_[i]) return false;
    targets_[k] = nullptr;
    if (wanted[i] == noCell) continue;
    if (k > 0 && wanted[order_[k - 1]] == wanted[i]) return false;
    Cell *c = targets_[k] = cellAt(wanted[i]);
    int kept = c->count;
    if (kept > 0 && c->topObj()->hasClass(class_MovableObj)) {
      auto there = index_.find(c->topObj());
      if (there != index_.end()) {
        if (wanted[there->second] == cells_[there->second]) return false;
        kept--;
      }
    }
    if (kept >= 3) return false;
  }

  // The first object of a cell stands on the top of the cell below: a
  // mover that stays alone in a cell whose lower neighbour gains or loses
  // its mover is put back too, so that it stands on what is there now.
  const size_t changed = order_.size();
  for (size_t k = 0; k < changed; k++) {
    const Cell *const ends[2] = {movers_[order_[k]]->cell, targets_[k]};
    for (const Cell *below : ends) {
      if (!below || below->z + 1 >= map->sizeZ) continue;
      const Cell *above = map->cells[below->x][below->y][below->z + 1];
      if (above->count != 1 || !above->objs[0]->hasClass(class_MovableObj)) continue;
      auto there = index_.find(above->objs[0]);
      if (there == index_.end()) continue;
      const uint32_t j = there->second;
      if (wanted[j] != cells_[j] || std::find(order_.begin() + changed, order_.end(), j) != order_.end()) continue;
      order_.push_back(j);
      targets_.push_back(movers_[j]->cell);
    }
  }
  // Lower cells first, as the reader fills them, so that each mover finds
  // what it stands on already in place.
  if (order_.size() > changed) {
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return wanted[a] < wanted[b]; });
    for (size_t k = 0; k < order_.size(); k++)
      targets_[k] = wanted[order_[k]] == noCell ? nullptr : cellAt(wanted[order_[k]]);
  }

  bool recount = !counted_ || markCells_.empty();
  for (size_t k = 0; k < order_.size() && !recount; k++)
    for (const Cell *c : {static_cast<const Cell *>(movers_[order_[k]]->cell), static_cast<const Cell *>(targets_[k])})
      if (c && markCells_[cellIndex(c)]) recount = true;
  for (uint32_t i : order_) {
    MovableObj *o = movers_[i];
    if (o->cell) {
      o->cell->popObj();
    } else {
      // A mover that was out of the level comes back: the map no longer
      // has to free it.
      auto &out = map->outcasts;
      out.erase(std::remove(out.begin(), out.end(), static_cast<Obj *>(o)), out.end());
    }
  }
  for (size_t k = 0; k < order_.size(); k++) {
    const uint32_t i = order_[k];
    MovableObj *o = movers_[i];
    if (targets_[k])
      targets_[k]->pushObj(o);
    else
      map->outcasts.push_back(o);
    cells_[i] = wanted[i];
    where_[i] = targets_[k];
  }
  map->fallList.clear();
  if (recount) {
    const int8_t end = game_.endState;
    map->requirementsDaemon();
    // Counting is all this is for: whether the level is over is the
    // caller's to say.
    game_.endState = end;
    counted_ = true;
  }
  return true;
}

void Attempt::findMovers() {
  movers_.clear();
  cells_.clear();
  where_.clear();
  index_.clear();
  markCells_.clear();
  counted_ = false;
  LevelMap *map = game_.levelMap;
  if (!map) return;
  findMarkCells();
  for (Obj *o : map->objectsOf(class_MovableObj)) {
    index_[o] = static_cast<uint32_t>(movers_.size());
    movers_.push_back(static_cast<MovableObj *>(o));
    cells_.push_back(cellIndex(o->cell));
    where_.push_back(o->cell);
  }
}

void Attempt::findMarkCells() {
  const LevelMap *map = game_.levelMap;
  // A mark answers from its own cell alone; any other requirement might
  // answer from anywhere, and then the marks are counted every time.
  std::unordered_map<const RequireObj *, uint32_t> marks;
  for (Obj *o : map->objectsOf(class_XMark))
    if (!o->hasClass(class_MovableObj)) marks[static_cast<const XMark *>(o)] = cellIndex(o->cell);
  markCells_.assign(static_cast<size_t>(map->sizeX) * map->sizeY * map->sizeZ, 0);
  for (const RequireObj *r : map->requirements) {
    auto mark = marks.find(r);
    if (mark == marks.end()) {
      markCells_.clear();
      return;
    }
    markCells_[mark->second] = 1;
  }
}

uint32_t Attempt::cellIndex(const Cell *c) const { return c ? game_.levelMap->cellIndex(*c) : noCell; }

Cell *Attempt::cellAt(uint32_t index) const {
  const LevelMap *map = game_.levelMap;
  const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
  return map->cells[index % sx][(index / sx) % sy][index / (sx * sy)];
}

bool Attempt::readCells(std::vector<Change> *changes) {
  bool any = false;
  for (uint32_t i = 0; i < movers_.size(); i++) {
    const Cell *c = movers_[i]->cell;
    if (c == where_[i]) continue;
    const uint32_t now = cellIndex(c);
    any = true;
    if (changes) changes->push_back(Change{i, cells_[i], now});
    cells_[i] = now;
    where_[i] = c;
  }
  return any;
}

size_t Attempt::historyBytes() const {
  return moves_.capacity() * sizeof(Move) + changes_.capacity() * sizeof(Change);
}
