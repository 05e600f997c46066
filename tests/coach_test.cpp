// The coach behind the play loop, headless: hints played through the
// attempt finish a level under every camera, the solution found is kept
// along its way (H at once, no check), a fewest-moves search that gives up
// leaves the quick search's key, a push into a corner is seen to be a dead
// end, the check waits for a pause in the keys, one worker serves every
// question, and a search that is cancelled, replaced or left running when
// the coach goes gives no answer and leaves nothing behind.
#include <allegro.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "play/coach.h"
#include "play/coachhook.h"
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
// The corner with air above: there the box can be shoved, and the quick
// search shoves it (LEFT UP SPACE UP UP, four moves).
const lvbytes::TextLevel cornerInTheOpen = {
    {"# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #"},
    {"# # # # # #", "# . . . . #", "# . B . M #", "# P . . . #", "# # # # # #"},
    {". . . . . .", ". . . . . .", ". . . . . .", ". . . . . .", ". . . . . ."},
};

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

  // The check of the position on the screen: YES without a search where
  // the coach knows a way from there.
  solver::Finishable checkHere(Coach &coach) {
    if (!coach.askCheck(record, here())) {
      EXPECT_EQ(coach.asked(), Coach::NONE);
      return solver::Finishable::YES;
    }
    Coach::Answer a;
    EXPECT_TRUE(answerOf(coach, &a));
    EXPECT_EQ(a.task, Coach::CHECK);
    return a.finishable;
  }
  // The hint from the position on the screen; whether it came at once (no
  // search) goes into `atOnce`.
  ::testing::AssertionResult hintHere(Coach &coach, Coach::Answer *a, bool *atOnce) {
    *atOnce = coach.askHint(record, here(), game.levelMap->camera);
    if (*atOnce && !coach.take(a)) return ::testing::AssertionFailure() << "an answer at once is not there";
    if (!*atOnce) return answerOf(coach, a);
    if (!a->atOnce) return ::testing::AssertionFailure() << "an answer at once is not marked so";
    return ::testing::AssertionSuccess();
  }
  // The quick search's keys from the position on the screen.
  std::vector<int> quickWay() {
    solver::SolveOptions o;
    o.fast = true;
    o.from = here();
    const solver::SolveResult r = solver::solveLevel(record, o);
    EXPECT_EQ(r.status, SolveResult::SOLVED);
    return r.keys;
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
      Coach::Answer a;
      bool atOnce = false;
      ASSERT_TRUE(hintHere(coach, &a, &atOnce));
      // The first hint searches; the rest follow the way it found.
      EXPECT_EQ(atOnce, keys > 0) << "hint " << keys + 1;
      ASSERT_EQ(a.task, Coach::HINT);
      ASSERT_GE(a.key, 0) << "status " << a.status;
      EXPECT_EQ(answerLine(a), "");
      ASSERT_EQ(attempt->press(a.key), Attempt::MOVED) << "key " << a.key;
      keys++;
    }
    EXPECT_EQ(game.endState, COMPLETED);
    EXPECT_EQ(game.player->moves, 3);
    EXPECT_EQ(keys, 4);
    EXPECT_EQ(coach.searchesRun(), 1) << "the fewest moves, once";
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
    const bool last = i + 1 == intoTheCorner.size();
    EXPECT_EQ(checkHere(coach), last ? solver::Finishable::NO : solver::Finishable::YES) << "after key " << i + 1;
  }
  Coach::Answer check;
  check.task = Coach::CHECK;
  check.finishable = solver::Finishable::NO;
  EXPECT_EQ(answerLine(check), "No way to finish from here: undo or restart.");
  coach.askHint(record, here(), 0);
  Coach::Answer a;
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.key, -1);
  EXPECT_EQ(a.status, SolveResult::NO_SOLUTION);
  EXPECT_EQ(answerLine(a), "No way to finish from here: undo or restart.");
  // Undone (the turn before the push goes with it) and turned north again,
  // the position is the one before the push, on the way the check found
  // from there: nothing to search.
  ASSERT_EQ(attempt->press(KEY_U), Attempt::UNDONE);
  ASSERT_EQ(attempt->press(KEY_LEFT), Attempt::MOVED);
  const long searched = coach.searchesRun();
  EXPECT_FALSE(coach.askCheck(record, here()));
  EXPECT_EQ(coach.searchesRun(), searched);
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

// The solution found is kept as the positions along it: from any of them,
// however the player got there (a move, undo, a restart, another camera),
// H answers at once with the way's next key and the check is skipped; off
// the way both search again.
TEST_F(CoachTest, TheSolutionFoundIsKeptAlongItsWay) {
  ASSERT_NO_FATAL_FAILURE(load(corner));
  Coach coach;
  Coach::Answer a;
  bool atOnce = false;
  ASSERT_TRUE(hintHere(coach, &a, &atOnce));
  EXPECT_FALSE(atOnce);
  EXPECT_EQ(a.key, KEY_LEFT);
  EXPECT_TRUE(a.shortest);
  ASSERT_EQ(attempt->press(a.key), Attempt::MOVED);
  const long searched = coach.searchesRun();

  // On the way: the next key at once, and no check.
  EXPECT_EQ(checkHere(coach), solver::Finishable::YES);
  ASSERT_TRUE(hintHere(coach, &a, &atOnce));
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(a.key, KEY_UP);
  EXPECT_EQ(answerLine(a), "");

  // Off the way (a turn south instead of east): the check searches.
  ASSERT_EQ(attempt->press(KEY_RIGHT), Attempt::MOVED);
  EXPECT_TRUE(coach.askCheck(record, here()));
  ASSERT_TRUE(answerOf(coach, &a));
  EXPECT_EQ(a.finishable, solver::Finishable::YES);
  EXPECT_EQ(coach.searchesRun(), searched + 1);
  // Undone, back on the way: U takes the turn back with the step before
  // it, to the way's first position.
  ASSERT_EQ(attempt->press(KEY_U), Attempt::UNDONE);
  ASSERT_TRUE(hintHere(coach, &a, &atOnce));
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(a.key, KEY_LEFT);
  // The way's first step, then restarted, at the way's first position,
  // under another camera: the same step, turned for it.
  ASSERT_EQ(attempt->press(KEY_LEFT), Attempt::MOVED);
  ASSERT_EQ(attempt->press(KEY_R), Attempt::MOVED);
  ASSERT_EQ(attempt->press(KEY_X), Attempt::VIEW);
  ASSERT_TRUE(hintHere(coach, &a, &atOnce));
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(a.key, solver::keyUnderCamera(KEY_LEFT, game.levelMap->camera));
  EXPECT_EQ(coach.searchesRun(), searched + 1);

  // A hint off the way searches, and its way is followed from then on.
  ASSERT_NE(attempt->press(KEY_R), Attempt::ENDED);
  ASSERT_EQ(game.levelMap->camera, 0);
  ASSERT_EQ(attempt->press(KEY_Z), Attempt::VIEW);
  // A turn south, under this camera.
  ASSERT_EQ(attempt->press(solver::keyUnderCamera(KEY_RIGHT, game.levelMap->camera)), Attempt::MOVED);
  ASSERT_TRUE(hintHere(coach, &a, &atOnce));
  EXPECT_FALSE(atOnce);
  int hints = 1;
  while (attempt->playing() && hints < 10) {
    ASSERT_GE(a.key, 0);
    ASSERT_EQ(attempt->press(a.key), Attempt::MOVED);
    if (!attempt->playing()) break;
    ASSERT_TRUE(hintHere(coach, &a, &atOnce));
    EXPECT_TRUE(atOnce) << "hint " << ++hints;
  }
  EXPECT_EQ(game.endState, COMPLETED);
}

// When the fewest-moves search gives up (here at a cap of ten positions,
// where the open corner needs 27), the hint is the quick search's key, marked
// as not the shortest, and its way is kept like any other: H after H
// finishes the level in the quick way's four moves, where three would do.
TEST_F(CoachTest, AFewestMovesSearchThatGivesUpLeavesTheQuickWaysKeyMarked) {
  ASSERT_NO_FATAL_FAILURE(load(cornerInTheOpen));
  const std::vector<int> quick = quickWay();
  ASSERT_EQ(quick.size(), 5u) << ::testing::PrintToString(quick);
  Coach coach;
  capCoachSearches(coach, 10, LONG_MAX);
  for (size_t i = 0; i < quick.size(); i++) {
    SCOPED_TRACE("hint " + std::to_string(i + 1));
    if (i > 0) EXPECT_EQ(checkHere(coach), solver::Finishable::YES);
    Coach::Answer a;
    bool atOnce = false;
    ASSERT_TRUE(hintHere(coach, &a, &atOnce));
    EXPECT_EQ(atOnce, i > 0);
    EXPECT_EQ(a.key, quick[i]);
    EXPECT_FALSE(a.shortest);
    EXPECT_EQ(answerLine(a), "Hint: a way to finish (not the shortest).");
    ASSERT_EQ(attempt->press(a.key), Attempt::MOVED);
  }
  EXPECT_EQ(game.endState, COMPLETED);
  EXPECT_EQ(game.player->moves, 4);
  EXPECT_EQ(coach.searchesRun(), 2) << "the fewest moves, then the quick way, once";
}

// "No hint found" only when both searches give up, with the limit that
// ended the last one in words. On the crowd neither finds a way within
// these limits (the quick search needs over a million positions).
TEST_F(CoachTest, NoHintOnlyWhenBothSearchesGiveUpAndTheLineSaysWhy) {
  struct Case {
    const char *what;
    double seconds;
    size_t memory;
    long fewestCap, quickCap;
    SolveResult::Status status;
    const char *line;
  };
  const Case cases[] = {
      {"time", 0.2, size_t(512) << 20, LONG_MAX, LONG_MAX, SolveResult::TIME_LIMIT,
       "No hint found: the search gave up after 0.2 s."},
      {"memory", 60, size_t(4) << 20, LONG_MAX, LONG_MAX, SolveResult::MEMORY_LIMIT,
       "No hint found: the search ran out of memory (4 MB)."},
      {"positions", 60, size_t(512) << 20, 1000, 1000, SolveResult::LIMIT_REACHED, "No hint found."},
  };
  ASSERT_NO_FATAL_FAILURE(load(crowd));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Coach coach({c.seconds, c.memory, 0}, Coach::checkLimits());
    capCoachSearches(coach, c.fewestCap, c.quickCap);
    Coach::Answer a;
    bool atOnce = true;
    ASSERT_TRUE(hintHere(coach, &a, &atOnce));
    EXPECT_FALSE(atOnce);
    EXPECT_EQ(a.key, -1);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(answerLine(a), c.line);
    EXPECT_EQ(coach.searchesRun(), 2) << "the fewest moves, then the quick way";
  }
}

// After a move the check waits until the keys have rested for a pause (of
// about 150 ms; at least 100 ms here): questions asked in quick succession
// replace each other before any search starts, and the last one's answer
// comes no sooner than the pause after it.
TEST_F(CoachTest, TheCheckWaitsForAPauseInTheKeys) {
  ASSERT_NO_FATAL_FAILURE(load(corner));
  ASSERT_EQ(attempt->press(KEY_UP), Attempt::MOVED);
  Coach coach;
  using Clock = std::chrono::steady_clock;
  const auto pause = 100ms;
  Clock::time_point last = Clock::now(), before = last;
  // A gap as long as a pause may let the check asked before it start: the
  // machine may stall this loop.
  int longGaps = 0;
  for (int i = 0; i < 20; i++) {
    last = Clock::now();
    if (last - before >= pause - 5ms) longGaps++;
    before = last;
    ASSERT_TRUE(coach.askCheck(record, here()));
  }
  Coach::Answer a;
  while (!coach.take(&a)) std::this_thread::sleep_for(1ms);
  EXPECT_GE(Clock::now() - last, pause);
  EXPECT_EQ(a.finishable, solver::Finishable::YES);
  EXPECT_GE(coach.searchesRun(), 1);
  EXPECT_LE(coach.searchesRun(), 1 + longGaps);
}

// The threads of this process by their ids.
std::set<std::string> threadsNow() {
  std::set<std::string> ids;
  DIR *d = opendir("/proc/self/task");
  if (!d) return ids;
  while (const dirent *e = readdir(d))
    if (e->d_name[0] != '.') ids.insert(e->d_name);
  closedir(d);
  return ids;
}

// One worker, started with the coach, serves every check: the process has
// the same threads from the first check to the last, and the coach counts
// no other.
TEST_F(CoachTest, OneWorkerServesEveryCheckWithoutNewThreads) {
  ASSERT_NO_FATAL_FAILURE(load(corner));
  const std::string cornerRecord = record;
  const solver::StartPosition cornerStart = here();
  ASSERT_NO_FATAL_FAILURE(load(lvbytes::pushLevel));
  const std::string pushRecord = record;
  const solver::StartPosition pushStart = here();
  const std::set<std::string> before = threadsNow();
  Coach coach;
  const std::set<std::string> with = threadsNow();
  EXPECT_EQ(with.size(), before.size() + 1);
  const int checks = 20;
  for (int i = 0; i < checks; i++) {
    // Each record's way is forgotten by the other's check, so each asks.
    const bool push = i % 2;
    ASSERT_TRUE(coach.askCheck(push ? pushRecord : cornerRecord, push ? pushStart : cornerStart)) << i;
    Coach::Answer a;
    while (!coach.take(&a)) {
      EXPECT_EQ(threadsNow(), with) << "check " << i + 1;
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(a.finishable, solver::Finishable::YES);
    EXPECT_EQ(threadsNow(), with);
  }
  EXPECT_EQ(coach.searchesRun(), checks);
  EXPECT_EQ(coach.threadsStarted(), 1);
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
  // The loop redraws as soon as cancel returns: it never waits for the
  // search to end.
  const auto t = std::chrono::steady_clock::now();
  coach.cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - t, 100ms);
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
  // The fewest-moves search ran out its time while the loop played; in the
  // fifth left the quick search finds a way on a quiet machine and none on
  // a busy one, and either answer comes only after that.
  EXPECT_TRUE(a.status == SolveResult::TIME_LIMIT || (a.key >= 0 && !a.shortest))
      << "status " << a.status << ", key " << a.key << ", shortest " << a.shortest;
  EXPECT_EQ(game.player->moves, 0);
}

}  // namespace
