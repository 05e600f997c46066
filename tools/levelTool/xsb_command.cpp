// isobox-tool import-xsb: a 2D Sokoban board as an isobox level file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "levelTool/commands.h"
#include "levelTool/levelfile.h"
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

bool isHelp(const char *arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

int usageError(const std::string &message) {
  std::fprintf(stderr, "isobox-tool: %s\n", message.c_str());
  std::fprintf(stderr, "Run 'isobox-tool import-xsb --help' for help.\n");
  return 1;
}

}  // namespace

int importXsbCommand(int argc, char **argv) {
  std::string file, out;
  int number = 1;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (isHelp(argv[i])) {
      std::fputs(importXsbHelp, stdout);
      return 0;
    }
    if (a == "--level" || a == "-o") {
      if (i + 1 >= argc) return usageError("import-xsb: " + a + " needs a value");
      const std::string v = argv[++i];
      if (a == "-o") {
        out = v;
      } else if (!parseLevelNumber(v, &number)) {
        return usageError("import-xsb: --level needs a board number from 1 to 65535, not '" + v + "'");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("import-xsb: unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return usageError("import-xsb takes one FILE.xsb, not also '" + a + "'");
    }
  }
  if (file.empty()) return usageError("import-xsb needs a FILE.xsb");
  if (out.empty()) return usageError("import-xsb needs -o OUT");

  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    std::fprintf(stderr, "%s: cannot be opened\n", file.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  XsbBoard board;
  std::string why;
  if (!readXsbBoard(text.str(), number, &board, &why)) {
    // Faults inside a board carry their own LINE:COLUMN.
    const bool placed = !why.empty() && why[0] >= '0' && why[0] <= '9';
    std::fprintf(stderr, "%s%s%s\n", file.c_str(), placed ? ":" : ": ", why.c_str());
    return 1;
  }
  if (!writeXsbLevel(board, out, &why)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  std::printf("imported board %d of %s (%dx%d, line %d) into %s\n", number, file.c_str(), board.width,
              board.height, board.line, out.c_str());
  return 0;
}

}  // namespace levelTool
