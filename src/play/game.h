// The play object: the level being played and how the attempt stands.
#ifndef ISOBOX_PLAY_GAME_H
#define ISOBOX_PLAY_GAME_H

#include <cstdint>
#include <string>

class LevelMap;
class LevelManager;
class Player;

// End states of an attempt.
const int8_t PLAYING = 0;
const int8_t DIED = 1;
const int8_t COMPLETED = 2;
const int8_t ABORTED = 3;

class Game {
 public:
  LevelMap *levelMap;
  bool levelFromFile;
  LevelManager *levelPack;
  int levelNumber;
  std::string levelFileName;
  Player *player;
  int8_t endState;
  std::string endReason;

  Game();
  ~Game();
  Game(const Game &) = delete;
  Game &operator=(const Game &) = delete;
};

#endif
