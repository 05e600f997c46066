// Everything the generator makes, kept in memory until it is written.
#ifndef ISOBOX_MKDATA_BUILD_H
#define ISOBOX_MKDATA_BUILD_H

#include <cstdint>
#include <string>
#include <vector>

#include "art.h"
#include "datafile.h"
#include "font.h"
#include "sounds.h"

namespace mkdata {

// The size at which the game font is rendered, in FreeType pixels, and the
// extra spacing after each glyph (the game draws every text with an outline
// and a shadow, which need room between the letters).
constexpr int kFontPixels = 20;
constexpr int kFontTracking = 1;
constexpr int kLabelPixels = 10;
constexpr int kJpegQuality = 92;

struct Artwork {
  std::vector<NamedImage> tiles, marked, player, buttons;
  Image mouse;
  GlyphFont font, labelFont;
  Image background;
  std::vector<uint8_t> backgroundJpeg;
  std::vector<NamedSound> sounds;
};

// Renders all pictures; false with a message when the font cannot be read.
bool makeArtwork(const std::string& fontPath, Artwork& art, std::string& error);

// The datafiles: the four the game has always read, maintiles.dat,
// player.dat, fonts.dat and backs.dat, which keep their contents, and our
// own additions beside them, marked.dat (the look of a box on a mark) and
// sounds.dat (the sound effects).
struct DataFiles {
  std::vector<uint8_t> maintiles, player, fonts, backs, marked, sounds;
};
DataFiles makeDataFiles(const Artwork& art);

}  // namespace mkdata

#endif
