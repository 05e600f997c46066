// Plays a key sequence on a level record through the game's own turn, for
// the tests that check what a solver found.
#ifndef ISOBOX_TESTS_SOLUTION_REPLAY_H
#define ISOBOX_TESTS_SOLUTION_REPLAY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace replay {

struct Outcome {
  bool read = false;       // the record was read and has a figure
  int8_t end = 0;          // the game's end state after the last turn
  size_t keysPlayed = 0;   // keys handed to the game before the attempt ended
  int moves = 0;           // the figure's move count at the end
};

// The play loop's order: settle, stop if the attempt ended, else one key.
Outcome play(const std::string &record, const std::vector<int> &keys);

}  // namespace replay

#endif
