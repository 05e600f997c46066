#include "solver/route.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "objects/advobj.h"
#include "objects/player.h"
#include "world/level.h"

namespace solver {

namespace {

// Costs compared as whole numbers: a walk's counted moves above its keys,
// a push search's pushes above both.
constexpr int keyBits = 21, moveShift = keyBits, pushShift = 2 * keyBits;
constexpr uint64_t oneKey = 1, oneMove = uint64_t(1) << moveShift, onePush = uint64_t(1) << pushShift;
constexpr int actionWay = 4;  // the action key among the ways 0..3 of the walk keys

int keyOfWay(int way) { return way == actionWay ? actionKey : stepKey(way); }

using Queued = std::pair<uint64_t, uint64_t>;  // cost, what
using Queue = std::priority_queue<Queued, std::vector<Queued>, std::greater<Queued>>;

}  // namespace

bool Routes::load(const std::string &record, std::string *why) {
  loaded_ = world_.load(record, why);
  if (!loaded_) return false;
  world_.settle();
  cells_ = world_.cellCount();
  sizeX_ = static_cast<uint32_t>(world_.map->sizeX);
  sizeY_ = static_cast<uint32_t>(world_.map->sizeY);
  placed_ = 0;
  return true;
}

uint32_t Routes::beside(uint32_t c, int d) const {
  if (c >= cells_) return noNode;
  const uint32_t x = c % sizeX_, y = (c / sizeX_) % sizeY_;
  switch (d) {
    case NORTH: return y == 0 ? noNode : c - sizeX_;
    case EAST: return x + 1 == sizeX_ ? noNode : c + 1;
    case SOUTH: return y + 1 == sizeY_ ? noNode : c + sizeX_;
    case WEST: return x == 0 ? noNode : c - 1;
    default: return noNode;
  }
}

int Routes::columnDistance(uint32_t a, uint32_t b) const {
  const int ax = static_cast<int>(a % sizeX_), ay = static_cast<int>((a / sizeX_) % sizeY_);
  const int bx = static_cast<int>(b % sizeX_), by = static_cast<int>((b / sizeX_) % sizeY_);
  return std::abs(ax - bx) + std::abs(ay - by);
}

bool Routes::concerns(uint32_t c, int d, uint32_t to, uint32_t box) const {
  const uint32_t plane = sizeX_ * sizeY_, column = box % plane;
  const uint32_t ahead = beside(c, d), beyond = beside(ahead, d);
  for (uint32_t at : {c, ahead, beyond, to})
    if (at != noNode && at % plane == column) return true;
  return false;
}

bool Routes::othersStay() const { return world_.boxesAt(others_); }

uint32_t Routes::chosenCell() const {
  const Cell *c = world_.boxes[others_.size()]->cell;
  return c ? world_.indexOf(c) : noNode;
}

Routes::Step Routes::plainStep(uint32_t c, int d) {
  const size_t node = size_t(c) * 4 + static_cast<size_t>(d);
  if (plainKnown_[node]) return plain_[node];
  plainKnown_[node] = 1;
  Step &s = plain_[node];
  s = Step{noNode, 0};
  if (!setUp(1, 0, c, d)) return s;
  Outcome o;
  world_.play(stepKey(d), &o);
  if (!othersStay()) {
    placed_ = 0;
    return s;
  }
  if (o.end != PLAYING || !world_.figure->cell) return s;
  const uint32_t to = o.after.figure * 4 + static_cast<uint32_t>(o.after.facing);
  if (to == node) return s;
  s = Step{to, static_cast<uint8_t>(o.moves)};
  return s;
}

bool Routes::setUp(int placement, uint32_t box, uint32_t c, int facing) {
  if (placed_ == placement && (placement == 1 || placedBox_ == box)) return world_.putFigure(c, facing);
  if (placement == 2) withBox_.back() = box;
  Position p;
  p.figure = c;
  p.facing = facing;
  p.boxes = placement == 2 ? withBox_ : others_;
  const bool put = world_.place(p);
  placed_ = put ? placement : 0;
  placedBox_ = box;
  return put;
}

void Routes::playWithBox(uint32_t box, uint32_t c, int facing, int key, Outcome *o) {
  o->end = -1;
  if (!setUp(2, box, c, facing)) return;
  world_.play(key, o);
  if (!othersStay() || chosenCell() != box) placed_ = 0;
}

bool Routes::walk(const Position &from, uint32_t target, std::vector<int> *keys) {
  if (!loaded_ || from.figure >= cells_ || target >= cells_ || from.boxes.size() != world_.boxes.size())
    return false;
  keys->clear();
  if (from.figure == target) return true;
  others_ = from.boxes;
  placed_ = 0;
  const size_t nodes = size_t(cells_) * 4;
  plain_.assign(nodes, Step{noNode, 0});
  plainKnown_.assign(nodes, 0);

  std::vector<uint64_t> cost(nodes, UINT64_MAX);
  std::vector<uint32_t> cameFrom(nodes, noNode);
  std::vector<uint8_t> way(nodes, 0);
  Queue queue;
  const uint32_t start = from.figure * 4 + static_cast<uint32_t>(from.facing & 3);
  cost[start] = 0;
  queue.push({0, start});
  auto reach = [&](uint32_t node, uint64_t paid, uint32_t fromNode, int d) {
    if (paid >= cost[node]) return;
    cost[node] = paid;
    cameFrom[node] = fromNode;
    way[node] = static_cast<uint8_t>(d);
    queue.push({paid, node});
  };
  while (!queue.empty()) {
    const auto [paid, at] = queue.top();
    queue.pop();
    const uint32_t node = static_cast<uint32_t>(at);
    if (paid != cost[node]) continue;
    const uint32_t c = node / 4, f = node % 4;
    if (c == target) {
      std::vector<int> back;
      for (uint32_t n = node; n != start; n = cameFrom[n]) back.push_back(stepKey(way[n]));
      keys->assign(back.rbegin(), back.rend());
      return true;
    }
    for (int d = 0; d < 4; d++) {
      if (static_cast<uint32_t>(d) != f) {
        // Towards another way the key only turns the figure.
        reach(c * 4 + static_cast<uint32_t>(d), paid + oneKey, node, d);
        continue;
      }
      const Step s = plainStep(c, d);
      if (s.to != noNode) reach(s.to, paid + s.moves * oneMove + oneKey, node, d);
    }
  }
  return false;
}

bool Routes::push(const Position &from, uint32_t box, uint32_t target, std::vector<int> *keys) {
  if (target >= cells_) return false;
  return search(from, box, target, keys);
}

bool Routes::canPush(const Position &from, uint32_t box) { return search(from, box, anyCell, nullptr); }

// One push search under way: the positions seen (the box's cell, then the
// figure's node), each with its cheapest cost and where it came from, and
// the queue of those still to expand, cheapest (with the pushes still to
// come) first.
struct Routes::PushSearch {
  struct Seen {
    uint64_t cost;
    uint64_t cameFrom;
    uint8_t way;
    bool ended;  // the last push completed the level: nothing follows
    bool done;
  };
  const Routes &routes;
  uint32_t box, target;
  size_t nodes;
  std::unordered_map<uint64_t, Seen> seen;
  Queue queue;
  uint64_t start = 0;
  Outcome outcome;  // of the key played last, kept for its buffers

  uint64_t key(uint32_t b, uint32_t node) const { return uint64_t(b) * nodes + node; }
  // Every key moves the box by one column at most: a lower bound of the
  // pushes still to come.
  uint64_t pushesLeft(uint32_t b) const {
    return target == anyCell ? uint64_t(0) : uint64_t(routes.columnDistance(b, target)) * onePush;
  }
  void reach(uint32_t b, uint32_t node, uint64_t paid, uint64_t fromState, int way, bool ended) {
    const uint64_t k = key(b, node);
    auto it = seen.find(k);
    if (it != seen.end() && (it->second.done || it->second.cost <= paid)) return;
    seen[k] = Seen{paid, fromState, static_cast<uint8_t>(way), ended, false};
    queue.push({paid + pushesLeft(b), k});
  }
  // The keys from the start to `state`.
  void keysTo(uint64_t state, std::vector<int> *keys) {
    std::vector<int> back;
    for (uint64_t s = state; s != start; s = seen[s].cameFrom) back.push_back(keyOfWay(seen[s].way));
    keys->assign(back.rbegin(), back.rend());
  }
};

bool Routes::search(const Position &from, uint32_t box, uint32_t target, std::vector<int> *keys) {
  if (!loaded_ || from.figure >= cells_ || box >= cells_ || from.boxes.size() != world_.boxes.size()) return false;
  auto chosen = std::find(from.boxes.begin(), from.boxes.end(), box);
  if (chosen == from.boxes.end()) return false;
  if (keys) keys->clear();
  if (box == target) return true;
  others_.assign(from.boxes.begin(), chosen);
  others_.insert(others_.end(), chosen + 1, from.boxes.end());
  withBox_ = others_;
  withBox_.push_back(box);
  placed_ = 0;
  const size_t nodes = size_t(cells_) * 4;
  plain_.assign(nodes, Step{noNode, 0});
  plainKnown_.assign(nodes, 0);

  PushSearch search{*this, box, target, nodes, {}, {}, 0, {}};
  search.start = search.key(box, from.figure * 4 + static_cast<uint32_t>(from.facing & 3));
  search.seen[search.start] = PushSearch::Seen{0, search.start, 0, false, false};
  search.queue.push({search.pushesLeft(box), search.start});
  while (!search.queue.empty()) {
    if (search.seen.size() > mostStates) return false;
    const uint64_t state = search.queue.top().second;
    search.queue.pop();
    PushSearch::Seen &here = search.seen[state];
    if (here.done) continue;
    here.done = true;
    const uint32_t b = static_cast<uint32_t>(state / nodes);
    if (b == target || (target == anyCell && b != box)) {
      if (keys) search.keysTo(state, keys);
      return true;
    }
    if (!here.ended) expandPush(search, state);
  }
  return false;
}

void Routes::expandPush(PushSearch &search, uint64_t state) {
  const uint64_t paid = search.seen[state].cost;
  const uint32_t b = static_cast<uint32_t>(state / search.nodes), node = static_cast<uint32_t>(state % search.nodes);
  const uint32_t c = node / 4, f = node % 4;
  Outcome &o = search.outcome;
  // What a played key did: the figure alone moved, or the box was pushed
  // (the others stayed, and the attempt goes on unless it is complete
  // with the box where it was meant to go).
  auto take = [&](int way, uint32_t turnedTo) {
    if (o.end < 0 || o.end == DIED || !world_.figure->cell || !othersStay()) return;
    const uint32_t b2 = chosenCell();
    if (b2 == noNode) return;
    const uint32_t to = o.after.figure * 4 + static_cast<uint32_t>(o.after.facing);
    const uint64_t price = paid + static_cast<uint64_t>(o.moves) * oneMove + oneKey;
    if (b2 == b) {
      if (o.end == PLAYING && to != c * 4 + turnedTo) search.reach(b, to, price, state, way, false);
      return;
    }
    if (o.end == PLAYING || (o.end == COMPLETED && b2 == search.target))
      search.reach(b2, to, price + onePush, state, way, o.end != PLAYING);
  };
  for (int d = 0; d < 4; d++) {
    if (static_cast<uint32_t>(d) != f) {
      search.reach(b, c * 4 + static_cast<uint32_t>(d), paid + oneKey, state, d, false);
      continue;
    }
    // Away from the box a step does what it does without it.
    const Step s = plainStep(c, d);
    if (!concerns(c, d, s.to == noNode ? noNode : s.to / 4, b)) {
      if (s.to != noNode) search.reach(b, s.to, paid + s.moves * oneMove + oneKey, state, d, false);
      continue;
    }
    playWithBox(b, c, d, stepKey(d), &o);
    take(d, static_cast<uint32_t>(d));
  }
  // The action key moves what is in front of the figure: only the box
  // may be there.
  if (beside(c, static_cast<int>(f)) == b) {
    playWithBox(b, c, static_cast<int>(f), actionKey, &o);
    take(actionWay, f);
  }
}

}  // namespace solver
