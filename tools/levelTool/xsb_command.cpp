// isobox-tool import-xsb: a 2D Sokoban board as an isobox level file.
#include <cstdio>
#include <string>
#include <vector>

#include "levelTool/commands.h"
#include "levelTool/inputfile.h"
#include "levelTool/options.h"
#include "levelTool/xsb.h"

namespace levelTool {

namespace {

const char *const importXsbHelp =
    "usage: isobox-tool import-xsb FILE.xsb [--level N] -o OUT\n"
    "\n"
    "Turns board N (default 1) of a 2D Sokoban file into a level file OUT.\n"
    "Board characters: # wall, @ player, + player on goal, $ box, * box on goal,\n"
    ". goal, and blank, - or _ for floor. A count before a character repeats it\n"
    "(3# is ###), and | ends a row, so several rows can share a line. A board is\n"
    "a run of lines that begin (after blanks) with a board character or a count;\n"
    "titles, comments, blank lines and lines holding only a number separate the\n"
    "boards. Each board needs exactly one player and at most 127 rows and\n"
    "columns.\n"
    "\n"
    "The level has two layers: a ground of walls on layer 0 under every square\n"
    "the player can reach and under every box, goal and the player; walls two\n"
    "layers high; goals as marks, boxes and the figure on layer 1. The board's\n"
    "columns are x, its rows y (row 1 is y 0, the north edge). With no layer\n"
    "above the play, the action key can shove a box but never lift one, so the\n"
    "level is solvable exactly when the board is.\n"
    "\n"
    "options:\n"
    "  --level N   the board to import, counted from 1\n"
    "  -o OUT      the level file to write\n"
    "\n"
    "Faults are reported as 'FILE:LINE:COLUMN: what is wrong' (or 'FILE: what\n"
    "is wrong'); the exit status is then 1, and 0 when OUT was written.\n";

}  // namespace

int importXsbCommand(int argc, char **argv) {
  std::string file, out;
  int number = 1;
  const CommandLine line{"import-xsb",
                         importXsbHelp,
                         {{"--level", levelNumberValue(&number, "board")},
                          {"-o", textValue(&out), nullptr, "no output given (-o OUT)"}},
                         "FILE.xsb", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;

  std::string text, why;
  if (!readInputFile(file, &text, &why)) return fileError(file, why);
  XsbBoard board;
  if (!readXsbBoard(text, number, &board, &why)) {
    // Faults inside a board carry their own LINE:COLUMN.
    const bool placed = !why.empty() && why[0] >= '0' && why[0] <= '9';
    std::fprintf(stderr, "%s%s%s\n", file.c_str(), placed ? ":" : ": ", why.c_str());
    return 1;
  }
  if (!writeXsbLevel(board, out, &why)) return fileError(out, why);
  std::printf("imported board %d of %s (%dx%d, line %d) into %s\n", number, file.c_str(), board.width,
              board.height, board.line, out.c_str());
  return 0;
}

}  // namespace levelTool
