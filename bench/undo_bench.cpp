// Taking moves back and making them again: the time of one step of undo
// and of redo (a counted move with the turns before it) after a history of
// 1,000 moves, and the bytes the history holds per
// move, on every level of the standard pack and on the 64 x 64 x 8 stress
// level of the turn benchmark. The moves are what a player makes: random
// steps and action keys (a fixed seed), so boxes go places; a move that ends
// the attempt (a death, the level completed) is taken back at once, as the
// player would, and the history goes on from there.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "play/attempt.h"
#include "play/game.h"
#include "support/bench_support.h"

namespace {

constexpr double frameSeconds = 1.0 / 60.0;
constexpr size_t historyMoves = 1000;

// Plays random keys until the history holds `moves` moves; false when the
// level gives no move at all.
bool makeHistory(Attempt &attempt, size_t moves) {
  static const int keys[] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_SPACE};
  std::mt19937 random(12345);
  size_t tries = 0;
  while (attempt.movesDone() < moves) {
    if (++tries > moves * 100) return false;
    attempt.press(keys[random() % 5]);
    if (!attempt.playing()) attempt.undo();
  }
  return true;
}

void runUndoRedo(benchmark::State &state, const BenchLoad &load) {
  Game game;
  load(game);
  Attempt attempt(game);
  if (!game.levelMap || !game.player || !attempt.begin() || !makeHistory(attempt, historyMoves)) {
    state.SkipWithError("no level, no figure, or no moves to make");
    return;
  }
  const double bytesPerMove = static_cast<double>(attempt.historyBytes()) / historyMoves;
  double undoTotal = 0, redoTotal = 0, worst = 0;
  long steps = 0;
  using clock = std::chrono::steady_clock;
  // A step of undo is a counted move with the turns before it: fewer steps
  // than moves, each timed alone.
  for (auto _ : state) {
    long undone = 0, redone = 0;
    while (attempt.canUndo()) {
      auto start = clock::now();
      if (attempt.undo() != Attempt::UNDONE) {
        state.SkipWithError("a move could not be taken back");
        return;
      }
      double s = std::chrono::duration<double>(clock::now() - start).count();
      undoTotal += s;
      if (s > worst) worst = s;
      undone++;
    }
    while (attempt.canRedo()) {
      auto start = clock::now();
      if (attempt.redo() != Attempt::REDONE) {
        state.SkipWithError("a move could not be made again");
        return;
      }
      double s = std::chrono::duration<double>(clock::now() - start).count();
      redoTotal += s;
      if (s > worst) worst = s;
      redone++;
    }
    if (undone != redone) state.SkipWithError("redo made other steps than undo took back");
    steps += undone;
  }
  state.counters["undo_us"] = steps ? undoTotal / steps * 1e6 : 0;
  state.counters["redo_us"] = steps ? redoTotal / steps * 1e6 : 0;
  state.counters["worst_us"] = worst * 1e6;
  state.counters["worst_frame_ratio"] = worst / frameSeconds;
  state.counters["history_bytes_per_move"] = bytesPerMove;
  state.counters["movers"] = static_cast<double>(attempt.movers().size());
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  benchEveryLevel("BM_UndoRedo", "", runUndoRedo, true);
  return benchMain(argc, argv);
}
