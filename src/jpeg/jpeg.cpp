// The decoder's entry points. The stages live in their own units: the
// bounded reader (reader), the header parser (headers), the decode around a
// scan decoder (decode), the fast scan decoder (scan) with its inverse DCTs
// (idct) and pixel writer (pixels), and the plain block decoder (block).
#include "jpeg/jpeg.h"

#include <allegro/internal/aintern.h>

#include <climits>
#include <cstdint>

#include "jpeg/decode.h"
#include "jpeg/scan.h"

BITMAP *load_memory_jpg(const void *data, long length, RGB *pal) {
  if (length <= 0) return nullptr;
  return decode_jpeg(data, static_cast<size_t>(length), pal, fast_scan);
}

BITMAP *load_memory_jpg(const void *data, RGB *pal) {
  return decode_jpeg(data, JPEG_UNBOUNDED, pal, fast_scan);
}

BITMAP *load_jpg(const char *filename, RGB *pal) {
  if (!filename) return nullptr;
  uint64_t size = file_size_ex(filename);
  if (size == 0 || size > static_cast<uint64_t>(LONG_MAX)) return nullptr;
  void *buf = _al_malloc(static_cast<size_t>(size));
  if (!buf) return nullptr;
  PACKFILE *f = pack_fopen(filename, "r");
  if (!f) {
    _al_free(buf);
    return nullptr;
  }
  long got = pack_fread(buf, static_cast<long>(size), f);
  pack_fclose(f);
  BITMAP *bmp = got > 0 ? load_memory_jpg(buf, got, pal) : nullptr;
  _al_free(buf);
  return bmp;
}
