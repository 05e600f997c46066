#include "levelTool/solver_world.h"

#include <allegro.h>

#include <algorithm>
#include <sstream>

#include "levelio/levelio.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "world/level.h"

namespace levelTool {
namespace solver {

namespace {

int bytesFor(uint64_t values) {
  int n = 1;
  while (n < 8 && values > (uint64_t(1) << (8 * n))) n++;
  return n;
}

void putNumber(uint64_t v, int bytes, uint8_t *out) {
  for (int i = 0; i < bytes; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t getNumber(const uint8_t *in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(in[i]) << (8 * i);
  return v;
}

}  // namespace

// Under camera 0 LEFT walks NORTH, UP EAST, RIGHT SOUTH and DOWN WEST.
int stepKey(int direction) {
  static const int keys[4] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN};
  return keys[direction & 3];
}
const int actionKey = KEY_SPACE;

Packing::Packing(uint32_t cellCount, size_t boxCount)
    : figureBytes_(bytesFor(uint64_t(cellCount) * 4)), boxBytes_(bytesFor(cellCount)), boxCount_(boxCount),
      width_(figureBytes_ + boxBytes_ * boxCount) {}

void Packing::pack(const Position &p, uint8_t *out) const {
  putNumber(uint64_t(p.figure) * 4 + static_cast<uint64_t>(p.facing), figureBytes_, out);
  for (size_t i = 0; i < boxCount_; i++) putNumber(p.boxes[i], boxBytes_, out + figureBytes_ + i * boxBytes_);
}

void Packing::unpack(const uint8_t *in, Position *p) const {
  uint64_t f = getNumber(in, figureBytes_);
  p->figure = static_cast<uint32_t>(f / 4);
  p->facing = static_cast<int>(f % 4);
  p->boxes.resize(boxCount_);
  for (size_t i = 0; i < boxCount_; i++)
    p->boxes[i] = static_cast<uint32_t>(getNumber(in + figureBytes_ + i * boxBytes_, boxBytes_));
}

World::~World() {
  // Whatever is in no cell belongs to nobody else: the boxes taken out for
  // good, and any mover a failed place() left outside the grid.
  for (Box *b : dropped_) delete b;
  for (Box *b : boxes)
    if (!b->cell) delete b;
  if (map && figure && !figure->cell &&
      std::find(map->outcasts.begin(), map->outcasts.end(), static_cast<Obj *>(figure)) == map->outcasts.end())
    map->outcasts.push_back(figure);
}

bool World::load(const std::string &record, std::string *why) {
  std::istringstream in(record);
  LevelReadReport report;
  game.levelMap = loadLevelFromStream(in, &game, &report);
  map = game.levelMap;
  if (!map) {
    *why = "the level record cannot be read: " + levelProblemText(report);
    return false;
  }
  int figures = 0;
  for (int z = 0; z < map->sizeZ; z++)
    for (int y = 0; y < map->sizeY; y++)
      for (int x = 0; x < map->sizeX; x++) {
        const Cell *c = map->cells[x][y][z];
        for (int i = 0; i < c->count; i++) {
          Obj *o = c->objs[i];
          if (o->ofClass("Player")) figures++;
          else if (o->ofClass("Box")) boxes.push_back(static_cast<Box *>(o));
        }
      }
  if (figures == 0 || !game.player) {
    *why = "the level has no figure, so it cannot be played";
    return false;
  }
  if (figures > 1) {
    // Only the figure read last gets the keys; the others would be
    // obstacles that can die, which the packed positions do not hold.
    *why = "the level has " + std::to_string(figures) + " figures; the solver needs exactly one";
    return false;
  }
  figure = game.player;
  return true;
}

void World::keepBoxes(size_t keep) {
  // Out of their cells first, all of them, so that nothing is left resting
  // on a box that is gone; place() puts the kept ones back.
  for (Box *b : boxes) {
    Cell *c = b->cell;
    if (c && c->topObj() == b) c->popObj();
  }
  if (figure->cell && figure->cell->topObj() == figure) {
    Cell *c = figure->cell;
    c->popObj();
    c->pushObj(figure);
  }
  while (boxes.size() > keep) {
    dropped_.push_back(boxes.back());
    boxes.pop_back();
  }
}

uint32_t World::cellCount() const {
  return static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(map->sizeZ);
}

uint32_t World::indexOf(const Cell *c) const {
  return static_cast<uint32_t>(c->x) +
         static_cast<uint32_t>(map->sizeX) *
             (static_cast<uint32_t>(c->y) + static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(c->z));
}

Cell *World::cellAt(uint32_t index) const {
  const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
  return map->cells[index % sx][(index / sx) % sy][index / (sx * sy)];
}

int World::layerOf(uint32_t index) const {
  return static_cast<int>(index / (static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY)));
}

void World::read(Position *p) const {
  p->figure = indexOf(figure->cell);
  p->facing = figure->facing;
  p->boxes.clear();
  for (const Box *b : boxes)
    if (b->cell) p->boxes.push_back(indexOf(b->cell));
  std::sort(p->boxes.begin(), p->boxes.end());
}

namespace {

// Takes a mover out of its cell; it is always its cell's top object.
bool takeOut(Obj *o) {
  Cell *c = o->cell;
  if (!c) return true;
  return c->topObj() == o && c->popObj() == o;
}

}  // namespace

bool World::place(const Position &p) {
  if (p.boxes.size() > boxes.size()) return false;
  if (!takeOut(figure)) return false;
  for (Box *b : boxes)
    if (!takeOut(b)) return false;
  // A figure that died last time is the map's to free; it is back in a
  // cell now, and the cell frees it.
  auto &out = map->outcasts;
  out.erase(std::remove(out.begin(), out.end(), static_cast<Obj *>(figure)), out.end());

  // Pushed back in the reader's order, layer by layer, so that each one's
  // support and lift come out as a freshly read level has them.
  order_.clear();
  order_.emplace_back(p.figure, static_cast<MovableObj *>(figure));
  for (size_t i = 0; i < p.boxes.size(); i++) order_.emplace_back(p.boxes[i], static_cast<MovableObj *>(boxes[i]));
  std::sort(order_.begin(), order_.end(),
            [](const std::pair<uint32_t, MovableObj *> &a, const std::pair<uint32_t, MovableObj *> &b) {
              return a.first < b.first;
            });
  for (auto &e : order_) {
    Cell *c = cellAt(e.first);
    if (c->count >= 3) return false;
    c->pushObj(e.second);
  }
  figure->turn(static_cast<direction>(p.facing));
  figure->moves = 0;
  map->fallList.clear();
  game.endState = PLAYING;
  game.endReason.clear();
  return true;
}

bool World::putFigure(uint32_t cell, int facing) {
  if (!takeOut(figure)) return false;
  auto &out = map->outcasts;
  out.erase(std::remove(out.begin(), out.end(), static_cast<Obj *>(figure)), out.end());
  Cell *c = cellAt(cell);
  if (c->count >= 3) return false;
  c->pushObj(figure);
  figure->turn(static_cast<direction>(facing));
  figure->moves = 0;
  map->fallList.clear();
  game.endState = PLAYING;
  game.endReason.clear();
  return true;
}

bool World::boxesAt(const std::vector<uint32_t> &cells) const {
  for (size_t i = 0; i < cells.size(); i++)
    if (!boxes[i]->cell || indexOf(boxes[i]->cell) != cells[i]) return false;
  return true;
}

void World::play(int key, Outcome *result) {
  game.handleKey(key);
  game.beginTurn();
  result->end = game.endState;
  result->moves = figure->moves;
  if (result->end != DIED && figure->cell) read(&result->after);
}

void World::settle() {
  game.endState = PLAYING;
  game.beginTurn();
}

}  // namespace solver
}  // namespace levelTool
