// A small baseline JPEG encoder: JFIF header, 8-bit samples, Y/Cb/Cr with
// 2 x 2 luminance sampling, quantisation and Huffman tables 0 and 1 (the
// standard example tables), one interleaved scan, no restart markers. All
// arithmetic is integer, so the bytes depend on nothing but the picture and
// the quality.
#ifndef ISOBOX_MKDATA_JPEG_ENCODER_H
#define ISOBOX_MKDATA_JPEG_ENCODER_H

#include <cstdint>
#include <vector>

#include "image.h"

namespace mkdata {

// quality 1..100 scales the standard quantisation tables as the IJG tools do.
std::vector<uint8_t> encodeJpeg(const Image& img, int quality);

}  // namespace mkdata

#endif
