/*
 * Builds the player's data path from two environment strings, without touching the disk.
 */
#include "levelio/datahome.h"

#include <cstdlib>

std::string gameDataDirectory(const char *xdgDataHome, const char *home) {
  // The slash test also turns away an empty string.
  if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/isobox";
  if (home && home[0]) return std::string(home) + "/.local/share/isobox";
  return "";
}

std::string gameDataDirectory() { return gameDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }
