#include "icon.h"

#include <algorithm>
#include <tuple>

#include "art.h"
#include "png.h"

namespace mkdata {
namespace {

// Indices into makeTiles() and makePlayer().
enum { kWallEarth = 1, kBox = 4, kMark = 5 };
enum { kStandWest = 3 };

struct Piece {
  int x, y, z;
  bool figure;  // a player image rather than a tile
  int image;
};

// A 2 x 2 grass platform; on it a box, a mark, and Bob behind them,
// turned towards the box.
const Piece kScene[] = {
    {0, 0, 0, false, kWallEarth}, {1, 0, 0, false, kWallEarth}, {0, 1, 0, false, kWallEarth},
    {1, 1, 0, false, kWallEarth}, {0, 0, 1, true, kStandWest}, {1, 0, 1, false, kMark},
    {0, 1, 1, false, kBox},
};

}  // namespace

const std::vector<int>& iconSizes() {
  static const std::vector<int> sizes = {32, 48, 64, 128, 256};
  return sizes;
}

Image iconScene() {
  const std::vector<NamedImage> tiles = makeTiles(), player = makePlayer();
  // The game's projection under its fourth camera: one step in x goes 16
  // pixels right and 8 down, one in y 16 left and 8 down, a layer 20 up.
  // Images stand with their bottom row on the cell's front corner.
  std::vector<Piece> order(std::begin(kScene), std::end(kScene));
  std::stable_sort(order.begin(), order.end(), [](const Piece& a, const Piece& b) {
    return std::make_tuple(a.x + a.y, a.x - a.y, a.z) < std::make_tuple(b.x + b.y, b.x - b.y, b.z);
  });
  const int W = 160, H = 160, ox = 64, oy = 80;
  Image canvas(W, H);
  for (const Piece& p : order) {
    const Image& img = p.figure ? player[p.image].img : tiles[p.image].img;
    const int left = ox + 16 * (p.x - p.y), bottom = oy + 8 * (p.x + p.y) - 20 * p.z;
    canvas.blit(img, left, bottom - img.h + 1);
  }
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!canvas.masked(x, y)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return Image();
  Image out(x1 - x0 + 1, y1 - y0 + 1);
  out.blit(canvas, -x0, -y0, false);
  return out;
}

std::vector<uint8_t> iconPixels(const Image& scene, int size) {
  std::vector<uint8_t> rgba(size_t(size) * size * 4, 0);
  if (scene.w <= 0 || scene.h <= 0 || size <= 0) return rgba;
  // The scene fills the square but for a margin of a sixteenth on each
  // side. In exact integer units (den per picture pixel, num per scene
  // pixel) every picture pixel takes the coverage-weighted mean of the scene
  // pixels under it, so the result is the same on every machine.
  const long long inner = size - 2 * (size / 16), den = std::max(scene.w, scene.h), num = inner;
  const long long offX = (size * den - scene.w * num) / 2, offY = (size * den - scene.h * num) / 2;
  auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
    return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
  };
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      const long long fx0 = px * den, fx1 = fx0 + den, fy0 = py * den, fy1 = fy0 + den;
      // The scene pixels whose span meets this picture pixel.
      const int sx0 = int(std::max(0LL, (fx0 - offX) / num)), sx1 = int(std::min<long long>(scene.w - 1, (fx1 - offX) / num));
      const int sy0 = int(std::max(0LL, (fy0 - offY) / num)), sy1 = int(std::min<long long>(scene.h - 1, (fy1 - offY) / num));
      long long cover = 0, r = 0, g = 0, b = 0;
      for (int sy = sy0; sy <= sy1; ++sy) {
        const long long wy = overlap(fy0, fy1, offY + sy * num, offY + (sy + 1) * num);
        if (!wy) continue;
        for (int sx = sx0; sx <= sx1; ++sx) {
          const long long w = wy * overlap(fx0, fx1, offX + sx * num, offX + (sx + 1) * num);
          if (!w || scene.masked(sx, sy)) continue;
          const Rgb c = scene.at(sx, sy);
          cover += w, r += w * c.r, g += w * c.g, b += w * c.b;
        }
      }
      if (!cover) continue;
      uint8_t* out = &rgba[(size_t(py) * size + px) * 4];
      out[0] = uint8_t((r + cover / 2) / cover);
      out[1] = uint8_t((g + cover / 2) / cover);
      out[2] = uint8_t((b + cover / 2) / cover);
      out[3] = uint8_t((cover * 255 + den * den / 2) / (den * den));
    }
  return rgba;
}

std::vector<IconPicture> makeIcons() {
  const Image scene = iconScene();
  std::vector<IconPicture> icons;
  for (int size : iconSizes())
    icons.push_back({size, "isobox-" + std::to_string(size) + ".png", encodePngRgba(size, size, iconPixels(scene, size))});
  return icons;
}

}  // namespace mkdata
