// The classic 2D collections that Debian's cavepacker-data installs
// (Microban, Microban II, the 90 levels of the original game), read for
// the benchmarks: each board through the game's own xsb import, written by
// the level tool's writer and read back as a level record. Nothing of the
// package is kept. Header only: the benchmarks that use it link the level
// tool's library.
#ifndef ISOBOX_BENCH_CAVEPACKER_H
#define ISOBOX_BENCH_CAVEPACKER_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelTool/xsbimport.h"
#include "levelio/xsb.h"
#include "solver/solver.h"

namespace cavepacker {

inline const char *const mapsDir = "/usr/share/games/cavepacker/maps";

struct Board {
  std::string file, record;
};

inline std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The record of the first board of a .sok file, through the game's import.
inline bool import(const std::string &path, std::string *record, std::string *why) {
  XsbBoard board;
  if (!readXsbBoard(readAll(path), 1, &board, why)) return false;
  char scratch[] = "/tmp/isobox-collections-XXXXXX";
  const int fd = mkstemp(scratch);
  if (fd < 0) {
    *why = "no scratch file";
    return false;
  }
  close(fd);
  const bool ok = levelTool::writeXsbLevel(board, scratch, why);
  if (ok) *record = readAll(scratch);
  std::remove(scratch);
  return ok;
}

// The boards whose files start with `prefix`, in the order of their names;
// only the first `first` when it is not 0. Empty without the package.
inline std::vector<Board> collection(const char *prefix, size_t first) {
  std::vector<Board> boards;
  if (!std::filesystem::is_directory(mapsDir)) return boards;
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(mapsDir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".sok") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  if (first && files.size() > first) files.resize(first);
  for (const std::string &f : files) {
    Board b;
    b.file = std::filesystem::path(f).filename().string();
    std::string why;
    if (!import(f, &b.record, &why)) {
      std::fprintf(stderr, "%s: not imported: %s\n", f.c_str(), why.c_str());
      continue;
    }
    boards.push_back(b);
  }
  return boards;
}

// How a search ended, in the benchmarks' one-word form.
inline const char *statusName(solver::SolveResult::Status s) {
  switch (s) {
    case solver::SolveResult::SOLVED: return "solved";
    case solver::SolveResult::NO_SOLUTION: return "no-solution";
    case solver::SolveResult::LIMIT_REACHED: return "state-limit";
    case solver::SolveResult::MEMORY_LIMIT: return "memory-cap";
    case solver::SolveResult::TIME_LIMIT: return "time-limit";
    case solver::SolveResult::CANCELLED: return "cancelled";
    case solver::SolveResult::UNPLAYABLE: return "unplayable";
  }
  return "?";
}

}  // namespace cavepacker

#endif
