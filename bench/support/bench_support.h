// What every benchmark of the game needs: the library without any driver,
// the game's own data files loaded the way start-up loads them, and level
// records written to temporary files for the real reader.
#ifndef ISOBOX_BENCH_SUPPORT_H
#define ISOBOX_BENCH_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Attempt;
class Game;
namespace benchmark {
class State;
}

// Starts the library with no system driver (once) and makes the source
// tree the working directory, so that "data/..." and "levels/..." open as
// they do for the game.
void benchStart();

// Loads the four data files and the background at the given colour depth
// into the catalogue globals, and creates a 640 x 480 sparescreen; does
// nothing when they are already loaded at that depth. Anything loaded at
// another depth is released first.
void benchCatalogue(int depth);
void benchReleaseCatalogue();

// A level record in memory, filled cell by cell, written for the reader.
struct BenchRecord {
  int sizeX, sizeY, sizeZ, layers;
  std::vector<uint8_t> codes;  // 3 codes per cell for layers 0..layers-1

  BenchRecord(int sx, int sy, int sz, int storedLayers);
  void set(int x, int y, int z, int slot, uint8_t code);
  std::string bytes() const;
};

// The stress level of the turn and undo benchmarks: 64 x 64 x 8 cells,
// every cell of layers 0..6 a wall, layer 7 a mix of boxes, covered and
// bare marks and stairs, and the figure at one corner. The bare marks keep
// the level from being completed.
std::string benchStressRecord();

// Registers one benchmark per level of the standard pack, named
// "PREFIX/NN_Name SUFFIX", and one for the stress level, "PREFIX/stress_64x64x8
// SUFFIX"; each is handed a function that loads its level into a Game. Then
// runs every benchmark the command line asks for. Returns main's status.
using BenchLoad = std::function<void(Game &)>;
using BenchLevelRun = std::function<void(benchmark::State &, const BenchLoad &)>;
void benchEveryLevel(const std::string &prefix, const std::string &suffix, const BenchLevelRun &run,
                     bool milliseconds = false);
int benchMain(int argc, char **argv);

// Loads a level into the game and begins the attempt at it; false, with
// the benchmark skipped and the reason given, when it cannot be played.
bool benchBegin(benchmark::State &state, Game &game, Attempt &attempt, const BenchLoad &load);

// A file in a temporary directory that goes away with the object.
struct BenchFile {
  std::string path;
  explicit BenchFile(const std::string &contents);
  ~BenchFile();
  BenchFile(const BenchFile &) = delete;
  BenchFile &operator=(const BenchFile &) = delete;
};

// "nn_Name_with_underscores": a pack level as a benchmark name.
std::string benchLevelLabel(int number, const std::string &name);

// Peak resident memory of this process so far (VmHWM), in kB; -1 if unknown.
long benchPeakRssKb();

#endif
