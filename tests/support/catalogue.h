// The game's resource catalogue loaded headless, with the very data files
// the game loads, for tests that draw what the game draws.
#ifndef ISOBOX_TESTS_CATALOGUE_H
#define ISOBOX_TESTS_CATALOGUE_H

#include <string>

namespace testart {

// Loads data/*.dat of the source tree at `sourceDir` into the catalogue
// globals at 32 bits, and makes a 640x480 sparescreen, once per process.
// False when anything is missing.
bool catalogueLoaded(const std::string &sourceDir);

}  // namespace testart

#endif
