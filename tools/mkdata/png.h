// A small PNG writer (8-bit RGB or RGBA, no interlace) for the preview
// pictures and the desktop icons.
#ifndef ISOBOX_MKDATA_PNG_H
#define ISOBOX_MKDATA_PNG_H

#include <cstdint>
#include <vector>

#include "image.h"

namespace mkdata {

// The bytes of a PNG file showing `img`; masked pixels keep their pink.
std::vector<uint8_t> encodePng(const Image& img);

// The bytes of an 8-bit RGBA PNG of w x h pixels, 4 bytes a pixel, rows top
// first (the desktop icons, whose edges are partly transparent).
std::vector<uint8_t> encodePngRgba(int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace mkdata

#endif
