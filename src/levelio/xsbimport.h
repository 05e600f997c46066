// The import of 2D Sokoban boards (xsb.h reads them): a board becomes an
// isobox level, the floor a layer of ground walls with the play on the
// layer above it, and a collection a level pack's title and levels. The
// level tool's import-xsb and the game's opening of a collection
// (levelsfile.h) both turn boards into levels here.
#ifndef ISOBOX_LEVELIO_XSBIMPORT_H
#define ISOBOX_LEVELIO_XSBIMPORT_H

#include <string>
#include <vector>

#include "levelio/pack.h"
#include "levelio/xsb.h"

class LevelMap;

// A title as a pack's 1 to 39 bytes hold it: control characters as blanks,
// blanks around dropped, cut at 39 bytes without splitting a UTF-8
// character. Empty when nothing is left.
std::string packText(const std::string &title);

// A file's name without its directory and its extension ("a/b.c.xsb" is
// "b.c"; ".x" stays ".x").
std::string fileStem(const std::string &path);

// The level of a board, tied to no game: sizeZ 2; layer 0 holds a ground
// wall under every square the player can reach (through every square that
// is not a wall) and under every box, goal and the player; walls stand on
// layers 0 and 1; goals (marks), boxes and the figure are on layer 1.
LevelMap *xsbLevelMap(const XsbBoard &board);

// The level record of a board, written by the game's level writer; false
// for a board that makes no level.
bool xsbRecord(const XsbBoard &board, std::string *record);

// A collection as a pack: its title (the collection's, else the stem of
// `fileName`, else "Imported boards") and one level per board, named by
// the board's title or "Level N" (N its place in the file). A board that
// makes no level (one the reader kept with its fault, or one too big)
// gets a record the game's reader refuses, and its fault, "LINE:COLUMN:
// what", in `faults` (empty for the others).
struct ImportedBoards {
  std::string title;
  std::vector<PackLevel> levels;
  std::vector<std::string> faults;
};
ImportedBoards importedBoards(const XsbCollection &collection, const std::string &fileName);

#endif
