// The coach behind the play loop, headless: hints played through the
// attempt finish a level under every camera, a push into a corner is seen
// to be a dead end, and a search that is cancelled, replaced or left running
// when the coach goes gives no answer and leaves nothing behind.
#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "play/coach.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using namespace std::chrono_literals;
using lvbytes::recordFromText;
using solver::SolveResult;

// Under camera 0 LEFT walks NORTH and UP walks EAST; the figure starts
// facing NORTH. The fewest moves: LEFT, UP (a turn), UP, UP. Pushed NORTH
// first (UP, UP, LEFT, LEFT), the box lies against the back wall, and no
// push brings it back to the row of the mark.
const lvbytes::TextLevel corner = {
    {"# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #"},
    {"# # # # # #", "# . . . . #", "# . B . M #", "# P . . . #", "# # # # # #"},
};
const std::vector<int> intoTheCorner = {KEY_UP, KEY_UP, KEY_LEFT, KEY_LEFT};

// Seven boxes in an open room: far more positions than a search of a
// second gets through.
const lvbytes::TextLevel crowd = {
    std::vector<std::string>(10, "# # # # # # # # # #"),
    {"# # # # # # # # # #", "# P . . . . . . . #", "# . B . . . . B . #", "# . . . B . . . . #",
     "# . . . . . B . . #", "# . B . . . . . . #", "# . . . . B . . . #", "# . . . . . . B . #",
     "# M M M M M M M . #", "# # # # # # # # # #"},
};

class CoachTest : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }

  // Plays the level in `game`, as the play loop does.
  void load(const lvbytes::TextLevel &level) {
    record = recordFromText(level).bytes();
    game.loadLevel(dir.write("level.lvl", record).c_str());
    attempt = std::make_unique<Attempt>(game);
    ASSERT_TRUE(attempt->begin());
  }
  solver::StartPosition here() const {
    solver::StartPosition p;
    EXPECT_TRUE(solver::currentPosition(*game.levelMap, &p));
    return p;
  }
  // The answer of the running search; the bound only catches a search that
  // never ends.
  static ::testing::AssertionResult answerOf(Coach &coach, Coach::Answer *answer) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!coach.take(answer)) {
      if (coach.asked() == Coach::NONE) return ::testing::AssertionFailure() << "nothing is being searched";
      if (std::chrono::steady_clock::now() > end) return ::testing::AssertionFailure() << "no answer in 60 s";
      std::this_thread::sleep_for(1ms);
    }
    if (coach.asked() != Coach::NONE) return ::testing::AssertionFailure() << "an answer taken is still asked for";
    return ::testing::AssertionSuccess();
  }

  lvbytes::TempDir dir;
  Game game;
  std::unique_ptr<Attempt> attempt;
  std::string record;
};

// The hint's key is turned for the camera: under each of the four, H after
// H finishes the level in its fewest moves, every key played through the
// attempt as the player's own and undoable like them.
TEST_F(CoachTest, HintsPlayedOneAfterAnotherFinishTheLevelUnderEveryCamera) {
  for (int turns = 0; turns < 4; turns++) {
    SCOPED_TRACE("camera turned " + std::to_string(turns) + " times");
    ASSERT_NO_FATAL_FAILURE(load(corner));
    for (int i = 0; i < turns; i++) ASSERT_EQ(attempt->press(KEY_X), Attempt::VIEW);
    Coach coach;
    int keys = 0;
    while (attempt->playing() && keys < 10) {
      coach.askHint(record, here(), game.levelMap->camera);
      EXPECT_EQ(coach.asked(), Coach::HINT);
      Coach::Answer a;
      ASSERT_TRUE(answerOf(coach, &a));
      ASSERT_EQ(a.task, Coach::HINT);
      ASSERT_GE(a.key, 0) << "status " << a.status;
      EXPECT_EQ(answerLine(a), "");
      ASSERT_EQ(attempt->press(a.key), Attempt::MOVED) << "key " << a.key;
      keys++;
    }
    EXPECT_EQ(game.endState, COMPLETED);
    EXPECT_EQ(game.player->moves, 3);
    EXPECT_EQ(keys, 4);
    // The last hint is taken back like a key of the player's.
    EXPECT_EQ(attempt->press(KEY_U), Attempt::UNDONE);
    EXPECT_TRUE(attempt->playing());
    EXPECT_EQ(game.player->moves, 2);
  }
}

// After the push into the corner the check proves the dead end, and a hint
// asked for there says the same; one move earlier the level can still be
// finished.
TEST_F(CoachTest, APushIntoTheCornerIsADeadEndAndTheMoveBeforeIsNot) {
  ASSERT_NO_FATAL_FAILURE(load(corner));
  Coach coach;
  for (size_t i = 0; i < intoTheCorner.size(); i++) {
    ASSERT_EQ(attempt->press(intoTheCorner[i]), Attempt::MOVED);
    coach.askCheck(record, here());
    Coach::Answer a;
    ASSERT_TRUE(answerOf(coach, &a));
    ASSERT_EQ(a.task, Coach::CHECK);
    const bool last = i + 1 == intoTheCorner.size();
    EXPECT_EQ(a.finishable, last ? solver::Finishable::NO : solver::Finishable::YES) << "after key " << i + 1;
    EXPECT_EQ(answerLine(a), last ? "No way to finish from here: undo or restart." : "");
  }
  coach.askHint(record, here(), 0);
  Coach::Answer a;
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.key, -1);
  EXPECT_EQ(a.status, SolveResult::NO_SOLUTION);
  EXPECT_EQ(answerLine(a), "No way to finish from here: undo or restart.");
  // Undone, the position is the one before the push again.
  ASSERT_EQ(attempt->press(KEY_U), Attempt::UNDONE);
  coach.askCheck(record, here());
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.finishable, solver::Finishable::YES);
}

// A hint asked for where every mark already carries a box has no key and
// nothing to say.
TEST_F(CoachTest, AHintOnACompletePositionIsNoKeyAndNoLine) {
  ASSERT_NO_FATAL_FAILURE(load(corner));
  solver::StartPosition done = here();
  ASSERT_EQ(done.boxes.size(), 1u);
  done.boxes[0] = 4 + 6 * (2 + 5 * 1);  // the mark's cell, (4, 2, 1)
  Coach coach;
  coach.askHint(record, done, 0);
  Coach::Answer a;
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.key, -1);
  EXPECT_EQ(a.status, SolveResult::SOLVED);
  EXPECT_EQ(answerLine(a), "");
}

// A search that runs out of its time says so in the player's words.
TEST_F(CoachTest, AHintSearchThatRunsOutOfTimeSaysNoHintWasFound) {
  ASSERT_NO_FATAL_FAILURE(load(crowd));
  Coach::Limits quick = Coach::hintLimits();
  quick.seconds = 0.2;
  Coach coach(quick, Coach::checkLimits());
  coach.askHint(record, here(), 0);
  Coach::Answer a;
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.key, -1);
  EXPECT_EQ(a.status, SolveResult::TIME_LIMIT);
  EXPECT_EQ(answerLine(a), "No hint found in time.");
}

// What is cancelled or replaced never answers: cancel leaves nothing asked,
// a new question while a long search runs gets its own answer, and a coach
// that goes while searching takes its thread along.
TEST_F(CoachTest, ACancelledOrReplacedSearchNeverAnswers) {
  ASSERT_NO_FATAL_FAILURE(load(crowd));
  const std::string crowdRecord = record;
  const solver::StartPosition crowdStart = here();
  ASSERT_NO_FATAL_FAILURE(load(corner));
  for (int move : intoTheCorner) ASSERT_EQ(attempt->press(move), Attempt::MOVED);
  const solver::StartPosition deadEnd = here();

  Coach coach;
  Coach::Answer a;
  coach.askHint(crowdRecord, crowdStart, 0);
  std::this_thread::sleep_for(50ms);
  coach.cancel();
  EXPECT_EQ(coach.asked(), Coach::NONE);
  EXPECT_FALSE(coach.take(&a));

  // Replaced while it searches, by a check and by a hint.
  coach.askHint(crowdRecord, crowdStart, 0);
  std::this_thread::sleep_for(50ms);
  coach.askCheck(record, deadEnd);
  EXPECT_EQ(coach.asked(), Coach::CHECK);
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.task, Coach::CHECK);
  EXPECT_EQ(a.finishable, solver::Finishable::NO);

  coach.askCheck(crowdRecord, crowdStart);
  std::this_thread::sleep_for(50ms);
  coach.askHint(record, deadEnd, 0);
  EXPECT_EQ(coach.asked(), Coach::HINT);
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.task, Coach::HINT);
  EXPECT_EQ(a.status, SolveResult::NO_SOLUTION);
  EXPECT_FALSE(coach.take(&a)) << "an answer is given once";

  // Questions in quick succession, each replacing the last before it had
  // time to answer; only the last one answers.
  for (int i = 0; i < 20; i++) coach.askHint(crowdRecord, crowdStart, 0);
  coach.askCheck(record, deadEnd);
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.task, Coach::CHECK);
  EXPECT_EQ(a.finishable, solver::Finishable::NO);

  // Gone while searching: the sanitizers see to what it leaves.
  {
    Coach going;
    going.askHint(crowdRecord, crowdStart, 0);
    std::this_thread::sleep_for(50ms);
  }
}

// The search runs beside the play loop: while it searches, the loop plays
// and draws on in the same process, on its own world.
TEST_F(CoachTest, TheLoopPlaysAndDrawsOnWhileTheSearchRuns) {
  ASSERT_NO_FATAL_FAILURE(load(crowd));
  const std::string crowdRecord = record;
  const solver::StartPosition crowdStart = here();
  ASSERT_NO_FATAL_FAILURE(load(corner));
  Coach::Limits quick = Coach::hintLimits();
  quick.seconds = 0.5;
  Coach coach(quick, Coach::checkLimits());
  BITMAP *picture = create_bitmap(640, 480);
  ASSERT_NE(picture, nullptr);
  coach.askHint(crowdRecord, crowdStart, 0);
  Coach::Answer a;
  int played = 0;
  while (!coach.take(&a)) {
    // A turn of the view, a step and its undo, and the picture drawn.
    EXPECT_EQ(attempt->press(played % 2 ? KEY_X : KEY_Z), Attempt::VIEW);
    attempt->press(KEY_LEFT);
    attempt->press(KEY_U);
    game.levelMap->render_it(picture, sceneOrigin.x, sceneOrigin.y);
    played++;
  }
  destroy_bitmap(picture);
  EXPECT_GT(played, 0);
  EXPECT_EQ(a.status, SolveResult::TIME_LIMIT);
  EXPECT_EQ(game.player->moves, 0);
}

}  // namespace
