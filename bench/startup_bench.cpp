// Start-up: the four data files loaded and the background decoded the way
// start-up does it (the one-second pause of start-up is not part of it),
// each loader alone as well; and reading a level from the standard pack:
// the pack attached once, one level read per iteration, for every level.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "levelio/levelio.h"
#include "play/game.h"
#include "shell/prepare.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

DATAFILE *loadOrStop(const char *file) {
  DATAFILE *df = load_datafile(file);
  if (!df) {
    std::fprintf(stderr, "cannot load %s\n", file);
    std::exit(1);
  }
  return df;
}

// Steps 8 and 9 of start-up: the three kept data files, then the getters,
// of which get_backs loads, decodes and drops the fourth.
void BM_LoadCatalogue(benchmark::State &state) {
  benchStart();
  benchReleaseCatalogue();
  set_color_depth(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tiles_df = loadOrStop("data/maintiles.dat");
    ply_df = loadOrStop("data/player.dat");
    fonts_df = loadOrStop("data/fonts.dat");
    get_tiles();
    get_player();
    get_backs();
    get_fonts();
    sparescreen = create_bitmap(640, 480);
    benchmark::DoNotOptimize(gameBackground->line[0][0]);
    state.PauseTiming();
    game_done_all();
    state.ResumeTiming();
  }
}

// One data file alone: loading converts its bitmaps to the colour depth.
void BM_LoadDatafile(benchmark::State &state, const char *file) {
  benchStart();
  set_color_depth(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DATAFILE *df = loadOrStop(file);
    state.PauseTiming();
    unload_datafile(df);
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(file_size_ex(file));
}

// get_backs alone: "data/backs.dat" loaded, its JPEG decoded, the file
// dropped.
void BM_GetBacks(benchmark::State &state) {
  benchStart();
  set_color_depth(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    get_backs();
    state.PauseTiming();
    destroy_bitmap(gameBackground);
    gameBackground = nullptr;
    state.ResumeTiming();
  }
}

LevelManager &pack() {
  static LevelManager manager;
  static const bool attached = [] {
    benchStart();
    return manager.attachToLevelPack("levels/standard.pck") == 0;
  }();
  if (!attached) {
    std::fprintf(stderr, "cannot attach levels/standard.pck\n");
    std::exit(1);
  }
  return manager;
}

// The pack's loadLevel, as Game::loadLevel calls it; freeing the map is
// left out of the time.
void BM_LoadPackLevel(benchmark::State &state, int number) {
  benchCatalogue(32);  // objects take their images from the catalogue
  LevelManager &p = pack();
  Game game;
  long objects = 0;
  for (auto _ : state) {
    LevelMap *map = p.loadLevel(number, &game);
    if (!map) {
      state.SkipWithError("level not read");
      break;
    }
    state.PauseTiming();
    objects = 0;
    for (int x = 0; x < map->sizeX; x++)
      for (int y = 0; y < map->sizeY; y++)
        for (int z = 0; z < map->sizeZ; z++) objects += map->cells[x][y][z]->count;
    delete map;
    game.player = nullptr;
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  for (int depth : {32, 16}) {
    benchmark::RegisterBenchmark("BM_LoadCatalogue", BM_LoadCatalogue)->Arg(depth)->ArgName("bpp")
        ->Unit(benchmark::kMillisecond);
  }
  for (const char *file : {"data/maintiles.dat", "data/player.dat", "data/fonts.dat", "data/backs.dat"})
    for (int depth : {32, 16})
      benchmark::RegisterBenchmark((std::string("BM_LoadDatafile/") + file).c_str(),
                                   [file](benchmark::State &s) { BM_LoadDatafile(s, file); })
          ->Arg(depth)->ArgName("bpp")->Unit(benchmark::kMillisecond);
  for (int depth : {32, 16})
    benchmark::RegisterBenchmark("BM_GetBacks", BM_GetBacks)->Arg(depth)->ArgName("bpp")
        ->Unit(benchmark::kMillisecond);

  LevelManager &p = pack();
  for (int number = 1; number <= p.levelCount; number++)
    benchmark::RegisterBenchmark(("BM_LoadPackLevel/" + benchLevelLabel(number, p.levelNames[number - 1])).c_str(),
                                 [number](benchmark::State &s) { BM_LoadPackLevel(s, number); })
        ->Unit(benchmark::kMicrosecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
