// 2D Sokoban boards in the common text form (xsb): the boards of a file
// and the titles it gives them, as the import reads them.
#ifndef ISOBOX_LEVELIO_XSB_H
#define ISOBOX_LEVELIO_XSB_H

#include <string>
#include <vector>

class LevelMap;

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

// Every board of an xsb text, with the titles the text gives the whole and
// each board (docs/levels.md has the rules). A text line is a line that is
// no board line, its blanks around and any ';' in front dropped; a line
// holding only a number, or a word and a colon ("Author: ..."), says
// nothing of a title, unless the word is "Title". A title wrapped in quotes,
// with or without a number before it ("154 'Take the long way home.'"), is
// the text inside the quotes.
struct XsbCollection {
  // The first "Title:" line before the first board, else the first text
  // line before it; empty when there is neither.
  std::string title;
  std::vector<XsbBoard> boards;
  // For each board the first "Title:" line after it (before the next
  // board), else the last text line before it (after the board before,
  // and not the line that gave the collection's title); empty for none.
  std::vector<std::string> names;
  // For each board what is wrong with it, "LINE:COLUMN: what", as
  // readXsbBoard says it; empty for a board that was read.
  std::vector<std::string> faults;
};

// Reads every board of the text in one pass. False with `why` as
// readXsbBoard says it, for the first board with a fault or for a text
// without any board.
bool readXsbCollection(const std::string &text, XsbCollection *collection, std::string *why);
// The same, but a board with a fault is kept, empty, with its fault beside
// it, and the boards after it are read: a collection plays on without the
// board it cannot play. False only for a text without any board.
bool readXsbCollectionKeepingFaults(const std::string &text, XsbCollection *collection, std::string *why);

#endif
