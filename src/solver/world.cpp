/*
 * Reads one level record into a live game and lets a search set any position in it, press a key
 * and see what came of it. load() has to succeed first, because the other World methods work
 * through the map, the figure and the list of box movers it sets up. place() and putFigure() both
 * fill wanted_ with a cell per mover and go through placeAfresh(); play() then presses the key and
 * reads the result back. Packing turns such positions into fixed-width bytes, and the size
 * estimates need the record alone.
 */
#include "solver/world.h"

#include <allegro.h>

#include <algorithm>
#include <sstream>

#include "levelio/record.h"
#include "objects/advobj.h"
#include "objects/keys.h"
#include "objects/player.h"
#include "world/level.h"

namespace solver {

namespace {

// Takes a count, not a largest value: 256 values (0 to 255) fit in 1 byte, 257 need 2. Stopping at
// 8 also keeps the shift below 64 bits.
int bytesFor(uint64_t values) {
  int n = 1;
  while (n < 8 && values > (uint64_t(1) << (8 * n))) n++;
  return n;
}

void putNumber(uint64_t v, int bytes, uint8_t *out) {
  for (int i = 0; i < bytes; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t getNumber(const uint8_t *in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(in[i]) << (8 * i);
  return v;
}

}  // namespace

// Under camera 0 a walk key walks the direction that is its way. The keys
// are looked up once: the searches ask for them on every move they try.
namespace {
const int walkKeys[4] = {keyFor(KeyRole::walk, 0), keyFor(KeyRole::walk, 1), keyFor(KeyRole::walk, 2),
                         keyFor(KeyRole::walk, 3)};
}  // namespace
int stepKey(int direction) { return walkKeys[direction & 3]; }
const int actionKey = keyFor(KeyRole::action);

// With 100 cells and 3 boxes the figure has 400 values and takes 2 bytes, a box takes 1, so the
// width is 5. width_ is computed from the other members, so it must stay declared after them.
Packing::Packing(uint32_t cellCount, size_t boxCount)
    : figureBytes_(bytesFor(uint64_t(cellCount) * 4)), boxBytes_(bytesFor(cellCount)), boxCount_(boxCount),
      width_(figureBytes_ + boxBytes_ * boxCount) {}

// Writes width() bytes and needs at least boxCount_ boxes in `p`. Boxes are written in the order
// given, so equal positions give equal bytes only when their boxes are sorted. Cell 10 with facing
// 3 is stored as 43, which unpack() splits again by 4.
void Packing::pack(const Position &p, uint8_t *out) const {
  putNumber(uint64_t(p.figure) * 4 + static_cast<uint64_t>(p.facing), figureBytes_, out);
  for (size_t i = 0; i < boxCount_; i++) putNumber(p.boxes[i], boxBytes_, out + figureBytes_ + i * boxBytes_);
}

void Packing::unpack(const uint8_t *in, Position *p) const {
  uint64_t f = getNumber(in, figureBytes_);
  p->figure = static_cast<uint32_t>(f / 4);
  p->facing = static_cast<int>(f % 4);
  p->boxes.resize(boxCount_);
  for (size_t i = 0; i < boxCount_; i++)
    p->boxes[i] = static_cast<uint32_t>(getNumber(in + figureBytes_ + i * boxBytes_, boxBytes_));
}

// 0 for a record shorter than its head. The mask keeps each size to 127 at most, so the product
// fits in 32 bits.
uint32_t recordCells(const std::string &record) {
  if (record.size() < size_t(recordHeadSize)) return 0;
  uint32_t cells = 1;
  for (int i = 0; i < 3; i++) cells *= static_cast<uint8_t>(record[static_cast<size_t>(recordSizesOffset + i)]) & 0x7F;
  return cells;
}

size_t worldBytes(const std::string &record) {
  // A cell is an object of its own with a pointer to it; an object of the
  // level is at most a few hundred bytes with its place among the movers.
  const size_t perCell = sizeof(Cell) + 24 + sizeof(Cell *), perObject = 192, fixed = size_t(16) << 10;
  // Counts every non-zero byte after the head as one object.
  size_t objects = 0;
  for (size_t i = size_t(recordHeadSize); i < record.size(); i++) objects += record[i] != 0;
  return fixed + recordCells(record) * perCell + objects * perObject;
}

size_t threadBytes(const std::string &record, bool walks) {
  return (size_t(16) << 10) + recordCells(record) * (walks ? 128 : 16);
}

World::World() : attempt_(game) { attempt_.keepHistory(false); }

// Every mover is in a cell or among the map's outcasts, and so the map's.
World::~World() = default;

bool World::load(const std::string &record, std::string *why) {
  std::istringstream in(record);
  LevelReadReport report;
  game.levelMap = loadLevelFromStream(in, &game, &report);
  map = game.levelMap;
  if (!map) {
    *why = "the level record cannot be read: " + levelProblemText(report);
    return false;
  }
  attempt_.takeMovers();
  int figures = 0;
  for (MovableObj *o : attempt_.movers())
    if (o->hasClass(class_Player)) figures++;
  if (figures == 0 || !game.player) {
    *why = "the level has no figure, so it cannot be played";
    return false;
  }
  if (figures > 1) {
    // Only the figure read last gets the keys; the others would be
    // obstacles that can die, which the packed positions do not hold.
    *why = "the level has " + std::to_string(figures) + " figures; the solver needs exactly one";
    return false;
  }
  figure = game.player;
  findFigureAndBoxes();
  return true;
}

// boxes[i] and boxMovers_[i] describe the same box, so the two lists must be filled and cut
// together.
void World::findFigureAndBoxes() {
  const std::vector<MovableObj *> &movers = attempt_.movers();
  boxes.clear();
  boxMovers_.clear();
  for (size_t i = 0; i < movers.size(); i++) {
    if (movers[i] == figure) {
      figureMover_ = i;
    } else {
      boxes.push_back(static_cast<Box *>(movers[i]));
      boxMovers_.push_back(i);
    }
  }
}

void World::keepBoxes(size_t keep) {
  wanted_ = attempt_.moverCells();
  for (size_t i = keep; i < boxMovers_.size(); i++) wanted_[boxMovers_[i]] = Attempt::noCell;
  if (boxMovers_.size() > keep) {
    // Cutting the lists keeps later place() calls from giving these boxes a cell again.
    boxes.resize(keep);
    boxMovers_.resize(keep);
  }
  attempt_.place(wanted_);
}

uint32_t World::cellCount() const {
  return static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(map->sizeZ);
}

// x runs fastest, then y, then z: in a grid 5 wide and 4 deep, cell (2, 3, 1) is 2 + 5 * (3 + 4 *
// 1) = 37. cellAt() undoes this.
uint32_t World::indexOf(const Cell *c) const {
  return static_cast<uint32_t>(c->x) +
         static_cast<uint32_t>(map->sizeX) *
             (static_cast<uint32_t>(c->y) + static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(c->z));
}

Cell *World::cellAt(uint32_t index) const {
  const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
  return map->cells[index % sx][(index / sx) % sy][index / (sx * sy)];
}

int World::layerOf(uint32_t index) const {
  return static_cast<int>(index / (static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY)));
}

void World::read(Position *p) const {
  const std::vector<uint32_t> &cells = attempt_.moverCells();
  p->figure = cells[figureMover_];
  p->facing = figure->facing;
  p->boxes.clear();
  for (size_t i : boxMovers_)
    if (cells[i] != Attempt::noCell) p->boxes.push_back(cells[i]);
  std::sort(p->boxes.begin(), p->boxes.end());
}

bool World::place(const Position &p) {
  if (p.boxes.size() > boxes.size()) return false;
  // The boxes taken out for good stay out.
  wanted_.assign(attempt_.movers().size(), Attempt::noCell);
  wanted_[figureMover_] = p.figure;
  for (size_t i = 0; i < p.boxes.size(); i++) wanted_[boxMovers_[i]] = p.boxes[i];
  if (!placeAfresh()) return false;
  figure->turn(static_cast<direction>(p.facing));
  return true;
}

bool World::putFigure(uint32_t cell, int facing) {
  // Starts from where the movers stand now, so a box the last key moved stays moved; call place()
  // first to get the old boxes back.
  wanted_ = attempt_.moverCells();
  wanted_[figureMover_] = cell;
  if (!placeAfresh()) return false;
  figure->turn(static_cast<direction>(facing));
  return true;
}

bool World::placeAfresh() {
  if (!attempt_.place(wanted_)) return false;
  // Zeroed so that play() reports the moves of the next key and not a running total.
  figure->moves = 0;
  game.endState = PLAYING;
  game.endReason.clear();
  return true;
}

// Compares box by box, not as a set: boxes placed at 5 and 9 that now stand at 9 and 5 give false.
// `cells` may not be longer than the list of boxes.
bool World::boxesAt(const std::vector<uint32_t> &cells) const {
  const std::vector<uint32_t> &now = attempt_.moverCells();
  for (size_t i = 0; i < cells.size(); i++)
    if (now[boxMovers_[i]] != cells[i]) return false;
  return true;
}

void World::play(int key, Outcome *result) {
  attempt_.press(key);
  result->end = game.endState;
  result->moves = figure->moves;
  // When the figure died or is out of the grid, `after` keeps what it held before, so check the
  // end state before using it.
  if (result->end != DIED && figure->cell) read(&result->after);
}

void World::settle() {
  attempt_.begin();
  // The movers are taken afresh, in the order of where they stand now.
  findFigureAndBoxes();
}

}  // namespace solver
