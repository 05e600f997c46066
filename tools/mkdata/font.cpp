/*
 * Renders a range of characters into one-bit glyphs, draws text with them and packs them as font
 * data. renderFont takes two passes: the first copies every glyph out of FreeType and finds the
 * highest and lowest ink, the second places each in a cell of that common height. It must succeed
 * before text is measured or drawn, since find checks a character against first and last, not
 * against the number of glyphs.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace mkdata {

const Glyph* GlyphFont::find(int c) const {
  if (c < first || c > last) return nullptr;
  return &glyphs[size_t(c - first)];
}

int GlyphFont::textWidth(const std::string& s) const {
  int w = 0;
  // Characters outside the range add no width here and do not advance x in draw, so the two agree.
  for (unsigned char ch : s)
    if (const Glyph* g = find(ch)) w += g->w;
  return w;
}

void GlyphFont::draw(Image& img, const std::string& s, int x, int y, Rgb c) const {
  for (unsigned char ch : s) {
    const Glyph* g = find(ch);
    if (!g) continue;
    for (int gy = 0; gy < g->h; ++gy)
      for (int gx = 0; gx < g->w; ++gx)
        if (g->ink[size_t(gy) * g->w + gx]) img.set(x + gx, y + gy, c);
    x += g->w;
  }
}

namespace {

struct RenderedGlyph {
  int left = 0, top = 0, w = 0, rows = 0, advance = 0;
  std::vector<uint8_t> ink;
};

}  // namespace

bool renderFont(const std::string& path, int pixelSize, int tracking, GlyphFont& out, std::string& error) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    error = "cannot start FreeType";
    return false;
  }
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    error = "cannot read the font file " + path;
    FT_Done_FreeType(lib);
    return false;
  }
  bool ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0;
  std::vector<RenderedGlyph> rendered;
  int maxTop = 0, minBottom = 0;
  for (int c = out.first; ok && c <= out.last; ++c) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
      ok = false;
      break;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    RenderedGlyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.w = int(bm.width);
    g.rows = int(bm.rows);
    // The advance comes in 64ths of a pixel, and adding 32 rounds to the nearest: 420 gives 452 >>
    // 6 = 7.
    g.advance = int((slot->advance.x + 32) >> 6);
    // The ink is copied because the next FT_Load_Char reuses the slot.
    g.ink.assign(size_t(g.w) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.w; ++x) {
        const unsigned char* row = bm.buffer + y * bm.pitch;
        // Eight pixels share a byte, leftmost in the top bit: x = 10 reads byte 1, shifted right
        // by 5.
        g.ink[size_t(y) * g.w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
    // A glyph without ink, such as the blank, has no say in the line's height.
    if (g.rows > 0) {
      maxTop = std::max(maxTop, g.top);
      minBottom = std::min(minBottom, g.top - g.rows);
    }
    rendered.push_back(std::move(g));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // out is untouched up to here, so a failed call leaves the font as it was.
  if (!ok) {
    error = "cannot render the font file " + path + " at " + std::to_string(pixelSize) + " pixels";
    return false;
  }
  // The line is exactly as tall as the ink of the whole character set, so
  // that text_height is the height the text really takes.
  out.baseline = maxTop;
  out.height = maxTop - minBottom;
  out.glyphs.clear();
  for (const RenderedGlyph& g : rendered) {
    // The cell covers both the advance and any ink overhanging it: left -1, width 8 and advance 6
    // give -1 to 7, so 9 columns with a tracking of 1.
    const int x0 = std::min(0, g.left), x1 = std::max(g.advance, g.left + g.w);
    Glyph o;
    o.w = std::max(1, x1 - x0 + tracking);
    o.h = out.height;
    o.ink.assign(size_t(o.w) * o.h, 0);
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.w; ++x) {
        if (!g.ink[size_t(y) * g.w + x]) continue;
        const int ox = g.left - x0 + x, oy = out.baseline - g.top + y;
        if (ox >= 0 && ox < o.w && oy >= 0 && oy < o.h) o.ink[size_t(oy) * o.w + ox] = 1;
      }
    out.glyphs.push_back(std::move(o));
  }
  return true;
}

std::vector<uint8_t> fontObjectData(const GlyphFont& f) {
  std::vector<uint8_t> d;
  auto w16 = [&](int v) { d.push_back(uint8_t(v >> 8)); d.push_back(uint8_t(v)); };
  auto w32 = [&](int v) { for (int s = 24; s >= 0; s -= 8) d.push_back(uint8_t(uint32_t(v) >> s)); };
  w16(0);  // the format with character ranges
  w16(1);  // one range
  d.push_back(1);  // monochrome
  w32(f.first);
  w32(f.last);
  for (const Glyph& g : f.glyphs) {
    w16(g.w);
    w16(g.h);
    // Rows are padded to whole bytes: a width of 9 takes 2, the last 7 bits zero.
    const int stride = (g.w + 7) / 8;
    for (int y = 0; y < g.h; ++y)
      for (int b = 0; b < stride; ++b) {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = b * 8 + bit;
          if (x < g.w && g.ink[size_t(y) * g.w + x]) byte |= uint8_t(0x80 >> bit);
        }
        d.push_back(byte);
      }
  }
  return d;
}

}  // namespace mkdata
