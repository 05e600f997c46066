// Where to click to name a cell, for the tests of clicks on the scene.
#ifndef ISOBOX_TESTS_CLICKING_H
#define ISOBOX_TESTS_CLICKING_H

#include <cstdint>

class LevelMap;

namespace clicking {

// A picture pixel whose click names `cell` (x + sizeX * (y + sizeY * z)) as
// the place to stand, in a picture of the scene drawn with its origin at
// (originX, originY): a pixel of the cell's top face, from its centre
// outwards, which something in front may hide, and not on a box (a click
// on a box the figure can push chooses it). False when there is none.
bool pixelNaming(const LevelMap &m, uint32_t cell, int originX, int originY, int *px, int *py);

// The centre pixel of the face at height h of cell (x, y, z).
void faceCentre(const LevelMap &m, int x, int y, int z, int h, int originX, int originY, int *px, int *py);

}  // namespace clicking

#endif
