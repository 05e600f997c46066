// From decoded samples to the pixels of the 24-bit picture: the colour
// formulas, the plain pixel by pixel output, and the fast path's writer of
// whole MCUs, which gives the same pixels.
#ifndef ISOBOX_JPEG_PIXELS_H
#define ISOBOX_JPEG_PIXELS_H

#include <allegro.h>

#include "jpeg/headers.h"

// Draws one greyscale pixel: Y clamped to 0..255.
void putpixel_grey(BITMAP *bmp, int x, int y, int Y);

// Where the three channels of a 24-bit pixel go.
struct pixel_format {
  int rs, gs, bs;
  // With the channels on byte boundaries (as always at 24 bits), the byte
  // each one lands in; bytes is false otherwise.
  bool bytes;
  int ro, go, bo;
  pixel_format(int r, int g, int b);
  unsigned pack(int r, int g, int b) const {
    return (static_cast<unsigned>(r) << rs) | (static_cast<unsigned>(g) << gs) |
           (static_cast<unsigned>(b) << bs);
  }
};

// The chroma terms of chroma values 0 to 255, built once per decode.
struct colour_tables {
  int r[256], b[256];
  bool r_near[256], b_near[256];
  colour_tables();
};

// Writes decoded MCUs straight into the lines of a 24-bit memory bitmap.
class mcu_writer {
 public:
  mcu_writer(BITMAP *bmp, const scan_layout &layout);
  // The MCU whose top left pixel is (x, y), from its luminance blocks 0 to
  // 3 and its Cb and Cr blocks 4 and 5; what lies outside the bitmap is
  // dropped.
  void write(int x, int y, const int (*blocks)[64]) const;

 private:
  BITMAP *bmp_;
  scan_layout layout_;
  pixel_format fmt_;
  colour_tables tab_;
};

#endif
