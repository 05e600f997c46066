// A plain truecolour picture that the art is drawn into before it becomes an
// Allegro bitmap or a datafile object. Keeping our own pixels (rather than
// drawing into Allegro bitmaps) makes every byte of the output independent of
// the library's colour shifts and of the run-time colour depth.
#ifndef ISOBOX_MKDATA_IMAGE_H
#define ISOBOX_MKDATA_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkdata {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }

// Allegro's mask colour for truecolour bitmaps: pixels of this colour are
// left out by draw_sprite.
constexpr Rgb kMask{255, 0, 255};

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;

  Image() = default;
  Image(int width, int height, Rgb fill = kMask) : w(width), h(height), px(size_t(width) * height, fill) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  Rgb at(int x, int y) const { return px[size_t(y) * w + x]; }
  // Writes are clipped, and a drawn colour never equals the mask colour by
  // accident (that would punch a hole into the sprite).
  void set(int x, int y, Rgb c);
  bool masked(int x, int y) const { return at(x, y) == kMask; }
  // Copies `src` with its top left corner at (x, y); masked source pixels
  // are skipped when `masked` is true.
  void blit(const Image& src, int x, int y, bool masked = true);
  // Nearest-neighbour enlargement, for the preview sheets.
  Image scaled(int factor) const;
};

Rgb clampRgb(int r, int g, int b);
// Multiplies a colour by num/256, rounding to the nearest value.
Rgb shade(Rgb c, int num);
// Linear blend, t in 0..256 (0 gives a, 256 gives b).
Rgb mix(Rgb a, Rgb b, int t);
// Small deterministic hash noise, 0..255, for textures.
int noise(int x, int y, int seed);

void fillRect(Image& img, int x1, int y1, int x2, int y2, Rgb c);  // corners inclusive
void drawLine(Image& img, int x1, int y1, int x2, int y2, Rgb c);

}  // namespace mkdata

#endif
