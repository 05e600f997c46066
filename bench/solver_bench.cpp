// The level solver: states per second and memory, on the level of the
// standard pack that takes the most states (chosen when the benchmark
// runs, so it follows the pack), and on a 2D Sokoban board of four boxes
// imported as a level.
//
// Counters: states (distinct positions explored), states_per_s, moves (of
// the solution found), search_bytes (what the search itself held at its
// end: packed states, paths, hash table, queue) and vm_hwm_kib (the
// process's peak resident memory, from /proc/self/status). The argument is
// the number of threads.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "levelTool/levelfile.h"
#include "levelTool/xsbimport.h"
#include "solver/solver.h"
#include "support/bench_support.h"

namespace {


void start() {
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
}

struct Chosen {
  std::string record;
  std::string name;
  bool ok = false;
};

// The pack level whose search explores the most states.
const Chosen &hardestPackLevel() {
  static Chosen chosen = [] {
    start();
    Chosen c;
    const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
    levelTool::ChosenLevel level;
    std::string why;
    long most = -1;
    for (int n = 1; levelTool::chooseLevel(pack, n, &level, &why); n++) {
      solver::SolveResult r = solver::solveLevel(level.record, solver::SolveOptions());
      if (r.status == solver::SolveResult::SOLVED && r.statesExplored > most) {
        most = r.statesExplored;
        c.record = level.record;
        c.name = "level " + std::to_string(n) + " \"" + level.name + "\"";
        c.ok = true;
      }
    }
    return c;
  }();
  return chosen;
}

// Made up for this benchmark: four boxes, 29 moves.
const char *const fourBoxes =
    "  #######\n"
    "###  .  #\n"
    "#  $ #  #\n"
    "# #. $  #\n"
    "# $  # ##\n"
    "#.@  $. #\n"
    "#########\n";

const Chosen &importedBoard() {
  static Chosen chosen = [] {
    start();
    Chosen c;
    XsbBoard board;
    std::string why;
    char path[] = "/tmp/isobox-solver-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return c;
    close(fd);
    if (readXsbBoard(fourBoxes, 1, &board, &why) && levelTool::writeXsbLevel(board, path, &why)) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      c.record = bytes.str();
      c.name = "four boxes";
      c.ok = true;
    }
    std::remove(path);
    return c;
  }();
  return chosen;
}

// state.range(0): the threads the search may use.
void solve(benchmark::State &state, const Chosen &level) {
  if (!level.ok) {
    state.SkipWithError("no level to solve");
    return;
  }
  solver::SolveResult r;
  long states = 0;
  for (auto _ : state) {
    solver::SolveOptions o;
    o.threads = static_cast<int>(state.range(0));
    r = solver::solveLevel(level.record, o);
    if (r.status != solver::SolveResult::SOLVED) {
      state.SkipWithError("not solved");
      return;
    }
    states += r.statesExplored;
  }
  state.SetLabel(level.name);
  state.counters["states"] = static_cast<double>(r.statesExplored);
  state.counters["states_per_s"] = benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsRate);
  state.counters["moves"] = r.moves;
  state.counters["search_bytes"] = static_cast<double>(r.searchBytes);
  state.counters["vm_hwm_kib"] = static_cast<double>(benchPeakRssKb());
}

void BM_SolveHardestPackLevel(benchmark::State &state) { solve(state, hardestPackLevel()); }
void BM_SolveImportedFourBoxes(benchmark::State &state) { solve(state, importedBoard()); }

// The search runs on several threads: rates are per second of real time.
BENCHMARK(BM_SolveHardestPackLevel)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SolveImportedFourBoxes)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
