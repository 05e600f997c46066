// One decode from the bytes to the bitmap, around the scan decoder the
// caller picks, and the walk over the MCUs that every scan decoder makes.
#ifndef ISOBOX_JPEG_DECODE_H
#define ISOBOX_JPEG_DECODE_H

#include <allegro.h>

#include <cstddef>

#include "jpeg/headers.h"
#include "jpeg/jpeg.h"

// Decodes the scan that starts at ctx->pos into the 24-bit bitmap of the
// frame's size.
typedef void (*jpeg_scan_decoder)(jpeg_context *ctx, const scan_layout &layout, BITMAP *bmp);

// Parses the headers of data[0 .. length-1] (length may be JPEG_UNBOUNDED),
// decodes the scan with `scan`, fills the 3-3-2 palette (pal or one of its
// own) and converts the picture to the depth _color_load_depth(24, 0) asks
// for. Null when the data is no JPEG we decode or a bitmap cannot be made.
BITMAP *decode_jpeg(const void *data, size_t length, RGB *pal, jpeg_scan_decoder scan);

// The position of the MCU being decoded, from the top left in rows, and the
// restart markers a DRI segment puts after every restart_interval MCUs.
class mcu_cursor {
 public:
  mcu_cursor(const jpeg_context *ctx, const scan_layout &layout)
      : width_(ctx->image_width),
        height_(ctx->image_height),
        mcu_w_(layout.mcu_w),
        mcu_h_(layout.mcu_h),
        interval_((ctx->markers & JPEG_M_DRI) ? ctx->restart_interval : 0) {}

  int x() const { return x_; }
  int y() const { return y_; }
  // Moves to the next MCU. True when a restart marker comes first: the DC
  // predictions start again from 0 and the reading from after the marker.
  bool step() {
    x_ += mcu_w_;
    if (x_ >= width_) {
      x_ = 0;
      y_ += mcu_h_;
    }
    if (interval_ > 0 && ++since_restart_ == interval_) {
      since_restart_ = 0;
      return true;
    }
    return false;
  }
  // True when the MCU rows cover the whole picture.
  bool done() const { return y_ >= height_; }

 private:
  int width_, height_, mcu_w_, mcu_h_, interval_;
  int x_ = 0, y_ = 0, since_restart_ = 0;
};

#endif
