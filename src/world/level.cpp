#include "world/level.h"

#include <iterator>

#include "objects/advobj.h"
#include "play/game.h"
#include "world/projection.h"

Cell::Cell(LevelMap *m, int cx, int cy, int cz)
    : objs{nullptr, nullptr, nullptr}, count(0), stackHeight(0), map(m),
      x(static_cast<int8_t>(cx)), y(static_cast<int8_t>(cy)), z(static_cast<int8_t>(cz)) {}

Cell::~Cell() {
  for (int i = 0; i < count; i++) delete objs[i];
}

Cell *Cell::neighbour(direction d) const {
  switch (d) {
    case NORTH: return y == 0 ? nullptr : map->cells[x][y - 1][z];
    case EAST: return x == map->sizeX - 1 ? nullptr : map->cells[x + 1][y][z];
    case SOUTH: return y == map->sizeY - 1 ? nullptr : map->cells[x][y + 1][z];
    case WEST: return x == 0 ? nullptr : map->cells[x - 1][y][z];
    case UP: return z == map->sizeZ - 1 ? nullptr : map->cells[x][y][z + 1];
    case DOWN: return z == 0 ? nullptr : map->cells[x][y][z - 1];
    default: return nullptr;
  }
}

void Cell::pushObj(Obj *o) {
  if (count >= 3) return;
  if (count == 0) {
    Cell *below = neighbour(DOWN);
    Obj *under = below ? below->topObj() : nullptr;
    o->standingOn = (under && !under->isFloor) ? under : nullptr;
    if (map->topLayer[x][y] < z) map->topLayer[x][y] = z;
  } else {
    o->standingOn = objs[count - 1];
  }
  o->lift = stackHeight;
  objs[count] = o;
  stackHeight = static_cast<int8_t>(stackHeight + o->height);
  count++;
  o->cell = this;
}

Obj *Cell::popObj() {
  if (count == 0) return nullptr;
  count--;
  Obj *o = objs[count];
  objs[count] = nullptr;
  stackHeight = static_cast<int8_t>(stackHeight - o->height);
  if (count == 0 && map->topLayer[x][y] == z) {
    int i = z;
    while (i >= 0 && map->cells[x][y][i]->empty()) i--;
    map->topLayer[x][y] = static_cast<int8_t>(i);
  }
  o->cell = nullptr;
  o->standingOn = nullptr;
  return o;
}

void Cell::draw(BITMAP *target, int sx, int sy, direction camera) {
  for (int i = 0; i < count; i++) objs[i]->draw(target, sx, sy, camera);
}

LevelMap::LevelMap(Game *g, int sx, int sy, int sz)
    : cells(nullptr), topLayer(nullptr), sizeX(static_cast<int8_t>(sx)),
      sizeY(static_cast<int8_t>(sy)), sizeZ(static_cast<int8_t>(sz)), game(g),
      satisfiedCount(0), requirementCount(0), camera(0), needsRedraw(true), renderOffsetX(0),
      renderOffsetY(0) {
  cells = new Cell ***[sizeX];
  for (int x = 0; x < sizeX; x++) {
    cells[x] = new Cell **[sizeY];
    for (int y = 0; y < sizeY; y++) cells[x][y] = new Cell *[sizeZ];
  }
  topLayer = new int8_t *[sizeX];
  for (int x = 0; x < sizeX; x++) topLayer[x] = new int8_t[sizeY];
  for (int x = 0; x < sizeX; x++)
    for (int y = 0; y < sizeY; y++) {
      for (int z = 0; z < sizeZ; z++) cells[x][y][z] = new Cell(this, x, y, z);
      topLayer[x][y] = -1;
    }
  recountRenderPos();
}

LevelMap::~LevelMap() {
  for (int x = 0; x < sizeX; x++)
    for (int y = 0; y < sizeY; y++)
      for (int z = 0; z < sizeZ; z++) delete cells[x][y][z];
  for (int x = 0; x < sizeX; x++) {
    for (int y = 0; y < sizeY; y++) delete[] cells[x][y];
    delete[] cells[x];
    delete[] topLayer[x];
  }
  delete[] cells;
  delete[] topLayer;
  for (Obj *o : outcasts) delete o;
}

void LevelMap::recountRenderPos() {
  int s = sizeX + sizeY;
  switch (camera) {
    case 0: renderOffsetX = -8 * s; renderOffsetY = 12; break;
    case 1: renderOffsetX = -16; renderOffsetY = 4 * s + 4; break;
    case 2: renderOffsetX = 8 * s - 32; renderOffsetY = 12; break;
    case 3: renderOffsetX = -16; renderOffsetY = 20 - 4 * s; break;
    default: break;
  }
}

void LevelMap::render_it(BITMAP *target, int originX, int originY) {
  render_layers(target, originX, originY, 0, sizeZ - 1);
}

void LevelMap::render_layers(BITMAP *target, int originX, int originY, int lowest, int highest) {
  const int ox = originX + renderOffsetX;
  const int oy = originY + renderOffsetY;
  const int cam = camera;
  if (cam < 0 || cam > 3) return;
  forEachColumnInDrawingOrder(sizeX, sizeY, cam, [&](int x, int y) {
    const int top = topLayer[x][y] < highest ? topLayer[x][y] : highest;
    for (int z = lowest < 0 ? 0 : lowest; z <= top; z++) {
      Cell *c = cells[x][y][z];
      if (c->empty()) continue;
      const DrawPosition at = cellDrawPosition(cam, ox, oy, x, y, z);
      c->draw(target, at.x, at.y, static_cast<direction>(cam));
    }
  });
}

void LevelMap::neccessaryRedraw(BITMAP *target, int originX, int originY) {
  render_it(target, originX, originY);
}

void LevelMap::turnCameraAClockwise() {
  camera = (camera + 1) % 4;
  recountRenderPos();
}

void LevelMap::turnCameraClockwise() {
  camera = (camera + 3) % 4;
  recountRenderPos();
}

void LevelMap::gravityDaemon() {
  if (settleWatch) settleWatch->settling();
  while (!fallList.empty()) {
    for (auto it = fallList.begin(); it != fallList.end();) {
      Obj *o = *it;
      // Moves push new entries at the front only, behind this position, and
      // never remove any, so the iterator stays valid across the move.
      bool drop = !o->hasClass(class_MovableObj) || static_cast<MovableObj *>(o)->move(DOWN) == REFUSE;
      it = drop ? fallList.erase(it) : std::next(it);
    }
  }
}

void LevelMap::requirementsDaemon() {
  requirementCount = static_cast<uint32_t>(requirements.size());
  satisfiedCount = 0;
  bool all = true;
  for (RequireObj *r : requirements) {
    if (r->checkRequirement())
      satisfiedCount++;
    else
      all = false;
  }
  // A map read without a game only refreshes its counts.
  if (all && game) {
    game->endState = COMPLETED;
    game->endReason = "Level completed.";
  }
}

std::vector<Obj *> LevelMap::objectsOf(ClassTag kind) const {
  std::vector<Obj *> found;
  for (int z = 0; z < sizeZ; z++)
    for (int y = 0; y < sizeY; y++)
      for (int x = 0; x < sizeX; x++) {
        const Cell *c = cells[x][y][z];
        for (int i = 0; i < c->count; i++)
          if (c->objs[i]->hasClass(kind)) found.push_back(c->objs[i]);
      }
  return found;
}
