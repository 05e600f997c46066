// The level solver: searches the keys a player can press (the four arrow
// keys and the action key, camera never turned) for the shortest way to
// complete a level, playing every key through the game's own turn.
#ifndef ISOBOX_TOOLS_LEVELTOOL_SOLVER_H
#define ISOBOX_TOOLS_LEVELTOOL_SOLVER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace levelTool {

struct SolveOptions {
  long maxStates = 2000000;  // distinct states to explore before giving up
  // Called now and then on long searches (explored states, current move
  // depth); may be empty.
  std::function<void(long explored, int moves)> progress;
  // Reads every position anew from record bytes before each key instead of
  // putting the objects of one world back into place. Much slower; it
  // exists so that tests can hold the fast way against the game's reader.
  bool freshWorldEachKey = false;
};

struct SolveResult {
  enum Status { SOLVED, NO_SOLUTION, LIMIT_REACHED, UNPLAYABLE } status = UNPLAYABLE;
  std::vector<int> keys;  // Allegro scancodes of the solution, in order
  int moves = 0;          // counted moves of the solution
  long statesExplored = 0;
  std::string why;        // for UNPLAYABLE: why (unreadable record, no figure, ...)
  // Bytes the search held for its own data at the end (states, paths,
  // hash table, queue), for benchmarks.
  size_t searchBytes = 0;
};

// The keys the search tries from every position, in the order it tries
// them: LEFT, UP, RIGHT, DOWN, SPACE.
const std::vector<int> &solverKeys();

// `record`: the bytes of one level record (magic "MORVFILE" ...), as
// ChosenLevel::record. Among the solutions with the fewest counted moves it
// returns one with the fewest keys.
SolveResult solveLevel(const std::string &record, const SolveOptions &options);

}  // namespace levelTool

#endif
