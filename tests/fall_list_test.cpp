// The list of objects waiting to fall: its constant-time membership must
// agree with its entries through every change, or a mover would be left
// out of gravity (or entered twice).
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>

#include "objects/advobj.h"
#include "support/world_fixture.h"
#include "world/level.h"

namespace {

bool listed(const FallList &l, const Obj *o) { return std::find(l.begin(), l.end(), o) != l.end(); }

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
  EXPECT_TRUE(l.contains(&a));
  EXPECT_TRUE(l.contains(&b));

  l.erase(l.begin());  // one of a's two entries
  EXPECT_TRUE(l.contains(&a));
  EXPECT_TRUE(listed(l, &a));
  l.erase(std::next(l.begin()));  // a's last entry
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
  EXPECT_FALSE(l.contains(&a));
  EXPECT_FALSE(l.contains(&b));
}

// It is a plain list of object pointers to everyone who reads or changes it
// with the usual list operations, and the membership stays right through
// each of them.
TEST(GravityFallList, TheUsualListOperationsKeepTheMembership) {
  ensureAllegro();
  Box a, b, c;
  FallList l;
  std::list<Obj *> &plain = l;  // reads as a plain list
  l.push_back(&a);
  l.push_back(&b);
  l.insert(l.begin(), &c);
  EXPECT_EQ(plain, (std::list<Obj *>{&c, &a, &b}));
  EXPECT_EQ(l.back(), &b);
  EXPECT_TRUE(l.contains(&a) && l.contains(&b) && l.contains(&c));
  l.pop_front();
  EXPECT_FALSE(l.contains(&c));
  l.pop_back();
  EXPECT_FALSE(l.contains(&b));
  l.push_back(&a);
  l.remove(&a);
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.contains(&a));
  l.push_front(&a);
  l.push_front(&b);
  l.erase(l.begin(), l.end());
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.contains(&a) || l.contains(&b));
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
