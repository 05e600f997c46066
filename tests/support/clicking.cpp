/*
 * Finds a click position by trial: the centre of a cell's top face is projected to a pixel, and
 * pixels around it are put through the picking functions until one names the cell.
 */
#include "support/clicking.h"

#include "objects/objects.h"
#include "play/clicks.h"
#include "world/level.h"
#include "world/projection.h"

namespace clicking {

void faceCentre(const LevelMap &m, int x, int y, int z, int h, int originX, int originY, int *px, int *py) {
  const DrawPosition c = faceCentrePixel(
      cellDrawPosition(m.camera, originX + m.renderOffsetX, originY + m.renderOffsetY, x, y, z), h);
  *px = c.x;
  *py = c.y;
}

bool pixelNaming(const LevelMap &m, uint32_t cell, int originX, int originY, int *px, int *py) {
  const uint32_t sx = static_cast<uint32_t>(m.sizeX), sy = static_cast<uint32_t>(m.sizeY);
  int cx = 0, cy = 0;
  // Undoes x + sx * (y + sy * z): with sx 5 and sy 3, cell 22 gives x 2, y 1, z 1.
  faceCentre(m, static_cast<int>(cell % sx), static_cast<int>(cell / sx % sy), static_cast<int>(cell / (sx * sy)), 0,
             originX, originY, &cx, &cy);
  // The window is about twice as wide as high, reaching 15 pixels sideways and 7 up or down.
  for (int r = 0; r < 16; r++)
    for (int dy = -r / 2; dy <= r / 2; dy++)
      for (int dx = -r; dx <= r; dx++) {
        uint32_t named = 0;
        const PickedCell p = cellUnderPoint(m, originX, originY, cx + dx, cy + dy);
        if (!standingCellOf(m, p, &named) || named != cell) continue;
        if (m.cells[p.x][p.y][p.z]->topObj()->hasClass(class_Box)) continue;
        *px = cx + dx;
        *py = cy + dy;
        return true;
      }
  return false;
}

}  // namespace clicking
