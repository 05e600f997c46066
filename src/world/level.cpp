/*
 * Stores a level's objects in stacks of up to three per cell and draws them column by column, in
 * an order that depends on the camera. Objects enter and leave a cell through pushObj and popObj,
 * which keep the stack height, the object's links and the map's topLayer in step. Drawing relies
 * on topLayer to know where a column ends, so writing to objs directly would leave it stale. The
 * two daemons work on the map's lists: one drops objects until none can fall, the other counts met
 * requirements and may end the game.
 */
#include "world/level.h"

#include <iterator>

#include "objects/advobj.h"
#include "play/game.h"
#include "world/projection.h"

Cell::Cell(LevelMap *m, int cx, int cy, int cz)
    : objs{nullptr, nullptr, nullptr}, count(0), stackHeight(0), map(m),
      x(static_cast<int8_t>(cx)), y(static_cast<int8_t>(cy)), z(static_cast<int8_t>(cz)) {}

// A cell owns what is stacked in it; an object taken out with popObj is no longer freed here, so
// whoever popped it must place it again or keep it.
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

// With three objects already in the cell nothing happens: o keeps its old links and the cell does
// not own it.
void Cell::pushObj(Obj *o) {
  if (count >= 3) return;
  if (count == 0) {
    // The bottom object of a cell rests on the top object of the cell below, but a floor there
    // does not count and leaves standingOn null.
    Cell *below = neighbour(DOWN);
    Obj *under = below ? below->topObj() : nullptr;
    o->standingOn = (under && !under->isFloor) ? under : nullptr;
    if (map->topLayer[x][y] < z) map->topLayer[x][y] = z;
  } else {
    o->standingOn = objs[count - 1];
  }
  // The lift is taken before the object's own height is added: on objects of heights 4 and 10, a
  // third gets lift 14.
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
  // Only emptying the highest occupied layer changes topLayer. The walk starts at this cell, empty
  // by now, and goes down: with layers 0 and 3 occupied, emptying 3 gives 0; with nothing left it
  // ends at -1.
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
  // Needs the sizes and the camera, both set by the initializers.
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

// On a 10 by 8 map s is 18, which gives (-144, 12), (-16, 76), (112, 12) and (-16, -52) for
// cameras 0 to 3. Any other camera leaves both outputs as they were, so callers must have set
// them.
void LevelMap::offsetsUnder(int cam, int *offsetX, int *offsetY) const {
  const int s = sizeX + sizeY;
  switch (cam) {
    case 0: *offsetX = -8 * s; *offsetY = 12; break;
    case 1: *offsetX = -16; *offsetY = 4 * s + 4; break;
    case 2: *offsetX = 8 * s - 32; *offsetY = 12; break;
    case 3: *offsetX = -16; *offsetY = 20 - 4 * s; break;
    default: break;
  }
}

void LevelMap::recountRenderPos() { offsetsUnder(camera, &renderOffsetX, &renderOffsetY); }

void LevelMap::cellScreenPos(int x, int y, int z, int originX, int originY, int *sx, int *sy) const {
  const DrawPosition at = cellDrawPosition(camera, originX + renderOffsetX, originY + renderOffsetY, x, y, z);
  *sx = at.x;
  *sy = at.y;
}

void LevelMap::cellScreenPosUnder(int cam, int x, int y, int z, int originX, int originY, int *sx, int *sy) const {
  int offsetX = 0, offsetY = 0;
  offsetsUnder(cam, &offsetX, &offsetY);
  const DrawPosition at = cellDrawPosition(cam, originX + offsetX, originY + offsetY, x, y, z);
  *sx = at.x;
  *sy = at.y;
}

namespace {

// The objects of a cell bottom first, but those drawn apart.
void drawCellBut(Cell *c, BITMAP *target, int sx, int sy, direction camera, const FrameApart &apart) {
  for (int i = 0; i < c->count; i++) {
    Obj *o = c->objs[i];
    bool away = false;
    for (const DrawnApart &m : apart.movers) away = away || m.obj == o;
    if (!away) o->draw(target, sx, sy, camera);
  }
}

}  // namespace

void LevelMap::render_it(BITMAP *target, int originX, int originY) {
  drawScene(target, originX, originY, nullptr, 0, sizeZ - 1);
}

void LevelMap::render_layers(BITMAP *target, int originX, int originY, int lowest, int highest) {
  drawScene(target, originX, originY, nullptr, lowest, highest);
}

void LevelMap::render_it(BITMAP *target, int originX, int originY, const FrameApart &apart) {
  drawScene(target, originX, originY, &apart, 0, sizeZ - 1);
}

void LevelMap::drawScene(BITMAP *target, int originX, int originY, const FrameApart *apart, int lowest,
                         int highest) {
  const int ox = originX + renderOffsetX;
  const int oy = originY + renderOffsetY;
  const int cam = camera;
  if (cam < 0 || cam > 3) return;
  const direction view = static_cast<direction>(cam);
  forEachColumnInDrawingOrder(sizeX, sizeY, cam, [&](int x, int y) {
    if (!apart) {
      // Layers above the highest occupied one are skipped, and the range asked for is clipped:
      // with topLayer 4, asking for 2 to 9 draws 2 to 4.
      const int top = topLayer[x][y] < highest ? topLayer[x][y] : highest;
      for (int z = lowest < 0 ? 0 : lowest; z <= top; z++) {
        Cell *c = cells[x][y][z];
        if (c->empty()) continue;
        const DrawPosition at = cellDrawPosition(cam, ox, oy, x, y, z);
        c->draw(target, at.x, at.y, view);
      }
      return;
    }
    // A frame of motion: the column's own layers (those not put off into a
    // later column), the layers of the columns put off into this one, and
    // the movers drawn in this column's turn, layer by layer.
    int own = topLayer[x][y];
    // Say column A, occupied up to layer 5, is put off above layer 2 into column B, occupied up to
    // 1. In A's turn own drops to 2, so layers 0 to 2 are drawn; in B's turn own stays 1 but top
    // rises to 5, so the loop reaches A's layers 3 to 5.
    int top = own;
    for (const PutOff &p : apart->putOff) {
      if (p.x == x && p.y == y && p.upTo < own) own = p.upTo;
      if (p.toX == x && p.toY == y && topLayer[p.x][p.y] > top) top = topLayer[p.x][p.y];
    }
    for (const DrawnApart &m : apart->movers)
      if (m.x == x && m.y == y && m.z > top) top = m.z;
    for (int z = 0; z <= top; z++) {
      for (const PutOff &p : apart->putOff)
        if (p.toX == x && p.toY == y && z > p.upTo && z <= topLayer[p.x][p.y]) {
          // The position is that of the column put off, not of the one whose turn it is: only the
          // time of drawing changes, not the place.
          const DrawPosition at = cellDrawPosition(cam, ox, oy, p.x, p.y, z);
          drawCellBut(cells[p.x][p.y][z], target, at.x, at.y, view, *apart);
        }
      if (z <= own) {
        const DrawPosition at = cellDrawPosition(cam, ox, oy, x, y, z);
        drawCellBut(cells[x][y][z], target, at.x, at.y, view, *apart);
      }
      for (const DrawnApart &m : apart->movers)
        if (m.x == x && m.y == y && m.z == z) {
          // The qualified call runs Obj's own draw even where the object's class overrides it,
          // which gives a mover on its way the plain look.
          if (m.resting)
            m.obj->draw(target, m.px, m.py + m.obj->lift, view);
          else
            m.obj->Obj::draw(target, m.px, m.py + m.obj->lift, view);
        }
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
  // Adding 3 is one step back modulo 4 without going negative: 0 becomes 3, while (0 - 1) % 4
  // would be -1, a camera drawScene draws nothing for.
  camera = (camera + 3) % 4;
  recountRenderPos();
}

// Works in passes over the list. An object whose move down succeeds stays in for the next pass, so
// objects fall side by side rather than one after the other; it leaves once the move is refused.
// The watch is told once, even when the list is empty.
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

// Checks every requirement without stopping at the first unmet one, since the counts must be
// complete. With no requirements at all the level counts as completed.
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

// The nesting, z outermost and x innermost, yields the order of cellIndex: on a 4 by 3 map, cell
// (1, 2, 1) has index 1 + 4 * (2 + 3 * 1) = 21. The pointers stay owned by their cells.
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
