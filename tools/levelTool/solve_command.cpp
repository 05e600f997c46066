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
#include "levelio/quote.h"
#include "shell/standardoutput.h"
#include "solver/solver.h"

namespace levelTool {

namespace {

// The defaults named here are plain text. The command sets none of them itself, they are what
// SolveOptions starts with, so a change there needs one here; the exit statuses must likewise
// match the returns of solveCommand.
const char *const solveHelp =
    "usage: isobox-tool solve LEVEL|PACK [--level N] [--fast] [--max-states M]\n"
    "                         [--max-memory BYTES] [--time-limit S] [--threads N]\n"
    "\n"
    "Finds keys (LEFT, UP, RIGHT, DOWN, SPACE; the camera as the level starts)\n"
    "that complete a level file, or level N of a pack, each played by the game's\n"
    "own turn: the fewest counted moves and among those the fewest keys, or with\n"
    "--fast any solution, found soon. How the searches work: docs/solver.md.\n"
    "\n"
    "  --level N          the level number (from 1) when the file is a pack\n"
    "  --fast             any solution, found quickly, instead of the fewest moves\n"
    "  --max-states M     give up after M distinct positions (default 2000000)\n"
    "  --max-memory BYTES the solver's memory cap, its worlds of the level too\n"
    "                     (default 2G); K, M or G after the number: powers of 1024\n"
    "  --time-limit S     give up after S seconds (default: no limit)\n"
    "  --threads N        threads (default one per core; fewer when the cap cannot\n"
    "                     hold a world for each); the answer is the same for any N\n"
    "\n"
    "Prints \"keys: KEY...\" (for isobox-tool play), \"moves=M keys=K\" and\n"
    "\"states=S\"; without one \"no solution...\" and the states line.\n"
    "exit status: 0 solved; 1 invalid input or usage (also a level without a\n"
    "figure); 2 no solution, or none found within a limit or the memory cap.\n";

// Leaves *value alone on failure, so a default stored there survives a bad argument. errno is
// cleared first because strtol sets it on overflow but never resets it, and the test of *end turns
// away trailing text such as "12x".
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
  // strtoull accepts a minus sign and wraps the number round, so "-1" would come back as the
  // largest value; hence the look at the first character.
  if (text.empty() || end == text.c_str() || errno != 0 || text[0] == '-' || n < 1) return false;
  std::string suffix(end);
  for (char &c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned shift = 0;
  // The unit letter becomes a shift and is cut off, which leaves only the optional B or iB to
  // check: "512M" is 512 << 20 = 536870912, and "2GiB" has shift 30 with "IB" left over.
  if (!suffix.empty() && (suffix[0] == 'K' || suffix[0] == 'M' || suffix[0] == 'G')) {
    shift = suffix[0] == 'K' ? 10 : suffix[0] == 'M' ? 20 : 30;
    suffix.erase(0, 1);
  }
  if (!suffix.empty() && suffix != "B" && suffix != "IB") return false;
  // Tested before shifting, as the high bits would be lost silently: 17179869184G is 2^34 << 30,
  // which would come out as 0.
  if (n > (~0ull >> shift)) return false;
  *value = static_cast<size_t>(n << shift);
  return true;
}

bool parseSeconds(const std::string &text, double *value) {
  char *end = nullptr;
  errno = 0;
  double s = std::strtod(text.c_str(), &end);
  // Written as !(s > 0) so that "nan", which strtod accepts, fails too; the upper bound also keeps
  // out "inf". Fractions such as "0.5" pass.
  if (text.empty() || *end != '\0' || errno != 0 || !(s > 0) || s > 1e9) return false;
  *value = s;
  return true;
}

// "2 GiB", "512 MiB", or plain bytes.
std::string bytesText(size_t bytes) {
  const char *units[] = {"bytes", "KiB", "MiB", "GiB"};
  int u = 0;
  // Divides only while nothing is lost, so the text is exact: 2147483648 gives "2 GiB", but 1536
  // stays "1536 bytes". The test for at least 1024 keeps 0, which divides evenly, from climbing to
  // "0 GiB".
  while (u < 3 && bytes % 1024 == 0 && bytes >= 1024) {
    bytes /= 1024;
    u++;
  }
  return std::to_string(bytes) + " " + units[u];
}

}  // namespace

// Parses the options, picks the level, runs the solver and turns its status into text and an exit
// status. Results go to standard output; errors and progress go to standard error, so that the
// keys can be read by another program.
int solveCommand(int argc, char **argv) {
  std::string file;
  int number = 0;
  solver::SolveOptions options;
  long threads = 0;
  // The readers write straight into options while the command line is parsed, so an option that is
  // not given keeps its default. They hold references to locals here and must not outlive this
  // call.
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
    // parseCount needs a long to write to, so the number lands in threads first and is narrowed to
    // int only once it is known to be at most 1024.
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
  // number is still 0 when no --level was given, a value the option itself refuses.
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
    // The braces give line a scope of its own; without them the later case labels would jump over
    // its initialisation, which C++ forbids.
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
    // Only the explanation goes to standard error here; the states line stays on standard output,
    // as for the other searches that end without an answer.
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
  // Reached only by a status that has no case above, and reported as a failure.
  return 1;
}

}  // namespace levelTool
