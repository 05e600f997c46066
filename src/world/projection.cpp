#include "world/projection.h"

#include <allegro.h>

#include "world/level.h"

namespace {

// Rounds n / 64 to the nearest whole number; n is odd, so there is no tie
// to break.
int nearestOf64ths(int n) {
  const int m = n + 32;
  return m >= 0 ? m / 64 : -((-m + 63) / 64);
}

// Twice the offsets of a pixel's centre from the centre of a cell's top
// face: across (odd, so never 0) and down.
struct Offsets {
  int across, down;
};
Offsets offsetsFrom(DrawPosition drawn, int px, int py) {
  return {2 * (px - drawn.x - 16) + 1, 2 * (py - (drawn.y - 7)) + 1};
}

// Whether the face at height h holds the pixel: |across| / 32 + |down'| /
// 16 < 1, with down' the offset from that face's centre, 2h higher.
bool faceHolds(Offsets o, int h) {
  const int down = o.down + 2 * h;
  return (o.across < 0 ? -o.across : o.across) + 2 * (down < 0 ? -down : down) < 32;
}

// Whether some face between heights low and high holds the pixel: the
// nearest of them lies as far down as the pixel, clamped to the block.
bool blockHolds(Offsets o, int low, int high) {
  const int across = o.across < 0 ? -o.across : o.across;
  const int down = o.down + 2 * low, span = 2 * (high - low);
  const int apart = down > 0 ? down : (down < -span ? -span - down : 0);
  return across + 2 * apart < 32;
}

// Stairs rise to their high side, a whole layer, though a figure stands on
// them half way up: an object without an image is outlined up to whole
// layers.
int outlineHeight(int height) { return (height + 19) / 20 * 20; }

// Whether the object, drawn at `drawn` under `camera`, covers the pixel:
// where its image draws (the look of a box on a mark has the box's own
// outline), or, for an object without one, its block.
bool objectHolds(const Obj &o, int camera, DrawPosition drawn, int px, int py) {
  BITMAP *image = o.images[camera];
  if (!image) {
    const int height = o.height > 0 ? o.height : 0;
    return blockHolds(offsetsFrom(drawn, px, py), o.lift, o.lift + outlineHeight(height));
  }
  const int ix = px - drawn.x, iy = py - (drawn.y - o.lift - o.bottomRows[camera]);
  if (ix < 0 || iy < 0 || ix >= image->w || iy >= image->h) return false;
  return getpixel(image, ix, iy) != bitmap_mask_color(image);
}

}  // namespace

PickedCell cellUnderPoint(const LevelMap &map, int originX, int originY, int px, int py) {
  PickedCell picked;
  const int camera = map.camera;
  if (camera < 0 || camera > 3) return picked;
  const int ox = originX + map.renderOffsetX, oy = originY + map.renderOffsetY;
  forEachColumnInDrawingOrder(map.sizeX, map.sizeY, camera, [&](int x, int y) {
    const int top = map.topLayer[x][y];
    if (top < 0) return;
    const DrawPosition ground = cellDrawPosition(camera, ox, oy, x, y, 0);
    // Images are drawn rightwards from their left edge: the columns that
    // begin right of the pixel cannot cover it.
    if (px < ground.x) return;
    for (int z = 0; z <= top; z++) {
      const Cell *c = map.cells[x][y][z];
      const DrawPosition drawn{ground.x, ground.y - 20 * z};
      bool holds = false;
      for (int i = 0; i < c->count && !holds; i++) holds = objectHolds(*c->objs[i], camera, drawn, px, py);
      if (!holds) continue;
      // Drawn later, so in front of whatever held the pixel before.
      picked.found = true;
      picked.x = x;
      picked.y = y;
      picked.z = z;
      picked.onTop = faceHolds(offsetsFrom(drawn, px, py), c->stackHeight > 0 ? c->stackHeight : 0);
    }
  });
  return picked;
}

PickedCell cellOfLayerAt(const LevelMap &map, int originX, int originY, int z, int px, int py) {
  PickedCell picked;
  if (z < 0 || z >= map.sizeZ || map.camera < 0 || map.camera > 3) return picked;
  const int ox = originX + map.renderOffsetX, oy = originY + map.renderOffsetY;
  // The pixel's centre in steps of the grid's axes on the screen, as 32nds
  // of a step across and 16ths of a step down from the top face of cell
  // (0, 0, z); the face of a cell holds it when both of the grid's own
  // coordinates round to the cell's.
  const int across = 2 * (px - ox - 16) + 1, down = 2 * (py - oy + 20 * z + 7) + 1;
  const int p = across + 2 * down, q = across - 2 * down;
  int x = 0, y = 0;
  switch (map.camera) {
    case 0: x = nearestOf64ths(q), y = nearestOf64ths(p); break;
    case 1: x = nearestOf64ths(-p), y = nearestOf64ths(q); break;
    case 2: x = nearestOf64ths(-q), y = nearestOf64ths(-p); break;
    default: x = nearestOf64ths(p), y = nearestOf64ths(-q); break;
  }
  if (x < 0 || x >= map.sizeX || y < 0 || y >= map.sizeY) return picked;
  picked.found = true;
  picked.x = x;
  picked.y = y;
  picked.z = z;
  picked.onTop = true;
  return picked;
}
