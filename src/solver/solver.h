// The level solver: searches the keys a player can press (the four arrow
// keys and the action key, camera never turned) for a way to complete a
// level, playing every key through the game's own turn.
//
// It keeps no global state: every search builds its own worlds (one per
// thread), so several searches may run at once on different threads, e.g. a
// hint search beside the play loop. The caller must have started the
// library once (install_allegro with SYSTEM_NONE is enough) before the
// first search.
#ifndef ISOBOX_SOLVER_SOLVER_H
#define ISOBOX_SOLVER_SOLVER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LevelMap;

namespace solver {

// Where the movable objects of a level stand: the figure's cell and facing
// (NORTH 0 .. WEST 3) and the cells of its boxes, in any order. Cells are
// numbered x + sizeX * (y + sizeY * z), as the level record stores them.
struct StartPosition {
  uint32_t figure = 0;
  int facing = 0;
  std::vector<uint32_t> boxes;
};

struct SolveOptions {
  // Any solution, found as quickly as possible, instead of one with the
  // fewest moves: box moves as macro moves (the walk to the pushing place,
  // then the push), best-first, by turns by the distance of the boxes from
  // the marks, by that weighed with the box moves so far, and by the
  // distance within the branch of each first box move, the branches taking
  // turns (the distance counts one more for each box that other boxes keep
  // from every move nearer a bare mark); on flat
  // boards, only the moves of a sealed-off part's boxes when those can only
  // go into it. The keys are replayed through the game's turn from the
  // start before they are returned.
  bool fast = false;
  long maxStates = 2000000;  // distinct states to store before giving up
  // The search's memory may not grow beyond this many bytes: its worlds of
  // the level (read before any is made), the facts, the states, their index
  // and queue.
  size_t maxMemory = size_t(2) << 30;
  // Worker threads, each with a world of its own; 0: one per core that the
  // process may run on (taskset and cgroups leave it fewer). Fewer
  // when maxMemory cannot hold a world for each. The result never depends
  // on it.
  int threads = 0;
  // Gives up after this many seconds (0: no limit), or as soon as *cancel
  // turns true; checked several hundred times a second, and before each
  // world is set up.
  double timeLimit = 0;
  const std::atomic<bool> *cancel = nullptr;
  // Where to search from, instead of the record's own start; the record
  // still gives everything that never moves. The figure facing of the
  // record's start is NORTH.
  std::optional<StartPosition> from;
  // Called now and then on long searches (explored states, current move
  // depth); may be empty. It runs on the searching thread.
  std::function<void(long explored, int moves)> progress;
};

struct SolveResult {
  enum Status {
    SOLVED,
    NO_SOLUTION,     // proved: every position reachable from the start was searched
    LIMIT_REACHED,   // maxStates
    MEMORY_LIMIT,    // maxMemory
    TIME_LIMIT,      // timeLimit
    CANCELLED,       // *cancel
    UNPLAYABLE,
  } status = UNPLAYABLE;
  std::vector<int> keys;  // Allegro scancodes of the solution, in order
  int moves = 0;          // counted moves of the solution
  long statesExplored = 0;
  std::string why;        // for UNPLAYABLE: why (unreadable record, no figure, ...)
  // Bytes the search held against its cap at the end (its worlds of the
  // level and the facts' tables, states, paths, hash table, queue), and at
  // its peak, for benchmarks and the cap.
  size_t searchBytes = 0;
  size_t peakBytes = 0;
  // The threads it searched with: fewer than asked for when the cap could
  // not hold a world for each (0 when it ended before it set them up).
  int threads = 0;
  double seconds = 0;     // the search's wall-clock time
};

// The keys the search tries from every position, in the order it tries
// them: LEFT, UP, RIGHT, DOWN, SPACE.
const std::vector<int> &solverKeys();

// `record`: the bytes of one level record (magic "MORVFILE" ...), as
// ChosenLevel::record. Without `fast` it returns, among the solutions with
// the fewest counted moves, one with the fewest keys, and the same one
// whatever the number of threads.
SolveResult solveLevel(const std::string &record, const SolveOptions &options);

// Where the figure and the boxes of a map stand now, for a search from
// there; false when the map has no figure in the grid.
bool currentPosition(const LevelMap &map, StartPosition *position);

// A key of the search (under camera 0, the level's start) as the key that
// walks the same way under `camera`; SPACE stays SPACE.
int keyUnderCamera(int key, int camera);

// For the game's hint: the first key of a fewest-moves solution from
// `from` (turned for `camera`), or -1 with `status` saying why there is
// none: NO_SOLUTION when none exists, SOLVED when the position is already
// complete, otherwise the limit that ended the search. options.fast and
// options.from are set by the call.
int hintKey(const std::string &record, const StartPosition &from, int camera, SolveOptions options,
            SolveResult::Status *status);

// For the game's dead-end warning: whether the level can still be
// completed from `from`.
enum class Finishable { YES, NO, UNKNOWN };  // UNKNOWN: the search gave up
Finishable canFinish(const std::string &record, const StartPosition &from, SolveOptions options);

// The positions that the keys of a solution from `from` pass through, as
// the game's turn plays them: `from` as the first turn settles it, then
// the position after each key, the last one complete. Empty when the keys
// do not finish the level from there, or end it another way first.
std::vector<StartPosition> positionsAlong(const std::string &record, const StartPosition &from,
                                          const std::vector<int> &keys);

}  // namespace solver

#endif
