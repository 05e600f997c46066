// The level editor's model, without a screen: the level being edited, its
// name and hint, the cursor, the piece in hand, the placement rules and the
// history of edits. The editor's loop (edit/editor.h) turns keys and the
// mouse into calls of this; the tests and benchmarks call it directly.
//
// The level is a map of the game's own objects (world/level.h), made and
// named through the one table of object codes (levelio/objectcodes.h), so
// that the renderer draws it, the level readers fill it and the writers
// store it as the game would.
#ifndef ISOBOX_EDIT_MODEL_H
#define ISOBOX_EDIT_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "levelio/objectcodes.h"
#include "play/sceneview.h"

class Cell;
class LevelMap;

// The objects of one cell as their record codes, bottom first.
struct CellCodes {
  uint8_t count = 0;
  uint8_t codes[3] = {0, 0, 0};
  bool operator==(const CellCodes &o) const;
  bool operator!=(const CellCodes &o) const { return !(*this == o); }
};
CellCodes codesOf(const Cell &cell);

// The pieces a designer places, numbered as their keys.
enum class Piece : uint8_t { wall = 1, mark = 2, box = 3, stairs = 4, figure = 5 };
constexpr int pieceCount = 5;
// "wall", "mark", "box", "stairs", "Bob".
const char *pieceName(Piece piece);

// Where a cell is in the grid.
struct GridPoint {
  int x = 0, y = 0, z = 0;
  bool operator==(const GridPoint &o) const { return x == o.x && y == o.y && z == o.z; }
};

// The three sides of the grid.
enum class Axis : uint8_t { width, depth, height };

// What an edit did: done, or refused with the reason in one line for the
// screen.
struct EditResult {
  bool done = false;
  std::string why;
  static EditResult ok() { return EditResult{true, std::string()}; }
  static EditResult refused(const std::string &why) { return EditResult{false, why}; }
};

class EditModel {
 public:
  // The size a new level has when none is asked for.
  static constexpr int newWidth = 8, newDepth = 8, newHeight = 3;

  // A new level of the size (each 1 to 127): a ground layer of walls and
  // the figure in the front left corner above it (on the ground layer
  // itself when the level has one layer only); its name is `name`.
  static std::unique_ptr<EditModel> newLevel(int sizeX, int sizeY, int sizeZ, const std::string &name);
  // The level of `map`, which a level reader made without a game, with its
  // name and hint; the cursor on the figure. Null for a map that holds an
  // object without a code (a plain floor).
  static std::unique_ptr<EditModel> of(std::unique_ptr<LevelMap> map, const std::string &name,
                                      const std::string &hint);
  ~EditModel();
  EditModel(const EditModel &) = delete;
  EditModel &operator=(const EditModel &) = delete;

  // The level as it stands. The camera is the editor's view, not part of
  // the level.
  const LevelMap &level() const { return *map_; }
  LevelMap &scene() { return *map_; }
  const std::string &name() const { return name_; }
  const std::string &hint() const { return hint_; }
  CellCodes codesAt(int x, int y, int z) const;
  // Where the figure is; false when the level has none.
  bool figureAt(GridPoint *at) const;

  // The cursor, always inside the grid.
  const GridPoint &cursor() const { return cursor_; }
  // Where the renderer lays the level out round the cursor: the play
  // screen's origin for a grid that fits the scene under the current
  // camera, else one that keeps the cursor's cell inside it, moved only as
  // far as the cursor's moves need (play/sceneview.h).
  ScreenPoint origin() const;
  // One cell towards the screen direction `way` (as a walk key's: 0 up and
  // to the left, 1 up and to the right, 2 down and to the right, 3 down and
  // to the left) under the current camera; at an edge it stays.
  void moveCursor(int way);
  // The cell (x, y) of the cursor's layer; false, unmoved, outside the grid.
  bool setCursor(int x, int y);
  // The layer above (delta > 0) or below; false at the top or the bottom.
  bool changeLayer(int delta);
  bool cursorToFigure();

  // The piece in hand, and the facing of the stairs (the way they are
  // climbed, NORTH to WEST in the level's coordinates).
  Piece piece() const { return piece_; }
  int stairsFacing() const { return stairsFacing_; }
  // Takes a piece in hand; the stairs taken again turn a quarter.
  void takePiece(Piece piece);
  // Turns the stairs a quarter clockwise (north, east, south, west) and
  // takes them in hand.
  void turnStairs();
  // The record code of the piece in hand.
  uint8_t pieceCode() const;

  // Edits at the cursor. Placing follows what a level record holds: at most
  // three objects in a cell, nothing on a box or the figure inside its
  // cell, one figure (placed again, it moves). Removing takes the top
  // object of the cell.
  EditResult place();
  EditResult remove();
  EditResult placeAt(const GridPoint &at);
  EditResult removeAt(const GridPoint &at);
  // Grows (delta 1) or shrinks (-1) the grid by one on its far side (the
  // last column, row or layer), from 1 to 127; a side that holds an object
  // is not cut off.
  EditResult resize(Axis axis, int delta);
  // The name (1 to 39 bytes) and the hint (empty for none, else 1 to 120),
  // as a level text holds them.
  EditResult setName(const std::string &name);
  EditResult setHint(const std::string &hint);

  // The edits between these two (a stroke of the mouse) are one step of
  // the history.
  void beginStroke();
  void endStroke();

  // Back and forth through the history, as far as the edits go since the
  // level was opened. False when there is nothing to take back or redo.
  bool undo();
  bool redo();
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < steps_.size(); }

  // Names the level as it stands: equal for equal contents reached by
  // undo and redo, different after any other change.
  uint64_t contents() const { return done_ == 0 ? 0 : steps_[done_ - 1].id; }
  // Whether the contents differ from those last saved (or opened).
  bool unsaved() const { return contents() != saved_; }
  void markSaved() { saved_ = contents(); }

  // The level as one record, as the game's writer stores it.
  std::string record() const;

 private:
  EditModel(std::unique_ptr<LevelMap> map, const std::string &name, const std::string &hint);

  struct Change {
    GridPoint at;
    CellCodes before, after;
  };
  struct Step {
    enum Kind { cells, resize, name, hint } kind = cells;
    std::vector<Change> changes;
    Axis axis = Axis::width;
    int delta = 0;
    std::string before, after;
    GridPoint cursorBefore, cursorAfter;
    uint64_t id = 0;
  };

  void clampCursor();
  void setCell(const GridPoint &at, const CellCodes &codes);
  // Enters a step into the history (or into the stroke being made).
  void keep(Step step);
  void changeCell(const GridPoint &at, const CellCodes &after, Step *into);
  void applyResize(Axis axis, int delta);
  // The name or the hint (a Step kind) as the text, a step of its own.
  void setText(int kind, const std::string &text);
  void apply(const Step &step, bool forward);
  Cell &cellAt(const GridPoint &at) const;

  std::unique_ptr<LevelMap> map_;
  std::string name_, hint_;
  GridPoint cursor_;
  // Follows the cursor as the play screen follows the figure; asked while
  // the level is drawn or a pointer is placed, which change nothing else.
  mutable SceneView view_;
  Piece piece_ = Piece::wall;
  int stairsFacing_ = 0;
  std::vector<Step> steps_;
  size_t done_ = 0;
  uint64_t nextId_ = 1;
  uint64_t saved_ = 0;
  // The step a stroke is gathering; its edits are in the map already.
  bool inStroke_ = false;
  Step stroke_;
};

#endif
