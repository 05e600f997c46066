/*
 * Shared groundwork for the benchmarks: it brings up Allegro without a driver, keeps one set of
 * graphics loaded, builds level records in memory and registers a benchmark for each level.
 * benchStart has to come before anything that opens a relative path; benchCatalogue calls it
 * itself, while benchEveryLevel relies on the caller having done so. benchEveryLevel only
 * registers work, and benchMain later runs it.
 */
#include "support/bench_support.h"

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <benchmark/benchmark.h>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "play/attempt.h"
#include "play/game.h"
#include "shell/prepare.h"

namespace {
// Depth of the catalogue now in memory; 0 means benchCatalogue has loaded nothing that still needs
// releasing.
int loadedDepth = 0;
}

void benchStart() {
  // The static initialiser runs on the first call only, so callers may repeat benchStart freely.
  static const bool started = [] {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
      std::fprintf(stderr, "cannot start Allegro without a driver\n");
      std::exit(1);
    }
    if (chdir(ISOBOX_SOURCE_DIR) != 0) {
      std::fprintf(stderr, "cannot enter %s\n", ISOBOX_SOURCE_DIR);
      std::exit(1);
    }
    return true;
  }();
  (void)started;
}

void benchCatalogue(int depth) {
  benchStart();
  if (loadedDepth == depth) return;
  benchReleaseCatalogue();
  // Must precede the loads: Allegro converts bitmaps to the current colour depth as it reads them.
  set_color_depth(depth);
  // The steps of start-up after the graphics mode, in its order; the
  // getters stop the process with a message when an object is missing.
  tiles_df = load_datafile("data/maintiles.dat");
  ply_df = load_datafile("data/player.dat");
  fonts_df = load_datafile("data/fonts.dat");
  if (!tiles_df || !ply_df || !fonts_df) {
    std::fprintf(stderr, "cannot load the data files from %s/data\n", ISOBOX_SOURCE_DIR);
    std::exit(1);
  }
  get_tiles();
  get_player();
  get_backs();
  get_fonts();
  sparescreen = create_bitmap(640, 480);
  loadedDepth = depth;
}

void benchReleaseCatalogue() {
  if (!loadedDepth) return;
  game_done_all();
  loadedDepth = 0;
}

BenchRecord::BenchRecord(int sx, int sy, int sz, int storedLayers)
    : sizeX(sx), sizeY(sy), sizeZ(sz), layers(storedLayers),
      codes(3u * sx * sy * storedLayers, 0) {}

// Cells run x fastest, then y, then z, with three slots each. In a 64 x 64 record, (1, 2, 7) slot
// 1 lands at 3 * (1 + 64 * (2 + 64 * 7)) + 1 = 86404. z must be below layers, not just sizeZ, and
// slot 0 to 2.
void BenchRecord::set(int x, int y, int z, int slot, uint8_t code) {
  codes[3u * (x + sizeX * (y + sizeY * static_cast<unsigned>(z))) + slot] = code;
}

// Thirteen header bytes, then the codes. Each size takes a single byte, so none may exceed 255.
std::string BenchRecord::bytes() const {
  std::string r = "MORVFILE";
  r += static_cast<char>(1);
  r += static_cast<char>(sizeX);
  r += static_cast<char>(sizeY);
  r += static_cast<char>(sizeZ);
  r += static_cast<char>(layers);
  r.append(codes.begin(), codes.end());
  return r;
}

BenchFile::BenchFile(const std::string &contents) {
  char name[] = "/tmp/isobox-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    std::fprintf(stderr, "cannot create a temporary file\n");
    std::exit(1);
  }
  // mkstemp has already created the file under a unique name; the stream below reopens it by that
  // name.
  close(fd);
  path = name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

BenchFile::~BenchFile() { std::remove(path.c_str()); }

// Level 7 called "Two Rooms" becomes "07_Two_Rooms". Slashes go too, as they separate the parts of
// a benchmark name.
std::string benchLevelLabel(int number, const std::string &name) {
  std::string label = (number <= 9 ? "0" : "") + std::to_string(number) + "_";
  for (char c : name) label += (c == ' ' || c == '/') ? '_' : c;
  return label;
}

long benchPeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string benchStressRecord() {
  const int n = 64, layers = 8;
  BenchRecord r(n, n, layers, layers);
  for (int z = 0; z < layers - 1; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) r.set(x, y, z, 0, codeWall);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // Any four neighbours in a row get all four cases. The stairs' code varies by row: (2, 0)
      // gets codeStairs + 2, (0, 1) codeStairs + 1.
      switch ((x + 2 * y) % 4) {
        case 0: r.set(x, y, 7, 0, codeBox); break;
        case 1: r.set(x, y, 7, 0, codeMark); r.set(x, y, 7, 1, codeBox); break;
        case 2: r.set(x, y, 7, 0, static_cast<uint8_t>(codeStairs + (x + y) % 4)); break;
        default: r.set(x, y, 7, 0, codeMark); break;
      }
    }
  // Comes after the loops because it replaces the box they put at (0, 0).
  r.set(0, 0, 7, 0, codePlayer);
  return r.bytes();
}

void benchEveryLevel(const std::string &prefix, const std::string &suffix, const BenchLevelRun &run,
                     bool milliseconds) {
  // Static because the registered lambdas use the pack and the stress file after this function
  // returns; repeated calls share them.
  static LevelManager pack;
  static bool attached = pack.attachToLevelPack("levels/standard.pck") == 0;
  static BenchFile stress(benchStressRecord());
  const benchmark::TimeUnit unit = milliseconds ? benchmark::kMillisecond : benchmark::kMicrosecond;
  if (!attached) {
    std::fprintf(stderr, "cannot attach levels/standard.pck\n");
    std::exit(1);
  }
  for (int number = 1; number <= pack.levelCount; number++) {
    const std::string name = prefix + "/" + benchLevelLabel(number, pack.levelNames[number - 1]) + suffix;
    // Takes run by copy, since the caller's function object may be gone when the benchmark
    // executes.
    benchmark::RegisterBenchmark(name.c_str(), [run, number](benchmark::State &state) {
      run(state, [number](Game &g) { g.loadLevel(&pack, number); });
    })->Unit(unit);
  }
  benchmark::RegisterBenchmark((prefix + "/stress_64x64x8" + suffix).c_str(), [run](benchmark::State &state) {
    run(state, [](Game &g) { g.loadLevel(stress.path.c_str()); });
  })->Unit(unit);
}

int benchMain(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// SkipWithError does not leave the benchmark function, so the caller must return on false.
bool benchBegin(benchmark::State &state, Game &game, Attempt &attempt, const BenchLoad &load) {
  load(game);
  if (!game.levelMap || !game.player) {
    state.SkipWithError("level not read or without a figure");
    return false;
  }
  if (!attempt.begin()) {
    state.SkipWithError("the attempt ended at once");
    return false;
  }
  return true;
}
