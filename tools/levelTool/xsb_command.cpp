// isobox-tool import-xsb: a 2D Sokoban board as an isobox level file, or
// every board of a collection as a level pack.
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "levelTool/commands.h"
#include "levelTool/inputfile.h"
#include "levelTool/options.h"
#include "levelTool/output.h"
#include "levelTool/xsbimport.h"
#include "levelio/pack.h"
#include "levelio/textlevel.h"
#include "shell/standardoutput.h"

namespace levelTool {

namespace {

// The limits 127, 39 and 65535 are typed out here, while the code compares with constants, so a
// changed constant has to be carried into this text.
const char *const importXsbHelp =
    "usage: isobox-tool import-xsb FILE.xsb [--level N] -o OUT\n"
    "       isobox-tool import-xsb FILE.xsb --all -o PACK\n"
    "\n"
    "Turns board N (default 1) of a 2D Sokoban file into a level file OUT,\n"
    "or with --all every board of it, in order, into a level pack PACK.\n"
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
    "The pack's title is the file's first 'Title:' line before the first board,\n"
    "else its first line of text there (a ';' in front dropped), else the file's\n"
    "name without its extension. A level's name is the first 'Title:' line after\n"
    "its board, else the last line of text before it, else \"Level N\"; lines of\n"
    "a number alone or of a field such as 'Author: ...' are no titles. A title\n"
    "in quotes, with or without a number before it (\"; 154 'Take the long way\n"
    "home.'\"), is the text inside the quotes. Titles are cut to 39 bytes. A pack\n"
    "holds at most 65535 levels. The game opens such a file as it is, named the\n"
    "same way (isobox FILE).\n"
    "\n"
    "options:\n"
    "  --level N   the board to import, counted from 1\n"
    "  --all       every board, into one pack\n"
    "  -o OUT      the level file (or, with --all, the pack) to write\n"
    "\n"
    "Faults are reported as 'FILE:LINE:COLUMN: what is wrong' (or 'FILE: what\n"
    "is wrong'); the exit status is then 1, and 0 when OUT was written.\n";

// A fault of the reader: one inside a board carries its own LINE:COLUMN.
int readerFault(const std::string &file, const std::string &why) {
  // A message from inside a board begins with its line number, so "12:4: ..." is printed as
  // "FILE:12:4: ...", while "no board found ..." becomes "FILE: no board found ...". A plain
  // sentence must therefore not begin with a digit.
  const bool placed = !why.empty() && why[0] >= '0' && why[0] <= '9';
  std::fprintf(stderr, "%s%s%s\n", file.c_str(), placed ? ":" : ": ", why.c_str());
  return 1;
}

int importAll(const std::string &file, const std::string &text, const std::string &out) {
  // Counted before anything is read: a file of a million boards is refused
  // at once.
  const int boards = countXsbBoards(text);
  if (boards > maxPackLevels)
    return fileError(file, std::to_string(boards) + " boards; a pack holds at most " + std::to_string(maxPackLevels));
  XsbCollection collection;
  std::string why;
  if (!readXsbCollection(text, &collection, &why)) return readerFault(file, why);
  const ImportedBoards imported = importedBoards(collection, file);
  // An empty string means a board without a fault. The first fault ends the import before anything
  // is written, so one bad board keeps the whole pack from being made. The number added is counted
  // from 1, as --level counts.
  for (size_t i = 0; i < imported.faults.size(); i++)
    if (!imported.faults[i].empty())
      return readerFault(file, imported.faults[i] + " (board " + std::to_string(i + 1) + ")");
  std::ostringstream bytes;
  // Goes into memory first, so boards that do not fit one pack leave the output file alone.
  if (!writeLevelPack(bytes, imported.title, imported.levels))
    return fileError(out, "the boards do not fit one pack");
  if (!writeOutputFile(out, bytes.str(), &why)) return fileError(out, why);
  printOut("imported %zu board%s of %s into %s, titled %s\n", imported.levels.size(),
           imported.levels.size() == 1 ? "" : "s", file.c_str(), out.c_str(), quotedText(imported.title).c_str());
  return 0;
}

}  // namespace

// The record is made before the file is touched, so a board that makes no level leaves an existing
// file as it was.
bool writeXsbLevel(const XsbBoard &board, const std::string &fileName, std::string *why) {
  std::string record;
  if (!xsbRecord(board, &record)) {
    *why = "the board cannot be turned into a level";
    return false;
  }
  return writeOutputFile(fileName, record, why);
}

// Settles the options and the output name before it reads the input, then goes one of two ways:
// importAll for the whole file, or readXsbBoard and writeXsbLevel for a single board. Faults found
// by the readers go through readerFault, because they may carry a line and column; those of
// reading or writing a file go through fileError.
int importXsbCommand(int argc, char **argv) {
  std::string file, out;
  int number = 1;
  // levelGiven is kept apart from number, which is 1 both by default and after --level 1, so only
  // the flag can tell that --level was given along with --all.
  bool all = false, levelGiven = false;
  const ValueReader boardNumber = levelNumberValue(&number, "board");
  const CommandLine line{"import-xsb",
                         importXsbHelp,
                         {{"--level",
                           [&](const std::string &value) {
                             // The wrapper exists to note that the option was seen; the value
                             // itself is still read and judged by boardNumber.
                             levelGiven = true;
                             return boardNumber(value);
                           }},
                          {"--all", nullptr, &all},
                          {"-o", textValue(&out), nullptr, "no output given (-o OUT)"}},
                         "FILE.xsb", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;
  if (all && levelGiven) return usageError("import-xsb", "--all takes every board; --level chooses one");

  // Tested before any reading or writing, so the board file is not replaced by its own import.
  if (outputIsAnInput(out, {file})) return 1;
  std::string text, why;
  if (!readInputFile(file, &text, &why)) return fileError(file, why);
  if (all) return importAll(file, text, out);
  XsbBoard board;
  // The number can lie past the last board. That shows only once the file is read, so readXsbBoard
  // checks it against the boards it finds.
  if (!readXsbBoard(text, number, &board, &why)) return readerFault(file, why);
  if (!writeXsbLevel(board, out, &why)) return fileError(out, why);
  // board.line is where the board starts in the file, which helps to tell whether the number
  // picked the board that was meant.
  printOut("imported board %d of %s (%dx%d, line %d) into %s\n", number, file.c_str(), board.width,
           board.height, board.line, out.c_str());
  return 0;
}

}  // namespace levelTool
