#include "jpeg/decode.h"

#include <allegro/internal/aintern.h>

namespace {

// Brings the 24-bit picture to the depth the caller wants. 8-bit output is
// mapped onto the 3-3-2 palette, so that the palette handed back is the one
// the bitmap's indices refer to (the library's own conversion would build an
// optimised palette instead, lost when the caller passed no palette).
BITMAP *to_depth(BITMAP *bmp, RGB *pal, int depth) {
  if (depth == 24) return bmp;
  if (depth != 8) return _fixup_loaded_bitmap(bmp, pal, depth);
  BITMAP *b8 = create_bitmap_ex(8, bmp->w, bmp->h);
  if (!b8) {
    destroy_bitmap(bmp);
    return nullptr;
  }
  RGB_MAP map;
  create_rgb_table(&map, pal, nullptr);
  RGB_MAP *old = rgb_map;
  rgb_map = &map;
  blit(bmp, b8, 0, 0, 0, 0, bmp->w, bmp->h);
  rgb_map = old;
  destroy_bitmap(bmp);
  return b8;
}

}  // namespace

BITMAP *decode_jpeg(const void *data, size_t length, RGB *pal, jpeg_scan_decoder scan) {
  if (!data) return nullptr;
  jpeg_context ctx;
  scan_layout lay;
  if (!parse_headers(&ctx, static_cast<const unsigned char *>(data), length, &lay)) return nullptr;

  int depth = _color_load_depth(24, 0);
  BITMAP *bmp = create_bitmap_ex(24, ctx.image_width, ctx.image_height);
  if (!bmp) return nullptr;
  scan(&ctx, lay, bmp);

  PALETTE own;
  RGB *p = pal ? pal : own;
  generate_332_palette(p);
  return to_depth(bmp, p, depth);
}
