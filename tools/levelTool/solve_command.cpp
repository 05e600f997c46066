// isobox-tool solve: the shortest way through a level, as keys that
// isobox-tool play replays.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "levelTool/commands.h"
#include "levelTool/keys.h"
#include "levelTool/levelfile.h"
#include "levelTool/options.h"
#include "levelTool/quote.h"
#include "levelTool/solver.h"

namespace levelTool {

namespace {

const char *const solveHelp =
    "usage: isobox-tool solve LEVEL|PACK [--level N] [--max-states M]\n"
    "\n"
    "Searches the keys LEFT, UP, RIGHT, DOWN and SPACE (the camera stays as the\n"
    "level starts) for a way to complete a level file, or level N of a pack,\n"
    "with the fewest counted moves, and among those the fewest keys. Every key\n"
    "is played by the game's own turn; a key that only turns the figure costs\n"
    "no move. Positions in which the figure has died are dead ends.\n"
    "\n"
    "Output when a solution exists:\n"
    "  keys: KEY...          the solution, to replay as it stands:\n"
    "                        isobox-tool play FILE [--level N] KEY...\n"
    "  moves=M keys=K        its counted moves and its number of keys\n"
    "  states=S              distinct positions the search explored\n"
    "When there is none:\n"
    "  no solution: ...      every reachable position was explored\n"
    "  no solution within M states: ...   the search gave up at the limit\n"
    "followed by the states line. On long searches a progress line goes to\n"
    "standard error every 100000 states.\n"
    "\n"
    "options:\n"
    "  --level N        the level number (from 1) when the file is a pack\n"
    "  --max-states M   give up after M distinct positions (default 2000000)\n"
    "\n"
    "exit status: 0 solved; 1 invalid input or usage (also a level without a\n"
    "figure); 2 no solution, or none found within the limit.\n";

bool parseCount(const std::string &text, long *value) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < 1) return false;
  *value = n;
  return true;
}

}  // namespace

int solveCommand(int argc, char **argv) {
  std::string file;
  int number = 0;
  SolveOptions options;
  const ValueReader maxStates = [&options](const std::string &v) -> std::string {
    if (parseCount(v, &options.maxStates)) return "";
    return "--max-states needs a positive number, not " + quotedInput(v);
  };
  const CommandLine line{"solve", solveHelp, {{"--level", levelNumberValue(&number)}, {"--max-states", maxStates}},
                         "LEVEL or PACK", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;

  ChosenLevel level;
  std::string why;
  if (!chooseLevel(file, number, &level, &why)) return fileError(file, why);
  options.progress = [](long explored, int moves) {
    std::fprintf(stderr, "searching: %ld states, %d moves deep\n", explored, moves);
  };
  const SolveResult r = solveLevel(level.record, options);
  const std::string where = level.fromPack ? "level " + std::to_string(level.number) + ": " : "";
  switch (r.status) {
    case SolveResult::UNPLAYABLE:
      std::fprintf(stderr, "%s: %s%s\n", file.c_str(), where.c_str(), r.why.c_str());
      return 1;
    case SolveResult::SOLVED: {
      std::string line = "keys:";
      for (int k : r.keys) line += " " + keyName(k);
      std::printf("%s\nmoves=%d keys=%zu\nstates=%ld\n", line.c_str(), r.moves, r.keys.size(), r.statesExplored);
      return 0;
    }
    case SolveResult::NO_SOLUTION:
      std::printf("no solution: every position reachable from the start was explored\nstates=%ld\n",
                  r.statesExplored);
      return 2;
    case SolveResult::LIMIT_REACHED:
      std::printf("no solution within %ld states: the search gave up (raise --max-states)\nstates=%ld\n",
                  options.maxStates, r.statesExplored);
      return 2;
  }
  return 1;
}

}  // namespace levelTool
