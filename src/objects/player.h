// The figure the user steers.
#ifndef ISOBOX_OBJECTS_PLAYER_H
#define ISOBOX_OBJECTS_PLAYER_H

#include "objects/objects.h"

class Game;

class Player : public MovableObj {
 public:
  Game *game;
  int moves;
  direction facing;

  explicit Player(Game *game);

  void turn(direction d);
  // key is an Allegro scancode; camera the map's current orientation.
  void receive_key(int key, direction camera);
  void die(const char *reason);
  actResult receiveAction(actKind kind, Obj *mover, int dir) override;
};

#endif
