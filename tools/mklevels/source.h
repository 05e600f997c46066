// Level sources of isobox-mklevels: the text form of one level (its name,
// its grid as layers of rows, and a recorded solution) and its reader.
#ifndef ISOBOX_TOOLS_MKLEVELS_SOURCE_H
#define ISOBOX_TOOLS_MKLEVELS_SOURCE_H

#include <string>
#include <vector>

namespace mklevels {

// What a level must keep to: the pack's text fields hold 39 characters, and
// the play area is 640 x 410 pixels (about 16 (X+Y) wide, 8 (X+Y) + 20 Z high).
constexpr int maxNameLength = 39;
constexpr int maxGroundSpan = 24;  // sizeX + sizeY
constexpr int maxLayers = 6;       // sizeZ

// One problem, where it is: "FILE:LINE: message", or "FILE: message" when
// no single line is to blame (line 0).
struct Problem {
  std::string file;
  int line = 0;
  std::string message;
  std::string text() const;
};

// One key of a recorded solution.
struct SolutionKey {
  int scancode;
  std::string name;  // as the game's keys are named: LEFT, UP, ..., SPACE, Z, X
  int line;
};

// A level as its source describes it. cells[z][y][x] is the cell's token,
// "." for an empty cell, else its objects bottom first.
struct LevelSource {
  std::string file;
  std::string name;
  int nameLine = 0;
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  std::vector<std::vector<std::vector<std::string>>> cells;
  std::vector<std::vector<int>> rowLines;  // [z][y]: the source line of the row
  std::vector<SolutionKey> solution;
  int solutionLine = 0;  // the first solution line
};

// The scancode of a solution key name (case does not matter), or -1.
int solutionKeyCode(const std::string &name);

// Reads and checks one source. On success fills `level` and returns true;
// otherwise appends what is wrong to `problems` (the first problem only: a
// later line of a broken file would mostly report its consequences). A
// level on its way into a pack must have a solution; a level being tried
// out need not.
bool readSource(const std::string &file, const std::string &text, LevelSource *level,
                std::vector<Problem> *problems, bool needSolution = true);

}  // namespace mklevels

#endif
