/*
 * Pixel work on Image: clipped writes, copies, enlargement, colour arithmetic, noise and simple
 * shapes. The shapes draw through Image::set, which keeps the mask colour out, while blit and
 * scaled store pixels directly and so can carry the mask colour over.
 */
#include "image.h"

#include <algorithm>
#include <cstdlib>

namespace mkdata {

void Image::set(int x, int y, Rgb c) {
  if (!inside(x, y)) return;
  // The mask colour is nudged to 255, 1, 255, so a masked copy still draws it.
  if (c == kMask) c.g = 1;
  px[size_t(y) * w + x] = c;
}

void Image::blit(const Image& src, int x, int y, bool masked) {
  for (int sy = 0; sy < src.h; ++sy)
    for (int sx = 0; sx < src.w; ++sx) {
      Rgb c = src.at(sx, sy);
      if (masked && c == kMask) continue;
      if (inside(x + sx, y + sy)) px[size_t(y + sy) * w + x + sx] = c;
    }
}

Image Image::scaled(int factor) const {
  Image out(w * factor, h * factor);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.px[size_t(y) * out.w + x] = at(x / factor, y / factor);
  return out;
}

Rgb clampRgb(int r, int g, int b) {
  return Rgb{std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
}

Rgb shade(Rgb c, int num) {
  return clampRgb((c.r * num + 128) >> 8, (c.g * num + 128) >> 8, (c.b * num + 128) >> 8);
}

Rgb mix(Rgb a, Rgb b, int t) {
  // The shift rounds each step down, negative differences too: at t = 128, 9 towards 10 gives 9,
  // and 10 towards 9 also gives 9.
  return clampRgb(a.r + (((b.r - a.r) * t) >> 8), a.g + (((b.g - a.g) * t) >> 8), a.b + (((b.b - a.b) * t) >> 8));
}

int noise(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return int(h & 255u);
}

void fillRect(Image& img, int x1, int y1, int x2, int y2, Rgb c) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) img.set(x, y, c);
}

// Bresenham's line in any direction, both ends drawn; err decides after each pixel whether to step
// in x, in y or in both.
void drawLine(Image& img, int x1, int y1, int x2, int y2, Rgb c) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    img.set(x1, y1, c);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

}  // namespace mkdata
