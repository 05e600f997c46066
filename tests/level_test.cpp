// Cells and the level map: stacking, support links, column heights,
// neighbours, construction and destruction.
#include <allegro.h>
#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace {

// Counts its own destructions, to prove every object is freed exactly once.
struct Counted : PlainFloor {
  // Goes up in the constructor and down in the destructor: a leaked object leaves it above 0, a
  // second free takes it below.
  static int alive;
  explicit Counted(int h = 0, bool floor = false) {
    alive++;
    height = h;
    isFloor = floor;
  }
  ~Counted() override { alive--; }
};
int Counted::alive = 0;

TEST(LevelMap, NewMapIsEmpty) {
  ensureAllegro();
  LevelMap m(nullptr, 3, 4, 5);
  EXPECT_EQ(m.sizeX, 3);
  EXPECT_EQ(m.sizeY, 4);
  EXPECT_EQ(m.sizeZ, 5);
  EXPECT_EQ(m.camera, 0);
  EXPECT_TRUE(m.needsRedraw);
  // Under camera 0 the horizontal offset is -8 times sizeX + sizeY, here 3 + 4 = 7.
  EXPECT_EQ(m.renderOffsetX, -8 * 7);
  EXPECT_EQ(m.renderOffsetY, 12);
  EXPECT_EQ(m.satisfiedCount, 0);
  EXPECT_EQ(m.requirementCount, 0u);
  EXPECT_TRUE(m.fallList.empty());
  EXPECT_TRUE(m.requirements.empty());
  for (int x = 0; x < 3; x++)
    for (int y = 0; y < 4; y++) {
      // -1 marks a column without objects, as 0 would mean that the bottom layer is occupied.
      EXPECT_EQ(m.topLayer[x][y], -1);
      for (int z = 0; z < 5; z++) {
        Cell *c = m.cells[x][y][z];
        EXPECT_TRUE(c->empty());
        EXPECT_EQ(c->topObj(), nullptr);
        EXPECT_EQ(c->popObj(), nullptr);
        EXPECT_EQ(c->stackHeight, 0);
        EXPECT_EQ(c->map, &m);
        EXPECT_EQ(c->x, x);
        EXPECT_EQ(c->y, y);
        EXPECT_EQ(c->z, z);
      }
    }
}

TEST(LevelMap, LargestMapBuildsWithSignedBytes) {
  ensureAllegro();
  // 127 is the largest signed byte, so the last index is 126 and a step EAST or UP computes 127
  // without overflowing. A sizeY of 2 keeps the grid at 127 * 2 * 127 = 32258 cells.
  LevelMap m(nullptr, 127, 2, 127);
  Cell *far = m.cells[126][1][126];
  EXPECT_EQ(far->x, 126);
  EXPECT_EQ(far->neighbour(EAST), nullptr);
  EXPECT_EQ(far->neighbour(UP), nullptr);
  EXPECT_EQ(far->neighbour(WEST), m.cells[125][1][126]);
}

TEST(LevelMap, Neighbours) {
  ensureAllegro();
  LevelMap m(nullptr, 3, 3, 3);
  Cell *mid = m.cells[1][1][1];
  EXPECT_EQ(mid->neighbour(NORTH), m.cells[1][0][1]);
  EXPECT_EQ(mid->neighbour(EAST), m.cells[2][1][1]);
  EXPECT_EQ(mid->neighbour(SOUTH), m.cells[1][2][1]);
  EXPECT_EQ(mid->neighbour(WEST), m.cells[0][1][1]);
  EXPECT_EQ(mid->neighbour(UP), m.cells[1][1][2]);
  EXPECT_EQ(mid->neighbour(DOWN), m.cells[1][1][0]);
  EXPECT_EQ(mid->neighbour(ALL), nullptr);
  EXPECT_EQ(mid->neighbour(static_cast<direction>(-1)), nullptr);
  EXPECT_EQ(mid->neighbour(static_cast<direction>(7)), nullptr);
  EXPECT_EQ(m.cells[1][0][1]->neighbour(NORTH), nullptr);
  EXPECT_EQ(m.cells[2][1][1]->neighbour(EAST), nullptr);
  EXPECT_EQ(m.cells[1][2][1]->neighbour(SOUTH), nullptr);
  EXPECT_EQ(m.cells[0][1][1]->neighbour(WEST), nullptr);
  EXPECT_EQ(m.cells[1][1][2]->neighbour(UP), nullptr);
  EXPECT_EQ(m.cells[1][1][0]->neighbour(DOWN), nullptr);
}

TEST(LevelMap, PushSetsSupportLiftAndHeight) {
  // Columns: x0 wall below, x1 mark below, x2 floor below, x3 empty below.
  World w({{"# M F ."}, {". . . ."}}, false);
  // Of these four columns the wall's alone gives support across the layer boundary; a mark, a
  // plain floor or an empty cell below leaves standingOn null.
  struct { int x; Obj *expect; } rows[] = {
      {0, w.at(0, 0, 0)->topObj()}, {1, nullptr}, {2, nullptr}, {3, nullptr}};
  for (auto &r : rows) {
    Box *b = new Box();
    w.at(r.x, 0, 1)->pushObj(b);
    EXPECT_EQ(b->standingOn, r.expect) << "column " << r.x;
    EXPECT_EQ(b->cell, w.at(r.x, 0, 1));
    EXPECT_EQ(b->lift, 0);
    EXPECT_EQ(w.map->topLayer[r.x][0], 1);
  }
  // On layer 0 nothing lies below.
  EXPECT_EQ(w.at(0, 0, 0)->topObj()->standingOn, nullptr);

  // A box pushed onto a mark rests on it with no lift; a tall object on
  // stairs is lifted by 10 and the stack is 30 high.
  World v({{"M s"}}, false);
  // Within one cell the link goes to the object directly beneath, even to a mark, which adds no
  // height: the stack is the box's 20. On the stairs the player's 20 come on top of 10.
  Box *b = new Box();
  v.at(0, 0, 0)->pushObj(b);
  EXPECT_EQ(b->standingOn, v.at(0, 0, 0)->objs[0]);
  EXPECT_EQ(b->lift, 0);
  EXPECT_EQ(v.at(0, 0, 0)->stackHeight, 20);
  Player *p = new Player(nullptr);
  v.at(1, 0, 0)->pushObj(p);
  EXPECT_EQ(p->standingOn, v.at(1, 0, 0)->objs[0]);
  EXPECT_EQ(p->lift, 10);
  EXPECT_EQ(v.at(1, 0, 0)->stackHeight, 30);
}

TEST(LevelMap, StackHeightIsEightBit) {
  ensureAllegro();
  LevelMap m(nullptr, 1, 1, 1);
  Cell *c = m.cells[0][0][0];
  c->pushObj(new Counted(100));
  c->pushObj(new Counted(100));
  // 200 does not fit a signed byte and reads as 200 - 256 = -56. The second lift was taken before
  // that object's own height was added, so it is still 100.
  EXPECT_EQ(c->stackHeight, static_cast<int8_t>(200));
  EXPECT_EQ(c->objs[1]->lift, 100);
  c->pushObj(new Counted(100));
  EXPECT_EQ(c->objs[2]->lift, -56);  // the 8-bit sum, widened with its sign
  delete c->popObj();
  // The third push took the sum to -56 + 100 = 44; the pop takes 100 off again, back to -56.
  EXPECT_EQ(c->stackHeight, static_cast<int8_t>(200));
}

TEST(LevelMap, FullCellRefusesPush) {
  World w({{"FMF"}, {"."}}, false);
  Cell *c = w.at(0, 0, 0);
  // The cell already has its three objects. A refused box must stay the caller's: this one is a
  // local variable, and a map deletes what its cells hold.
  Box b;
  c->pushObj(&b);
  EXPECT_EQ(c->count, 3);
  EXPECT_EQ(b.cell, nullptr);
  EXPECT_EQ(b.standingOn, nullptr);
  EXPECT_EQ(c->objs[2]->ofClass("PlainFloor"), true);
  EXPECT_EQ(w.map->topLayer[0][0], 0);
}

TEST(LevelMap, ColumnHeightFollowsPushAndPop) {
  World w({{"F"}, {"#"}, {"#"}, {"."}, {"."}, {"."}}, false);
  EXPECT_EQ(w.map->topLayer[0][0], 2);
  Box *b = new Box();
  w.at(0, 0, 4)->pushObj(b);
  // The height is the highest occupied layer, not a count of filled ones, so the empty layer 3
  // does not matter. The pop below has to search down past that gap to find 2 again.
  EXPECT_EQ(w.map->topLayer[0][0], 4);
  EXPECT_EQ(w.at(0, 0, 4)->popObj(), b);
  EXPECT_EQ(w.map->topLayer[0][0], 2);
  EXPECT_EQ(b->cell, nullptr);
  EXPECT_EQ(b->standingOn, nullptr);
  delete b;
  // Popping below the column's top, or from a cell that keeps an object,
  // leaves the height alone.
  delete w.at(0, 0, 1)->popObj();
  EXPECT_EQ(w.map->topLayer[0][0], 2);
  w.at(0, 0, 0)->pushObj(new Box());
  delete w.at(0, 0, 0)->popObj();
  EXPECT_EQ(w.map->topLayer[0][0], 2);
  delete w.at(0, 0, 2)->popObj();
  EXPECT_EQ(w.map->topLayer[0][0], 0);
  delete w.at(0, 0, 0)->popObj();
  EXPECT_EQ(w.map->topLayer[0][0], -1);
}

TEST(LevelMap, PopLeavesLiftAndOthersAlone) {
  World w({{"F"}, {"."}}, false);
  Box *lower = new Box();
  w.at(0, 0, 0)->pushObj(lower);
  Box *upper = new Box();
  w.at(0, 0, 1)->pushObj(upper);
  EXPECT_EQ(upper->standingOn, lower);
  EXPECT_EQ(lower->lift, 0);
  Obj *floorObj = w.at(0, 0, 0)->objs[0];
  // popObj clears the links of the object it returns and no others, so whoever takes a support
  // away has to see to what stood on it.
  EXPECT_EQ(w.at(0, 0, 0)->popObj(), lower);
  EXPECT_EQ(upper->standingOn, lower);  // nobody else is touched
  EXPECT_EQ(w.at(0, 0, 0)->topObj(), floorObj);
  delete lower;
}

TEST(LevelMap, DestructionFreesEveryObjectOnce) {
  ensureAllegro();
  {
    LevelMap m(nullptr, 2, 3, 4);
    // Layers 0 and 2 get one to three objects per cell, 24 in all. Staying within a cell's three
    // matters, as a refused push would leak its object and spoil the count.
    for (int x = 0; x < 2; x++)
      for (int y = 0; y < 3; y++)
        for (int z = 0; z < 4; z += 2)
          for (int k = 0; k <= (x + y + z) % 3; k++) m.cells[x][y][z]->pushObj(new Counted());
    EXPECT_GT(Counted::alive, 12);
    // The list refers to an object that a cell also holds; destroying the map must not free it
    // twice.
    m.fallList.push_front(m.cells[0][0][0]->topObj());
  }
  EXPECT_EQ(Counted::alive, 0);
}

// The objects of a kind come in the order the level record stores cells
// (x fastest, then y, then the layer) and bottom first within a cell: the
// attempt numbers the movers so, and the solver's positions and the undo
// history name them by that number.
TEST(LevelMap, ObjectsOfAKindInTheOrderOfTheRecord) {
  ensureAllegro();
  World w({{"# # #", "MB # #"}, {"P . B", ". B ."}, {". # .", "# . B"}}, false);
  auto where = [&](ClassTag kind) {
    std::string out;
    for (const Obj *o : w.map->objectsOf(kind)) {
      const Cell *c = o->cell;
      out += (out.empty() ? "" : " ") + codeOf(o) + "@" + std::to_string(c->x) + "," + std::to_string(c->y) + "," +
             std::to_string(c->z) + " " + std::to_string(w.map->cellIndex(*c));
    }
    return out;
  };
  EXPECT_EQ(where(class_MovableObj), "B@0,1,0 3 P@0,0,1 6 B@2,0,1 8 B@1,1,1 10 B@2,1,2 17");
  EXPECT_EQ(where(class_XMark), "M@0,1,0 3");
  EXPECT_EQ(where(class_Player), "P@0,0,1 6");
}

TEST(LevelMap, RenderOffsetsPerCamera) {
  ensureAllegro();
  LevelMap m(nullptr, 3, 2, 1);  // S = 5
  int expect[4][2] = {{-40, 12}, {-16, 24}, {8, 12}, {-16, 0}};
  // Eight turns are two full rounds, which checks the wrap from camera 3 to 0 and that the offsets
  // come out the same the second time.
  for (int turn = 0; turn < 8; turn++) {
    int c = m.camera;
    EXPECT_EQ(m.renderOffsetX, expect[c][0]) << "camera " << c;
    EXPECT_EQ(m.renderOffsetY, expect[c][1]) << "camera " << c;
    m.turnCameraAClockwise();
  }
  EXPECT_EQ(m.camera, 0);
  m.turnCameraClockwise();
  EXPECT_EQ(m.camera, 3);
  EXPECT_EQ(m.renderOffsetY, 0);
  for (int i = 0; i < 3; i++) m.turnCameraClockwise();
  EXPECT_EQ(m.camera, 0);
  EXPECT_EQ(m.renderOffsetX, -40);
}

}  // namespace
