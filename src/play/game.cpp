#include "play/game.h"

#include "world/level.h"

Game::Game()
    : levelMap(nullptr), levelFromFile(false), levelPack(nullptr), levelNumber(0),
      levelFileName(), player(nullptr), endState(PLAYING), endReason() {}

Game::~Game() { delete levelMap; }
