// The solver on the classic 2D collections that Debian's cavepacker-data
// installs (Microban, Microban II, the 90 levels of the original game), each
// board imported with the game's own xsb import and solved through the
// game's own turn within a time limit. It skips itself when the package is
// absent. Nothing of the package is kept: the .sok files are read when the
// benchmark runs.
//
//   solver_collections_bench [--runs LIST] [--threads N] [--jobs J] [--first K] [--levels FILE]
//
// LIST names the runs, comma-separated (default all):
//   microban-fast   Microban, --fast, 10 s a level
//   microban2-fast  Microban II, --fast, 10 s a level
//   microban-exact  Microban, fewest moves, 20 s a level
//   classic-fast    the 90 classic levels, --fast, 60 s a level
// Each level is searched with N threads (default 6), J levels at a time
// (default 1); --first K takes only the first K levels of each collection;
// --levels FILE writes one line per level. Every solution found is replayed
// through the game's turn here as well.
#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/bench_support.h"
#include "support/cavepacker.h"

namespace {

using cavepacker::mapsDir;
using cavepacker::statusName;
using Level = cavepacker::Board;

struct Run {
  const char *name, *prefix, *title;
  bool fast;
  double seconds;
};
const Run runs[] = {
    {"microban-fast", "microban01_", "Microban", true, 10},
    {"microban2-fast", "microban02_", "Microban II", true, 10},
    {"microban-exact", "microban01_", "Microban", false, 20},
    {"classic-fast", "xsokoban", "classic 90", true, 60},
};

// The keys through the play loop's turn: completed on the last key.
bool replays(const std::string &record, const std::vector<int> &keys, int *moves) {
  Game game;
  std::istringstream in(record);
  game.levelMap = loadLevelFromStream(in, &game);
  if (!game.levelMap || !game.player) return false;
  Attempt attempt(game);
  bool going = attempt.begin();
  size_t played = 0;
  while (going && played < keys.size()) going = attempt.play(keys[played++]);
  *moves = game.player->moves;
  return game.endState == COMPLETED && played == keys.size();
}


struct Outcome {
  solver::SolveResult::Status status = solver::SolveResult::UNPLAYABLE;
  double seconds = 0;
  long states = 0;
  size_t peakBytes = 0;
  int moves = 0;
  size_t keys = 0;
  bool replayed = false;
};

}  // namespace

int main(int argc, char **argv) {
  std::string only, levelsFile;
  int threads = 6, jobs = 1;
  size_t first = 0;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(1);
      }
      return argv[++i];
    };
    if (a == "--runs") only = "," + value() + ",";
    else if (a == "--threads") threads = std::max(1, std::atoi(value().c_str()));
    else if (a == "--jobs") jobs = std::max(1, std::atoi(value().c_str()));
    else if (a == "--first") first = static_cast<size_t>(std::max(0, std::atoi(value().c_str())));
    else if (a == "--levels") levelsFile = value();
    // Google Benchmark's own flags, which scripts/bench.sh hands to every
    // benchmark, mean nothing here.
    else if (a.rfind("--benchmark", 0) == 0) continue;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 1;
    }
  }
  if (!std::filesystem::is_directory(mapsDir)) {
    std::printf("skipped: %s is absent (apt-get install cavepacker-data to measure)\n", mapsDir);
    return 0;
  }
  install_allegro(SYSTEM_NONE, &errno, atexit);
  std::FILE *perLevel = levelsFile.empty() ? nullptr : std::fopen(levelsFile.c_str(), "w");
  // Levels side by side share the machine's memory: each search gets its
  // part of three quarters of it, and never more than the tool's default.
  const size_t physical = static_cast<size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
  const size_t memoryPerLevel = std::min<size_t>(solver::SolveOptions().maxMemory, physical / 4 * 3 / static_cast<size_t>(jobs));
  std::printf("threads per level %d, levels at a time %d, %u cores, memory per level %zu MiB\n", threads, jobs,
              std::thread::hardware_concurrency(), memoryPerLevel >> 20);
  std::printf("%-15s %-11s %-6s %9s %8s %8s %8s %13s %12s %9s\n", "run", "collection", "limit", "solved", "total_s",
              "median_s", "worst_s", "states_per_s", "peak_MiB", "replayed");
  for (const Run &run : runs) {
    if (!only.empty() && only.find("," + std::string(run.name) + ",") == std::string::npos) continue;
    const std::vector<Level> levels = cavepacker::collection(run.prefix, first);
    std::vector<Outcome> out(levels.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < levels.size();) {
        solver::SolveOptions o;
        o.fast = run.fast;
        o.timeLimit = run.seconds;
        o.threads = threads;
        o.maxStates = 2000000000L;
        o.maxMemory = memoryPerLevel;
        const solver::SolveResult r = solver::solveLevel(levels[i].record, o);
        Outcome &x = out[i];
        x.status = r.status;
        x.seconds = r.seconds;
        x.states = r.statesExplored;
        x.peakBytes = r.peakBytes;
        x.keys = r.keys.size();
        int moves = 0;
        x.replayed = r.status == solver::SolveResult::SOLVED && replays(levels[i].record, r.keys, &moves) &&
                     moves == r.moves;
        x.moves = r.moves;
      }
    };
    std::vector<std::thread> pool;
    for (int j = 1; j < jobs; j++) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();

    size_t solved = 0, replayed = 0, peak = 0;
    double total = 0, worst = 0;
    long states = 0;
    std::vector<double> times;
    for (size_t i = 0; i < out.size(); i++) {
      const Outcome &x = out[i];
      solved += x.status == solver::SolveResult::SOLVED;
      replayed += x.replayed;
      total += x.seconds;
      worst = std::max(worst, x.seconds);
      states += x.states;
      peak = std::max(peak, x.peakBytes);
      times.push_back(x.seconds);
      if (perLevel)
        std::fprintf(perLevel, "%s %s %s %.3f s states=%ld peak=%zu moves=%d keys=%zu replayed=%d\n", run.name,
                     levels[i].file.c_str(), statusName(x.status), x.seconds, x.states, x.peakBytes, x.moves, x.keys,
                     x.replayed ? 1 : 0);
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    char count[32], limit[16];
    std::snprintf(count, sizeof count, "%zu/%zu", solved, out.size());
    std::snprintf(limit, sizeof limit, "%gs", run.seconds);
    std::printf("%-15s %-11s %-6s %9s %8.1f %8.2f %8.2f %13.0f %12.1f %9zu\n", run.name, run.title, limit, count, total,
                median, worst, total > 0 ? static_cast<double>(states) / total : 0.0, static_cast<double>(peak) / 1048576.0,
                replayed);
    std::fflush(stdout);
    if (perLevel) std::fflush(perLevel);
  }
  std::printf("VmHWM %.1f MiB\n", static_cast<double>(benchPeakRssKb()) / 1024.0);
  if (perLevel) std::fclose(perLevel);
  return 0;
}
