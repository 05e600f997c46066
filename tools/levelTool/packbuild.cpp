/*
 * Checks a built pack by playing a level's recorded solution on it, and proves a level's fewest
 * moves by search. The replay loads the level into a fresh Game, has an Attempt settle the world
 * and play the keys in order, and judges by the game's end state. A failed replay adds one problem
 * and returns false.
 */
#include "levelTool/packbuild.h"

#include <memory>
#include <sstream>

#include "levelio/pack.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "world/level.h"

namespace levelTool {

namespace {

const char *endName(int8_t e) {
  switch (e) {
    case PLAYING: return "still playing";
    case DIED: return "the figure died";
    case COMPLETED: return "completed";
    case ABORTED: return "given up";
    default: return "unknown end";
  }
}

std::string marksText(const Game &game) {
  if (!game.levelMap) return "";
  return std::to_string(game.levelMap->satisfiedCount) + " of " +
         std::to_string(game.levelMap->requirementCount) + " marks covered";
}

}  // namespace

bool replaySolution(const TextLevel &level, LevelManager *pack, int number, std::vector<TextProblem> *problems) {
  Game game;
  game.loadLevel(pack, number);
  if (!game.levelMap || !game.player) {
    problems->push_back(TextProblem{level.file, level.line, 0,
                                    "the level does not load from the pack written: no level or no figure"});
    return false;
  }
  Attempt attempt(game);
  bool going = attempt.begin();
  const size_t n = level.solution.size();
  for (size_t i = 0; i < n; i++) {
    // Tested before each key, so an attempt that ends with keys left over fails even when it ended
    // as COMPLETED.
    if (!going) {
      // Key i is not played yet, so the one before it is named: with i = 2 of 5 keys the place is
      // that of solution[1], and the text says "after key 2".
      const TextKey *last = i == 0 ? nullptr : &level.solution[i - 1];
      std::string after =
          last ? "after key " + std::to_string(i) + " (" + last->name + ")" : "before the first key";
      problems->push_back(TextProblem{level.file, last ? last->line : level.solutionLine,
                                      last ? last->column : 0,
                                      "the attempt ends " + after + " of " + std::to_string(n) +
                                          ": " + endName(game.endState) + ", " + marksText(game)});
      return false;
    }
    going = attempt.play(level.solution[i].scancode);
  }
  if (game.endState != COMPLETED) {
    const TextKey &last = level.solution.back();
    problems->push_back(TextProblem{level.file, last.line, last.column,
                                    "the solution does not complete the level: after its " +
                                        std::to_string(n) + " keys it is " +
                                        endName(game.endState) + ", " + marksText(game)});
    return false;
  }
  return true;
}

int provenFewestMoves(const std::string &record) {
  solver::SolveOptions options;
  options.maxStates = fewestSearchStates;
  options.maxMemory = fewestSearchMemory;
  const solver::SolveResult r = solver::solveLevel(record, options);
  // A level proved unsolvable and a search stopped by a cap both give -1; the caller cannot tell
  // them apart.
  return r.status == solver::SolveResult::SOLVED ? r.moves : -1;
}

}  // namespace levelTool
