// The desktop icon: a small scene of the game's own tiles and figure (a box,
// a mark and Bob on a grass platform), fitted into square
// RGBA pictures of the sizes desktops ask for.
#ifndef ISOBOX_MKDATA_ICON_H
#define ISOBOX_MKDATA_ICON_H

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace mkdata {

// 32, 48, 64, 128 and 256 pixels.
const std::vector<int>& iconSizes();

// The scene at the tiles' own pixel size, cropped to what is drawn; the
// rest is the mask colour.
Image iconScene();

// The scene fitted, centred, into `size` x `size` RGBA pixels (4 bytes a
// pixel, rows top first); outside the scene everything is transparent.
std::vector<uint8_t> iconPixels(const Image& scene, int size);

struct IconPicture {
  int size;
  std::string name;           // "isobox-<size>.png"
  std::vector<uint8_t> png;
};
std::vector<IconPicture> makeIcons();

}  // namespace mkdata

#endif
