// The game's level loading and the shared turn (settle, handleKey), run
// headless on levels read from byte-built files.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "levelio/pack.h"
#include "objects/player.h"
#include "play/game.h"
#include "support/level_bytes.h"
#include "world/level.h"

using lvbytes::cellText;
using lvbytes::recordFromText;

namespace {

using lvbytes::deathLevel;
using lvbytes::pushLevel;

// Drives a Game without a window through loading, settle and handleKey, on small levels written as
// text layers and saved as files. A turn has two halves: settle lets the world act, counts the
// marks and decides whether the attempt goes on, then handleKey plays one key. What a key causes,
// such as a completion or a death, therefore shows only at the next settle. Both return false when
// there is nothing more to play, and endState tells how an attempt ended.
class GameTurn : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }
  std::string file(const std::string &name, const std::vector<std::vector<std::string>> &layers) {
    return dir.write(name, recordFromText(layers).bytes());
  }
  // Gives "x,y,z", or "-" when there is no figure or it stands in no cell, as after a death.
  std::string figureAt(const Game &g) {
    if (!g.player || !g.player->cell) return "-";
    const Cell *c = g.player->cell;
    return std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z);
  }
  // Lives as long as the test, so a level file is still there when the game reads it again on a
  // reload.
  lvbytes::TempDir dir;
};

}  // namespace

TEST_F(GameTurn, LoadingFromAFileKeepsItsNameAndTiesTheLevelToTheGame) {
  Game game;
  EXPECT_EQ(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
  // PLAYING is also the state of a game without a level, so it does not prove that one is loaded.
  EXPECT_EQ(game.endState, PLAYING);
  EXPECT_EQ(game.endReason, "");
  std::string path = file("push.lvl", pushLevel);
  game.loadLevel(path.c_str());
  ASSERT_NE(game.levelMap, nullptr);
  EXPECT_TRUE(game.levelFromFile);
  EXPECT_EQ(game.levelFileName, path);
  EXPECT_EQ(game.levelMap->game, &game);
  ASSERT_NE(game.player, nullptr);
  EXPECT_EQ(game.player->game, &game);
  EXPECT_EQ(figureAt(game), "1,1,1");
}

TEST_F(GameTurn, AFailedLoadLeavesNeitherMapNorFigure) {
  Game game;
  // A good level comes first, so that the failed load has an old map and figure to clear.
  game.loadLevel(file("push.lvl", pushLevel).c_str());
  ASSERT_NE(game.player, nullptr);
  game.loadLevel(dir.write("bad.lvl", "MORVFILE\x02").c_str());
  EXPECT_EQ(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
  EXPECT_FALSE(game.settle());
  EXPECT_FALSE(game.handleKey(KEY_LEFT));
  EXPECT_FALSE(game.handleKey(KEY_R));
  EXPECT_EQ(game.endState, PLAYING);

  // A level whose figure comes before a bad code: nothing survives.
  lvbytes::Record r = recordFromText(pushLevel);
  // Only the last code is bad, so the figure has already been read when the load fails;
  // game.player must not be left pointing into the discarded level.
  r.codes.back() = 0xFF;
  game.loadLevel(dir.write("late.lvl", r.bytes()).c_str());
  EXPECT_EQ(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
}

TEST_F(GameTurn, LoadingFromAPackRemembersPackAndNumber) {
  std::string bytes = lvbytes::pack("P", {{"Push", recordFromText(pushLevel).bytes()},
                                          {"Death", recordFromText(deathLevel).bytes()}});
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("two.pck", bytes)), 0);
  Game game;
  game.loadLevel(&pack, 2);
  ASSERT_NE(game.levelMap, nullptr);
  EXPECT_FALSE(game.levelFromFile);
  EXPECT_EQ(game.levelPack, &pack);
  EXPECT_EQ(game.levelNumber, 2);
  EXPECT_EQ(figureAt(game), "0,0,2");  // the last figure read
  // The pack holds two levels and numbers start at 1, so 3 fails. The same game can still load
  // level 1 afterwards.
  game.loadLevel(&pack, 3);
  EXPECT_EQ(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
  game.loadLevel(&pack, 1);
  EXPECT_EQ(figureAt(game), "1,1,1");
  game.handleKey(KEY_UP);  // turn east
  game.handleKey(KEY_UP);  // push
  EXPECT_EQ(figureAt(game), "2,1,1");
  // Takes no arguments: it reads again from the pack and number remembered by the last load.
  game.reloadLevel();
  EXPECT_EQ(game.levelNumber, 1);
  EXPECT_EQ(figureAt(game), "1,1,1");
  EXPECT_EQ(game.player->moves, 0);
}

TEST_F(GameTurn, ATurnSettlesTheWorldAndAKeyMovesTheFigure) {
  Game game;
  game.loadLevel(file("push.lvl", pushLevel).c_str());
  ASSERT_TRUE(game.settle());
  // The counts come from settle, not from loading: one mark is required and no box is on it yet.
  EXPECT_EQ(game.levelMap->requirementCount, 1u);
  EXPECT_EQ(game.levelMap->satisfiedCount, 0);
  EXPECT_TRUE(game.handleKey(KEY_UP));  // turns to EAST, not counted
  EXPECT_EQ(game.player->facing, EAST);
  EXPECT_EQ(game.player->moves, 0);
  EXPECT_TRUE(game.settle());
  EXPECT_TRUE(game.handleKey(KEY_UP));  // pushes the box onto the mark
  EXPECT_EQ(game.player->moves, 1);
  EXPECT_EQ(cellText(game.levelMap, 3, 1, 1), "MB");
  // The completion shows only when the world settles at the next turn.
  EXPECT_EQ(game.endState, PLAYING);
  // Now settle finds the box, 1 of 1 marks is satisfied, and false tells the caller to stop taking
  // keys.
  EXPECT_FALSE(game.settle());
  EXPECT_EQ(game.endState, COMPLETED);
  EXPECT_EQ(game.endReason, "Level completed.");
  EXPECT_EQ(game.levelMap->satisfiedCount, 1);
}

TEST_F(GameTurn, CameraKeysTurnTheViewAndTheFigureStepsByIt) {
  Game game;
  game.loadLevel(file("push.lvl", pushLevel).c_str());
  ASSERT_TRUE(game.settle());
  EXPECT_TRUE(game.handleKey(KEY_Z));
  EXPECT_EQ(game.levelMap->camera, 1);
  EXPECT_EQ(game.player->facing, NORTH);  // Z reaches the figure, which ignores it
  EXPECT_TRUE(game.handleKey(KEY_LEFT));   // under camera 1 LEFT means EAST: a turn
  EXPECT_EQ(game.player->facing, EAST);
  EXPECT_TRUE(game.handleKey(KEY_8_PAD));  // and its keypad partner steps
  EXPECT_EQ(figureAt(game), "2,1,1");
  EXPECT_TRUE(game.handleKey(KEY_X));
  EXPECT_TRUE(game.handleKey(KEY_X));
  // The camera runs from 0 to 3 and wraps: two X turns take it from 1 to 0 and then to 3.
  EXPECT_EQ(game.levelMap->camera, 3);
}

TEST_F(GameTurn, ReloadStartsTheLevelAfresh) {
  Game game;
  game.loadLevel(file("push.lvl", pushLevel).c_str());
  ASSERT_TRUE(game.settle());
  // Under camera 1 LEFT means east, so the first LEFT turns the figure and the second pushes the
  // box. Camera, facing, count, figure and box have then all changed, and the reload has to
  // restore each of them.
  game.handleKey(KEY_Z);
  game.handleKey(KEY_LEFT);
  game.handleKey(KEY_LEFT);
  ASSERT_EQ(game.player->moves, 1);
  EXPECT_TRUE(game.handleKey(KEY_R));
  EXPECT_NE(game.levelMap, nullptr);
  EXPECT_EQ(game.levelMap->camera, 0);
  EXPECT_EQ(game.player->moves, 0);
  EXPECT_EQ(game.player->facing, NORTH);
  EXPECT_EQ(figureAt(game), "1,1,1");
  EXPECT_EQ(cellText(game.levelMap, 2, 1, 1), "B");

  // When the file has gone, the reload ends the attempt without a level.
  std::remove(game.levelFileName.c_str());
  EXPECT_FALSE(game.handleKey(KEY_R));
  EXPECT_EQ(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
  // A failed reload sets no end state; the missing map and the false result are the only signs.
  EXPECT_EQ(game.endState, PLAYING);
  EXPECT_FALSE(game.settle());
}

TEST_F(GameTurn, EscapeAbortsAtOnceWithoutAnotherTurn) {
  Game game;
  game.loadLevel(file("push.lvl", pushLevel).c_str());
  ASSERT_TRUE(game.settle());
  game.handleKey(KEY_UP);
  game.handleKey(KEY_UP);  // the box is on the mark, not yet counted
  EXPECT_FALSE(game.handleKey(KEY_ESC));
  // Had the world settled once more, 1 of 1 marks would have made this COMPLETED; Escape is taken
  // before that count.
  EXPECT_EQ(game.endState, ABORTED);
  EXPECT_EQ(game.endReason, "Game aborted.");
  EXPECT_EQ(game.levelMap->satisfiedCount, 0);
  EXPECT_EQ(game.player->moves, 1);
}

TEST_F(GameTurn, AFallingBoxKillsAFigureAtTheNextTurn) {
  Game game;
  game.loadLevel(file("death.lvl", deathLevel).c_str());
  ASSERT_TRUE(game.settle());
  // Cells are indexed x, y, z. The cast relies on the lower figure being the first object in cell
  // (2, 0, 1).
  Player *victim = static_cast<Player *>(game.levelMap->cells[2][0][1]->objs[0]);
  ASSERT_NE(victim, game.player);
  // The first key turns the figure east, the second pushes the box to (2, 0, 2), right above the
  // victim. It hangs there until settle lets it fall to z 1.
  game.handleKey(KEY_UP);
  game.handleKey(KEY_UP);
  EXPECT_EQ(cellText(game.levelMap, 2, 0, 2), "B");
  EXPECT_EQ(game.endState, PLAYING);
  EXPECT_FALSE(game.settle());
  // The victim is not the figure the keys move: the death of either one ends the attempt.
  EXPECT_EQ(game.endState, DIED);
  EXPECT_EQ(game.endReason, "Something has fallen on his head.");
  EXPECT_EQ(cellText(game.levelMap, 2, 0, 1), "B");
  // The dead figure is taken out of its cell but the object still exists, so code that follows a
  // figure's cell must expect null.
  EXPECT_EQ(victim->cell, nullptr);
}

TEST_F(GameTurn, ALevelWithoutMarksIsCompletedBeforeTheFirstKey) {
  Game game;
  // With no marks, 0 of 0 are satisfied, so the first settle already completes the level.
  game.loadLevel(file("free.lvl", {{"# #"}, {"P ."}}).c_str());
  EXPECT_FALSE(game.settle());
  EXPECT_EQ(game.endState, COMPLETED);
}

TEST_F(GameTurn, ALevelWithoutAFigureIsReadButNotPlayed) {
  Game game;
  game.loadLevel(file("nobody.lvl", {{"# M"}, {"B ."}}).c_str());
  // Unlike a failed load, this keeps the map, so callers must check the figure as well as the map
  // before play.
  ASSERT_NE(game.levelMap, nullptr);
  EXPECT_EQ(game.player, nullptr);
  EXPECT_FALSE(game.settle());
  EXPECT_EQ(game.levelMap->requirementCount, 0u);  // no daemon ran
  EXPECT_FALSE(game.handleKey(KEY_LEFT));
}
