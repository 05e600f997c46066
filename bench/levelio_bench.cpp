// Reading and writing the largest level record: 127 x 127 x 127 cells with
// all three slots of every cell used (about 6.1 million objects, a 6.1 MB
// record). Peak memory is reported as the process's maximum resident set.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "levelio/record.h"
#include "world/level.h"

namespace {

constexpr int side = 127;

// Walls, marks carrying stairs and boxes, stacked stairs; one figure. No
// object lies above a box or the figure, so the record is valid.
std::string fullRecord() {
  // The header takes 13 bytes: eight of tag, one of value 1, and four that each hold 127, which
  // still fits a signed char.
  std::string r = "MORVFILE";
  r += static_cast<char>(1);
  for (int i = 0; i < 4; i++) r += static_cast<char>(side);
  // Comes to 13 + 3 * 2,048,383 = 6,145,162 bytes. Reserving them at once keeps the string from
  // regrowing, which would copy it and could raise the peak memory reported later.
  r.reserve(13 + 3u * side * side * side);
  for (int z = 0; z < side; z++)
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        unsigned char c[3];
        // The cell at x=1, y=0, z=0 has sum 1 and gets 0x30, 0x51, 0x40.
        switch ((x + y + z) % 4) {
          case 0: c[0] = c[1] = c[2] = 0x10; break;
          case 1: c[0] = 0x30; c[1] = static_cast<unsigned char>(0x50 + x % 4); c[2] = 0x40; break;
          case 2: c[0] = 0x10; c[1] = 0x30; c[2] = 0x40; break;
          default: c[0] = 0x50; c[1] = 0x51; c[2] = 0x52; break;
        }
        // Replaces the three 0x10 bytes that sum 0 gave this cell. 0x20 is written nowhere else,
        // which keeps the figure single.
        if (x == 0 && y == 0 && z == 0) { c[0] = 0x30; c[1] = 0x50; c[2] = 0x20; }
        r.append(reinterpret_cast<char *>(c), 3);
      }
  return r;
}

struct Files {
  std::string record, recordPath, outPath;
  Files() {
    if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
    record = fullRecord();
    // mkstemp fills in the X's in place, so these must be writable arrays, and the paths are
    // copied only afterwards.
    char in[] = "/tmp/isobox-bench-in-XXXXXX", out[] = "/tmp/isobox-bench-out-XXXXXX";
    close(mkstemp(in));
    close(mkstemp(out));
    recordPath = in;
    outPath = out;
    // The stream closes when the constructor ends, so the record is flushed before a benchmark
    // opens it.
    std::ofstream f(recordPath, std::ios::binary);
    f.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  ~Files() {
    std::remove(recordPath.c_str());
    std::remove(outPath.c_str());
  }
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their loops, so
// making the record is never timed.
Files &files() {
  static Files f;
  return f;
}

void reportMemory(benchmark::State &state) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in KiB. It is a high-water mark that never falls, so a later benchmark's
  // figure includes the peaks of earlier ones.
  state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  state.counters["record_MB"] = static_cast<double>(files().record.size()) / (1024.0 * 1024.0);
}

void BM_ReadFullRecordFromFile(benchmark::State &state) {
  Files &f = files();
  for (auto _ : state) {
    LevelMap *map = loadLevelFromDisk(f.recordPath.c_str(), nullptr);
    if (!map) state.SkipWithError("record not read");
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
  reportMemory(state);
}

void BM_ReadFullRecordFromMemory(benchmark::State &state) {
  Files &f = files();
  for (auto _ : state) {
    state.PauseTiming();
    // Reading uses the stream up, so each pass needs a new one; its copy of the record is made off
    // the clock.
    std::istringstream in(f.record);
    state.ResumeTiming();
    LevelMap *map = loadLevelFromStream(in, nullptr);
    if (!map) state.SkipWithError("record not read");
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
  reportMemory(state);
}

void BM_FreeFullMap(benchmark::State &state) {
  Files &f = files();
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass destroys its map, so another is loaded while the timer is paused.
    LevelMap *map = loadLevelFromDisk(f.recordPath.c_str(), nullptr);
    state.ResumeTiming();
    delete map;
  }
  reportMemory(state);
}

void BM_WriteFullRecord(benchmark::State &state) {
  Files &f = files();
  LevelMap *map = loadLevelFromDisk(f.recordPath.c_str(), nullptr);
  if (!map) {
    state.SkipWithError("record not read");
    return;
  }
  for (auto _ : state) {
    if (saveLevelToDisk(f.outPath.c_str(), map) != 1) state.SkipWithError("record not written");
  }
  delete map;
  // Opened at its end, so tellg gives the length; the contents are not compared.
  std::ifstream back(f.outPath, std::ios::binary | std::ios::ate);
  if (static_cast<size_t>(back.tellg()) != f.record.size()) state.SkipWithError("size differs");
  reportMemory(state);
}

}  // namespace

BENCHMARK(BM_ReadFullRecordFromFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadFullRecordFromMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FreeFullMap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteFullRecord)->Unit(benchmark::kMillisecond)->Iterations(5);
