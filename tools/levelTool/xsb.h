// 2D Sokoban boards in the common text form (xsb), turned into isobox
// levels: the floor becomes a layer of ground walls and the play happens on
// the layer above it.
#ifndef ISOBOX_TOOLS_LEVELTOOL_XSB_H
#define ISOBOX_TOOLS_LEVELTOOL_XSB_H

#include <string>
#include <vector>

class LevelMap;

namespace levelTool {

// One board, every row padded with floor to the width of the longest.
// Characters: '#' wall, '@' player, '+' player on goal, '$' box, '*' box on
// goal, '.' goal, ' ' floor ('-' and '_' read as ' ').
struct XsbBoard {
  int width = 0, height = 0;
  std::vector<std::string> rows;  // rows[y][x]
  int line = 0;                   // the file line the board starts on, from 1
  int playerX = -1, playerY = -1;
};

// Reads board `number` (from 1) of an xsb text. A board is a run of lines
// whose first non-blank character is a board character or a run-length
// count; other lines (titles, comments, blank lines) separate boards. Rows
// may be given with run-length counts ("3#") and several in one line
// separated by '|'. False with `why` set to "LINE:COLUMN: what is wrong"
// for a fault inside the board, or to a plain sentence when there is no
// such board.
bool readXsbBoard(const std::string &text, int number, XsbBoard *board, std::string *why);

// The number of boards in an xsb text.
int countXsbBoards(const std::string &text);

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
