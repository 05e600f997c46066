// The import of 2D Sokoban boards (levelio/xsb.h reads them): a board
// becomes an isobox level, the floor a layer of ground walls with the play
// on the layer above it.
#ifndef ISOBOX_TOOLS_LEVELTOOL_XSBIMPORT_H
#define ISOBOX_TOOLS_LEVELTOOL_XSBIMPORT_H

#include <string>

#include "levelio/xsb.h"

class LevelMap;

namespace levelTool {

// A title as a pack's 1 to 39 bytes hold it: control characters as blanks,
// blanks around dropped, cut at 39 bytes without splitting a UTF-8
// character. Empty when nothing is left.
std::string packText(const std::string &title);

// The level of a board, tied to no game: sizeZ 2; layer 0 holds a ground
// wall under every square the player can reach (through every square that
// is not a wall) and under every box, goal and the player; walls stand on
// layers 0 and 1; goals (marks), boxes and the figure are on layer 1.
LevelMap *xsbLevelMap(const XsbBoard &board);

// The level record of a board, written by the game's level writer; false
// for a board that makes no level.
bool xsbRecord(const XsbBoard &board, std::string *record);
// Writes that record as a level file (output.h). False with `why` when the
// file cannot be written.
bool writeXsbLevel(const XsbBoard &board, const std::string &fileName, std::string *why);

}  // namespace levelTool

#endif
