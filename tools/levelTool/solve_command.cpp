// isobox-tool solve: the shortest way through a level, as keys that
// isobox-tool play replays.
#include <cctype>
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
#include "play/solver.h"
#include "shell/standardoutput.h"

namespace levelTool {

namespace {

const char *const solveHelp =
    "usage: isobox-tool solve LEVEL|PACK [--level N] [--fast] [--max-states M]\n"
    "                         [--max-memory BYTES] [--time-limit S] [--threads N]\n"
    "\n"
    "Searches the keys LEFT, UP, RIGHT, DOWN and SPACE (the camera stays as the\n"
    "level starts) for a way to complete a level file, or level N of a pack,\n"
    "with the fewest counted moves, and among those the fewest keys. Every key\n"
    "is played by the game's own turn; a key that only turns the figure costs\n"
    "no move. Positions in which the figure has died are dead ends.\n"
    "\n"
    "Before it searches, the solver learns from the real rules where a box\n"
    "standing alone can still go. When nothing can ever stand above a box (so\n"
    "boxes can only be in each other's way, as in every imported 2D board),\n"
    "positions in which the boxes can no longer cover the marks are dead ends\n"
    "(among them those where a few boxes near the last one moved, played on\n"
    "their own, can never all reach marks), and the boxes' distances from the\n"
    "marks plus the figure's walk to the nearest box give a lower bound of the\n"
    "moves still needed: the search is A* and still finds the fewest moves. On\n"
    "other levels it searches in the order of moves and keys. On a flat board\n"
    "whose figure only ever steps one cell (every imported 2D board), its steps\n"
    "are the figure's cheapest walk (the fewest moves, then the fewest keys) to\n"
    "a place and the key that moves a box from there, and the keys found are\n"
    "replayed through the game's turn before they are printed. The positions\n"
    "are expanded on every core; the answer is the same for any number of\n"
    "threads.\n"
    "\n"
    "With --fast it looks for any solution, soon: box moves are its steps (the\n"
    "figure's walk to the pushing place, then the push, shove or lift), taken\n"
    "best first, by turns by how far the boxes are from the marks, by that\n"
    "weighed with the box moves made so far, and by how far the boxes are from\n"
    "the marks within each first box move's branch, the branches taking turns.\n"
    "How far the boxes are counts one more for each box off the marks that\n"
    "other boxes keep from every move nearer a bare mark. A key far from every\n"
    "box does what the turn did with the figure alone, and on a flat board a\n"
    "box in front moves as the turn moved a lone box there. On a flat board\n"
    "where every step of the figure can be taken back, when boxes shut off a\n"
    "part the figure cannot reach and all their moves go into it, only those\n"
    "moves are tried. The keys found are replayed through the game's turn\n"
    "before they are printed; they are not the fewest.\n"
    "\n"
    "Output when a solution exists:\n"
    "  keys: KEY...          the solution, to replay as it stands:\n"
    "                        isobox-tool play FILE [--level N] KEY...\n"
    "  moves=M keys=K        its counted moves and its number of keys\n"
    "  states=S              distinct positions the search stored\n"
    "When there is none:\n"
    "  no solution: ...      every reachable position was explored\n"
    "  no solution within M states: ...   the search gave up at the limit\n"
    "  no solution within S seconds: ...  the time limit ended it\n"
    "followed by the states line. When the search's memory reaches its cap it\n"
    "stops with one line on standard error. On long searches a progress line\n"
    "goes to standard error every 100000 states.\n"
    "\n"
    "options:\n"
    "  --level N          the level number (from 1) when the file is a pack\n"
    "  --fast             any solution, found quickly, instead of the fewest moves\n"
    "  --max-states M     give up after M distinct positions (default 2000000)\n"
    "  --max-memory BYTES the search's memory cap (default 2G); a number with an\n"
    "                     optional K, M or G (1024, 1024^2, 1024^3 bytes)\n"
    "  --time-limit S     give up after S seconds (default: no limit)\n"
    "  --threads N        search with N threads (default: one per core)\n"
    "\n"
    "exit status: 0 solved; 1 invalid input or usage (also a level without a\n"
    "figure); 2 no solution, or none found within a limit or the memory cap.\n";

bool parseCount(const std::string &text, long *value) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < 1) return false;
  *value = n;
  return true;
}

// A byte count: digits, then optionally K, M or G (powers of 1024) and a B.
bool parseBytes(const std::string &text, size_t *value) {
  char *end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || errno != 0 || text[0] == '-' || n < 1) return false;
  std::string suffix(end);
  for (char &c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned shift = 0;
  if (!suffix.empty() && (suffix[0] == 'K' || suffix[0] == 'M' || suffix[0] == 'G')) {
    shift = suffix[0] == 'K' ? 10 : suffix[0] == 'M' ? 20 : 30;
    suffix.erase(0, 1);
  }
  if (!suffix.empty() && suffix != "B" && suffix != "IB") return false;
  if (n > (~0ull >> shift)) return false;
  *value = static_cast<size_t>(n << shift);
  return true;
}

bool parseSeconds(const std::string &text, double *value) {
  char *end = nullptr;
  errno = 0;
  double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !(s > 0) || s > 1e9) return false;
  *value = s;
  return true;
}

// "2 GiB", "512 MiB", or plain bytes.
std::string bytesText(size_t bytes) {
  const char *units[] = {"bytes", "KiB", "MiB", "GiB"};
  int u = 0;
  while (u < 3 && bytes % 1024 == 0 && bytes >= 1024) {
    bytes /= 1024;
    u++;
  }
  return std::to_string(bytes) + " " + units[u];
}

}  // namespace

int solveCommand(int argc, char **argv) {
  std::string file;
  int number = 0;
  solver::SolveOptions options;
  long threads = 0;
  const ValueReader maxStates = [&options](const std::string &v) -> std::string {
    if (parseCount(v, &options.maxStates)) return "";
    return "--max-states needs a positive number, not " + quotedInput(v);
  };
  const ValueReader maxMemory = [&options](const std::string &v) -> std::string {
    if (parseBytes(v, &options.maxMemory)) return "";
    return "--max-memory needs a byte count such as 512M or 2G, not " + quotedInput(v);
  };
  const ValueReader timeLimit = [&options](const std::string &v) -> std::string {
    if (parseSeconds(v, &options.timeLimit)) return "";
    return "--time-limit needs a positive number of seconds, not " + quotedInput(v);
  };
  const ValueReader threadCount = [&options, &threads](const std::string &v) -> std::string {
    if (!parseCount(v, &threads) || threads > 1024) return "--threads needs a number from 1 to 1024, not " + quotedInput(v);
    options.threads = static_cast<int>(threads);
    return "";
  };
  const CommandLine line{"solve",
                         solveHelp,
                         {{"--level", levelNumberValue(&number)},
                          {"--fast", nullptr, &options.fast},
                          {"--max-states", maxStates},
                          {"--max-memory", maxMemory},
                          {"--time-limit", timeLimit},
                          {"--threads", threadCount}},
                         "LEVEL or PACK",
                         &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;

  ChosenLevel level;
  std::string why;
  if (!chooseLevel(file, number, &level, &why)) return fileError(file, why);
  options.progress = [](long explored, int moves) {
    std::fprintf(stderr, "searching: %ld states, %d moves deep\n", explored, moves);
  };
  const solver::SolveResult r = solver::solveLevel(level.record, options);
  const std::string where = level.fromPack ? "level " + std::to_string(level.number) + ": " : "";
  switch (r.status) {
    case solver::SolveResult::UNPLAYABLE:
      std::fprintf(stderr, "%s: %s%s\n", file.c_str(), where.c_str(), r.why.c_str());
      return 1;
    case solver::SolveResult::SOLVED: {
      std::string line = "keys:";
      for (int k : r.keys) line += " " + keyName(k);
      printOut("%s\nmoves=%d keys=%zu\nstates=%ld\n", line.c_str(), r.moves, r.keys.size(), r.statesExplored);
      return 0;
    }
    case solver::SolveResult::NO_SOLUTION:
      printOut("no solution: every position reachable from the start was explored\nstates=%ld\n",
               r.statesExplored);
      return 2;
    case solver::SolveResult::LIMIT_REACHED:
      printOut("no solution within %ld states: the search gave up (raise --max-states)\nstates=%ld\n",
               options.maxStates, r.statesExplored);
      return 2;
    case solver::SolveResult::MEMORY_LIMIT:
      std::fprintf(stderr, "solve: the search reached its memory cap of %s after %ld states; raise --max-memory\n",
                   bytesText(options.maxMemory).c_str(), r.statesExplored);
      printOut("states=%ld\n", r.statesExplored);
      return 2;
    case solver::SolveResult::TIME_LIMIT:
    case solver::SolveResult::CANCELLED:
      printOut("no solution within %g seconds: the search gave up (raise --time-limit)\nstates=%ld\n",
               options.timeLimit, r.statesExplored);
      return 2;
  }
  return 1;
}

}  // namespace levelTool
