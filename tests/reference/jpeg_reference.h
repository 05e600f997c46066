// The plain JPEG decoder: the yardstick the game's fast decoder is held to.
// The tests, the fuzzer and the benchmark compare the two decoders' pixels;
// the game never links this.
#ifndef ISOBOX_TESTS_REFERENCE_JPEG_REFERENCE_H
#define ISOBOX_TESTS_REFERENCE_JPEG_REFERENCE_H

#include <allegro.h>

// load_memory_jpg's decode with the same headers, the same bounds and the
// same results, but the scan read one bit at a time through decode_block and
// drawn one pixel at a time through putpixel_lc.
BITMAP *load_memory_jpg_reference(const void *data, long length, RGB *pal);

#endif
