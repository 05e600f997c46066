// The solver's caps on the two levels that are hardest on them, made by
// bench/make_cap_levels.py when the benchmark runs (nothing of them is kept):
// a 100 x 100 board with 40 boxes, and the 127-cube. Each run is
// `isobox-tool solve` as a process of its own, its peak resident memory
// (VmHWM, from the kernel's accounting of the finished child) against the
// cap plus a fixed allowance for what no cap counts (the program, the
// library, the threads' stacks and the allocator's own keeping), and its
// time against the time limit plus half a second. Then the game's coach on
// the same levels: how long the play loop waits when a key cancels a hint
// a second into it, and how long the cancelled search runs on behind it.
//
//   solver_caps_bench [--threads LIST] [--allowance MIB] [--tool PATH]
//
// LIST: the thread counts, comma-separated (default 1,15,128,1024); PATH:
// another build's isobox-tool to run (to hold a change against the build
// before it), this build's by default.
#include <allegro.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "play/attempt.h"
#include "play/coach.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Child {
  int status = -1;
  double seconds = 0;
  long peakKb = 0;
};

// Runs the program with its output thrown away; the peak of its resident
// memory from wait4().
Child run(const std::vector<std::string> &args) {
  Child c;
  const Clock::time_point began = Clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.peakKb = usage.ru_maxrss;
  }
  c.seconds = since(began);
  return c;
}

struct Level {
  const char *name;
  std::string path;
  long capMib;
  double seconds;
};

void runCaps(const std::string &tool, const std::vector<Level> &levels, const std::vector<int> &threads,
             long allowanceMib, int *over) {
  std::printf("%-5s %-5s %7s %7s %8s %6s %9s %s\n", "level", "mode", "threads", "cap_MiB", "limit_s", "exit",
              "VmHWM_MiB", "wall_s");
  for (const Level &l : levels)
    for (bool fast : {false, true})
      for (int t : threads) {
        std::vector<std::string> args = {tool, "solve", l.path, "--max-memory",
                                         std::to_string(l.capMib) + "M", "--time-limit", std::to_string(l.seconds),
                                         "--threads", std::to_string(t)};
        if (fast) args.push_back("--fast");
        const Child c = run(args);
        const double hwm = c.peakKb / 1024.0;
        const bool memoryHeld = hwm <= static_cast<double>(l.capMib + allowanceMib);
        const bool timeHeld = c.seconds <= l.seconds + 0.5;
        if (!memoryHeld || !timeHeld) ++*over;
        std::printf("%-5s %-5s %7d %7ld %8.1f %6d %9.1f %6.2f%s%s\n", l.name, fast ? "fast" : "exact", t, l.capMib,
                    l.seconds, c.status, hwm, c.seconds, memoryHeld ? "" : "  OVER THE CAP",
                    timeHeld ? "" : "  OVER THE TIME");
        std::fflush(stdout);
      }
}

// The coach as the play loop holds it: H, a second of searching, then a key.
void runCoach(const std::vector<Level> &levels) {
  std::printf("\n%-5s %9s %12s %12s %14s\n", "level", "threads", "cancel_ms", "next_ask_ms", "search_ends_ms");
  for (const Level &l : levels) {
    std::ifstream in(l.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string record = bytes.str();
    Game game;
    game.loadLevel(l.path.c_str());
    Attempt attempt(game);
    solver::StartPosition from;
    if (!game.levelMap || !attempt.begin() || !solver::currentPosition(*game.levelMap, &from)) {
      std::printf("%-5s cannot be played\n", l.name);
      continue;
    }
    for (int threads : {0, 1024}) {
      Coach::Limits hint = Coach::hintLimits();
      hint.threads = threads;
      Clock::time_point t;
      double cancelled = 0, asked = 0, ended = 0;
      {
        Coach coach(hint, Coach::checkLimits());
        coach.askHint(record, from, 0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        t = Clock::now();
        coach.cancel();
        cancelled = since(t);
        // After a move the loop asks whether the level can still be
        // finished.
        t = Clock::now();
        coach.askCheck(record, from);
        asked = since(t);
        coach.cancel();
        t = Clock::now();
      }
      ended = since(t);
      std::printf("%-5s %9s %12.3f %12.3f %14.1f\n", l.name, threads ? "1024" : "per core", cancelled * 1e3,
                  asked * 1e3, ended * 1e3);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> threads = {1, 15, 128, 1024};
  long allowance = 64;
  std::string tool = ISOBOX_TOOL_PATH;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads.clear();
      std::stringstream list(argv[++i]);
      std::string n;
      while (std::getline(list, n, ',')) threads.push_back(std::max(1, std::atoi(n.c_str())));
    } else if (a == "--tool" && i + 1 < argc) {
      tool = argv[++i];
    } else if (a == "--allowance" && i + 1 < argc) {
      allowance = std::atol(argv[++i]);
    } else if (a.rfind("--benchmark", 0) == 0) {
      continue;  // scripts/bench.sh's flags for the others
    }
  }
  benchStart();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("isobox-caps-" + std::to_string(getpid()));
  const std::string make = std::string("python3 ") + ISOBOX_SOURCE_DIR + "/bench/make_cap_levels.py " +
                           ISOBOX_TOOL_PATH + " " + dir.string() + " >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::printf("skipped: the levels could not be made (%s)\n", make.c_str());
    return 0;
  }
  // The board at a small cap and at one that holds several threads' worlds.
  const std::vector<Level> levels = {{"huge", (dir / "huge.lvl").string(), 64, 10},
                                     {"huge", (dir / "huge.lvl").string(), 512, 10},
                                     {"cube", (dir / "cube.lvl").string(), 512, 2}};
  std::printf("%u cores; allowance beyond the cap %ld MiB; a run may end up to 0.5 s after its limit\n",
              std::thread::hardware_concurrency(), allowance);
  int over = 0;
  runCaps(tool, levels, threads, allowance, &over);
  runCoach({levels[0], levels[2]});
  std::filesystem::remove_all(dir);
  std::printf("\n%d runs beyond their cap or time\n", over);
  return over ? 1 : 0;
}
