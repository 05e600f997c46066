// The text form of levels: what a level designer writes instead of bytes.
// A text holds an optional pack title and one or more levels; each level is
// its name, its grid as layers of character rows (bottom layer first), and
// optionally a recorded solution. Every object code and every cell stack of
// up to three objects that a level record can hold has a spelling, so a
// record and its text turn into each other without loss. The format is
// described in docs/levels.md.
#ifndef ISOBOX_LEVELIO_TEXTLEVEL_H
#define ISOBOX_LEVELIO_TEXTLEVEL_H

#include <cstdint>
#include <string>
#include <vector>

class LevelMap;

// What still fits the game's 640 x 410 play area (about 16 (X + Y) pixels
// wide and 8 (X + Y) + 20 Z high): beyond it the designer is warned.
constexpr int playAreaGroundSpan = 24;  // sizeX + sizeY
constexpr int playAreaLayers = 6;       // sizeZ

// Something wrong, or worth a warning, at a place in a text: "FILE:LINE:COLUMN:
// message", without the parts that are 0.
struct TextProblem {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  std::string text() const;
};

struct TextKey {
  int scancode;
  std::string name;  // LEFT, UP, RIGHT, DOWN, SPACE, Z, X
  int line, column;
};

// One level as its text gives it. cells[z][y][x] is the cell's token: "."
// for an empty cell, else one character per object, bottom of the cell's
// stack first.
struct TextLevel {
  std::string file;
  std::string name;
  int line = 0;  // the level's 'name' line
  std::string hint;  // one sentence of what the level teaches; empty when none
  int hintLine = 0;
  // The record hashes of the level's earlier versions: a player's solve of
  // any of them counts for this one.
  std::vector<uint64_t> earlier;
  int earlierLine = 0;
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  std::vector<std::vector<std::vector<std::string>>> cells;
  std::vector<std::vector<int>> rowLines;                // [z][y]
  std::vector<std::vector<std::vector<int>>> cellColumns;  // [z][y][x]
  std::vector<TextKey> solution;
  int solutionLine = 0;
};

struct TextLevels {
  std::string title;  // empty when the text gives none
  int titleLine = 0;
  std::vector<TextLevel> levels;
};

// Reads a text. False, with the first problem appended to `problems`, when
// it does not follow the format; a later line of a broken text would mostly
// report that problem's consequences.
bool readTextLevels(const std::string &file, const std::string &text, TextLevels *out,
                    std::vector<TextProblem> *problems);

// What the designer should hear about a level that is valid but would not
// play well, as far as its text shows it (a second figure, too big for the
// screen). Only a level without a figure is an error: the game refuses to
// play it. What the game does at the start of an attempt is checkStart's
// (play/startcheck.h).
void checkPlayable(const TextLevel &level, std::vector<TextProblem> *errors,
                   std::vector<TextProblem> *warnings);

// A cell as messages name it: "(x, y, z)".
std::string cellName(int x, int y, int z);
// A warning about a whole level, at its 'name' line.
TextProblem levelWarning(const TextLevel &level, const std::string &message);
// A problem at the place of a cell in the text; at the level's 'name' line
// for a cell of a layer the text does not give.
TextProblem cellProblem(const TextLevel &level, int x, int y, int z, const std::string &message);

// A new map of the level's grid holding its objects (no game), made as the
// level reader makes the objects of their codes (marks are its
// requirements).
LevelMap *mapOfText(const TextLevel &level);

// The record bytes of a level: its objects put into a map and written by
// the game's own record writer, then read back with the game's reader.
// False, with a problem appended, otherwise.
bool recordOfText(const TextLevel &level, std::string *record, std::vector<TextProblem> *problems);

// The text of one level: its 'name', its 'hint' and its 'earlier' line
// when it has them, 'height' and layer lines, for the layers up to the
// highest that holds an object
// (at least one), as the record writer stores them. False when the map
// holds an object that has no spelling, or when the name or the hint is
// one the reader refuses (a name of 1 to 39 bytes, a hint of at most 120,
// neither with a NUL, at most maxEarlierVersions earlier hashes).
bool writeTextLevel(const std::string &name, const LevelMap &map, std::string *out,
                    const std::string &hint = std::string(), const std::vector<uint64_t> &earlier = {});
// The 'solution' lines of a recorded solution, the keys by the names the
// reader takes, a few to a line; nothing for no keys. False, with `out`
// untouched, for a key that is no solution key.
bool writeSolution(const std::vector<int> &keys, std::string *out);
// The first lines of an exported text, with the title when there is one.
// False for a title the reader refuses.
bool textHead(const std::string &title, std::string *out);

// A text in double quotes with \" \\ and \xNN escapes for every byte that
// is not printable ASCII, so that any name stays one line (and reads back
// as it was in a text level).
std::string quotedText(const std::string &text);

// The scancode of a solution key name (case does not matter), or -1.
int solutionKeyCode(const std::string &name);

#endif
