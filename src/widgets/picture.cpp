#include "widgets/picture.h"

#include <cstdint>
#include <cstring>

namespace {

Placement shown;
// The borders around a centred picture are painted black once: nothing
// else draws there, and the library restores what its pointer covers.
bool bordersPainted = false;

// The enlarged copy of the pointer image last asked for.
BITMAP *pointerSource = nullptr;
BITMAP *pointerEnlarged = nullptr;

// Division rounding down, so that the pixels left of and above the picture
// map to -1 and below rather than to its first row or column.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One row of pixels, each repeated `scale` times. The common factors get
// loops of their own, which the compiler unrolls.
template <typename Pixel, int Scale>
void widenRow(const Pixel *from, Pixel *to, int count) {
  for (int i = 0; i < count; i++) {
    const Pixel p = from[i];
    for (int k = 0; k < Scale; k++) *to++ = p;
  }
}

// A 16-bit pixel doubled is one 32-bit store: the compiler does not find
// that on its own, and the plain loop runs at half the speed.
void widenRow16By2(const uint16_t *from, uint16_t *to, int count) {
  for (int i = 0; i < count; i++) {
    const uint32_t pair = uint32_t(from[i]) * 0x10001u;
    std::memcpy(to + 2 * i, &pair, sizeof pair);
  }
}

template <typename Pixel>
void widenRow(const Pixel *from, Pixel *to, int count, int scale) {
  switch (scale) {
    case 2: widenRow<Pixel, 2>(from, to, count); return;
    case 3: widenRow<Pixel, 3>(from, to, count); return;
    default:
      for (int i = 0; i < count; i++) {
        const Pixel p = from[i];
        for (int k = 0; k < scale; k++) *to++ = p;
      }
  }
}

// 24-bit pixels are three bytes each, with no type of their own.
void widenRow24(const uint8_t *from, uint8_t *to, int count, int scale) {
  for (int i = 0; i < count; i++, from += 3)
    for (int k = 0; k < scale; k++, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
}

void widen(int bytesPerPixel, uintptr_t from, uintptr_t to, int count, int scale) {
  switch (bytesPerPixel) {
    case 1: widenRow(reinterpret_cast<const uint8_t *>(from), reinterpret_cast<uint8_t *>(to), count, scale); return;
    case 2:
      if (scale == 2) widenRow16By2(reinterpret_cast<const uint16_t *>(from), reinterpret_cast<uint16_t *>(to), count);
      else widenRow(reinterpret_cast<const uint16_t *>(from), reinterpret_cast<uint16_t *>(to), count, scale);
      return;
    case 3: widenRow24(reinterpret_cast<const uint8_t *>(from), reinterpret_cast<uint8_t *>(to), count, scale); return;
    default: widenRow(reinterpret_cast<const uint32_t *>(from), reinterpret_cast<uint32_t *>(to), count, scale); return;
  }
}

void paintBorders(BITMAP *target, const Placement &p, int w, int h) {
  const int x2 = p.x + w * p.scale, y2 = p.y + h * p.scale;
  if (p.y > 0) rectfill(target, 0, 0, target->w - 1, p.y - 1, 0);
  if (y2 < target->h) rectfill(target, 0, y2, target->w - 1, target->h - 1, 0);
  if (p.x > 0) rectfill(target, 0, p.y, p.x - 1, y2 - 1, 0);
  if (x2 < target->w) rectfill(target, x2, p.y, target->w - 1, y2 - 1, 0);
}

}  // namespace

int toGameX(const Placement &p, int screenX) { return floorDiv(screenX - p.x, p.scale); }
int toGameY(const Placement &p, int screenY) { return floorDiv(screenY - p.y, p.scale); }

void showAt(const Placement &p) {
  shown = p;
  bordersPainted = false;
}

const Placement &shownPlacement() { return shown; }

bool enlargeInto(BITMAP *picture, BITMAP *target, int scale, int x, int y) {
  const int w = picture->w, h = picture->h;
  const int depth = bitmap_color_depth(picture);
  if (scale < 1 || depth != bitmap_color_depth(target) || x < 0 || y < 0 || x + w * scale > target->w ||
      y + h * scale > target->h)
    return false;
  const int bpp = (depth + 7) / 8;
  const size_t rowBytes = size_t(w) * scale * bpp;
  // Through the library's line access, so that on the screen every line
  // written also reaches the display.
  acquire_bitmap(target);
  for (int row = 0; row < h; row++) {
    const int top = y + row * scale;
    const uintptr_t first = bmp_write_line(target, top) + uintptr_t(x) * bpp;
    widen(bpp, reinterpret_cast<uintptr_t>(picture->line[row]), first, w, scale);
    for (int k = 1; k < scale; k++) {
      const uintptr_t again = bmp_write_line(target, top + k) + uintptr_t(x) * bpp;
      std::memcpy(reinterpret_cast<void *>(again), reinterpret_cast<const void *>(first), rowBytes);
    }
  }
  bmp_unwrite_line(target);
  release_bitmap(target);
  return true;
}

void showPicture(BITMAP *picture) {
  if (shown == Placement()) {
    blit(picture, screen, 0, 0, 0, 0, screen->w, screen->h);
    return;
  }
  if (!bordersPainted) {
    paintBorders(screen, shown, picture->w, picture->h);
    bordersPainted = true;
  }
  enlargeInto(picture, screen, shown.scale, shown.x, shown.y);
}

int gameMouseX() { return toGameX(shown, mouse_x); }
int gameMouseY() { return toGameY(shown, mouse_y); }

BITMAP *shownPointer(BITMAP *sprite) {
  if (shown.scale == 1 || sprite == nullptr) return sprite;
  if (sprite == pointerSource && pointerEnlarged) return pointerEnlarged;
  releaseDisplay();
  BITMAP *big = create_bitmap_ex(bitmap_color_depth(sprite), sprite->w * shown.scale, sprite->h * shown.scale);
  if (!big) return sprite;
  enlargeInto(sprite, big, shown.scale, 0, 0);
  pointerEnlarged = big;
  pointerSource = sprite;
  return big;
}

void useGamePointer(BITMAP *sprite) {
  BITMAP *image = shownPointer(sprite);
  set_mouse_sprite(image);
  // The game keeps the library's focus of (1, 1): the tip is the image's
  // pixel (1, 1), which the enlargement spreads from (scale, scale) on.
  if (image != sprite) set_mouse_sprite_focus(shown.scale, shown.scale);
}

void releaseDisplay() {
  if (pointerEnlarged) {
    if (mouse_sprite == pointerEnlarged) set_mouse_sprite(nullptr);
    destroy_bitmap(pointerEnlarged);
  }
  pointerEnlarged = nullptr;
  pointerSource = nullptr;
}
