// Pictures that show the generated art: a contact sheet of every object and
// the play screen of a sample level under all four cameras.
#ifndef ISOBOX_MKDATA_PREVIEW_H
#define ISOBOX_MKDATA_PREVIEW_H

#include <allegro.h>

#include <string>

#include "build.h"
#include "image.h"

namespace mkdata {

// The game's data files loaded for drawing outside the game: the catalogue
// globals (tile, player_sprite, buttonSprite, futuraFont) point into them
// while this lives, and are cleared again when it goes.
struct Loaded {
  DATAFILE* tiles = nullptr;
  DATAFILE* player = nullptr;
  DATAFILE* fonts = nullptr;
  DATAFILE* marked = nullptr;
  BITMAP* background = nullptr;
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded();
};

// Loads maintiles.dat, player.dat, fonts.dat, backs.dat and marked.dat
// from `dir` and decodes the background. False with a message naming the file otherwise.
bool loadResources(const std::string& dir, Loaded& r, std::string& error);

// The pixels of a bitmap of any depth; with `keepMask` the bitmap's masked
// pixels stay masked in the image (sprites), otherwise they are taken as
// colours like any other (a finished screen).
Image fromBitmap(BITMAP* bmp, bool keepMask = false);

// Both need the library started (headless is enough) at 32 bits.
Image contactSheet(const Artwork& art);
// Loads the datafiles in `dataDir` as the game does and draws the scene
// with the game's own renderer, buttons and text helpers. False with a
// message when a datafile or an object is missing.
bool sampleScene(const std::string& dataDir, Image& out, std::string& error);

}  // namespace mkdata

#endif
