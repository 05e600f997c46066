// Frames of motion as the play loop shows them: a step's glide (or, where
// the figure cannot step, a camera turn's fade) drawn at the frame's time
// into sparescreen (TurnMotion::drawScene: background, the level with the
// movers between cells) and copied to a screen of the scale's size
// (showPicture, enlarged 1, 2 and 3 times). Every level of the standard
// pack and the 64 x 64 x 8 stress level, at 32 bits per pixel; the screen
// is a memory bitmap (a display adds its own transfer).
//
// Counters: the median and the worst frame, and the time from a key to its
// first frame on the screen (the rules, the facts, the sound's choice, the
// motion's set-up, the first frame and its copy).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "play/motion.h"
#include "play/turnsound.h"
#include "resources/catalogue.h"
#include "shell/display.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Presses a key and returns its motion.
std::unique_ptr<TurnMotion> press(Game &game, Attempt &attempt, int key) {
  const ScreenPoint from = game.sceneOriginNow();
  TurnFacts facts;
  pressSounding(game, attempt, key, &facts);
  return std::make_unique<TurnMotion>(game, attempt, facts, from, game.sceneOriginNow());
}

// A key that moves the figure a step, found by trying the four ways (a
// first press turns, the second steps); -1 when none does, with every
// try taken back.
int findStep(Game &game, Attempt &attempt) {
  for (int key : {KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_LEFT}) {
    press(game, attempt, key);
    const size_t before = attempt.movesDone();
    std::unique_ptr<TurnMotion> m = press(game, attempt, key);
    if (m->durationMs() > 0 && game.endState == PLAYING) {
      attempt.press(KEY_U);
      return key;
    }
    while (attempt.movesDone() + 1 > before && attempt.canUndo()) attempt.press(KEY_U);
  }
  return -1;
}

void runFrames(benchmark::State &state, int scale, const BenchLoad &load) {
  benchCatalogue(32);
  Game game;
  Attempt attempt(game);
  if (!benchBegin(state, game, attempt, load)) return;
  BITMAP *target = create_bitmap_ex(32, gameWidth * scale, gameHeight * scale);
  BITMAP *saved = screen;
  screen = target;
  showAt(centred(target->w, target->h, scale));
  const int step = findStep(game, attempt);
  const int key = step >= 0 ? step : KEY_X;
  std::vector<double> frames, firsts;
  std::unique_ptr<TurnMotion> m;
  int ms = 0;
  for (auto _ : state) {
    if (!m || ms >= m->durationMs()) {
      // The next key: undone first when it was a step, so that the same
      // step is played again.
      state.PauseTiming();
      if (m && step >= 0) attempt.press(KEY_U);
      state.ResumeTiming();
      const Clock::time_point start = Clock::now();
      m = press(game, attempt, key);
      m->drawScene(sparescreen, 0);
      showPicture(sparescreen);
      firsts.push_back(msSince(start));
      ms = 16;
      continue;
    }
    const Clock::time_point start = Clock::now();
    m->drawScene(sparescreen, ms);
    showPicture(sparescreen);
    benchmark::ClobberMemory();
    frames.push_back(msSince(start));
    ms += 16;
  }
  showAt(Placement());
  screen = saved;
  destroy_bitmap(target);
  if (frames.empty() || firsts.empty()) return;
  std::sort(frames.begin(), frames.end());
  std::sort(firsts.begin(), firsts.end());
  state.counters["median_frame_ms"] = frames[frames.size() / 2];
  state.counters["worst_frame_ms"] = frames.back();
  state.counters["median_key_to_first_frame_ms"] = firsts[firsts.size() / 2];
  state.counters["worst_key_to_first_frame_ms"] = firsts.back();
  state.counters["glide"] = step >= 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  for (int scale : {1, 2, 3})
    benchEveryLevel("BM_MotionFrame", "/scale" + std::to_string(scale),
                    [scale](benchmark::State &state, const BenchLoad &load) { runFrames(state, scale, load); });
  return benchMain(argc, argv);
}
