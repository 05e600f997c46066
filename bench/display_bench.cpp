// The copy of the composed 640 x 480 picture to the screen, as showPicture
// does it for every frame: at scale 1 the plain blit, enlarged 2 and 3
// times into a window of that size, and twice into a 1920 x 1080 full
// screen with black borders. The screen here is a memory bitmap of the
// screen's size and depth (a display would add its own transfer). The
// library's stretch_blit, which enlarges by whole pixels too, runs beside
// the game's own loop for comparison. At 32 and at 16 bits per pixel.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "shell/display.h"
#include "shell/prepare.h"
#include "support/bench_support.h"

namespace {

constexpr double frameSeconds = 1.0 / 60.0;

enum Way { gameCopy, libraryStretch };

struct Case {
  const char *name;
  int screenW, screenH, scale;
};

const Case cases[] = {
    {"window_640x480_scale1", 640, 480, 1},
    {"window_1280x960_scale2", 1280, 960, 2},
    {"window_1920x1440_scale3", 1920, 1440, 3},
    {"fullscreen_1920x1080_scale2", 1920, 1080, 2},
};

void copyToScreen(benchmark::State &state, const Case &c, int depth, Way way) {
  benchCatalogue(depth);
  blit(gameBackground, sparescreen, 0, 0, 0, 0, gameWidth, gameHeight);
  BITMAP *target = create_bitmap_ex(depth, c.screenW, c.screenH);
  BITMAP *saved = screen;
  screen = target;
  const Placement p = centred(c.screenW, c.screenH, c.scale);
  showAt(p);
  double total = 0, worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (way == gameCopy) showPicture(sparescreen);
    else stretch_blit(sparescreen, screen, 0, 0, gameWidth, gameHeight, p.x, p.y, gameWidth * p.scale,
                      gameHeight * p.scale);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    if (seconds > worst) worst = seconds;
  }
  // The last pixel of the picture must be the picture's, or something else
  // was measured.
  const int lastX = p.x + gameWidth * p.scale - 1, lastY = p.y + gameHeight * p.scale - 1;
  if (getpixel(target, lastX, lastY) != getpixel(sparescreen, gameWidth - 1, gameHeight - 1))
    state.SkipWithError("the copy did not reach the picture's last pixel");
  showAt(Placement());
  screen = saved;
  destroy_bitmap(target);

  const double mean = state.iterations() ? total / double(state.iterations()) : 0;
  state.counters["copy_ms"] = mean * 1e3;
  state.counters["worst_copy_ms"] = worst * 1e3;
  state.counters["frame_budget_ratio"] = mean / frameSeconds;
  state.counters["Mpixel_per_s"] = mean > 0 ? double(gameWidth) * gameHeight * p.scale * p.scale / mean * 1e-6 : 0;
}

int registerAll() {
  for (int depth : {32, 16})
    for (const Case &c : cases)
      for (Way way : {gameCopy, libraryStretch}) {
        if (way == libraryStretch && c.scale == 1) continue;
        std::string name = std::string("Copy/") + (way == gameCopy ? "showPicture/" : "stretch_blit/") + c.name +
                           "/" + std::to_string(depth) + "bpp";
        benchmark::RegisterBenchmark(name.c_str(), [&c, depth, way](benchmark::State &s) {
          copyToScreen(s, c, depth, way);
        })->Unit(benchmark::kMillisecond);
      }
  return 0;
}
const int registered = registerAll();

}  // namespace
