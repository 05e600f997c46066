// Peak memory of the game. Each case runs in a process of its own (this
// program started again with --measure=CASE), so that the high-water marks
// of the cases do not mix; the benchmark reads the child's figures back and
// reports them as counters:
//   vmhwm_MB       the child's peak resident set (VmHWM of /proc/self/status)
//   map_MB         bytes the level map needs: the growth of the bytes live
//                  through operator new while the game reads the level (the
//                  map, its cells, their objects and lists), counted as the
//                  allocator's usable sizes
//   map_allocs     allocations live for the map
//   load_peak_MB   the most bytes live through operator new during the read
// Allegro allocates bitmaps and data files with malloc, so those count in
// VmHWM only.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/bench_support.h"
#include "world/level.h"

// ------------------------------------------------ counting operator new

namespace {
std::atomic<long> liveBytes{0}, liveAllocs{0}, peakBytes{0};

void *counted(size_t size) {
  void *p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  long now = liveBytes += static_cast<long>(malloc_usable_size(p));
  liveAllocs++;
  long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void release(void *p) {
  if (!p) return;
  liveBytes -= static_cast<long>(malloc_usable_size(p));
  liveAllocs--;
  std::free(p);
}
}  // namespace

void *operator new(size_t size) { return counted(size); }
void *operator new[](size_t size) { return counted(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

namespace {

// ------------------------------------------------ the cases, in the child

struct Figures {
  long mapBytes = 0, mapAllocs = 0, loadPeak = 0;
  std::string level;
};

// Reads a level into the game and notes what it costs.
template <typename Load>
Figures measureLoad(Game &, Load load) {
  Figures f;
  long bytesBefore = liveBytes, allocsBefore = liveAllocs;
  peakBytes = bytesBefore;
  load();
  f.mapBytes = liveBytes - bytesBefore;
  f.mapAllocs = liveAllocs - allocsBefore;
  f.loadPeak = peakBytes - bytesBefore;
  return f;
}

// The game without a level, so that the next read is measured alone.
void dropLevel(Game &game) {
  delete game.levelMap;
  game.levelMap = nullptr;
  game.player = nullptr;
}

// A few turns of play, as the turn benchmark plays them.
void playTurns(Game &game, int turns) {
  static const int keys[] = {KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_X};
  Attempt attempt(game);
  bool going = attempt.begin();
  for (int i = 0; i < turns && going; i++) {
    game.drawTurn(1);
    going = attempt.play(keys[i % 5]);
  }
}

// 127 x 127 x 127: every cell of layer 0 a wall, a box on every eighth
// cell of layer 1, the figure at one corner; the layers above are empty.
std::string filledGrid() {
  const int n = 127;
  BenchRecord r(n, n, n, 2);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      r.set(x, y, 0, 0, codeWall);
      if ((x + 3 * y) % 8 == 0) r.set(x, y, 1, 0, codeBox);
    }
  r.set(0, 0, 1, 0, codePlayer);
  return r.bytes();
}

// 127 x 127 x 127 with no object at all (no stored layer).
std::string emptyGrid() { return BenchRecord(127, 127, 127, 0).bytes(); }

int runCase(const std::string &name) {
  benchStart();
  Figures f;
  if (name == "baseline") {
    // The library started and nothing else: the floor under every case.
  } else if (name == "catalogue") {
    benchCatalogue(32);
  } else if (name == "largest_standard") {
    benchCatalogue(32);
    LevelManager pack;
    if (pack.attachToLevelPack("levels/standard.pck") != 0) return 2;
    Game game;
    // The largest level is the one whose map needs the most bytes.
    int largest = 0;
    long most = -1;
    for (int n = 1; n <= pack.levelCount; n++) {
      dropLevel(game);
      Figures t = measureLoad(game, [&] { game.loadLevel(&pack, n); });
      if (game.levelMap && t.mapBytes > most) most = t.mapBytes, largest = n;
    }
    if (!largest) return 2;
    dropLevel(game);
    f = measureLoad(game, [&] { game.loadLevel(&pack, largest); });
    f.level = benchLevelLabel(largest, pack.levelNames[largest - 1]);
    playTurns(game, 8);
  } else if (name == "grid127_filled" || name == "grid127_empty") {
    benchCatalogue(32);
    BenchFile file(name == "grid127_filled" ? filledGrid() : emptyGrid());
    Game game;
    f = measureLoad(game, [&] { game.loadLevel(file.path.c_str()); });
    if (!game.levelMap) return 2;
    playTurns(game, 8);  // the empty grid has no figure: no turn runs
  } else {
    return 2;
  }
  std::printf("vmhwm_kb=%ld map_bytes=%ld map_allocs=%ld load_peak_bytes=%ld level=%s\n", benchPeakRssKb(),
              f.mapBytes, f.mapAllocs, f.loadPeak, f.level.empty() ? "-" : f.level.c_str());
  return 0;
}

// ------------------------------------------------ the benchmark, in the parent

// Runs the case in a child process; its one line of figures, or "".
std::string childFigures(const std::string &name) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string arg = "--measure=" + name;
  char exe[] = "/proc/self/exe";
  char *argv[] = {exe, const_cast<char *>(arg.c_str()), nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while (spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (spawned != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return out;
}

std::map<std::string, std::string> parseFigures(const std::string &line) {
  std::map<std::string, std::string> values;
  std::istringstream in(line);
  std::string item;
  while (in >> item) {
    size_t eq = item.find('=');
    if (eq != std::string::npos) values[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return values;
}

void BM_PeakMemory(benchmark::State &state, const std::string &name) {
  std::string line;
  for (auto _ : state) line = childFigures(name);
  auto v = parseFigures(line);
  if (!v.count("vmhwm_kb")) {
    state.SkipWithError(("the measuring child failed: " + name).c_str());
    return;
  }
  const double mb = 1024.0 * 1024.0;
  state.counters["vmhwm_MB"] = std::atof(v["vmhwm_kb"].c_str()) / 1024.0;
  state.counters["map_MB"] = std::atof(v["map_bytes"].c_str()) / mb;
  state.counters["map_allocs"] = std::atof(v["map_allocs"].c_str());
  state.counters["load_peak_MB"] = std::atof(v["load_peak_bytes"].c_str()) / mb;
  if (v["level"] != "-") state.SetLabel("level " + v["level"]);
  std::fprintf(stderr, "%-18s %s", name.c_str(), line.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strncmp(argv[1], "--measure=", 10) == 0) return runCase(argv[1] + 10);
  for (const char *name : {"baseline", "catalogue", "largest_standard", "grid127_filled", "grid127_empty"})
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + name).c_str(),
                                 [name](benchmark::State &s) { BM_PeakMemory(s, name); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
