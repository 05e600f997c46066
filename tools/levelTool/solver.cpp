#include "levelTool/solver.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "levelio/levelio.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

namespace levelTool {

namespace {

// Where the movable objects are once the world has settled: the figure's
// cell and facing, and the cells of the boxes in ascending order (boxes are
// all alike, so their order carries nothing). Walls, stairs and marks never
// move and are not part of it. Cells are numbered in the order the level
// record stores them: x + sizeX * (y + sizeY * z).
struct Position {
  uint32_t figure = 0;
  int facing = NORTH;
  std::vector<uint32_t> boxes;
};

// What one key did.
struct Outcome {
  int8_t end = PLAYING;
  int moves = 0;  // counted moves of the key: 0 or 1
  Position after; // only meaningful while the attempt goes on
};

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

// The packed form of a Position: the figure's cell times four plus its
// facing, then each box's cell, each in as few bytes as the grid needs.
class Packing {
 public:
  Packing(uint32_t cellCount, size_t boxCount)
      : figureBytes_(bytesFor(uint64_t(cellCount) * 4)), boxBytes_(bytesFor(cellCount)),
        boxCount_(boxCount), width_(figureBytes_ + boxBytes_ * boxCount) {}

  size_t width() const { return width_; }

  void pack(const Position &p, uint8_t *out) const {
    putNumber(uint64_t(p.figure) * 4 + static_cast<uint64_t>(p.facing), figureBytes_, out);
    for (size_t i = 0; i < boxCount_; i++) putNumber(p.boxes[i], boxBytes_, out + figureBytes_ + i * boxBytes_);
  }

  void unpack(const uint8_t *in, Position *p) const {
    uint64_t f = getNumber(in, figureBytes_);
    p->figure = static_cast<uint32_t>(f / 4);
    p->facing = static_cast<int>(f % 4);
    p->boxes.resize(boxCount_);
    for (size_t i = 0; i < boxCount_; i++)
      p->boxes[i] = static_cast<uint32_t>(getNumber(in + figureBytes_ + i * boxBytes_, boxBytes_));
  }

 private:
  int figureBytes_, boxBytes_;
  size_t boxCount_, width_;
};

// One level read by the game's own reader into a Game, with its movable
// objects at hand.
class World {
 public:
  bool load(const std::string &record, std::string *why) {
    std::istringstream in(record);
    LevelReadReport report;
    game.levelMap = loadLevelFromStream(in, &game, &report);
    map = game.levelMap;
    if (!map) {
      *why = "the level record cannot be read: " + levelProblemText(report);
      return false;
    }
    int figures = 0;
    for (int z = 0; z < map->sizeZ; z++)
      for (int y = 0; y < map->sizeY; y++)
        for (int x = 0; x < map->sizeX; x++) {
          const Cell *c = map->cells[x][y][z];
          for (int i = 0; i < c->count; i++) {
            Obj *o = c->objs[i];
            if (o->ofClass("Player")) figures++;
            else if (o->ofClass("Box")) boxes.push_back(static_cast<Box *>(o));
          }
        }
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
    return true;
  }

  uint32_t cellCount() const {
    return static_cast<uint32_t>(map->sizeX) * static_cast<uint32_t>(map->sizeY) *
           static_cast<uint32_t>(map->sizeZ);
  }

  uint32_t indexOf(const Cell *c) const {
    return static_cast<uint32_t>(c->x) +
           static_cast<uint32_t>(map->sizeX) * (static_cast<uint32_t>(c->y) +
                                                 static_cast<uint32_t>(map->sizeY) * static_cast<uint32_t>(c->z));
  }

  Cell *cellAt(uint32_t index) const {
    const uint32_t sx = static_cast<uint32_t>(map->sizeX), sy = static_cast<uint32_t>(map->sizeY);
    return map->cells[index % sx][(index / sx) % sy][index / (sx * sy)];
  }

  // The position of the movable objects as they stand; the figure must be
  // in the grid.
  void read(Position *p) const {
    p->figure = indexOf(figure->cell);
    p->facing = figure->facing;
    p->boxes.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); i++) p->boxes[i] = indexOf(boxes[i]->cell);
    std::sort(p->boxes.begin(), p->boxes.end());
  }

  // Puts the movable objects where `p` says, as the level reader would have
  // placed them in a record holding that position: every mover is taken out
  // of its cell (it is always its cell's top object) and pushed back in the
  // reader's order, layer by layer, so that each one's support and lift come
  // out as a freshly read level has them. A new attempt begins: no moves,
  // still playing, nothing waiting to fall.
  bool place(const Position &p) {
    auto takeOut = [](Obj *o) {
      Cell *c = o->cell;
      if (!c) return true;
      return c->topObj() == o && c->popObj() == o;
    };
    if (!takeOut(figure)) return false;
    for (Box *b : boxes)
      if (!takeOut(b)) return false;
    // A figure that died last time is the map's to free; it is back in a
    // cell now, and the cell frees it.
    auto &out = map->outcasts;
    out.erase(std::remove(out.begin(), out.end(), static_cast<Obj *>(figure)), out.end());

    order_.clear();
    order_.emplace_back(p.figure, static_cast<MovableObj *>(figure));
    for (size_t i = 0; i < boxes.size(); i++) order_.emplace_back(p.boxes[i], static_cast<MovableObj *>(boxes[i]));
    std::sort(order_.begin(), order_.end(),
              [](const std::pair<uint32_t, MovableObj *> &a, const std::pair<uint32_t, MovableObj *> &b) {
                return a.first < b.first;
              });
    for (auto &e : order_) {
      Cell *c = cellAt(e.first);
      if (c->count >= 3) return false;
      c->pushObj(e.second);
    }
    figure->turn(static_cast<direction>(p.facing));
    figure->moves = 0;
    map->fallList.clear();
    game.endState = PLAYING;
    game.endReason.clear();
    return true;
  }

  // One turn of the game: the key, then the settling the next turn starts
  // with.
  void play(int key, Outcome *result) {
    game.handleKey(key);
    game.beginTurn();
    result->end = game.endState;
    result->moves = figure->moves;
    if (result->end != DIED && figure->cell) read(&result->after);
  }

  Game game;
  LevelMap *map = nullptr;
  Player *figure = nullptr;
  std::vector<Box *> boxes;

 private:
  std::vector<std::pair<uint32_t, MovableObj *>> order_;
};

// The level as record bytes without its movable objects, to write a record
// for any position (the slow way of trying a key).
class StillLife {
 public:
  explicit StillLife(const World &w)
      : sx_(w.map->sizeX), sy_(w.map->sizeY), sz_(w.map->sizeZ), codes_(size_t(3) * w.cellCount(), codeEmpty) {
    for (int z = 0; z < sz_; z++)
      for (int y = 0; y < sy_; y++)
        for (int x = 0; x < sx_; x++) {
          const Cell *c = w.map->cells[x][y][z];
          size_t at = 3 * size_t(w.indexOf(c));
          for (int i = 0; i < c->count; i++) {
            Obj *o = c->objs[i];
            if (o->ofClass("MovableObj")) continue;
            const ObjectCode *row = objectCodeOf(o);
            codes_[at++] = row ? row->code : codeEnd;
          }
        }
  }

  std::string recordFor(const Position &p) const {
    std::vector<uint8_t> codes = codes_;
    auto put = [&](uint32_t cell, uint8_t code) {
      size_t at = 3 * size_t(cell);
      while (at < 3 * size_t(cell) + 2 && codes[at] != codeEmpty) at++;
      codes[at] = code;
    };
    put(p.figure, codePlayer);
    for (uint32_t b : p.boxes) put(b, codeBox);
    std::ostringstream out;
    writeRecordHead(out, sx_, sy_, sz_, sz_);
    out.write(reinterpret_cast<const char *>(codes.data()), static_cast<std::streamsize>(codes.size()));
    return out.str();
  }

 private:
  int sx_, sy_, sz_;
  std::vector<uint8_t> codes_;
};

// Every state seen, packed side by side, with an open-addressing index.
class StateTable {
 public:
  explicit StateTable(size_t width) : width_(width), slots_(1024, 0), mask_(1023) {}

  size_t size() const { return count_; }
  const uint8_t *at(uint32_t i) const { return data_.data() + size_t(i) * width_; }
  size_t bytesHeld() const { return data_.capacity() + slots_.capacity() * sizeof(uint32_t); }

  // The number of the state, and whether it is new.
  uint32_t findOrAdd(const uint8_t *bytes, bool *added) {
    size_t s = hash(bytes) & mask_;
    for (;;) {
      uint32_t v = slots_[s];
      if (v == 0) break;
      if (std::memcmp(at(v - 1), bytes, width_) == 0) {
        *added = false;
        return v - 1;
      }
      s = (s + 1) & mask_;
    }
    const uint32_t index = static_cast<uint32_t>(count_++);
    data_.insert(data_.end(), bytes, bytes + width_);
    slots_[s] = index + 1;
    *added = true;
    if (count_ * 2 > slots_.size()) grow();
    return index;
  }

 private:
  uint64_t hash(const uint8_t *bytes) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < width_; i++) {
      h ^= bytes[i];
      h *= 0x100000001B3ull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  }

  void grow() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t v : slots_) {
      if (!v) continue;
      size_t s = hash(at(v - 1)) & mask;
      while (bigger[s]) s = (s + 1) & mask;
      bigger[s] = v;
    }
    slots_.swap(bigger);
    mask_ = mask;
  }

  size_t width_;
  std::vector<uint8_t> data_;
  std::vector<uint32_t> slots_;
  size_t mask_;
  size_t count_ = 0;
};

// A search label: counted moves first, then keys, in one comparable number.
uint64_t label(uint32_t moves, uint32_t keys) { return (uint64_t(moves) << 32) | keys; }
uint32_t movesOf(uint64_t l) { return static_cast<uint32_t>(l >> 32); }
uint32_t keysOf(uint64_t l) { return static_cast<uint32_t>(l & 0xFFFFFFFFu); }

const uint32_t noParent = 0xFFFFFFFFu;

}  // namespace

const std::vector<int> &solverKeys() {
  static const std::vector<int> keys = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_SPACE};
  return keys;
}

SolveResult solveLevel(const std::string &record, const SolveOptions &options) {
  SolveResult result;
  World world;
  if (!world.load(record, &result.why)) {
    result.status = SolveResult::UNPLAYABLE;
    return result;
  }

  // The first turn settles the world as read before any key.
  world.game.endState = PLAYING;
  world.game.beginTurn();
  if (world.game.endState == COMPLETED) {
    result.status = SolveResult::SOLVED;
    result.statesExplored = 1;
    return result;
  }
  if (world.game.endState != PLAYING || !world.figure->cell) {
    result.status = SolveResult::NO_SOLUTION;
    result.statesExplored = 1;
    return result;
  }
  if (options.maxStates < 1) {
    result.status = SolveResult::LIMIT_REACHED;
    return result;
  }

  const std::vector<int> &keys = solverKeys();
  const Packing packing(world.cellCount(), world.boxes.size());
  std::unique_ptr<StillLife> still;
  if (options.freshWorldEachKey) still.reset(new StillLife(world));

  StateTable table(packing.width());
  std::vector<uint32_t> parent;
  std::vector<uint8_t> keyTaken;  // index into keys
  std::vector<uint64_t> best;     // best label found so far
  // States waiting to be expanded, by label. A state found again with a
  // better label is queued again; the old entry is skipped when its label no
  // longer matches.
  std::map<uint64_t, std::vector<uint32_t>> queue;

  std::vector<uint8_t> packed(packing.width());
  Position start;
  world.read(&start);
  packing.pack(start, packed.data());
  bool added = false;
  table.findOrAdd(packed.data(), &added);
  parent.push_back(noParent);
  keyTaken.push_back(0);
  best.push_back(label(0, 0));
  queue[label(0, 0)].push_back(0);

  // The best completion found so far: the state it was reached from and the
  // key. It is the answer once nothing queued has a smaller label.
  bool haveGoal = false;
  uint64_t goalLabel = 0;
  uint32_t goalParent = noParent;
  uint8_t goalKey = 0;

  bool limitHit = false;
  Position here;
  Outcome outcome;
  size_t queued = 1, peakQueued = 1;

  while (!queue.empty() && !limitHit) {
    auto first = queue.begin();
    const uint64_t now = first->first;
    if (haveGoal && goalLabel <= now) break;
    std::vector<uint32_t> batch;
    batch.swap(first->second);
    queue.erase(first);
    queued -= batch.size();
    for (uint32_t s : batch) {
      if (best[s] != now) continue;
      packing.unpack(table.at(s), &here);
      for (size_t k = 0; k < keys.size() && !limitHit; k++) {
        if (still) {
          World fresh;
          std::string why;
          if (!fresh.load(still->recordFor(here), &why)) {
            result.status = SolveResult::UNPLAYABLE;
            result.why = "a position of the search cannot be read back: " + why;
            return result;
          }
          fresh.figure->turn(static_cast<direction>(here.facing));
          fresh.play(keys[k], &outcome);
        } else {
          if (!world.place(here)) {
            result.status = SolveResult::UNPLAYABLE;
            result.why = "a position of the search cannot be set up";
            return result;
          }
          world.play(keys[k], &outcome);
        }
        if (outcome.end == DIED) continue;
        const uint64_t next = label(movesOf(now) + static_cast<uint32_t>(outcome.moves), keysOf(now) + 1);
        if (outcome.end == COMPLETED) {
          if (!haveGoal || next < goalLabel) {
            haveGoal = true;
            goalLabel = next;
            goalParent = s;
            goalKey = static_cast<uint8_t>(k);
          }
          continue;
        }
        if (outcome.end != PLAYING) continue;
        packing.pack(outcome.after, packed.data());
        uint32_t t = table.findOrAdd(packed.data(), &added);
        if (added) {
          if (static_cast<long>(table.size()) > options.maxStates) {
            limitHit = true;
            break;
          }
          parent.push_back(s);
          keyTaken.push_back(static_cast<uint8_t>(k));
          best.push_back(next);
          if (options.progress && table.size() % 100000 == 0)
            options.progress(static_cast<long>(table.size()), static_cast<int>(movesOf(now)));
        } else if (next < best[t]) {
          parent[t] = s;
          keyTaken[t] = static_cast<uint8_t>(k);
          best[t] = next;
        } else {
          continue;
        }
        queue[next].push_back(t);
        peakQueued = std::max(peakQueued, ++queued);
      }
      if (limitHit) break;
    }
  }

  result.statesExplored = static_cast<long>(std::min<size_t>(table.size(), static_cast<size_t>(options.maxStates)));
  result.searchBytes = table.bytesHeld() + parent.capacity() * sizeof(uint32_t) + keyTaken.capacity() +
                       best.capacity() * sizeof(uint64_t) + peakQueued * sizeof(uint32_t);
  if (limitHit) {
    result.status = SolveResult::LIMIT_REACHED;
    return result;
  }
  if (!haveGoal) {
    result.status = SolveResult::NO_SOLUTION;
    return result;
  }
  result.status = SolveResult::SOLVED;
  result.moves = static_cast<int>(movesOf(goalLabel));
  result.keys.push_back(keys[goalKey]);
  for (uint32_t s = goalParent; parent[s] != noParent; s = parent[s]) result.keys.push_back(keys[keyTaken[s]]);
  std::reverse(result.keys.begin(), result.keys.end());
  return result;
}

}  // namespace levelTool
