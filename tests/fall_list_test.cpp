// The list of objects waiting to fall: its constant-time membership must
// agree with its entries through every change, or a mover would be left
// out of gravity (or entered twice); and no change may get past the
// members that keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <type_traits>
#include <utility>
#include <vector>

#include "objects/advobj.h"
#include "support/world_fixture.h"
#include "world/level.h"

namespace {

bool listed(const FallList &l, const Obj *o) { return std::find(l.begin(), l.end(), o) != l.end(); }

// Whether a list type lets its entries be added, moved or dropped other
// than through push_front, erase and clear, each of which would leave the
// membership counts behind. Every probe is true for a plain list, which
// shows that the probes themselves work.
template <template <typename> class Op, typename L, typename = void>
struct Has : std::false_type {};
template <template <typename> class Op, typename L>
struct Has<Op, L, std::void_t<Op<L>>> : std::true_type {};

template <typename L>
using Splice = decltype(std::declval<L &>().splice(std::declval<L &>().begin(), std::declval<std::list<Obj *> &>()));
template <typename L>
using EmplaceFront = decltype(std::declval<L &>().emplace_front(std::declval<Obj *>()));
template <typename L>
using RemoveIf = decltype(std::declval<L &>().remove_if(std::declval<bool (*)(Obj *)>()));
template <typename L>
using PushBack = decltype(std::declval<L &>().push_back(std::declval<Obj *>()));
template <typename L>
using Insert = decltype(std::declval<L &>().insert(std::declval<L &>().begin(), std::declval<Obj *>()));
template <typename L>
using WriteThroughIterator = decltype(*std::declval<L &>().begin() = std::declval<Obj *>());

using Plain = std::list<Obj *>;
static_assert(Has<Splice, Plain>::value && Has<EmplaceFront, Plain>::value && Has<RemoveIf, Plain>::value &&
                  Has<PushBack, Plain>::value && Has<Insert, Plain>::value &&
                  Has<WriteThroughIterator, Plain>::value,
              "the probes must see these operations on a plain list");

static_assert(!std::is_base_of<Plain, FallList>::value && !std::is_convertible<FallList &, Plain &>::value,
              "a reference to a plain list would change the entries behind the counts");
static_assert(!Has<Splice, FallList>::value, "splice would move entries in or out uncounted");
static_assert(!Has<EmplaceFront, FallList>::value, "emplace_front would add an uncounted entry");
static_assert(!Has<RemoveIf, FallList>::value, "remove_if would drop entries still counted");
static_assert(!Has<PushBack, FallList>::value && !Has<Insert, FallList>::value,
              "movement enters objects at the front only");
static_assert(!Has<WriteThroughIterator, FallList>::value, "an entry overwritten in place keeps the old count");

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
