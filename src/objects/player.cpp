#include "objects/player.h"

#include "objects/keys.h"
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

void Player::receive_key(int key, direction camera) {
  if (!cell) return;
  const KeyRow *k = keyRow(key);
  if (!k) return;
  if (k->role == KeyRole::walk) {
    // The way a walk key goes on the screen is the direction it means
    // under camera 0.
    direction d = turnBy(k->way, camera);
    if (facing != d) {
      turn(d);
      return;
    }
    if (move(d) != REFUSE) moves++;
    return;
  }
  if (k->role == KeyRole::action) {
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
