// The desktop icons: the committed PNGs are exactly what the art generator
// draws, and read back with a PNG reader of our own (zlib for the
// compression, nothing of the generator) they are square RGBA pictures of
// their size whose scene stands on a transparent ground.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/level_bytes.h"

#ifndef ISOBOX_MKDATA
#error "ISOBOX_MKDATA must name the art generator"
#endif

namespace {

// Both icon tests loop over these sizes, and each size stands for one committed PNG and one the
// generator must write, so a size added here needs its file as well.
const int kSizes[] = {32, 48, 64, 128, 256};

std::string committed(int size) {
  return std::string(ISOBOX_SOURCE_DIR) + "/desktop/icons/isobox-" + std::to_string(size) + ".png";
}

// PNG integers are stored most significant byte first. The casts through uint8_t matter where char
// is signed: a byte of 0x89 would otherwise widen to 0xFFFFFF89 and spoil the bytes above it.
uint32_t be32(const std::string &s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// An 8-bit RGBA PNG without interlace, decoded; `error` says what else it is.
struct Decoded {
  int w = 0, h = 0;
  // Rows run from the top with no padding, four bytes to a pixel. An empty error is the sign of
  // success; after a failure the other fields may be only partly filled.
  std::vector<uint8_t> rgba;
  std::string error;
  // Valid only for a decoded picture with x and y inside it. In a picture 32 wide, pixel (1, 2)
  // has its alpha at (2 * 32 + 1) * 4 + 3 = 263.
  uint8_t alpha(int x, int y) const { return rgba[(size_t(y) * w + x) * 4 + 3]; }
};

// Picks whichever of left, up and upper left lies nearest to a + b - c; ties go to a, then b. For
// 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and the answer is 20.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

Decoded decodePng(const std::string &file) {
  Decoded d;
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return d.error = "no PNG signature", d;
  std::string idat;
  bool ended = false;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, around empty
  // data.
  for (size_t at = 8; at + 12 <= file.size() && !ended;) {
    const uint32_t len = be32(file, at);
    if (at + 12 + len > file.size()) return d.error = "a chunk runs past the end", d;
    const std::string type = file.substr(at + 4, 4), data = file.substr(at + 8, len);
    // The CRC covers the type and the data but not the length, hence the start at + 4 and the
    // count of 4 + len.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(file.data() + at + 4), uInt(4 + len));
    if (crc != be32(file, at + 8 + len)) return d.error = "bad CRC in " + type, d;
    if (type == "IHDR") {
      d.w = int(be32(data, 0)), d.h = int(be32(data, 4));
      if (data[8] != 8 || data[9] != 6 || data[12] != 0)
        return d.error = "not 8-bit RGBA without interlace (depth " + std::to_string(int(data[8])) + ", colour type " +
                         std::to_string(int(data[9])) + ")",
               d;
    } else if (type == "IDAT") {
      // The compressed stream may be split between chunks at any byte, so the pieces are joined
      // before inflating.
      idat += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  // Without an IHDR the sizes are still 0. Missing IDAT data gets past this test and fails at the
  // inflating below.
  if (!ended || d.w <= 0 || d.h <= 0) return d.error = "no IHDR, IDAT or IEND", d;
  const size_t stride = size_t(d.w) * 4;
  // Each row has one filter byte ahead of its pixels: at 32 pixels that is 32 * 129 = 4128 bytes.
  std::vector<uint8_t> raw(d.h * (stride + 1));
  uLongf rawLen = uLongf(raw.size());
  // rawLen goes in as the room available and comes back as the bytes written. A stream that is too
  // short still gives Z_OK, so the length is compared too.
  if (uncompress(raw.data(), &rawLen, reinterpret_cast<const Bytef *>(idat.data()), uLong(idat.size())) != Z_OK ||
      rawLen != raw.size())
    return d.error = "the image data do not inflate to " + std::to_string(raw.size()) + " bytes", d;
  d.rgba.assign(d.h * stride, 0);
  for (int y = 0; y < d.h; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t *in = &raw[y * (stride + 1) + 1];
    uint8_t *out = &d.rgba[y * stride];
    const uint8_t *up = y ? &d.rgba[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // The filters predict from bytes already decoded, so rows go downwards and bytes left to
      // right. Four bytes back is the same channel of the pixel to the left; neighbours outside
      // the picture count as 0.
      const int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
      int v = in[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: return d.error = "unknown filter " + std::to_string(filter), d;
      }
      // The sum is taken modulo 256: 200 + 100 is stored as 44. The average filter needs its own
      // sum unwrapped, which is why a, b and v are ints.
      out[i] = uint8_t(v);
    }
  }
  return d;
}

lvbytes::ProgramRun generator(const std::vector<std::string> &args, const lvbytes::TempDir &scratch) {
  return lvbytes::runProgram(ISOBOX_MKDATA, args, scratch);
}

TEST(DesktopIcons, RegeneratedIconsEqualTheCommittedOnesByteForByte) {
  lvbytes::TempDir dir;
  ASSERT_EQ(generator({"--icon", dir.path("")}, dir).status, 0);
  for (int size : kSizes) {
    const std::string name = "isobox-" + std::to_string(size) + ".png";
    const std::string made = lvbytes::readFile(dir.path(name)), kept = lvbytes::readFile(committed(size));
    // A missing file reads as an empty string, so without this check two missing files would pass
    // as equal.
    ASSERT_FALSE(kept.empty()) << committed(size) << " is missing";
    EXPECT_TRUE(made == kept) << name << " differs from the committed icon: " << made.size() << " bytes against "
                              << kept.size() << "; run isobox-mkdata --icon desktop/icons";
  }
}

TEST(DesktopIcons, EachIconIsASquareRgbaPictureOfItsSizeOnATransparentGround) {
  for (int size : kSizes) {
    SCOPED_TRACE("icon of " + std::to_string(size) + " pixels");
    const Decoded d = decodePng(lvbytes::readFile(committed(size)));
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.w, size);
    ASSERT_EQ(d.h, size);
    // A margin of a sixteenth stays clear all round.
    const int margin = size / 16;
    long clearBorder = 0, border = 0, opaque = 0, partial = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint8_t a = d.alpha(x, y);
        const bool inMargin = x < margin || y < margin || x >= size - margin || y >= size - margin;
        // At 48 pixels the margin is 3, which makes 48 * 48 - 42 * 42 = 540 border pixels, all of
        // which must have alpha 0.
        if (inMargin) border++, clearBorder += a == 0;
        if (a == 255) opaque++;
        else if (a != 0) partial++;
      }
    EXPECT_EQ(clearBorder, border) << "pixels in the margin are not transparent";
    // The scene covers a good part of the square, and its edges are smooth
    // at sizes that are no whole multiple of the scene.
    EXPECT_GT(opaque, long(size) * size / 3);
    // At 32 pixels the bounds are more than 341 opaque pixels and fewer than 921 that are not
    // fully transparent.
    EXPECT_LT(opaque + partial, long(size) * size * 9 / 10);
    EXPECT_GT(partial, 0);
  }
}

TEST(DesktopIcons, GeneratorRefusesAMissingDirectoryAndOtherOptionsBesideIcon) {
  lvbytes::TempDir dir;
  const lvbytes::ProgramRun missing = generator({"--icon", dir.path("no/such/dir")}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("the icon directory " + dir.path("no/such/dir") + " does not exist"), std::string::npos)
      << missing.err;
  // Both options name a directory that exists, so only their combination can be refused. Command
  // line mistakes end with 2, the missing directory above with 1.
  const lvbytes::ProgramRun mixed = generator({"--icon", dir.path(""), "--out", dir.path("")}, dir);
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("--icon goes alone"), std::string::npos) << mixed.err;
  const lvbytes::ProgramRun bare = generator({"--icon"}, dir);
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("--icon needs a value"), std::string::npos) << bare.err;
  // Nothing was written by the refused runs.
  for (int size : kSizes) EXPECT_EQ(lvbytes::readFile(dir.path("isobox-" + std::to_string(size) + ".png")), "");
}

}  // namespace
