// The list of objects waiting to fall: its constant-time membership must
// agree with its entries through every change, its own members' and those
// that play makes, or a mover would be left out of gravity (or entered
// twice).
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "objects/advobj.h"
#include "play/game.h"
#include "support/world_fixture.h"
#include "world/level.h"

namespace {

bool listed(const FallList &l, const Obj *o) { return std::find(l.begin(), l.end(), o) != l.end(); }

// Whether the list knows exactly which objects it holds: every object of
// the level, in a cell or out of the grid, is counted in it exactly when it
// is listed, and nothing is listed that the level does not hold.
testing::AssertionResult countsAgree(const LevelMap &map) {
  std::map<const Obj *, size_t> entries;
  size_t size = 0;
  for (const Obj *o : map.fallList) {
    entries[o]++;
    size++;
  }
  if (size != map.fallList.size())
    return testing::AssertionFailure() << "size " << map.fallList.size() << ", " << size << " listed";
  std::vector<Obj *> all = map.objectsOf(class_Obj);
  all.insert(all.end(), map.outcasts.begin(), map.outcasts.end());
  for (const Obj *o : all) {
    if (map.fallList.contains(o) != (entries.count(o) != 0))
      return testing::AssertionFailure() << o->classPath
                                         << (entries.count(o) ? " listed but not counted" : " counted but not listed");
    entries.erase(o);
  }
  if (!entries.empty())
    return testing::AssertionFailure() << entries.size() << " listed objects the level does not hold";
  return testing::AssertionSuccess();
}

// A box that, each time it is asked to move, first checks the list of its
// map: asked by gravity, it sees the list in the middle of a fall, with
// entries taken out before it and others still waiting.
struct WatchingBox : Box {
  int *looks, *disagreements;
  WatchingBox(int *l, int *d) : looks(l), disagreements(d) {}
  actResult move(direction dir) override {
    ++*looks;
    if (!countsAgree(*cell->map)) ++*disagreements;
    return Box::move(dir);
  }
};

}  // namespace

TEST(GravityFallList, MembershipFollowsEveryEntryAddedAndRemoved) {
  ensureAllegro();
  Box a, b;
  FallList l;
  EXPECT_FALSE(l.contains(&a));
  l.push_front(&a);
  l.push_front(&b);
  l.push_front(&a);  // a twice: only a direct push does that, movement never
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(std::vector<Obj *>(l.begin(), l.end()), (std::vector<Obj *>{&a, &b, &a}));
  EXPECT_EQ(l.front(), &a);
  EXPECT_TRUE(l.contains(&a));
  EXPECT_TRUE(l.contains(&b));

  FallList::const_iterator next = l.erase(l.begin());  // one of a's two entries
  EXPECT_EQ(*next, &b);
  EXPECT_TRUE(l.contains(&a));
  EXPECT_TRUE(listed(l, &a));
  next = l.erase(std::next(l.begin()));  // a's last entry
  EXPECT_EQ(next, l.end());
  EXPECT_FALSE(l.contains(&a));
  EXPECT_FALSE(listed(l, &a));
  EXPECT_TRUE(l.contains(&b));

  l.erase(l.begin());
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.contains(&b));

  l.push_front(&b);
  l.push_front(&a);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.size(), 0u);
  EXPECT_FALSE(l.contains(&a));
  EXPECT_FALSE(l.contains(&b));
  l.push_front(&b);  // cleared counts start again from nothing
  EXPECT_TRUE(l.contains(&b));
  EXPECT_FALSE(l.contains(&a));
}

// Stacks as tall as a level allows fall the whole way, keep their order,
// and leave nothing behind that would keep a box out of the next fall.
TEST(GravityFallList, TallStacksSettleAndFallAgainLater) {
  ensureAllegro();
  struct Case {
    int columns, perColumn, drop;
  };
  for (Case c : {Case{1, 1, 1}, Case{1, 100, 20}, Case{3, 60, 7}, Case{2, 125, 1}}) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.perColumn << ", drop " << c.drop);
    LevelMap map(nullptr, c.columns, 2, 1 + c.drop + c.perColumn);
    std::vector<Box *> boxes;
    for (int x = 0; x < c.columns; x++) {
      map.cells[x][0][0]->pushObj(new PlainWall(0));
      map.cells[x][1][0]->pushObj(new PlainWall(0));
      for (int i = 0; i < c.perColumn; i++) {
        auto *b = new Box();
        map.cells[x][0][1 + c.drop + i]->pushObj(b);
        boxes.push_back(b);
      }
    }
    for (Box *b : boxes) map.fallList.push_front(b);
    map.gravityDaemon();
    EXPECT_TRUE(map.fallList.empty());
    for (int x = 0; x < c.columns; x++)
      for (int i = 0; i < c.perColumn; i++) {
        Box *b = boxes[x * c.perColumn + i];
        ASSERT_NE(b->cell, nullptr);
        EXPECT_EQ(b->cell->x, x);
        EXPECT_EQ(b->cell->z, 1 + i);
        EXPECT_FALSE(map.fallList.contains(b));
      }
    EXPECT_EQ(map.topLayer[0][0], c.perColumn);

    // The top box of the first column, shoved onto the wall beside it,
    // must enter the list again and come down to rest on that wall.
    Box *top = boxes[c.perColumn - 1];
    if (c.perColumn > 1) {
      ASSERT_EQ(top->move(SOUTH), ALLOW);
      EXPECT_TRUE(map.fallList.contains(top));
      map.gravityDaemon();
      EXPECT_TRUE(map.fallList.empty());
      EXPECT_EQ(top->cell, map.cells[0][1][1]);
    }
  }
}

// A long run of changes through the list's own members, against a plain
// list kept beside it: an entry taken out anywhere, a second entry of an
// object, a clear in the middle of it all.
TEST(GravityFallList, MembershipFollowsALongRunOfChanges) {
  ensureAllegro();
  std::vector<Box> boxes(6);
  FallList l;
  std::list<Obj *> model;
  std::mt19937 random(29);
  for (int step = 0; step < 5000; step++) {
    SCOPED_TRACE(step);
    const unsigned what = random() % 10;
    if (what < 5 || model.empty()) {
      Obj *o = &boxes[random() % boxes.size()];
      l.push_front(o);
      model.push_front(o);
    } else if (what < 9) {
      const size_t at = random() % model.size();
      FallList::const_iterator it = std::next(l.begin(), static_cast<long>(at));
      FallList::const_iterator next = l.erase(it);
      model.erase(std::next(model.begin(), static_cast<long>(at)));
      ASSERT_EQ(next == l.end(), at == model.size());
    } else if (step % 50 == 0) {
      l.clear();
      model.clear();
    }
    ASSERT_EQ(std::vector<Obj *>(l.begin(), l.end()), std::vector<Obj *>(model.begin(), model.end()));
    for (Box &b : boxes) ASSERT_EQ(l.contains(&b), listed(l, &b));
  }
}

// Play changes the list as well: a move enters the objects it asked to
// move, gravity takes them out as they come to rest, and a figure that
// dies leaves the grid. Turn after turn on every shipped level, the list
// knows what it holds in the middle of each turn (after the key, before
// gravity) and is empty once the world has settled.
TEST(GravityFallList, MembershipAgreesWithTheEntriesThroughPlay) {
  ensureAllegro();
  const int keys[] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_UP, KEY_SPACE, KEY_Z, KEY_X};
  for (const char *name : {"standard", "challenge"}) {
    LevelManager pack;
    ASSERT_EQ(pack.attachToLevelPack(std::string(ISOBOX_SOURCE_DIR) + "/levels/" + name + ".pck"), 0) << name;
    std::mt19937 random(29);
    size_t busyTurns = 0;  // turns whose key left something to fall
    for (int n = 1; n <= pack.levelCount; n++) {
      SCOPED_TRACE(std::string(name) + " level " + std::to_string(n));
      Game game;
      game.loadLevel(&pack, n);
      ASSERT_NE(game.levelMap, nullptr);
      game.settle();
      for (int turn = 0; turn < 300; turn++) {
        SCOPED_TRACE(turn);
        // A level that ended is played again from its start.
        const int key = game.endState == PLAYING ? keys[random() % (sizeof keys / sizeof keys[0])] : KEY_R;
        if (key == KEY_R) game.endState = PLAYING;
        ASSERT_TRUE(game.handleKey(key));
        ASSERT_TRUE(countsAgree(*game.levelMap));
        busyTurns += !game.levelMap->fallList.empty();
        game.settle();
        ASSERT_TRUE(countsAgree(*game.levelMap));
        ASSERT_TRUE(game.levelMap->fallList.empty());
      }
    }
    EXPECT_GT(busyTurns, 0u) << name;
  }
}

// Columns of boxes falling six layers: each box, asked by gravity to move,
// finds the list agreeing with its entries, however many were taken out
// before it and still wait after it.
TEST(GravityFallList, MembershipAgreesInTheMiddleOfAFall) {
  ensureAllegro();
  int looks = 0, disagreements = 0;
  for (int perColumn : {1, 2, 5, 40}) {
    SCOPED_TRACE(perColumn);
    LevelMap map(nullptr, 3, 1, 1 + 6 + perColumn);
    std::vector<Box *> boxes;
    for (int x = 0; x < 3; x++) {
      map.cells[x][0][0]->pushObj(new PlainWall(0));
      for (int i = 0; i < perColumn; i++) {
        auto *b = new WatchingBox(&looks, &disagreements);
        map.cells[x][0][7 + i]->pushObj(b);
        boxes.push_back(b);
      }
    }
    for (Box *b : boxes) map.fallList.push_front(b);
    map.gravityDaemon();
    EXPECT_TRUE(map.fallList.empty());
    EXPECT_TRUE(countsAgree(map));
    for (size_t k = 0; k < boxes.size(); k++) EXPECT_EQ(boxes[k]->cell->z, 1 + static_cast<int>(k) % perColumn);
  }
  EXPECT_GT(looks, 0);
  EXPECT_EQ(disagreements, 0);
}
