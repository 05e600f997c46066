/*
 * Reads a record into a fresh game, then feeds keys to an Attempt until it ends or the keys run
 * out.
 */
#include "support/solution_replay.h"

#include <sstream>

#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "world/level.h"

namespace replay {

Outcome play(const std::string &record, const std::vector<int> &keys) {
  Outcome out;
  Game game;
  std::istringstream in(record);
  game.levelMap = loadLevelFromStream(in, &game);
  if (!game.levelMap || !game.player) return out;
  out.read = true;
  Attempt attempt(game);
  bool going = attempt.begin();
  // The key that ends the attempt is counted too; keys after it are not.
  while (going && out.keysPlayed < keys.size())
    going = attempt.play(keys[out.keysPlayed++]);
  out.end = game.endState;
  out.moves = game.player->moves;
  return out;
}

}  // namespace replay
