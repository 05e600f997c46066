// What every benchmark of the game needs: the library without any driver,
// the game's own data files loaded the way start-up loads them, and level
// records written to temporary files for the real reader.
#ifndef ISOBOX_BENCH_SUPPORT_H
#define ISOBOX_BENCH_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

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

// The process's peak resident memory in KiB (VmHWM of /proc/self/status),
// or -1.
long benchVmHwmKib();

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
