/*
 * Decides whether a few boxes standing close together can no longer all reach marks, even with the
 * level's other boxes left out. A group is gathered around the box that moved, looked up among the
 * verdicts already learnt and, if unknown, searched breadth-first in the helper world. Verdicts
 * sit in shards with a mutex each, so threads can share them, while the queue and the seen set
 * belong to one LocalCheck.
 */
#include "solver/walk.h"

#include <cstdlib>

#include "world/level.h"

namespace solver {

// Returns 0 for a key not known, 1 for dead and 2 for not dead.
int LocalLearnt::find(const std::string &key) {
  Shard &s = shard(key);
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.map.find(key);
  return it == s.map.end() ? 0 : (it->second ? 1 : 2);
}

void LocalLearnt::keep(const std::string &key, bool dead) {
  Shard &s = shard(key);
  std::lock_guard<std::mutex> lock(s.mutex);
  // Forgetting a full shard costs no more than searching its groups again.
  if (s.map.size() > mostPerShard) s.map.clear();
  s.map[key] = dead;
}

namespace {

// The boxes go in as they are ordered, so equal groups need equal order to match. Facing is left
// out, and so is the level: verdicts fit one level only.
std::string keyOf(const Position &p) {
  std::string key(reinterpret_cast<const char *>(&p.figure), sizeof(p.figure));
  key.append(reinterpret_cast<const char *>(p.boxes.data()), p.boxes.size() * sizeof(uint32_t));
  return key;
}

bool allOnMarks(const LevelFacts &facts, const std::vector<uint32_t> &boxes) {
  for (uint32_t b : boxes)
    if (!facts.isMark(b)) return false;
  return true;
}

}  // namespace

bool LocalCheck::dead(World &helper, const LevelFacts &facts, const Position &p, uint32_t moved) {
  const int sx = helper.map->sizeX, sy = helper.map->sizeY;
  auto xyz = [&](uint32_t c, int *x, int *y, int *z) {
    *x = static_cast<int>(c % static_cast<uint32_t>(sx));
    *y = static_cast<int>(c / static_cast<uint32_t>(sx) % static_cast<uint32_t>(sy));
    *z = static_cast<int>(c / static_cast<uint32_t>(sx * sy));
  };
  // The boxes within two cells of the moved one on its layer, and of
  // those, a few.
  std::vector<uint32_t> few = {moved};
  // `few` grows while it is walked, so neighbours of neighbours join too: from a moved box at x 1,
  // boxes at x 3 and then 5 in its row come in, up to mostBoxes.
  for (size_t i = 0; i < few.size() && few.size() < mostBoxes; i++) {
    int x, y, z;
    xyz(few[i], &x, &y, &z);
    for (uint32_t b : p.boxes) {
      if (few.size() >= mostBoxes) break;
      int bx, by, bz;
      xyz(b, &bx, &by, &bz);
      if (bz != z || std::abs(bx - x) > 2 || std::abs(by - y) > 2) continue;
      if (std::find(few.begin(), few.end(), b) == few.end()) few.push_back(b);
    }
  }
  // One box alone the facts already know; all of them is the search itself.
  if (few.size() < 2 || few.size() >= p.boxes.size()) return false;
  std::sort(few.begin(), few.end());
  Position start;
  start.figure = p.figure;
  start.facing = p.facing;
  start.boxes = few;
  const std::string key = keyOf(start);
  const int known = learnt->find(key);
  if (known) return known == 1;
  const bool stuck = search(helper, facts, start);
  learnt->keep(key, stuck);
  return stuck;
}

// Needs `before.boxes` sorted for the binary search. The first box on a new cell is taken as the
// moved one; with none, nothing is tested.
bool LocalCheck::deadAfter(World &helper, const LevelFacts &facts, const Position &before, const Position &after) {
  for (uint32_t b : after.boxes)
    if (!std::binary_search(before.boxes.begin(), before.boxes.end(), b)) return dead(helper, facts, after, b);
  return false;
}

bool LocalCheck::search(World &helper, const LevelFacts &facts, const Position &start) {
  if (allOnMarks(facts, start.boxes)) return false;
  queue_.assign(1, start);
  seen_.clear();
  seen_.insert(keyOf(start));
  for (size_t i = 0; i < queue_.size(); i++) {
    // Giving up counts as not dead, so a group too large to finish never condemns a position.
    if (i >= mostPositions) return false;
    bool onMarks = false;
    // A copy, because the callback appends to `queue_`, which may move its elements.
    const Position here = queue_[i];
    const bool ok = walker_.walk(helper, here, [&](uint32_t, uint8_t, const Outcome &o) {
      if (o.end != PLAYING || !helper.figure->cell) return true;
      for (uint32_t b : o.after.boxes)
        if (!facts.boxCanReachMark(b)) return true;
      if (allOnMarks(facts, o.after.boxes)) {
        onMarks = true;
        return false;
      }
      Position q = o.after;
      q.facing = 0;
      if (seen_.insert(keyOf(q)).second) queue_.push_back(q);
      return true;
    }, &facts);
    if (!ok || onMarks) return false;
  }
  // The queue ran dry within the limit and no walk was cut short: the one way to call a group
  // dead.
  return true;
}

}  // namespace solver
