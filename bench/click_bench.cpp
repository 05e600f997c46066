// What a click on the scene costs before its first key plays: the search
// of the walk to the clicked cell (solver/route, the game's own turn in a
// World of the level), and of a chosen box's pushes to a cell. Measured
// from each level's start on every level of both packs, on a terraced
// 64 x 64 x 8 level with stairs between its terraces, and on the stress
// level of the turn benchmark.
//
// Each walk is searched to every cell of the level where a figure could
// stand (a floor or a mark, stairs, the top of a wall or a box), reachable
// or not: an unreachable one costs the whole search. The pushes go from
// every box to every such cell on the pack levels, and to 40 cells spread
// over the larger levels. The counters are milliseconds: the median and
// the slowest single search, and the slowest against a frame (16.7 ms).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "objects/advobj.h"
#include "solver/route.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

constexpr double frameMs = 1000.0 / 60.0;

// Terraces of 16 columns each along x, the first standing on layer 1 and
// each next one a layer higher, with stairs up from each to the next in
// three rows; a few boxes and marks about; the figure in the first corner.
std::string terracedRecord() {
  const int n = 64, layers = 8;
  BenchRecord r(n, n, layers, layers);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      const int top = x / 16;  // the highest wall of the column
      for (int z = 0; z <= top; z++) r.set(x, y, z, 0, codeWall);
    }
  for (int t = 0; t < 3; t++)
    for (int y : {8, 32, 56}) r.set(16 * t + 15, y, t + 1, 0, static_cast<uint8_t>(codeStairs + 1));  // facing east
  for (int i = 0; i < 12; i++) {
    const int x = 5 + 5 * i, y = 3 + (7 * i) % 60;
    r.set(x, y, x / 16 + 1, 0, codeBox);
    r.set(x, (y + 20) % 64, x / 16 + 1, 0, codeMark);
  }
  r.set(0, 0, 1, 0, codePlayer);
  return r.bytes();
}

// The cells where a figure (or a box) could stand: those the click of a
// floor, a mark, stairs or the top of a wall or a box names.
std::vector<uint32_t> standingCells(const LevelMap &m) {
  std::vector<uint32_t> cells;
  for (int z = 0; z < m.sizeZ; z++)
    for (int y = 0; y < m.sizeY; y++)
      for (int x = 0; x < m.sizeX; x++) {
        const Obj *top = m.cells[x][y][z]->topObj();
        if (!top) continue;
        if (top->isFloor || top->hasClass(class_Stairs))
          cells.push_back(m.cellIndex(*m.cells[x][y][z]));
        else if (!top->hasClass(class_MovableObj) && z + 1 < m.sizeZ && m.cells[x][y][z + 1]->empty())
          cells.push_back(m.cellIndex(*m.cells[x][y][z + 1]));
      }
  return cells;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void runClicks(benchmark::State &state, const std::string &record, bool everyPush) {
  using clock = std::chrono::steady_clock;
  solver::Routes routes;
  std::string why;
  if (!routes.load(record, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  solver::Position start;
  routes.world().read(&start);
  const std::vector<uint32_t> cells = standingCells(*routes.world().map);
  std::vector<double> walks, pushes;
  size_t reached = 0, pushed = 0;
  std::vector<int> keys;
  for (auto _ : state) {
    walks.clear();
    pushes.clear();
    reached = pushed = 0;
    for (uint32_t c : cells) {
      const auto t0 = clock::now();
      reached += routes.walk(start, c, &keys);
      walks.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    std::vector<uint32_t> targets = cells;
    if (!everyPush) {
      std::vector<uint32_t> spread;
      for (size_t i = 0; i < 40 && !cells.empty(); i++) spread.push_back(cells[i * cells.size() / 40]);
      targets = spread;
    }
    for (uint32_t box : start.boxes) {
      const auto t0 = clock::now();
      const bool can = routes.canPush(start, box);
      pushes.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
      if (!can) continue;
      for (uint32_t c : targets) {
        const auto t1 = clock::now();
        pushed += routes.push(start, box, c, &keys);
        pushes.push_back(std::chrono::duration<double, std::milli>(clock::now() - t1).count());
      }
      if (!everyPush) break;  // one box is enough to see the cost on the large levels
    }
  }
  const double worstWalk = walks.empty() ? 0 : *std::max_element(walks.begin(), walks.end());
  const double worstPush = pushes.empty() ? 0 : *std::max_element(pushes.begin(), pushes.end());
  state.counters["cells"] = static_cast<double>(cells.size());
  state.counters["walk_reached"] = static_cast<double>(reached);
  state.counters["walk_median_ms"] = median(walks);
  state.counters["walk_worst_ms"] = worstWalk;
  state.counters["walk_worst_frames"] = worstWalk / frameMs;
  state.counters["push_searches"] = static_cast<double>(pushes.size());
  state.counters["push_found"] = static_cast<double>(pushed);
  state.counters["push_median_ms"] = median(pushes);
  state.counters["push_worst_ms"] = worstPush;
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  for (const char *packName : {"standard", "challenge"}) {
    static std::vector<LevelManager *> packs;
    auto *pack = new LevelManager();
    packs.push_back(pack);
    if (pack->attachToLevelPack(std::string("levels/") + packName + ".pck") != 0) {
      std::fprintf(stderr, "cannot attach levels/%s.pck\n", packName);
      return 1;
    }
    for (int n = 1; n <= pack->levelCount; n++) {
      const std::string record = levelRecordBytes(*pack, n);
      const std::string name = std::string("BM_Click/") + packName + "/" + benchLevelLabel(n, pack->levelNames[n - 1]);
      benchmark::RegisterBenchmark(name.c_str(), [record](benchmark::State &s) { runClicks(s, record, true); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  const std::string terraced = terracedRecord(), stress = benchStressRecord();
  benchmark::RegisterBenchmark("BM_Click/terraced_64x64x8", [terraced](benchmark::State &s) {
    runClicks(s, terraced, false);
  })->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Click/stress_64x64x8", [stress](benchmark::State &s) {
    runClicks(s, stress, false);
  })->Unit(benchmark::kMillisecond)->Iterations(1);
  return benchMain(argc, argv);
}
