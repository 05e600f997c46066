// The fast scan decoder, which load_memory_jpg runs: a 64-bit bit buffer,
// table lookups for short Huffman codes, SIMD inverse DCTs and whole rows
// written into the bitmap. Its pixels are those of the plain decode through
// decode_block and putpixel_lc, for every input, corrupt or not.
#ifndef ISOBOX_JPEG_SCAN_H
#define ISOBOX_JPEG_SCAN_H

#include <allegro.h>

#include "jpeg/headers.h"
#include "jpeg/jpeg.h"

// A jpeg_scan_decoder.
void fast_scan(jpeg_context *ctx, const scan_layout &layout, BITMAP *bmp);

#endif
