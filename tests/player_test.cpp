// The figure: keys under every camera, turning, the action key, counting
// and death.
#include <allegro.h>
#include <gtest/gtest.h>

#include "resources/catalogue.h"
#include "support/world_fixture.h"

namespace {

// A 3x3 floor with the figure in the middle.
World centre() { return World({{"F F F", "F FP F", "F F F"}}); }

// Each key gets a fresh world per camera, so no facing, position or move count carries over from
// one case to the next.
TEST(PlayerKeys, DirectionOfEveryStepKeyUnderEveryCamera) {
  // The index into d is the camera: each camera step moves a key's direction one place on in the
  // order north, east, south, west. KEY_UP is EAST under camera 0 and NORTH under camera 3.
  struct Row { int keys[2]; direction d[4]; } rows[] = {
      {{KEY_LEFT, KEY_8_PAD}, {NORTH, EAST, SOUTH, WEST}},
      {{KEY_UP, KEY_9_PAD}, {EAST, SOUTH, WEST, NORTH}},
      {{KEY_RIGHT, KEY_6_PAD}, {SOUTH, WEST, NORTH, EAST}},
      {{KEY_DOWN, KEY_5_PAD}, {WEST, NORTH, EAST, SOUTH}},
  };
  // Indexed by direction, not by camera: from the middle cell 1,1,0 north lowers the second
  // coordinate and east raises the first.
  const char *expectCell[4] = {"1,0,0", "2,1,0", "1,2,0", "0,1,0"};
  for (auto &r : rows)
    for (int key : r.keys)
      for (int cam = 0; cam < 4; cam++) {
        SCOPED_TRACE(testing::Message() << "key " << key << " camera " << cam);
        World w = centre();
        Player *p = w.player;
        direction d = r.d[cam];
        // The figure starts out facing NORTH, so a key that means NORTH steps on its first press;
        // the other directions need one press to turn before the press that steps.
        if (d != NORTH) {
          p->receive_key(key, static_cast<direction>(cam));  // turns only
          EXPECT_EQ(p->facing, d);
          EXPECT_EQ(w.playerAt(), "1,1,0");
          EXPECT_EQ(p->moves, 0);
        }
        p->receive_key(key, static_cast<direction>(cam));
        EXPECT_EQ(w.playerAt(), expectCell[d]);
        EXPECT_EQ(p->moves, 1);
        EXPECT_EQ(p->facing, d);
      }
}

TEST(PlayerKeys, FirstPressTurnsSecondSteps) {
  World w = centre();
  Player *p = w.player;
  p->receive_key(KEY_LEFT, NORTH);  // facing NORTH already: steps at once
  EXPECT_EQ(w.playerAt(), "1,0,0");
  p->receive_key(KEY_UP, NORTH);
  EXPECT_EQ(p->facing, EAST);
  EXPECT_EQ(w.playerAt(), "1,0,0");
  p->receive_key(KEY_UP, NORTH);
  EXPECT_EQ(w.playerAt(), "2,0,0");
  EXPECT_EQ(p->moves, 2);
}

TEST(PlayerKeys, TurnChangesImages) {
  TestArt art;
  World w = centre();
  Player *p = w.player;
  // He faces NORTH already, so this press steps him to 1,0,0 and the next one is the first real
  // turn.
  p->receive_key(KEY_DOWN, static_cast<direction>(1));  // camera 1: NORTH
  EXPECT_EQ(p->facing, NORTH);
  p->receive_key(KEY_RIGHT, NORTH);  // SOUTH
  EXPECT_EQ(p->facing, SOUTH);
  // Facing SOUTH is 2, so i = 0, 1, 2, 3 expects sprites 2, 1, 0, 3. Adding 4 keeps the index from
  // going negative at i = 3.
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->images[i], player_sprite[(2 - i + 4) % 4]) << i;
  EXPECT_EQ(p->bottomRows[0], TestArt::spriteH(2) - 1);
}

TEST(PlayerKeys, OtherKeysChangeNothing) {
  for (int key : std::vector<int>{KEY_2_PAD, KEY_4_PAD, KEY_R, KEY_Z, KEY_X, KEY_A, KEY_ENTER, 0, 200}) {
    World w = centre();
    w.player->receive_key(key, NORTH);
    EXPECT_EQ(w.player->facing, NORTH) << key;
    EXPECT_EQ(w.playerAt(), "1,1,0");
    EXPECT_EQ(w.player->moves, 0);
    EXPECT_TRUE(w.map->fallList.empty());
  }
}

TEST(PlayerKeys, CountingRules) {
  // A step into a wall is not counted; pushing a box counts once.
  World w({{"F FP #", "F FB F", "F F F"}});
  Player *p = w.player;
  // Turned directly, so that the key below is a real attempt to step into the wall at (2,0) and
  // not just a turn, which would leave the count at 0 anyway.
  p->turn(EAST);
  p->receive_key(KEY_UP, NORTH);
  EXPECT_EQ(p->moves, 0);
  p->receive_key(KEY_RIGHT, NORTH);  // turn SOUTH
  p->receive_key(KEY_RIGHT, NORTH);  // push the box to (1,2)
  EXPECT_EQ(w.playerAt(), "1,1,0");
  EXPECT_EQ(w.codes(1, 2, 0), "FB");
  EXPECT_EQ(p->moves, 1);
}

TEST(PlayerKeys, ActionKeyWithNothingToActOn) {
  struct Row { const char *what; Layers l; } rows[] = {
      {"edge of the grid", {{"FP"}}},
      {"empty cell", {{"FP ."}}},
      {"floor", {{"FP F"}}},
      {"mark", {{"FP M"}}},
      {"wall", {{"FP #"}}},
      {"stairs", {{"FP e"}}},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.what);
    World w(r.l, true);
    // Facing EAST aims him at the second cell of each row, or past the grid where there is none.
    w.player->turn(EAST);
    for (int key : std::vector<int>{KEY_SPACE, KEY_0_PAD}) w.player->receive_key(key, NORTH);
    EXPECT_EQ(w.player->moves, 0);
    EXPECT_EQ(w.player->facing, EAST);
    EXPECT_EQ(w.playerAt(), "0,0,0");
  }
}

TEST(PlayerKeys, ActionKeyIgnoresCamera) {
  World w({{"FP FB F"}});
  w.player->turn(EAST);
  // Camera 2 would turn a step key's direction right round, yet the box east of him still moves
  // from (1,0) to (2,0).
  w.player->receive_key(KEY_SPACE, static_cast<direction>(2));
  EXPECT_EQ(w.codes(2, 0, 0), "FB");
  EXPECT_EQ(w.player->facing, EAST);
  EXPECT_EQ(w.player->moves, 1);
}

TEST(PlayerDeath, BoxFallsIntoHisCell) {
  World w({{"FP"}, {"."}, {"B"}});
  auto *b = static_cast<Box *>(w.at(0, 0, 2)->topObj());
  Player *p = w.player;
  // The layers go from the bottom up, so the box drops from height 2 to the empty cell at 1.
  // Reaching his head does not kill; the fall that gravityDaemon carries out next does.
  EXPECT_EQ(b->move(DOWN), ALLOW);  // now resting on his head
  EXPECT_EQ(b->standingOn, p);
  EXPECT_EQ(w.game->endState, PLAYING);
  w.map->gravityDaemon();
  EXPECT_EQ(p->cell, nullptr);
  EXPECT_EQ(w.game->endState, DIED);
  EXPECT_EQ(w.game->endReason, "Something has fallen on his head.");
  EXPECT_EQ(w.codes(0, 0, 0), "FB");
  EXPECT_TRUE(w.map->fallList.empty());
  // The game's pointer stays valid until the level goes.
  EXPECT_EQ(w.game->player, p);
  EXPECT_EQ(p->moves, 0);
  p->receive_key(KEY_LEFT, NORTH);  // a dead figure does nothing
  EXPECT_EQ(p->cell, nullptr);
}

TEST(PlayerDeath, WithoutAGameNothingIsWritten) {
  World w({{"FP"}, {"B"}}, false);
  auto *b = static_cast<Box *>(w.at(0, 0, 1)->topObj());
  // The box starts right above him, so the single move below enters his cell and kills him with no
  // game to record the end in.
  w.player->game = nullptr;
  EXPECT_EQ(b->move(DOWN), ALLOW);
  EXPECT_EQ(w.player->cell, nullptr);
}

}  // namespace
