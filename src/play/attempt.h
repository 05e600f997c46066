// One attempt at the game's loaded level: the settling turn, one key at a
// time, the history that takes moves back and forward, and how it ends.
// The play loop, the level tool, the build's replay of recorded solutions,
// the solver and the tests all play keys through this, so a key has one
// meaning everywhere.
#ifndef ISOBOX_PLAY_ATTEMPT_H
#define ISOBOX_PLAY_ATTEMPT_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "objects/keys.h"

class Cell;
class Game;
class LevelMap;
class MovableObj;
class Obj;

class Attempt {
 public:
  // What a key did.
  enum Effect {
    NOTHING,  // the level and the view are as they were
    VIEW,     // only the camera turned
    MOVED,    // a move: the level changed, and the move can be taken back
    UNDONE,   // the last move was taken back
    REDONE,   // a move that was taken back was made again
    ENDED,    // Escape, or a restart that found no playable level
  };

  // Where a mover is: x + sizeX * (y + sizeY * z), the order in which the
  // level record stores cells, or noCell for a mover out of the level (a
  // figure that has died, a box the solver took out).
  static constexpr uint32_t noCell = 0xFFFFFFFFu;

  explicit Attempt(Game &game);
  ~Attempt();
  Attempt(const Attempt &) = delete;
  Attempt &operator=(const Attempt &) = delete;

  // Starts an attempt at the game's loaded level as the play loop does: the
  // end state is PLAYING, the history is empty, and the world settles once.
  // False when the level cannot be played (no level, no figure) or the
  // attempt ended at once (a level without marks is completed).
  bool begin();
  // Takes the level's movers and their cells as they stand, and forgets
  // the history, without a turn: for a caller that puts the movers in place
  // before the first one. begin() does this itself.
  void takeMovers();

  // One key: an Allegro scancode, with KEY_SHIFTED added when Shift was
  // held, meaning what the table of keys says. The undo keys take the last
  // step of undo back and the redo key makes it again; every other key goes
  // to the game's turn (restart, the view, giving up, and the figure's walk
  // and action keys), and the world settles before the next key. A key that
  // changes where anything is, the figure's facing or the move count is a
  // move and enters the history; a new move drops the moves that were taken
  // back. Keys other than undo and redo do nothing once the attempt has
  // ended.
  //
  // A step of undo is what the player counts as one move: a counted move
  // (one the move counter counts, the fatal one included) together with
  // the turns in place made since the counted move before it, or a group of
  // moves (a walk to a clicked cell). A restart is a step of its own. Turns
  // after the last counted move go with that move, or with the restart
  // they follow; turns with no counted move before or after them are a
  // step of their own. Undo therefore lands right after a counted move,
  // with the figure facing as it faced then, or right before a restart,
  // exactly as the attempt stood; redo makes the same steps again.
  Effect press(int key);
  // Presses a key and says whether the attempt goes on (goesOn). What the
  // key did goes into `effect` when it is given.
  bool play(int key, Effect *effect = nullptr);
  // Whether the attempt goes on after a key that did this: the key did not
  // end it and keys still reach the world.
  bool goesOn(Effect effect) const { return effect != ENDED && playing(); }
  Effect undo();
  Effect redo();

  // Whether keys go to the world: the end state is PLAYING and the figure
  // is in the level.
  bool playing() const;
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < moves_.size(); }
  // Moves made and not taken back (keys, not steps of undo).
  size_t movesDone() const { return done_; }

  // While grouping, every move after the first joins the one before it in
  // one step of undo: a walk of many keys is taken back, and made again, at
  // once. Turning it on starts a new group.
  void groupMoves(bool on) {
    grouping_ = on;
    groupHasMove_ = false;
  }

  // Without a history (the solver tries keys by the million), keys only
  // play; nothing can be taken back.
  void keepHistory(bool keep) { keepHistory_ = keep; }
  // Bytes the history holds.
  size_t historyBytes() const;

  // The objects that move (every figure and box) of the current level, in
  // the order the level record lists them, and where each one is now.
  const std::vector<MovableObj *> &movers() const { return movers_; }
  const std::vector<uint32_t> &moverCells() const { return cells_; }
  // Puts each mover into the cell given for it, as the level reader would
  // have placed it there, so that supports and drawing lifts come out as in
  // a freshly read level (a mover that stays above a cell that gains or
  // loses a mover is put back as well); noCell takes a mover out of the level
  // into the map's outcasts, which the map frees. Nothing is left to fall
  // and the marks are counted again; facing, move count and end state are
  // not touched. False, with nothing changed, when a cell lies outside the
  // grid, holds another mover, or has no room.
  bool place(const std::vector<uint32_t> &cells);

 private:
  struct Change {
    uint32_t mover, from, to;
  };
  // One move: the movers it took from one cell to another (their changes
  // lie side by side on the stack of changes), and what the figure and the
  // status line showed before and after it.
  struct Move {
    uint32_t firstChange = 0, changeCount = 0;
    int8_t facingBefore = 0, facingAfter = 0;
    int8_t endBefore = 0, endAfter = 0;
    int movesBefore = 0, movesAfter = 0;
    bool restart = false;
    bool joined = false;  // in the step of undo of the move before it
    // Only the figure's facing changed: a turn in place.
    bool turnOnly() const {
      return !restart && changeCount == 0 && movesBefore == movesAfter && endBefore == endAfter;
    }
  };

  // A key of the game's turn; its role as press() found it.
  Effect takeTurn(int scancode, KeyRole role);
  // Where the step of undo that ends (or begins) at the history position
  // `at` begins (or ends). Positions lie between moves: 0 before the first.
  size_t stepBefore(size_t at) const;
  size_t stepAfter(size_t at) const;
  bool stepBoundary(size_t at) const;
  // Makes the moves between the two positions again, or takes them back.
  Effect step(size_t from, size_t to);
  void settleStatus(int facing, int moves, int8_t end);
  void findMovers();
  void findMarkCells();
  uint32_t cellIndex(const Cell *c) const;
  Cell *cellAt(uint32_t index) const;
  // Takes where every mover is now; true when any moved. Each move goes
  // into `changes` when it is given.
  bool readCells(std::vector<Change> *changes);
  void forget();

  Game &game_;
  std::vector<MovableObj *> movers_;
  std::vector<uint32_t> cells_;
  std::vector<const Cell *> where_;  // the cells of cells_, to see cheaply which changed
  std::unordered_map<const Obj *, uint32_t> index_;  // mover -> its place in movers_
  std::vector<Move> moves_;
  std::vector<Change> changes_;
  size_t done_ = 0;
  bool keepHistory_ = true;
  bool grouping_ = false, groupHasMove_ = false;
  std::vector<uint32_t> scratch_, order_;
  std::vector<Cell *> targets_;  // per mover of order_: the cell it goes to
  // Per cell: whether a mark there asks for a box (a mark answers from its
  // own cell alone, so a place() that changes none of these cells leaves
  // the counts as they were). Empty: count after every place().
  std::vector<uint8_t> markCells_;
  bool counted_ = false;  // the counts match where the movers stand
  std::vector<Change> pending_;
};

#endif
