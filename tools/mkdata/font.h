// The game font: glyphs rendered once with FreeType from an outline font and
// kept as one-bit bitmaps, the form of Allegro's monochrome fonts (which draw
// in whatever colour textout is given).
#ifndef ISOBOX_MKDATA_FONT_H
#define ISOBOX_MKDATA_FONT_H

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace mkdata {

struct Glyph {
  int w = 0, h = 0;
  std::vector<uint8_t> ink;  // w * h, 1 where the glyph is set
};

struct GlyphFont {
  int first = 32, last = 126;  // one range of characters
  int height = 0;              // every glyph is this tall: the line height
  int baseline = 0;            // rows from the top of a glyph to its baseline
  std::vector<Glyph> glyphs;   // last - first + 1 of them

  const Glyph* find(int c) const;
  int textWidth(const std::string& s) const;
  // Draws `s` with its top left corner at (x, y) in colour c.
  void draw(Image& img, const std::string& s, int x, int y, Rgb c) const;
};

// Renders characters first..last of the outline font file at `pixelSize`
// (FreeType pixel size), adding `tracking` pixels after every glyph. On
// failure returns false and puts a message into `error`.
bool renderFont(const std::string& path, int pixelSize, int tracking, GlyphFont& out, std::string& error);

// The data of an Allegro FONT datafile object holding `f` as a mono font.
std::vector<uint8_t> fontObjectData(const GlyphFont& f);

}  // namespace mkdata

#endif
