// The isometric projection both ways: where the renderer draws a cell and
// in which order it visits the columns, and which cell a point of the
// picture shows. The renderer, the clicks of play and the level editor all
// use this one unit, so that a click names what the player sees under the
// pointer.
//
// Geometry, in pixels of the target bitmap. The renderer hands each
// non-empty cell a drawing position (sx, sy), computed by cellDrawPosition
// from the scene origin, the map's offsets for its camera and the cell's
// coordinates; an image is drawn with its left edge at sx and its bottom
// row at sy less its object's lift. The art lays a cell's ground, the face
// where a figure on that layer stands, as a diamond 32 pixels wide and 16
// high whose bottom corner is the lower edge of the image's bottom row.
// So:
//
//   The face of cell (x, y, z) at height h is the diamond centred on the
//   pixel corner (sx + 16, sy - 7 - h): the pixels whose centres (px + 1/2,
//   py + 1/2) satisfy |px + 1/2 - (sx + 16)| / 16 + |py + 1/2 - (sy - 7 - h)|
//   / 8 < 1. No pixel centre lies on a diamond's border, and the diamonds of
//   one height tile the plane: every pixel lies in exactly one of them.
//
//   The top face of cell (x, y, z) is its face at height 0, the floor of
//   layer z, where a figure on that layer stands (on a floor or a mark in
//   that cell, or on the wall or box of the cell below, whose top is the
//   same diamond).
//
//   A non-empty cell's drawn top is its face at the height of its stack
//   (the sum of its objects' heights: 0 for a floor or a mark, 20 for a
//   wall or a box, 10 for stairs, 30 for a figure on stairs).
//
//   A cell covers a pixel where one of its objects draws it: where the
//   object's image for the camera has a pixel that is not the mask colour.
//   An object without an image (a level read by the level tool, which
//   loads no art) covers instead the block of faces from its lift up to
//   its lift plus its height, rounded up to a whole layer of 20 pixels
//   (stairs rise to their high side though a figure stands on them half
//   way up): a floor or a mark its diamond alone, a wall or a box a hexagon,
//   the top with the two sides below it. The game's tiles draw inside these
//   blocks, and a floor and a wall fill theirs.
//
// Both pickers take the scene origin as an argument: the view may follow
// the figure, and then the origin moves.
#ifndef ISOBOX_WORLD_PROJECTION_H
#define ISOBOX_WORLD_PROJECTION_H

class LevelMap;

struct DrawPosition {
  int x, y;
};

// The position the renderer passes to Cell::draw for the cell at (x, y, z)
// under `camera` (0 to 3), with (ox, oy) the scene origin plus the map's
// offsets for that camera (renderOffsetX, renderOffsetY). One layer up is
// 20 pixels up.
inline DrawPosition cellDrawPosition(int camera, int ox, int oy, int x, int y, int z) {
  switch (camera) {
    case 0: return {ox + 16 * (x + y), oy + 8 * (y - x) - 20 * z};
    case 1: return {ox + 16 * (y - x), oy - 8 * (x + y) - 20 * z};
    case 2: return {ox - 16 * (x + y), oy + 8 * (x - y) - 20 * z};
    default: return {ox + 16 * (x - y), oy + 8 * (x + y) - 20 * z};
  }
}

// Calls column(x, y) for every column of a sizeX x sizeY grid in the order
// the renderer draws them under `camera`: diagonal by diagonal, the top of
// the picture first, and along each diagonal from left to right. A camera
// outside 0 to 3 visits nothing.
template <typename Column>
void forEachColumnInDrawingOrder(int sizeX, int sizeY, int camera, Column column) {
  const int sx = sizeX, sy = sizeY;
  switch (camera) {
    case 0:
      for (int d = sx - 1; d >= -(sy - 1); d--)
        for (int x = d, y = 0; x < sx && y < sy; x++, y++)
          if (x >= 0) column(x, y);
      break;
    case 1:
      for (int d = sy - 1; d >= -(sx - 1); d--)
        for (int x = sx - 1, y = d; x >= 0 && y < sy; x--, y++)
          if (y >= 0) column(x, y);
      break;
    case 2:
      for (int d = 0; d <= sx + sy - 2; d++)
        for (int x = d, y = sy - 1; x >= 0 && y >= 0; x--, y--)
          if (x < sx) column(x, y);
      break;
    case 3:
      for (int d = 0; d <= sx + sy - 2; d++)
        for (int x = 0, y = d; x < sx && y >= 0; x++, y--)
          if (y < sy) column(x, y);
      break;
    default:
      break;
  }
}

// The pixel at the centre of a cell's face at height h, as defined above:
// the pixel whose top left corner is the diamond's centre.
inline DrawPosition faceCentrePixel(DrawPosition drawn, int h) { return {drawn.x + 16, drawn.y - 7 - h}; }

// A cell a point of the picture names.
struct PickedCell {
  bool found = false;
  int x = 0, y = 0, z = 0;
  // The pixel lies on the cell's drawn top face, not on one of its sides
  // (or on a part of an image above that face).
  bool onTop = false;
};

// The cell of `map` frontmost under the pixel (px, py) of a picture drawn
// with the scene origin (originX, originY): among the cells that cover the
// pixel, the one the renderer draws last, so a wall in front hides what
// lies behind it, and the pixel shows what the renderer drew there. found
// is false when no cell covers the pixel.
PickedCell cellUnderPoint(const LevelMap &map, int originX, int originY, int px, int py);

// The cell of layer z whose top face holds the pixel, whatever the cell
// holds: (x, y) in the grid, or found false when the diamond that holds the
// pixel lies outside the grid (or z does).
PickedCell cellOfLayerAt(const LevelMap &map, int originX, int originY, int z, int px, int py);

#endif
