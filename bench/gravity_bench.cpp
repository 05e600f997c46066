// Gravity on a tall stack: columns of boxes built above empty space, every
// box in fallList as a push of the stack would leave them (the top one
// first), then one run of the gravity daemon until nothing falls. The time
// should grow with the number of boxes moved (times the layers they fall),
// not faster.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "objects/advobj.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

struct Stack {
  LevelMap *map;
  std::vector<Box *> boxes;
};

// `columns` columns side by side of `perColumn` boxes each, their bottom
// box `drop` layers above a wall on layer 0.
Stack buildStack(int columns, int perColumn, int drop) {
  Stack s;
  s.map = new LevelMap(nullptr, columns, 1, 1 + drop + perColumn);
  for (int x = 0; x < columns; x++) {
    s.map->cells[x][0][0]->pushObj(new PlainWall(0));
    for (int i = 0; i < perColumn; i++) {
      Box *b = new Box();
      s.map->cells[x][0][1 + drop + i]->pushObj(b);
      s.boxes.push_back(b);
    }
  }
  for (Box *b : s.boxes) s.map->fallList.push_front(b);
  return s;
}

void BM_GravityStack(benchmark::State &state) {
  benchStart();
  const int columns = static_cast<int>(state.range(0));
  const int perColumn = static_cast<int>(state.range(1));
  const int drop = static_cast<int>(state.range(2));
  const long boxes = static_cast<long>(columns) * perColumn;
  double total = 0;
  long moved = 0, layers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Stack s = buildStack(columns, perColumn, drop);
    std::vector<int> startZ;
    for (Box *b : s.boxes) startZ.push_back(b->cell->z);
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    s.map->gravityDaemon();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.PauseTiming();
    // Every box must have come down the whole way onto the one below it.
    for (size_t i = 0; i < s.boxes.size(); i++) {
      int fell = startZ[i] - s.boxes[i]->cell->z;
      if (fell != drop) state.SkipWithError("a box did not fall the whole way");
      if (fell > 0) moved++;
      layers += fell;
    }
    if (!s.map->fallList.empty()) state.SkipWithError("fallList not empty after the daemon");
    delete s.map;
    state.ResumeTiming();
  }
  double perRun = total / static_cast<double>(state.iterations());
  state.counters["boxes"] = static_cast<double>(boxes);
  state.counters["objects_moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
  state.counters["layer_moves"] = static_cast<double>(layers) / static_cast<double>(state.iterations());
  state.counters["daemon_us"] = perRun * 1e6;
  state.counters["ns_per_object_moved"] = perRun * 1e9 / static_cast<double>(boxes);
  state.counters["ns_per_layer_move"] = perRun * 1e9 / static_cast<double>(boxes * drop);
}

}  // namespace

// One column of 25, 50 and 100 boxes (a column holds at most 127 layers),
// then 200 and 400 boxes as columns of 100; each falls 20 layers. The last
// two rows change the fall height instead.
BENCHMARK(BM_GravityStack)
    ->ArgNames({"columns", "per_column", "drop"})
    ->Args({1, 25, 20})
    ->Args({1, 50, 20})
    ->Args({1, 100, 20})
    ->Args({2, 100, 20})
    ->Args({4, 100, 20})
    ->Args({1, 100, 5})
    ->Args({1, 100, 10})
    ->Unit(benchmark::kMicrosecond);
