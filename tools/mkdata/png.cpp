#include "png.h"

#include <zlib.h>

#include <cstring>

namespace mkdata {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

// A whole file: the signature, the header for 8-bit samples of the colour
// type given (2 truecolour, 6 truecolour with alpha; deflate, no filter set,
// no interlace), the rows in one IDAT deflated at level 9, the end. `rows`
// holds each row's filter byte and samples. Empty when deflating fails.
std::vector<uint8_t> pngFile(int w, int h, uint8_t colourType, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(w));
  put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  chunk(out, "IHDR", ihdr);

  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> z(size);
  if (compress2(z.data(), &size, rows.data(), uLong(rows.size()), 9) != Z_OK) return {};
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& img) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(img.h) * (1 + 3 * size_t(img.w)));
  for (int y = 0; y < img.h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < img.w; ++x) {
      Rgb c = img.at(x, y);
      raw.push_back(uint8_t(c.r));
      raw.push_back(uint8_t(c.g));
      raw.push_back(uint8_t(c.b));
    }
  }
  return pngFile(img.w, img.h, 2, raw);
}

std::vector<uint8_t> encodePngRgba(int w, int h, const std::vector<uint8_t>& rgba) {
  if (w <= 0 || h <= 0 || rgba.size() != size_t(w) * h * 4) return {};
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (1 + 4 * size_t(w)));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba.begin() + size_t(y) * w * 4, rgba.begin() + size_t(y + 1) * w * 4);
  }
  return pngFile(w, h, 6, raw);
}

}  // namespace mkdata
