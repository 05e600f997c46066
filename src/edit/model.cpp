/*
 * Holds a level being edited as a live object map and turns each edit into a history step that can
 * be run both ways. Placing and removing first check the rules against the cell's codes, then go
 * through changeCell, which rebuilds the cell with setCell and notes its codes before and after.
 * The step goes to keep, or, while a stroke is open, gathers in stroke_ until endStroke hands it
 * over. Undo and redo replay steps through apply, which writes to the map directly and so adds no
 * history. Resizing, renaming and undoing close an open stroke first, so steps stay in the order
 * they were made.
 */
#include "edit/model.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "levelio/pack.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "objects/advobj.h"
#include "world/level.h"

// Only the first count codes matter; leftovers in the unused slots, such as the one removeAt
// leaves by lowering count, do not make two cells differ.
bool CellCodes::operator==(const CellCodes &o) const {
  if (count != o.count) return false;
  for (int i = 0; i < count; i++)
    if (codes[i] != o.codes[i]) return false;
  return true;
}

// An object without a code becomes codeEnd rather than being skipped, so the count still matches
// the cell. EditModel::of turns such maps away.
CellCodes codesOf(const Cell &cell) {
  CellCodes c;
  for (int i = 0; i < cell.count; i++) {
    const ObjectCode *row = objectCodeOf(cell.objs[i]);
    c.codes[c.count++] = row ? row->code : codeEnd;
  }
  return c;
}

const char *pieceName(Piece piece) {
  switch (piece) {
    case Piece::wall: return "wall";
    case Piece::mark: return "mark";
    case Piece::box: return "box";
    case Piece::stairs: return "stairs";
    case Piece::figure: return "Bob";
  }
  return "";
}

namespace {

const char *const sideNames[3] = {"wide", "deep", "high"};

int sizeOf(const LevelMap &map, Axis axis) {
  switch (axis) {
    case Axis::width: return map.sizeX;
    case Axis::depth: return map.sizeY;
    default: return map.sizeZ;
  }
}

// Whether a map holds only objects that the record and the text can name.
bool everyObjectHasACode(const LevelMap &map) {
  for (int x = 0; x < map.sizeX; x++)
    for (int y = 0; y < map.sizeY; y++)
      for (int z = 0; z <= map.topLayer[x][y]; z++) {
        const Cell *c = map.cells[x][y][z];
        for (int i = 0; i < c->count; i++)
          if (!objectCodeOf(c->objs[i])) return false;
      }
  return true;
}

}  // namespace

// The cursor lands on the figure, or stays at (0, 0, 0) when the map has none, as in newLevel,
// where the map is still empty here.
EditModel::EditModel(std::unique_ptr<LevelMap> map, const std::string &name, const std::string &hint)
    : map_(std::move(map)), name_(name), hint_(hint) {
  view_.wholeGrid = true;
  cursorToFigure();
}

ScreenPoint EditModel::origin() const { return view_.originAround(*map_, cursor_.x, cursor_.y, cursor_.z); }

// Defined here because the header only forward-declares LevelMap, and the unique_ptr needs the
// complete type to delete it.
EditModel::~EditModel() = default;

// Fills the map with setCell and not with changeCell, so a new level starts with no history and
// counts as saved. An 8 x 8 x 3 level gets walls over all of layer 0 and the figure at (0, 7, 1).
std::unique_ptr<EditModel> EditModel::newLevel(int sizeX, int sizeY, int sizeZ, const std::string &name) {
  std::unique_ptr<EditModel> m(
      new EditModel(std::make_unique<LevelMap>(nullptr, sizeX, sizeY, sizeZ), name, std::string()));
  // With a single layer, ground is -1: no walls are laid and the figure's layer, ground + 1, comes
  // out as 0.
  const int ground = sizeZ > 1 ? 0 : -1;
  if (ground == 0)
    for (int x = 0; x < sizeX; x++)
      for (int y = 0; y < sizeY; y++) m->setCell(GridPoint{x, y, 0}, CellCodes{1, {codeWall, 0, 0}});
  // The front left corner under the first camera: the bottom left of the
  // level's text.
  m->cursor_ = GridPoint{0, sizeY - 1, ground + 1};
  m->setCell(m->cursor_, CellCodes{1, {codePlayer, 0, 0}});
  return m;
}

std::unique_ptr<EditModel> EditModel::of(std::unique_ptr<LevelMap> map, const std::string &name,
                                         const std::string &hint) {
  // Rebuilding a cell goes by codes alone, so an object without one would be lost at the first
  // edit of its cell or the first resize.
  if (!map || map->game || !everyObjectHasACode(*map)) return nullptr;
  return std::unique_ptr<EditModel>(new EditModel(std::move(map), name, hint));
}

CellCodes EditModel::codesAt(int x, int y, int z) const { return codesOf(*map_->cells[x][y][z]); }

Cell &EditModel::cellAt(const GridPoint &at) const { return *map_->cells[at.x][at.y][at.z]; }

bool EditModel::figureAt(GridPoint *at) const {
  // The game steers the last figure the reader meets, in the record's
  // order.
  const std::vector<Obj *> figures = map_->objectsOf(class_Player);
  if (figures.empty()) return false;
  const Cell *c = figures.back()->cell;
  *at = GridPoint{c->x, c->y, c->z};
  return true;
}

void EditModel::clampCursor() {
  cursor_.x = std::min<int>(std::max(cursor_.x, 0), map_->sizeX - 1);
  cursor_.y = std::min<int>(std::max(cursor_.y, 0), map_->sizeY - 1);
  cursor_.z = std::min<int>(std::max(cursor_.z, 0), map_->sizeZ - 1);
}

void EditModel::moveCursor(int way) {
  // The way a walk key goes on the screen, as the figure reads it.
  static const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  // The camera's turn is applied first, so dx and dy are steps in the level's coordinates. A step
  // over the edge is refused by setCursor, and the cursor stays.
  const direction d = turnBy(way, map_->camera);
  setCursor(cursor_.x + dx[d], cursor_.y + dy[d]);
}

bool EditModel::setCursor(int x, int y) {
  if (x < 0 || y < 0 || x >= map_->sizeX || y >= map_->sizeY) return false;
  cursor_.x = x;
  cursor_.y = y;
  return true;
}

bool EditModel::changeLayer(int delta) {
  // Only the sign of delta counts: any size of it moves one layer.
  const int z = cursor_.z + (delta > 0 ? 1 : -1);
  if (delta == 0 || z < 0 || z >= map_->sizeZ) return false;
  cursor_.z = z;
  return true;
}

bool EditModel::cursorToFigure() {
  GridPoint at;
  if (!figureAt(&at)) return false;
  cursor_ = at;
  return true;
}

void EditModel::takePiece(Piece piece) {
  if (piece == Piece::stairs && piece_ == Piece::stairs)
    turnStairs();
  else
    piece_ = piece;
}

void EditModel::turnStairs() {
  // Stairs that are not in hand yet are taken with the facing they last had; only a further call
  // turns them. Facing 3 wraps round to 0.
  if (piece_ == Piece::stairs) stairsFacing_ = (stairsFacing_ + 1) % 4;
  piece_ = Piece::stairs;
}

uint8_t EditModel::pieceCode() const {
  switch (piece_) {
    case Piece::wall: return codeWall;
    case Piece::mark: return codeMark;
    case Piece::box: return codeBox;
    // Relies on the codes of the four facings following one another from codeStairs.
    case Piece::stairs: return static_cast<uint8_t>(codeStairs + stairsFacing_);
    case Piece::figure: return codePlayer;
  }
  return codeEmpty;
}

// Empties the cell and makes its objects anew from the codes, bottom first. Pointers to the
// objects that stood here are dead afterwards, and nothing is noted in the history.
void EditModel::setCell(const GridPoint &at, const CellCodes &codes) {
  Cell &c = cellAt(at);
  while (!c.empty()) {
    Obj *o = c.popObj();
    // The map's requirements keep pointers to the marks, so a mark must leave them before it is
    // deleted.
    if (o->hasClass(class_XMark)) map_->requirements.remove(static_cast<XMark *>(o));
    delete o;
  }
  for (int i = 0; i < codes.count; i++)
    if (const ObjectCode *row = objectCodeFor(codes.codes[i])) placeObject(map_.get(), &c, *row, nullptr);
  // What stands in the cell above rests on this cell's new top, as the
  // reader would have linked it.
  Cell *up = c.neighbour(UP);
  if (up && !up->empty()) {
    Obj *top = c.topObj();
    // The link may still point to an object deleted above, so it is set again even when the codes
    // of this cell did not change. A floor counts as nothing to stand on and gives null.
    up->objs[0]->standingOn = top && !top->isFloor ? top : nullptr;
  }
}

// Carries out the change at once and merges it into the step, which thus holds at most one change
// for a cell.
void EditModel::changeCell(const GridPoint &at, const CellCodes &after, Step *into) {
  const CellCodes before = codesOf(cellAt(at));
  setCell(at, after);
  for (auto it = into->changes.begin(); it != into->changes.end(); ++it) {
    if (!(it->at == at)) continue;
    // A stroke over a cell it has changed already: one change, from what
    // the cell was before the stroke to what it is now.
    it->after = after;
    // A wall placed on an empty cell and removed in the same stroke leaves before and after both
    // empty, so the change is dropped. The iterator is invalid after the erase, hence the return
    // straight after.
    if (it->after == it->before) into->changes.erase(it);
    return;
  }
  into->changes.push_back(Change{at, before, after});
}

void EditModel::keep(Step step) {
  // A stroke that changed nothing in the end leaves no step, and the steps that could be redone
  // survive it.
  if (step.kind == Step::cells && step.changes.empty()) return;
  // A new edit drops the undone steps. Ids are not reused: after undoing step 3, the next edit
  // gets id 4, so contents() cannot mistake it for a saved state 3.
  steps_.resize(done_);
  step.id = nextId_++;
  steps_.push_back(std::move(step));
  done_++;
}

EditResult EditModel::place() { return placeAt(cursor_); }
EditResult EditModel::remove() { return removeAt(cursor_); }

// All refusals come before the first change, so a refused placement leaves the map and the history
// as they were.
EditResult EditModel::placeAt(const GridPoint &at) {
  const CellCodes here = codesAt(at.x, at.y, at.z);
  const uint8_t code = pieceCode();
  std::vector<Obj *> figures;
  if (code == codePlayer) {
    figures = map_->objectsOf(class_Player);
    for (const Obj *f : figures)
      if (f->cell == &cellAt(at)) return EditResult::refused("The figure is already here.");
  }
  // Also keeps the write to codes[here.count] below within its three slots.
  if (here.count >= 3) return EditResult::refused("A cell holds at most three objects.");
  if (here.count > 0) {
    const uint8_t top = here.codes[here.count - 1];
    if (top == codeBox)
      return EditResult::refused("Nothing can lie on a box inside its cell: put it in the layer above.");
    if (top == codePlayer)
      return EditResult::refused("Nothing can lie on the figure inside its cell: put it in the layer above.");
  }
  Step step;
  step.cursorBefore = cursor_;
  Step *into = inStroke_ ? &stroke_ : &step;
  // One figure: placed again, it moves. A figure is always the top object
  // of its cell.
  for (const Obj *f : figures) {
    // changeCell deletes the figure, so its cell is read first. That cell is never the target,
    // which was ruled out above, so the codes in here stay valid.
    const Cell *c = f->cell;
    CellCodes without = codesOf(*c);
    without.count--;
    changeCell(GridPoint{c->x, c->y, c->z}, without, into);
  }
  CellCodes after = here;
  after.codes[after.count++] = code;
  changeCell(at, after, into);
  step.cursorAfter = cursor_;
  if (!inStroke_) keep(std::move(step));
  return EditResult::ok();
}

EditResult EditModel::removeAt(const GridPoint &at) {
  CellCodes here = codesAt(at.x, at.y, at.z);
  if (here.count == 0) return EditResult::refused("There is nothing here to remove.");
  here.count--;
  Step step;
  step.cursorBefore = cursor_;
  changeCell(at, here, inStroke_ ? &stroke_ : &step);
  step.cursorAfter = cursor_;
  if (!inStroke_) keep(std::move(step));
  return EditResult::ok();
}

void EditModel::beginStroke() {
  if (inStroke_) return;
  inStroke_ = true;
  stroke_ = Step();
  stroke_.cursorBefore = cursor_;
}

void EditModel::endStroke() {
  if (!inStroke_) return;
  inStroke_ = false;
  stroke_.cursorAfter = cursor_;
  keep(std::move(stroke_));
  stroke_ = Step();
}

EditResult EditModel::resize(Axis axis, int delta) {
  // The stroke's changes name cells of the present grid, so they must enter the history before the
  // resize does.
  endStroke();
  const int i = static_cast<int>(axis);
  const int size = sizeOf(*map_, axis), wanted = size + (delta > 0 ? 1 : -1);
  if (delta == 0) return EditResult::ok();
  if (wanted > maxGridSize)
    return EditResult::refused(std::string("A level is at most 127 ") + (axis == Axis::height ? "layers " : "cells ") +
                               sideNames[i] + ".");
  if (wanted < 1)
    return EditResult::refused(std::string("A level is at least one ") + (axis == Axis::height ? "layer " : "cell ") +
                               sideNames[i] + ".");
  if (wanted < size) {
    // Only an empty side is cut off: every object stays inside.
    const LevelMap &m = *map_;
    // Along the chosen axis the loop starts at the last index, so only the slab to be cut is
    // searched: for a width of 8, x is 7 alone, with every y.
    for (int x = axis == Axis::width ? size - 1 : 0; x < m.sizeX; x++)
      for (int y = axis == Axis::depth ? size - 1 : 0; y < m.sizeY; y++)
        for (int z = axis == Axis::height ? size - 1 : 0; z <= m.topLayer[x][y]; z++)
          if (!m.cells[x][y][z]->empty()) {
            static const char *const sides[3] = {"last column (x ", "last row (y ", "top layer (layer "};
            return EditResult::refused(std::string("The ") + sides[i] + std::to_string(size - 1) +
                                       ") holds objects: clear it first.");
          }
  }
  Step step;
  step.kind = Step::resize;
  step.axis = axis;
  step.delta = wanted - size;
  step.cursorBefore = cursor_;
  // The step needs no cell contents: a shrink cuts off only empty cells, and by the time a growth
  // is undone the later edits in the new cells are undone too.
  applyResize(axis, step.delta);
  step.cursorAfter = cursor_;
  keep(std::move(step));
  return EditResult::ok();
}

// Builds a new map of the new size and remakes the objects from their codes. The old map dies on
// return, so references from level() or scene() and pointers to objects do not outlive this call.
void EditModel::applyResize(Axis axis, int delta) {
  std::unique_ptr<LevelMap> old = std::move(map_);
  const int sx = old->sizeX + (axis == Axis::width ? delta : 0);
  const int sy = old->sizeY + (axis == Axis::depth ? delta : 0);
  const int sz = old->sizeZ + (axis == Axis::height ? delta : 0);
  map_.reset(new LevelMap(nullptr, sx, sy, sz));
  for (int x = 0; x < std::min<int>(sx, old->sizeX); x++)
    for (int y = 0; y < std::min<int>(sy, old->sizeY); y++)
      for (int z = 0; z <= old->topLayer[x][y] && z < sz; z++) {
        const CellCodes c = codesOf(*old->cells[x][y][z]);
        if (c.count) setCell(GridPoint{x, y, z}, c);
      }
  // The view stays as it was; the grid's picture is another.
  view_.reset();
  map_->camera = old->camera;
  map_->recountRenderPos();
  // A cursor on the side that was cut off moves to the new last cell, such as from x 7 to 6 when
  // the width goes from 8 to 7.
  clampCursor();
}

EditResult EditModel::setName(const std::string &name) {
  if (!fitsTextField(name)) return EditResult::refused("A name has 1 to 39 characters.");
  setText(Step::name, name);
  return EditResult::ok();
}

EditResult EditModel::setHint(const std::string &hint) {
  // An empty hint means none and skips the length check.
  if (!hint.empty() && !fitsHint(hint)) return EditResult::refused("A hint has at most 120 characters.");
  setText(Step::hint, hint);
  return EditResult::ok();
}

void EditModel::setText(int kind, const std::string &text) {
  std::string &now = kind == Step::name ? name_ : hint_;
  // Setting the same text again adds no step and does not close an open stroke.
  if (text == now) return;
  endStroke();
  Step step;
  step.kind = static_cast<Step::Kind>(kind);
  step.before = now;
  step.after = text;
  step.cursorBefore = step.cursorAfter = cursor_;
  now = text;
  keep(std::move(step));
}

// Backwards, a step's changes are taken back in reverse order, each to its codes before. The
// cursor is set last, since applyResize may have clamped it to the grid.
void EditModel::apply(const Step &step, bool forward) {
  switch (step.kind) {
    case Step::cells:
      if (forward)
        for (const Change &c : step.changes) setCell(c.at, c.after);
      else
        for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c) setCell(c->at, c->before);
      break;
    case Step::resize: applyResize(step.axis, forward ? step.delta : -step.delta); break;
    case Step::name: name_ = forward ? step.after : step.before; break;
    case Step::hint: hint_ = forward ? step.after : step.before; break;
  }
  cursor_ = forward ? step.cursorAfter : step.cursorBefore;
  clampCursor();
}

bool EditModel::undo() {
  // An open stroke becomes a step here, and is then the one taken back.
  endStroke();
  if (done_ == 0) return false;
  apply(steps_[--done_], false);
  return true;
}

bool EditModel::redo() {
  // If the open stroke changed something, keeping it drops the undone steps, and there is nothing
  // left to redo.
  endStroke();
  if (done_ >= steps_.size()) return false;
  apply(steps_[done_++], true);
  return true;
}

// Only the map goes to the writer; the name and the hint are not handed over.
std::string EditModel::record() const {
  std::ostringstream out;
  writeLevelRecord(out, *map_);
  return out.str();
}
