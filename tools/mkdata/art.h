// The game's pictures, all drawn in code: tiles, player figure, buttons,
// mouse pointer and the background.
#ifndef ISOBOX_MKDATA_ART_H
#define ISOBOX_MKDATA_ART_H

#include <string>
#include <vector>

#include "image.h"

namespace mkdata {

struct GlyphFont;

struct NamedImage {
  std::string name;
  Image img;
};

// Tile sizes: the ground face of a cell is 32 x 16 pixels and a full block
// 20 pixels tall, so a block image is 32 x 36 and a flat tile 32 x 16. The
// bottom row of every tile is the row of the ground face's front corner.
constexpr int kTileW = 32;
constexpr int kGroundH = 16;
constexpr int kBlockRise = 20;
constexpr int kBlockH = kGroundH + kBlockRise;
constexpr int kPlayerH = 40;

// The eleven tiles in catalogue order: floor, wall_0..2, box, mark,
// stairs_0..3, edit.
std::vector<NamedImage> makeTiles();
// box_on_mark: the box tile's look for a box on a mark (data/marked.dat).
std::vector<NamedImage> makeMarkedTiles();
// stand_north, stand_east, stand_south, stand_west.
std::vector<NamedImage> makePlayer();
// button_exit, button_exit_hl, button_reset, ..., button_camclock_hl.
std::vector<NamedImage> makeButtons();
Image makeMouse();
// 640 x 480; the labels of the status panel are set in `font`.
Image makeBackground(const GlyphFont& font);

}  // namespace mkdata

#endif
