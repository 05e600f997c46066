// Fuzzes load_memory_jpg with a length, and holds the fast decoder to the
// plain one: for every input both give null, or both give the same pixels.
// libFuzzer hands over a buffer of exactly `size` bytes, so any read past the
// end is caught by AddressSanitizer.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "jpeg/jpeg.h"
#include "reference/jpeg_reference.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  set_color_depth(24);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PALETTE pal;
  BITMAP *fast = load_memory_jpg(data, static_cast<long>(size), pal);
  BITMAP *plain = load_memory_jpg_reference(data, static_cast<long>(size), pal);
  if (!fast != !plain) {
    fprintf(stderr, "fast %s, plain %s\n", fast ? "decoded" : "null", plain ? "decoded" : "null");
    abort();
  }
  if (fast) {
    if (fast->w != plain->w || fast->h != plain->h) abort();
    for (int y = 0; y < fast->h; ++y)
      for (int x = 0; x < fast->w; ++x)
        if (getpixel(fast, x, y) != getpixel(plain, x, y)) {
          fprintf(stderr, "pixel (%d, %d) differs\n", x, y);
          abort();
        }
    destroy_bitmap(fast);
    destroy_bitmap(plain);
  }
  return 0;
}
