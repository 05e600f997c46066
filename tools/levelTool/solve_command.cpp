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

bool isHelp(const char *arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

int usageError(const std::string &message) {
  std::fprintf(stderr, "isobox-tool: %s\n", message.c_str());
  std::fprintf(stderr, "Run 'isobox-tool solve --help' for help.\n");
  return 1;
}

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
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (isHelp(argv[i])) {
      std::fputs(solveHelp, stdout);
      return 0;
    }
    if (a == "--level" || a == "--max-states") {
      if (i + 1 >= argc) return usageError("solve: " + a + " needs a value");
      const std::string v = argv[++i];
      if (a == "--level") {
        if (!parseLevelNumber(v, &number))
          return usageError("solve: --level needs a level number from 1 to 65535, not '" + v + "'");
      } else if (!parseCount(v, &options.maxStates)) {
        return usageError("solve: --max-states needs a positive number, not '" + v + "'");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("solve: unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return usageError("solve takes one LEVEL or PACK, not also '" + a + "'");
    }
  }
  if (file.empty()) return usageError("solve needs a LEVEL or PACK");

  ChosenLevel level;
  std::string why;
  if (!chooseLevel(file, number, &level, &why)) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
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
