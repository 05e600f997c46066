#include "play/turnfacts.h"

#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"

namespace {

Place placeOf(const Cell *c) {
  Place p;
  if (c) p = Place{c->x, c->y, c->z, true};
  return p;
}

bool holdsStairs(const LevelMap &map, const Place &p) {
  if (!p.inLevel) return false;
  const Cell *c = map.cells[p.x][p.y][p.z];
  for (int i = 0; i < c->count; i++)
    if (c->objs[i]->hasClass(class_Stairs)) return true;
  return false;
}

}  // namespace

TurnWatch::~TurnWatch() { unwatch(); }

void TurnWatch::unwatch() {
  if (game_ && map_ && game_->levelMap == map_ && map_->settleWatch == this) map_->settleWatch = nullptr;
  map_ = nullptr;
}

void TurnWatch::take(Snapshot &s) const {
  s.cells.clear();
  s.lifts.clear();
  for (const MovableObj *m : movers_) {
    s.cells.push_back(m->cell);
    s.lifts.push_back(m->lift);
  }
  s.camera = map_->camera;
  s.marks.clear();
  for (RequireObj *r : map_->requirements) s.marks.push_back(r->checkRequirement());
  s.end = game_->endState;
  s.taken = true;
}

void TurnWatch::before(Game &game, const Attempt &attempt) {
  unwatch();
  game_ = &game;
  attempt_ = &attempt;
  map_ = game.levelMap;
  movers_ = attempt.movers();
  before_ = Snapshot();
  settling_ = Snapshot();
  if (!map_) return;
  take(before_);
  map_->settleWatch = this;
}

void TurnWatch::settling() {
  // Only the first run of the turn: the key's move ends before it.
  if (!settling_.taken) take(settling_);
}

TurnFacts TurnWatch::after(Game &game, const Attempt &attempt, Attempt::Effect effect) {
  TurnFacts f;
  f.effect = effect;
  // Every turn that moves runs gravity on the map it moved on; a restart
  // ran it on a new one. (The new map and its movers may well lie where the
  // old ones lay, so their addresses prove nothing.)
  const bool settledHere = settling_.taken || (effect != Attempt::MOVED && effect != Attempt::ENDED);
  const bool same = map_ && game.levelMap == map_ && &attempt == attempt_ && attempt.movers() == movers_ && settledHere;
  unwatch();
  if (!same || !before_.taken) {
    f.newLevel = true;
    return f;
  }
  map_ = game.levelMap;
  Snapshot now;
  take(now);
  map_ = nullptr;
  // Without a gravity run (an undo, a redo, a key that did nothing) the
  // whole change is the move.
  const Snapshot &moveEnd = settling_.taken ? settling_ : now;
  f.cameraBefore = before_.camera;
  f.cameraAfter = now.camera;
  for (size_t i = 0; i < movers_.size(); i++) {
    const bool figure = movers_[i]->hasClass(class_Player);
    const Place was = placeOf(before_.cells[i]), mid = placeOf(moveEnd.cells[i]), is = placeOf(now.cells[i]);
    const int liftWas = before_.lifts[i], liftMid = moveEnd.lifts[i], liftIs = now.lifts[i];
    if (mid != was) f.moved.push_back({i, figure, was, mid, liftWas, liftMid});
    if (is == mid) continue;
    if (is.inLevel)
      f.fell.push_back({i, figure, mid, is, liftMid, liftIs});
    else
      f.gone.push_back({i, figure, mid, is, liftMid, liftIs});
  }
  for (const MoverChange &c : f.moved)
    if (c.figure && (holdsStairs(*game.levelMap, c.from) || holdsStairs(*game.levelMap, c.to))) f.stairs = true;
  for (size_t i = 0; i < now.marks.size() && i < before_.marks.size(); i++) {
    if (now.marks[i] && !before_.marks[i]) f.covered++;
    if (!now.marks[i] && before_.marks[i]) f.uncovered++;
  }
  f.died = now.end == DIED && before_.end != DIED;
  f.completed = now.end == COMPLETED && before_.end != COMPLETED;
  return f;
}
