#include "play/game.h"

#include <allegro.h>

#include "levelio/levelio.h"
#include "objects/player.h"
#include "world/level.h"

Game::Game()
    : levelMap(nullptr), levelFromFile(false), levelPack(nullptr), levelNumber(0),
      levelFileName(), player(nullptr), endState(PLAYING), endReason() {}

Game::~Game() { delete levelMap; }

void Game::loadLevel(const char *fileName) {
  // The name may be our own levelFileName (a reload): keep a copy first.
  std::string name = fileName ? fileName : "";
  delete levelMap;
  levelMap = nullptr;
  player = nullptr;
  levelFromFile = true;
  levelFileName = name;
  levelMap = loadLevelFromDisk(levelFileName.c_str(), this);
}

void Game::loadLevel(LevelManager *pack, int number) {
  delete levelMap;
  levelMap = nullptr;
  player = nullptr;
  levelFromFile = false;
  levelPack = pack;
  levelNumber = number;
  levelMap = pack ? pack->loadLevel(number, this) : nullptr;
}

void Game::reloadLevel() {
  if (levelFromFile) {
    std::string name = levelFileName;
    loadLevel(name.c_str());
  } else {
    loadLevel(levelPack, levelNumber);
  }
}

bool Game::beginTurn() {
  if (!levelMap || !player) return false;
  levelMap->gravityDaemon();
  levelMap->requirementsDaemon();
  return endState == PLAYING;
}

bool Game::handleKey(int scancode) {
  if (scancode == KEY_ESC) {
    endState = ABORTED;
    endReason = "Game aborted.";
    return false;
  }
  if (!levelMap || !player) return false;
  if (scancode == KEY_R) {
    reloadLevel();
    // The play loop decides what to tell the user; the attempt
    // cannot go on without a level and a figure.
    if (!levelMap || !player) return false;
  }
  if (scancode == KEY_Z) levelMap->turnCameraAClockwise();
  if (scancode == KEY_X) levelMap->turnCameraClockwise();
  player->receive_key(scancode, static_cast<direction>(levelMap->camera));
  return true;
}
