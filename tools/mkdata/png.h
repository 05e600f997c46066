// A small PNG writer (8-bit RGB, no interlace) for the preview pictures.
#ifndef ISOBOX_MKDATA_PNG_H
#define ISOBOX_MKDATA_PNG_H

#include <cstdint>
#include <vector>

#include "image.h"

namespace mkdata {

// The bytes of a PNG file showing `img`; masked pixels keep their pink.
std::vector<uint8_t> encodePng(const Image& img);

}  // namespace mkdata

#endif
