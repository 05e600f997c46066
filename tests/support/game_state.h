// What the player sees of a game, gathered so that two moments of an
// attempt can be compared: the level as a record would store it, every
// object's support and drawing lift, the figure's facing, the status line
// and the end state.
#ifndef ISOBOX_TESTS_GAME_STATE_H
#define ISOBOX_TESTS_GAME_STATE_H

#include <ostream>
#include <string>

class Game;

namespace gamestate {

struct State {
  std::string record;    // the level record bytes of the map as it stands
  std::string supports;  // per object: its cell, what it stands on, its lift
  int facing = -1;
  int moves = -1;
  int satisfied = -1;
  unsigned required = 0;
  int end = -1;

  bool operator==(const State &o) const {
    return record == o.record && supports == o.supports && facing == o.facing && moves == o.moves &&
           satisfied == o.satisfied && required == o.required && end == o.end;
  }
  bool operator!=(const State &o) const { return !(*this == o); }
};

State of(const Game &game);

// The supports a freshly read copy of the game's level would have: the
// yardstick for a world put back in place by undo or the solver.
std::string freshSupports(const Game &game);

std::ostream &operator<<(std::ostream &out, const State &s);

}  // namespace gamestate

#endif
