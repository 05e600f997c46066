// Pictures that show the generated art: a contact sheet of every object and
// the play screen of a sample level under all four cameras.
#ifndef ISOBOX_MKDATA_PREVIEW_H
#define ISOBOX_MKDATA_PREVIEW_H

#include <string>

#include "build.h"
#include "image.h"

namespace mkdata {

// Both need the library started (headless is enough) at 32 bits.
Image contactSheet(const Artwork& art);
// Loads the datafiles in `dataDir` as the game does and draws the scene
// with the game's own renderer, buttons and text helpers. False with a
// message when a datafile or an object is missing.
bool sampleScene(const std::string& dataDir, Image& out, std::string& error);

}  // namespace mkdata

#endif
