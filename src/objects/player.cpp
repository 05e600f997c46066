#include "objects/player.h"

#include <allegro.h>

#include "play/game.h"
#include "resources/catalogue.h"
#include "world/level.h"

Player::Player(Game *g) : game(g), moves(0), facing(NORTH) {
  classPath = "/Obj/SpaceObj/MovableObj/Player/";
  classTags = class_Obj | class_SpaceObj | class_MovableObj | class_Player;
  // The figure faces NORTH from the start, so it must look that way too.
  turn(NORTH);
  isFloor = false;
  height = 20;
}

void Player::turn(direction d) {
  facing = d;
  for (int i = 0; i < 4; i++) assignImage(player_sprite[turnBy(d, -i)], static_cast<direction>(i));
}

namespace {
// Base direction of a step key under camera 0, or -1 for other keys.
int stepBase(int key) {
  switch (key) {
    case KEY_LEFT: case KEY_8_PAD: return 0;
    case KEY_UP: case KEY_9_PAD: return 1;
    case KEY_RIGHT: case KEY_6_PAD: return 2;
    case KEY_DOWN: case KEY_5_PAD: return 3;
    default: return -1;
  }
}
}  // namespace

void Player::receive_key(int key, direction camera) {
  if (!cell) return;
  int base = stepBase(key);
  if (base >= 0) {
    direction d = turnBy(base, camera);
    if (facing != d) {
      turn(d);
      return;
    }
    if (move(d) != REFUSE) moves++;
    return;
  }
  if (key == KEY_SPACE || key == KEY_0_PAD) {
    Cell *front = cell->neighbour(facing);
    if (!front || front->empty()) return;
    if (front->topObj()->doSpaceAction(this, facing) != REFUSE) moves++;
  }
}

void Player::die(const char *reason) {
  Cell *c = cell;
  if (!c || c->topObj() != this) return;
  c->popObj();
  // No cell owns the figure any more; the map keeps it until the level goes,
  // so the game's pointer to it stays valid.
  c->map->outcasts.push_back(this);
  if (game) {
    game->endState = DIED;
    game->endReason = reason;
  }
}

actResult Player::receiveAction(actKind kind, Obj *, int dir) {
  if (kind == ENTER) {
    if (dir == DOWN) {
      die("Something has fallen on his head.");
      return ALLOW;
    }
    return REFUSE;
  }
  return ALLOW;
}
