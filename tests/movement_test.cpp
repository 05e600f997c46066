// Movement through the request-and-answer protocol: steps, pushes, falls,
// carrying, stairs and the action key on boxes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/world_fixture.h"

namespace {

std::string at(const World &w, int x, int y, int z) { return w.codes(x, y, z); }

bool inFallList(const LevelMap *m, const Obj *o) {
  return std::find(m->fallList.begin(), m->fallList.end(), o) != m->fallList.end();
}

// The situations of a single step EAST by the figure at x 0.
TEST(Movement, Situations) {
  struct Row {
    const char *what;
    Layers layers;
    actResult result;
    std::string playerAfter;
    std::vector<std::pair<std::string, std::string>> cells;  // "x,y,z" -> codes
  } rows[] = {
      {"onto a floor", {{"FP F"}}, ALLOW, "1,0,0", {{"0,0,0", "F"}, {"1,0,0", "FP"}}},
      {"off a ledge", {{"F F"}, {"FP ."}}, ALLOW, "1,0,1", {{"1,0,0", "F"}}},
      {"towards an empty column", {{"FP ."}}, REFUSE, "0,0,0", {}},
      {"into a wall", {{"FP #"}}, REFUSE, "0,0,0", {{"1,0,0", "#"}}},
      {"into a box on a floor", {{"FP FB F"}}, ALLOW, "1,0,0", {{"1,0,0", "FP"}, {"2,0,0", "FB"}}},
      {"into a box before a wall", {{"FP FB #"}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}}},
      {"into two boxes in a row", {{"FP FB FB F"}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}, {"2,0,0", "FB"}}},
      {"into a box before stairs", {{"FP FB e"}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}}},
      {"into the space above a wall", {{"# #"}, {"P ."}}, ALLOW, "1,0,1", {}},
      {"onto a mark", {{"FP M"}}, ALLOW, "1,0,0", {{"1,0,0", "MP"}}},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    World w(r.layers, true);
    EXPECT_EQ(w.player->move(EAST), r.result);
    EXPECT_EQ(w.playerAt(), r.playerAfter);
    for (auto &c : r.cells) {
      int x, y, z;
      sscanf(c.first.c_str(), "%d,%d,%d", &x, &y, &z);
      EXPECT_EQ(at(w, x, y, z), c.second) << c.first;
    }
  }
}

TEST(Movement, LedgeThenGravity) {
  World w({{"F F"}, {"FP ."}});
  ASSERT_EQ(w.player->move(EAST), ALLOW);
  EXPECT_EQ(w.player->standingOn, nullptr);
  w.map->gravityDaemon();
  EXPECT_EQ(w.playerAt(), "1,0,0");
  EXPECT_EQ(w.player->standingOn, w.at(1, 0, 0)->objs[0]);
  EXPECT_TRUE(w.map->fallList.empty());
}

TEST(Movement, FallListEntry) {
  World w({{"FB FP"}});
  Box *b = static_cast<Box *>(w.at(0, 0, 0)->topObj());
  EXPECT_EQ(b->move(ALL), REFUSE);
  EXPECT_EQ(w.map->fallList.front(), b);
  EXPECT_EQ(b->move(WEST), REFUSE);  // off the grid
  EXPECT_EQ(w.map->fallList.size(), 1u);
  EXPECT_EQ(w.player->move(NORTH), REFUSE);
  EXPECT_EQ(w.map->fallList.front(), w.player);
  EXPECT_EQ(w.map->fallList.size(), 2u);
  EXPECT_EQ(b->move(WEST), REFUSE);
  EXPECT_EQ(w.map->fallList.front(), w.player);  // not inserted again
  EXPECT_EQ(w.map->fallList.size(), 2u);
}

// Records every message a receiver gets, then answers as its class does.
template <class Base>
struct Spy : Base {
  std::vector<std::string> *log;
  std::string name;
  template <class... A>
  Spy(std::vector<std::string> *l, std::string n, A... a) : Base(a...), log(l), name(std::move(n)) {}
  actResult receiveAction(actKind kind, Obj *mover, int dir) override {
    static const char *kinds[] = {"STAND_ON", "ARRIVED", "ENTER", "?", "LEAVE", "DEPARTED"};
    log->push_back(name + ":" + kinds[kind]);
    return Base::receiveAction(kind, mover, dir);
  }
};

TEST(Movement, WhoIsAskedAndNotified) {
  ensureAllegro();
  std::vector<std::string> log;
  using V = std::vector<std::string>;
  {
    // Into a cell with a floor: the cell below is never asked.
    LevelMap m(nullptr, 2, 1, 2);
    m.cells[0][0][0]->pushObj(new Spy<PlainWall>(&log, "wallA", 0));
    m.cells[1][0][0]->pushObj(new Spy<PlainWall>(&log, "wallB", 0));
    m.cells[1][0][1]->pushObj(new Spy<PlainFloor>(&log, "floorB"));
    Box *b = new Box();
    m.cells[0][0][1]->pushObj(b);
    EXPECT_EQ(b->move(EAST), ALLOW);
    EXPECT_EQ(log, (V{"wallA:LEAVE", "floorB:STAND_ON", "wallA:DEPARTED", "floorB:ARRIVED"}));
  }
  log.clear();
  {
    // Into an empty cell: the top of the cell below is asked; DEPARTED
    // before ARRIVED.
    LevelMap m(nullptr, 2, 1, 2);
    m.cells[0][0][0]->pushObj(new Spy<PlainWall>(&log, "wallA", 0));
    m.cells[1][0][0]->pushObj(new Spy<PlainWall>(&log, "wallB", 0));
    Box *b = new Box();
    m.cells[0][0][1]->pushObj(b);
    EXPECT_EQ(b->move(EAST), ALLOW);
    EXPECT_EQ(log, (V{"wallA:LEAVE", "wallB:STAND_ON", "wallA:DEPARTED", "wallB:ARRIVED"}));
    EXPECT_EQ(b->standingOn, m.cells[1][0][0]->topObj());
  }
  log.clear();
  {
    // Refused: no notification at all.
    LevelMap m(nullptr, 2, 1, 1);
    m.cells[0][0][0]->pushObj(new Spy<PlainFloor>(&log, "floorA"));
    m.cells[1][0][0]->pushObj(new Spy<PlainWall>(&log, "wallB", 0));
    Player *p = new Player(nullptr);
    m.cells[0][0][0]->pushObj(p);
    EXPECT_EQ(p->move(EAST), REFUSE);
    EXPECT_EQ(log, (V{"floorA:LEAVE", "wallB:ENTER"}));
  }
  log.clear();
  {
    // Into an empty cell above an empty cell: nobody there is asked.
    LevelMap m(nullptr, 2, 1, 3);
    m.cells[0][0][0]->pushObj(new Spy<PlainWall>(&log, "wallA", 0));
    m.cells[1][0][0]->pushObj(new Spy<PlainWall>(&log, "wallB", 0));
    Box *b = new Box();
    m.cells[0][0][2]->pushObj(b);  // in the air: no support
    EXPECT_EQ(b->move(EAST), ALLOW);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(b->cell, m.cells[1][0][2]);
  }
}

TEST(Movement, DownIsStoppedBySupportsOrEntry) {
  // On a floor, a mark or a wall a mover cannot go down; on a box the
  // LEAVE passes and the box's ENTER refuses; in the air it drops.
  struct Row { const char *what; Layers layers; int z; actResult result; } rows[] = {
      {"floor", {{"#"}, {"FB"}}, 1, REFUSE},
      {"mark", {{"#"}, {"MB"}}, 1, REFUSE},
      {"wall", {{"#"}, {"B"}}, 1, REFUSE},
      {"box", {{"FB"}, {"B"}}, 1, REFUSE},
      {"air", {{"F"}, {"."}, {"B"}}, 2, ALLOW},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    World w(r.layers, false);
    auto *b = static_cast<Box *>(w.at(0, 0, r.z)->topObj());
    EXPECT_EQ(b->move(DOWN), r.result);
  }
}

TEST(Movement, CarryingGoesWithEveryMoveButUp) {
  // Pushing a box with a second on top: the upper one follows.
  World w({{"FP FB F"}, {". B ."}});
  EXPECT_EQ(w.player->move(EAST), ALLOW);
  EXPECT_EQ(at(w, 2, 0, 0), "FB");
  EXPECT_EQ(at(w, 2, 0, 1), "B");
  EXPECT_EQ(at(w, 1, 0, 1), "");
  Obj *upper = w.at(2, 0, 1)->topObj();
  EXPECT_TRUE(inFallList(w.map, upper));

  // A move up carries nothing.
  World u({{"FB"}, {"."}, {"B"}}, false);
  // Put the upper box directly on the lower one first.
  auto *top = static_cast<Box *>(u.at(0, 0, 2)->topObj());
  ASSERT_EQ(top->move(DOWN), ALLOW);
  auto *lower = static_cast<Box *>(u.at(0, 0, 0)->topObj());
  u.map->fallList.clear();
  // The lower box cannot go up into an occupied cell.
  EXPECT_EQ(lower->move(UP), REFUSE);
  EXPECT_FALSE(inFallList(u.map, top));

  // A move down carries the movable object on top, which enters fallList.
  World d({{"F"}, {"."}, {"B"}, {"B"}}, false);
  auto *b2 = static_cast<Box *>(d.at(0, 0, 2)->topObj());
  auto *b3 = static_cast<Box *>(d.at(0, 0, 3)->topObj());
  EXPECT_EQ(b3->standingOn, b2);
  EXPECT_EQ(b2->move(DOWN), ALLOW);
  EXPECT_EQ(at(d, 0, 0, 1), "B");
  EXPECT_EQ(at(d, 0, 0, 2), "B");
  EXPECT_EQ(d.map->fallList.front(), b3);
}

TEST(Movement, UpperBoxThatCannotFollowFallsOnTheFigure) {
  World w({{"FP FB F"}, {". B #"}});
  EXPECT_EQ(w.player->move(EAST), ALLOW);
  EXPECT_EQ(at(w, 1, 0, 1), "B");  // refused by the wall, stays above the figure
  w.map->gravityDaemon();
  EXPECT_EQ(w.game->endState, DIED);
  EXPECT_EQ(w.game->endReason, "Something has fallen on his head.");
  EXPECT_EQ(at(w, 1, 0, 0), "FB");
  EXPECT_EQ(w.playerAt(), "-");
}

TEST(Movement, FullTargetIsRefusedBeforeLeaving) {
  // A stairs cell that already holds a floor and a mark below the stairs:
  // the figure entering would make four objects.
  World w({{"FP FMe"}});
  EXPECT_EQ(w.player->move(EAST), REFUSE);
  EXPECT_EQ(w.playerAt(), "0,0,0");
  EXPECT_EQ(at(w, 0, 0, 0), "FP");
  EXPECT_EQ(at(w, 1, 0, 0), "FMe");
}

TEST(Movement, FigureInNoCellIsRefused) {
  World w({{"FP"}});
  Player *p = w.player;
  w.at(0, 0, 0)->popObj();
  EXPECT_EQ(p->move(EAST), REFUSE);
  EXPECT_EQ(p->move(DOWN), REFUSE);
  EXPECT_FALSE(inFallList(w.map, p));
  delete p;
  w.game->player = nullptr;
}

// The walk over stairs facing EAST in (4, 2, 0), upper ground on layer 1.
TEST(Stairs, WalkUpAndDown) {
  World w({
      {"# # # # # # #", "# # # # # # #", "# # # FP e # #", "# # # # # # #"},
      {". . . . . F .", ". . . . . F .", ". . . . . F .", ". . . . . F ."},
  });
  // The stairs sit on layer 0; put the figure on the floor west of them.
  Player *p = w.player;
  EXPECT_EQ(w.playerAt(), "3,2,0");
  p->turn(EAST);
  p->receive_key(KEY_UP, NORTH);  // camera 0: UP walks EAST
  EXPECT_EQ(w.playerAt(), "4,2,0");
  EXPECT_EQ(p->lift, 10);
  EXPECT_EQ(p->moves, 1);
  p->receive_key(KEY_UP, NORTH);
  EXPECT_EQ(w.playerAt(), "5,2,1");
  EXPECT_EQ(p->moves, 2);
  EXPECT_EQ(at(w, 4, 2, 1), "");
  // Back: the first WEST key only turns him.
  p->receive_key(KEY_DOWN, NORTH);
  EXPECT_EQ(p->facing, WEST);
  EXPECT_EQ(p->moves, 2);
  p->receive_key(KEY_DOWN, NORTH);
  EXPECT_EQ(w.playerAt(), "4,2,0");
  EXPECT_EQ(p->moves, 3);
  EXPECT_EQ(p->standingOn, w.at(4, 2, 0)->objs[0]);
  w.turn();  // he is at rest on the stairs
  EXPECT_EQ(w.playerAt(), "4,2,0");
  p->receive_key(KEY_DOWN, NORTH);
  EXPECT_EQ(w.playerAt(), "3,2,0");
  EXPECT_EQ(p->moves, 4);
}

TEST(Stairs, EntryOnlyFromTheLowSide) {
  // Stairs facing EAST at (1,1); the figure tries from each side.
  struct Row { const char *what; int px, py; direction d; actResult r; } rows[] = {
      {"from the low side", 0, 1, EAST, ALLOW},
      {"from the high side on the same layer", 2, 1, WEST, REFUSE},
      {"from the north", 1, 0, SOUTH, REFUSE},
      {"from the south", 1, 2, NORTH, REFUSE},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    World w({{"F F F", "F e F", "F F F"}}, true);
    Player *p = new Player(w.game.get());
    w.at(r.px, r.py, 0)->pushObj(p);
    w.player = w.game->player = p;
    EXPECT_EQ(w.player->move(r.d), r.r);
  }
}

TEST(Stairs, ClimbRefusedWhenBlocked) {
  // Occupied cell above the stairs, then a wall on the high side.
  for (int variant = 0; variant < 2; variant++) {
    SCOPED_TRACE(variant);
    Layers l = variant == 0 ? Layers{{"FP e F"}, {". B F"}} : Layers{{"FP e F"}, {". . #"}, {". . ."}};
    World w(l, true);
    w.player->turn(EAST);
    w.player->receive_key(KEY_UP, NORTH);
    ASSERT_EQ(w.playerAt(), "1,0,0");
    Obj *support = w.player->standingOn;
    w.player->receive_key(KEY_UP, NORTH);
    EXPECT_EQ(w.playerAt(), "1,0,0");
    EXPECT_EQ(w.player->standingOn, support);
    EXPECT_EQ(w.player->moves, 1);
    // Nor sideways.
    EXPECT_EQ(w.player->move(NORTH), REFUSE);
  }
}

TEST(Stairs, StepDownIsImmediateAndSilent) {
  std::vector<std::string> log;
  ensureAllegro();
  Game g;
  LevelMap *m = new LevelMap(&g, 2, 1, 2);
  g.levelMap = m;
  m->cells[0][0][0]->pushObj(new PlainWall(0));
  m->cells[1][0][0]->pushObj(new Spy<Stairs>(&log, "stairs", WEST));  // climbed going WEST
  m->cells[0][0][1]->pushObj(new PlainFloor());
  // The floor above the wall: the figure stands there, at the high side.
  auto *p = new Player(&g);
  m->cells[0][0][1]->pushObj(p);
  g.player = p;
  EXPECT_EQ(p->move(EAST), DONE);  // EAST is the stairs' opposite
  EXPECT_EQ(p->cell, m->cells[1][0][0]);
  EXPECT_EQ(p->lift, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"stairs:STAND_ON"}));
}

TEST(Stairs, FallingBoxStopsAboveFigureOnStairs) {
  World w({{"F e F"}, {". . F"}, {". B ."}});
  Player *p = new Player(w.game.get());
  w.game->player = p;
  w.player = p;
  w.at(1, 0, 0)->pushObj(p);  // on the stairs
  auto *b = static_cast<Box *>(w.at(1, 0, 2)->topObj());
  // Someone tries to move the box: it enters fallList and falls.
  EXPECT_EQ(b->move(NORTH), REFUSE);
  w.map->gravityDaemon();
  EXPECT_EQ(at(w, 1, 0, 1), "B");
  EXPECT_EQ(w.game->endState, PLAYING);
  // The climb is blocked now; walking down carries the box along, and it
  // falls on him at the next gravity run.
  p->turn(WEST);
  EXPECT_EQ(p->move(WEST), ALLOW);
  EXPECT_EQ(at(w, 0, 0, 1), "B");
  w.map->gravityDaemon();
  EXPECT_EQ(w.game->endState, DIED);
  EXPECT_EQ(at(w, 0, 0, 0), "FB");
}

TEST(Stairs, BoxesAndFallsNeverRestAboveStairs) {
  World w({{"F e"}, {"F ."}, {". ."}}, false);
  auto *b = new Box();
  w.at(0, 0, 1)->pushObj(b);
  EXPECT_EQ(b->move(EAST), REFUSE);  // into the space above the stairs
  auto *c = new Box();
  w.at(1, 0, 2)->pushObj(c);
  EXPECT_EQ(c->move(DOWN), REFUSE);  // STAND_ON refused: it stays one higher
  EXPECT_EQ(c->cell, w.at(1, 0, 2));
}

// The action key on a box east of the figure.
TEST(BoxAction, Examples) {
  struct Row {
    const char *what;
    Layers layers;
    actResult result;
    std::string player;
    std::vector<std::pair<std::string, std::string>> cells;
    int moves;
  } rows[] = {
      {"shove onto a floor", {{"FP FB F"}, {". . ."}}, ALLOW, "0,0,0", {{"2,0,0", "FB"}, {"1,0,0", "F"}}, 1},
      {"lift onto a wall", {{"FP FB #"}, {". . ."}}, ALLOW, "1,0,0", {{"2,0,1", "B"}, {"1,0,1", ""}}, 1},
      {"a second wall above", {{"FP FB #"}, {". . #"}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}, {"1,0,1", ""}}, 0},
      {"a box resting on it", {{"FP FB #"}, {". B ."}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}, {"1,0,1", "B"}}, 0},
      {"nothing beyond", {{"FP FB ."}, {". . ."}}, REFUSE, "0,0,0", {{"1,0,0", "FB"}}, 0},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    World w(r.layers, true);
    w.player->turn(EAST);
    Box *b = static_cast<Box *>(w.at(1, 0, 0)->topObj());
    EXPECT_EQ(b->doSpaceAction(w.player, EAST), r.result);
    w.map->gravityDaemon();
    EXPECT_EQ(w.playerAt(), r.player);
    for (auto &c : r.cells) {
      int x, y, z;
      sscanf(c.first.c_str(), "%d,%d,%d", &x, &y, &z);
      EXPECT_EQ(at(w, x, y, z), c.second) << c.first;
    }
    // The same through the key counts a move unless refused.
    World k(r.layers, true);
    k.player->turn(EAST);
    k.player->receive_key(KEY_SPACE, NORTH);
    EXPECT_EQ(k.player->moves, r.moves);
  }
}

TEST(BoxAction, LiftedBoxRestsOnTheWall) {
  World w({{"FP FB #"}, {". . ."}});
  w.player->turn(EAST);
  w.player->receive_key(KEY_0_PAD, NORTH);
  w.map->gravityDaemon();
  Obj *box = w.at(2, 0, 1)->topObj();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->standingOn, w.at(2, 0, 0)->topObj());
  EXPECT_TRUE(w.map->fallList.empty());
}

TEST(Marks, CoveredOnlyByABox) {
  World w({{"FP FB M F"}});
  auto *mark = static_cast<XMark *>(w.at(2, 0, 0)->topObj());
  EXPECT_FALSE(mark->checkRequirement());
  w.player->turn(EAST);
  w.player->receive_key(KEY_UP, NORTH);  // pushes the box onto the mark
  EXPECT_EQ(at(w, 2, 0, 0), "MB");
  EXPECT_TRUE(mark->checkRequirement());
  w.player->receive_key(KEY_UP, NORTH);  // and off it again
  EXPECT_EQ(at(w, 2, 0, 0), "MP");
  EXPECT_FALSE(mark->checkRequirement());
  EXPECT_EQ(w.player->moves, 2);
}

}  // namespace
