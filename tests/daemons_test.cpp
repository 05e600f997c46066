// Gravity and the completion test that run at the top of every turn.
#include <allegro.h>
#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace {

TEST(Gravity, EmptyListChangesNothing) {
  World w({{"F"}, {"B"}});  // a box hanging in the air stays there
  w.map->gravityDaemon();
  EXPECT_EQ(w.codes(0, 0, 1), "B");
}

TEST(Gravity, BoxOffALedgeFallsAllTheWay) {
  // The figure and the box stand on a high shelf, a wall far below.
  World v({{"# # #"}, {". . ."}, {". . ."}, {". . ."}, {"FP FB ."}});
  v.player->turn(EAST);
  v.player->receive_key(KEY_UP, NORTH);  // push the box off the shelf
  EXPECT_EQ(v.codes(2, 0, 4), "B");
  v.map->gravityDaemon();
  EXPECT_EQ(v.codes(2, 0, 1), "B");
  EXPECT_EQ(v.at(2, 0, 1)->topObj()->standingOn, v.at(2, 0, 0)->topObj());
  EXPECT_TRUE(v.map->fallList.empty());
}

TEST(Gravity, RestingBoxLeavesInTheFirstPass) {
  for (auto target : {"M", "#"}) {
    SCOPED_TRACE(target);
    // Onto a mark on the same layer, or onto a wall one layer down.
    Layers l = std::string(target) == "M" ? Layers{{"FP FB M"}} : Layers{{"F F #"}, {"P B ."}};
    World w(l, true);
    w.player->turn(EAST);
    w.player->receive_key(KEY_UP, NORTH);
    Obj *box = w.map->fallList.front();  // the box went in after the figure
    ASSERT_TRUE(box->ofClass("Box"));
    std::string before = w.codes(2, 0, w.map->sizeZ - 1);
    w.map->gravityDaemon();
    EXPECT_EQ(w.codes(2, 0, w.map->sizeZ - 1), before);
    EXPECT_TRUE(w.map->fallList.empty());
  }
}

TEST(Gravity, FigureOnAFallingBoxIsCarriedDown) {
  World w({{"F"}, {"."}, {"."}, {"B"}, {"P"}});
  auto *box = static_cast<Box *>(w.at(0, 0, 3)->topObj());
  EXPECT_EQ(w.player->standingOn, box);
  box->move(NORTH);  // refused off the grid, but now in fallList
  w.map->gravityDaemon();
  EXPECT_EQ(w.codes(0, 0, 0), "FB");
  EXPECT_EQ(w.playerAt(), "0,0,1");
  EXPECT_EQ(w.player->standingOn, w.at(0, 0, 0)->topObj());
  EXPECT_TRUE(w.map->fallList.empty());
  EXPECT_EQ(w.game->endState, PLAYING);
}

TEST(Gravity, NonMovableEntriesAreDropped) {
  World w({{"F"}, {"#"}});
  Obj *wall = w.at(0, 0, 1)->topObj();
  w.map->fallList.push_front(wall);
  w.map->gravityDaemon();
  EXPECT_TRUE(w.map->fallList.empty());
  EXPECT_EQ(w.codes(0, 0, 1), "#");
}

TEST(Gravity, DeadFigureInTheListIsDropped) {
  // The figure stepped into the air under a hanging box, so both are in
  // the list; the box kills him and his entry must go without a move.
  World w({{"F F"}, {"P ."}, {". ."}, {". B"}});
  auto *box = static_cast<Box *>(w.at(1, 0, 3)->topObj());
  box->move(NORTH);
  w.player->turn(EAST);
  w.player->receive_key(KEY_UP, NORTH);
  ASSERT_EQ(w.playerAt(), "1,0,1");
  w.map->gravityDaemon();
  EXPECT_EQ(w.game->endState, DIED);
  EXPECT_EQ(w.playerAt(), "-");
  EXPECT_TRUE(w.map->fallList.empty());
  EXPECT_EQ(w.codes(1, 0, 0), "FB");
}

TEST(Requirements, CountsAndCompletion) {
  World w({{"FP FB M MB"}});
  w.map->requirementsDaemon();
  EXPECT_EQ(w.map->satisfiedCount, 1);
  EXPECT_EQ(w.map->requirementCount, 2u);
  EXPECT_EQ(w.game->endState, PLAYING);
  w.player->turn(EAST);
  w.player->receive_key(KEY_UP, NORTH);
  w.turn();
  EXPECT_EQ(w.map->satisfiedCount, 2);
  EXPECT_EQ(w.game->endState, COMPLETED);
  EXPECT_EQ(w.game->endReason, "Level completed.");
}

TEST(Requirements, UncoveredAgainAndOtherObjectsDoNotCount) {
  World w({{"FP MB F", "F M F"}});
  w.map->requirementsDaemon();
  EXPECT_EQ(w.map->satisfiedCount, 1);
  w.player->turn(EAST);
  w.player->receive_key(KEY_UP, NORTH);  // box off the mark, figure onto it
  w.map->requirementsDaemon();
  EXPECT_EQ(w.codes(1, 0, 0), "MP");
  EXPECT_EQ(w.map->satisfiedCount, 0);
  EXPECT_EQ(w.map->requirementCount, 2u);
  EXPECT_EQ(w.game->endState, PLAYING);
}

TEST(Requirements, NoMarksMeansCompletedAtOnce) {
  World w({{"FP"}});
  w.map->requirementsDaemon();
  EXPECT_EQ(w.map->satisfiedCount, 0);
  EXPECT_EQ(w.map->requirementCount, 0u);
  EXPECT_EQ(w.game->endState, COMPLETED);
}

TEST(Requirements, MapWithoutGameOnlyCounts) {
  World w({{"MB"}}, false);
  w.map->requirementsDaemon();
  EXPECT_EQ(w.map->satisfiedCount, 1);
  EXPECT_EQ(w.map->requirementCount, 1u);
}

TEST(Turn, DeathAndCompletionInOneTurnEndsCompleted) {
  // The figure pushes the last box home and steps under a hanging box that
  // was asked to move, so it falls on him in the same turn.
  World w({{"FP FB M"}, {". . ."}, {". B ."}});
  auto *hanging = static_cast<Box *>(w.at(1, 0, 2)->topObj());
  hanging->move(NORTH);  // asked to move: it will fall this turn
  w.player->turn(EAST);
  w.player->receive_key(KEY_UP, NORTH);
  ASSERT_EQ(w.codes(2, 0, 0), "MB");
  w.turn();
  EXPECT_EQ(w.playerAt(), "-");
  EXPECT_EQ(w.game->endState, COMPLETED);
  EXPECT_EQ(w.game->endReason, "Level completed.");
}

TEST(Turn, NewGameHasNoLevel) {
  ensureAllegro();
  Game g;
  EXPECT_EQ(g.levelMap, nullptr);
  EXPECT_EQ(g.player, nullptr);
  EXPECT_EQ(g.endState, PLAYING);
  EXPECT_EQ(g.endReason, "");
}

}  // namespace
