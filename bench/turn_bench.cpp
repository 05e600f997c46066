// One whole turn of the play loop: the picture of the turn composed in
// sparescreen (Game::drawTurn: background, the level, status line,
// buttons) and the turn's key played through the attempt (Attempt::press:
// the key, the daemons that settle the world, the move into the undo
// history). Only the copy to the screen and the wait for a key are left
// out. Measured on every level of the standard pack and on a
// stress level of 64 x 64 x 8 cells with every column filled, at 32 and at
// 16 bits per pixel.
//
// The keys keep the world changing without ending the attempt: each turns
// the figure a quarter to its right (a step key pointing away from its
// facing only turns it, so it gets a new image and the level a new
// picture), and every fourth key turns the camera clockwise instead, so
// that all four drawing orders are measured.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

constexpr double frameSeconds = 1.0 / 60.0;

// The step key whose world direction under `camera` is `want`.
int stepKeyFor(direction want, int camera) {
  static const int keys[4] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN};  // bases 0..3 under camera 0
  return keys[((want - camera) % 4 + 4) % 4];
}

int nextKey(const Game &game, long turn) {
  if (turn % 4 == 3) return KEY_X;
  return stepKeyFor(turnBy(game.player->facing, 1), game.levelMap->camera);
}

// Runs turns on the level the game holds; `load` puts it there.
void runTurns(benchmark::State &state, int depth, const BenchLoad &load) {
  benchCatalogue(depth);
  Game game;
  Attempt attempt(game);
  if (!benchBegin(state, game, attempt, load)) return;
  long turn = 0, unchanged = 0;
  double total = 0, worst = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    game.drawTurn(1);
    direction facingBefore = game.player->facing;
    int cameraBefore = game.levelMap->camera;
    if (!attempt.play(nextKey(game, turn))) {
      state.SkipWithError("the key ended the attempt");
      break;
    }
    if (game.player->facing == facingBefore && game.levelMap->camera == cameraBefore) unchanged++;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += s;
    if (s > worst) worst = s;
    turn++;
  }
  // Every key must have turned the figure or the camera, or the loop
  // measured something else than play.
  if (unchanged) state.SkipWithError("a key changed neither the figure nor the camera");
  benchmark::DoNotOptimize(sparescreen->line[215][320]);
  double mean = turn ? total / turn : 0;
  state.counters["turn_ms"] = mean * 1e3;
  state.counters["worst_turn_ms"] = worst * 1e3;
  state.counters["frame_budget_ratio"] = mean / frameSeconds;
  long objects = 0;
  LevelMap *m = game.levelMap;
  for (int x = 0; x < m->sizeX; x++)
    for (int y = 0; y < m->sizeY; y++)
      for (int z = 0; z <= m->topLayer[x][y]; z++) objects += m->cells[x][y][z]->count;
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["depth"] = depth;
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  for (int depth : {32, 16})
    benchEveryLevel("BM_Turn", "/" + std::to_string(depth) + "bpp",
                    [depth](benchmark::State &state, const BenchLoad &load) { runTurns(state, depth, load); });
  return benchMain(argc, argv);
}
