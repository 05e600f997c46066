// Opening a file of levels to the game's menu: what main does before the
// menu shows, the file recognised and attached as a pack (a collection or
// a level text made into one in memory) and the key of every level looked
// up for its best. Microban's 155 boards come from Debian's cavepacker-data
// (one board a file there, put into one file here); made-up collections of
// 155 and 15,500 boards show how it grows, and the standard pack what
// opening a pack file costs. The pack's bytes held in memory and the peak
// resident memory of the process are given as counters.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "support/bench_support.h"

namespace {

std::string microban() {
  std::string all;
  for (int n = 1; n <= 155; n++) {
    char name[96];
    std::snprintf(name, sizeof name, "/usr/share/games/cavepacker/maps/microban01_%04d.sok", n);
    std::ifstream in(name, std::ios::binary);
    if (!in) return "";
    all += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  return all;
}

// Boards of 12 x 10 squares with three boxes, each with a title, as a
// collection writes them.
std::string madeUp(int boards) {
  std::string all = "; Made-up boards\n\n";
  for (int i = 1; i <= boards; i++) {
    all += "; " + std::to_string(i) + " 'Board " + std::to_string(i) + "'\n";
    all += "############\n#          #\n#  $  .    #\n#    ## $. #\n#  @ ##    #\n"
           "#    $  .  #\n#          #\n#   ####   #\n#          #\n############\n\n";
  }
  return all;
}

void openToTheMenu(benchmark::State &state, const std::string &path) {
  benchStart();
  LevelManager pack;
  for (auto _ : state) {
    std::string why;
    if (openLevelsFile(path, pack, nullptr, &why) != 0) {
      state.SkipWithError(why.c_str());
      return;
    }
    for (int n = 1; n <= pack.levelCount; n++) benchmark::DoNotOptimize(levelKey(pack, n).record);
  }
  state.counters["levels"] = pack.levelCount;
  state.counters["pack_bytes"] = static_cast<double>(pack.packSize);
  state.counters["peak_rss_kb"] = static_cast<double>(benchPeakRssKb());
}

void BM_OpenMicroban(benchmark::State &state) {
  const std::string text = microban();
  if (text.empty()) {
    state.SkipWithError("no Microban under /usr/share/games/cavepacker/maps (apt-get install cavepacker-data)");
    return;
  }
  BenchFile file(text);
  state.counters["file_bytes"] = static_cast<double>(text.size());
  openToTheMenu(state, file.path);
}

void BM_OpenMadeUpCollection(benchmark::State &state) {
  const std::string text = madeUp(static_cast<int>(state.range(0)));
  BenchFile file(text);
  state.counters["file_bytes"] = static_cast<double>(text.size());
  openToTheMenu(state, file.path);
}

void BM_OpenStandardPack(benchmark::State &state) { openToTheMenu(state, "levels/standard.pck"); }

}  // namespace

BENCHMARK(BM_OpenMicroban)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMadeUpCollection)->Arg(155)->Arg(15500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStandardPack)->Unit(benchmark::kMillisecond);
