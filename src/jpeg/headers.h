// The header parser: the search for the markers up to the scan, one reader
// per marker segment, and the checks that decide whether the scan is one
// the scan decoders draw.
#ifndef ISOBOX_JPEG_HEADERS_H
#define ISOBOX_JPEG_HEADERS_H

#include <cstddef>

#include "jpeg/jpeg.h"

// Bits of jpeg_context::markers.
enum {
  JPEG_M_SOF = 0x01,
  JPEG_M_DHT = 0x02,
  JPEG_M_SOI = 0x04,
  JPEG_M_SOS = 0x08,
  JPEG_M_DQT = 0x10,
  JPEG_M_APP0 = 0x20,
  JPEG_M_DRI = 0x40,
  JPEG_M_NEEDED = 0x3F
};

// Result of a segment reader when its bytes run past the end of the data.
const int JPEG_TRUNCATED = 9;

// How the scan's MCUs are made up.
struct scan_layout {
  int luma;     // luminance blocks per MCU
  int colour;   // 1 for Y, Cb, Cr; 0 for greyscale
  int mcu_w, mcu_h;
};

// Zeroes the context and reads the headers of data[0 .. length-1] (length
// may be JPEG_UNBOUNDED), leaving pos at the first byte of the scan. False
// when the data is no JPEG we decode.
bool parse_headers(jpeg_context *ctx, const unsigned char *data, size_t length,
                   scan_layout *layout);

#endif
