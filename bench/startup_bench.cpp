// Start-up: the four data files loaded and the background decoded the way
// start-up does it (the one-second pause of start-up is not part of it),
// each loader alone as well; and reading a level from the standard pack:
// the pack attached once, one level read per iteration, for every level.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "play/game.h"
#include "shell/datacheck.h"
#include "shell/prepare.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

// A data file as start-up loads it: read, checked, and loaded by the
// library from the checked bytes; or by the library alone from the file.
DATAFILE *loadOrStop(const char *file, bool checked = true) {
  std::string fault = "the library cannot read it";
  DATAFILE *df = checked ? loadCheckedDatafile(file, fault) : load_datafile(file);
  if (!df) {
    std::fprintf(stderr, "cannot load %s: %s\n", file, fault.c_str());
    std::exit(1);
  }
  return df;
}

// Steps 8 and 9 of start-up: the three kept data files, then the getters,
// of which get_backs loads, decodes and drops the fourth, and
// get_additions loads the look of a box on a mark and the sounds.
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
    get_additions();
    sparescreen = create_bitmap(640, 480);
    benchmark::DoNotOptimize(gameBackground->line[0][0]);
    state.PauseTiming();
    game_done_all();
    state.ResumeTiming();
  }
}

// One data file alone: loading converts its bitmaps to the colour depth.
// Checked as start-up loads it, or unchecked, the library's loader alone.
void BM_LoadDatafile(benchmark::State &state, const char *file, bool checked) {
  benchStart();
  set_color_depth(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DATAFILE *df = loadOrStop(file, checked);
    state.PauseTiming();
    unload_datafile(df);
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(file_size_ex(file));
}

// The check alone, over bytes already in memory.
void checkOnly(benchmark::State &state, const std::vector<unsigned char> &bytes) {
  for (auto _ : state) {
    DatafileCheck check = checkDatafile(bytes);
    if (!check.ok()) {
      state.SkipWithError(check.fault.c_str());
      break;
    }
    benchmark::DoNotOptimize(check.plain.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_CheckDatafile(benchmark::State &state, const char *file) {
  benchStart();
  PACKFILE *f = pack_fopen(file, F_READ);
  std::vector<unsigned char> bytes(static_cast<size_t>(file_size_ex(file)));
  if (!f || pack_fread(bytes.data(), static_cast<long>(bytes.size()), f) != static_cast<long>(bytes.size())) {
    std::fprintf(stderr, "cannot read %s\n", file);
    std::exit(1);
  }
  pack_fclose(f);
  checkOnly(state, bytes);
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

// The check on the longest walks a file within the size limit can ask
// for: a font of one range of four million empty characters, or 1.3
// million one-byte objects.
std::vector<unsigned char> datafileAtTheLimit(bool glyphs) {
  std::vector<unsigned char> b = {'s', 'l', 'h', '.', 'A', 'L', 'L', '.'};
  auto put32 = [&b](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
  };
  const size_t room = maxDatafileBytes - 64;
  if (glyphs) {
    const uint32_t count = static_cast<uint32_t>((room - 40) / 4);
    put32(1);
    put32(static_cast<uint32_t>(DAT_FONT));
    put32(13 + count * 4);
    put32(13 + count * 4);
    b.insert(b.end(), {0, 0, 0, 1, 1});  // the layout with ranges, one range of one-bit characters
    put32(0);
    put32(count - 1);
    b.resize(b.size() + size_t(count) * 4, 0);  // every character 0 x 0
  } else {
    const uint32_t count = static_cast<uint32_t>(room / 13);
    put32(count);
    for (uint32_t i = 0; i < count; i++) {
      put32(static_cast<uint32_t>(DAT_DATA));
      put32(1);
      put32(1);
      b.push_back('z');
    }
  }
  return b;
}

void BM_CheckDatafileAtTheLimit(benchmark::State &state, bool glyphs) { checkOnly(state, datafileAtTheLimit(glyphs)); }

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
  for (const char *file : {"data/maintiles.dat", "data/player.dat", "data/fonts.dat", "data/backs.dat",
                           "data/marked.dat", "data/sounds.dat"}) {
    for (bool checked : {true, false})
      for (int depth : {32, 16})
        benchmark::RegisterBenchmark((std::string(checked ? "BM_LoadDatafile/" : "BM_LoadDatafileUnchecked/") + file).c_str(),
                                     [file, checked](benchmark::State &s) { BM_LoadDatafile(s, file, checked); })
            ->Arg(depth)->ArgName("bpp")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_CheckDatafile/") + file).c_str(),
                                 [file](benchmark::State &s) { BM_CheckDatafile(s, file); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_CheckDatafileAtTheLimit/characters",
                               [](benchmark::State &s) { BM_CheckDatafileAtTheLimit(s, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CheckDatafileAtTheLimit/objects",
                               [](benchmark::State &s) { BM_CheckDatafileAtTheLimit(s, false); })
      ->Unit(benchmark::kMillisecond);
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
