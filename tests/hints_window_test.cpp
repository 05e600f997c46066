// Hints and dead-end warnings in the real game's window. The levels are
// text sources built into a pack by the level tool; the game plays them
// under the display, driven with xdotool, and the window is compared pixel
// for pixel with our own renderer's picture of the same position, the
// coach's line written over it here in the status line's letters. The
// driver sends a key only once the game has said that it waits for one
// (its ready pipe, window/processes.h), and waits for the coach's notices
// by their own ready lines.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "levelio/pack.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "widgets/helpers.h"
#include "window/gamedir.h"
#include "world/level.h"

#ifndef ISOBOX_TOOL_PATH
#error "ISOBOX_TOOL_PATH must name the level tool"
#endif

namespace {

using namespace std::chrono_literals;
using wintest::Picture;
using wintest::xdoing;
using wintest::xscreen;
using Result = ::testing::AssertionResult;

// Under the first camera LEFT walks north and UP east; Bob starts facing
// north. Pushed north (Up, Up, Left, Left) the box lies against the back
// wall and never reaches the mark's row again.
const char *const cornerSource = R"(name Corner
layer 0
  #  #  #  #  #  #
  #  #  #  #  #  #
  #  #  #  #  #  #
  #  #  #  #  #  #
  #  #  #  #  #  #
layer 1
  #  #  #  #  #  #
  #  .  .  .  .  #
  #  .  B  .  M  #
  #  P  .  .  .  #
  #  #  #  #  #  #
solution LEFT UP UP UP
)";

// Seven boxes in an open room: no fewest-moves search ends here in 5 s.
const char *const crowdSource = R"(name Crowd
layer 0
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
  #  #  #  #  #  #  #  #  #  #
layer 1
  #  #  #  #  #  #  #  #  #  #
  #  P  .  .  .  .  .  .  .  #
  #  .  B  .  .  .  .  B  .  #
  #  .  .  .  B  .  .  .  .  #
  #  .  .  .  .  .  B  .  .  #
  #  .  B  .  .  .  .  .  .  #
  #  .  .  .  .  B  .  .  .  #
  #  .  .  .  .  .  .  B  .  #
  #  M  M  M  M  M  M  M  .  #
  #  #  #  #  #  #  #  #  #  #
)";

const char *const deadEnd = "No way to finish from here: undo or restart.";

using wintest::parkX;
using wintest::parkY;

class HintsWindow : public wintest::GameDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameDirTest::SetUp());
    const lvbytes::ProgramRun built =
        lvbytes::runProgram(ISOBOX_TOOL_PATH,
                            {"build", dir.write("corner.lvl", cornerSource), dir.write("crowd.lvl", crowdSource),
                             "-o", dir.path("levels/standard.pck"), "--title", "Hint tests", "--no-fewest"},
                            dir);
    ASSERT_EQ(built.status, 0) << built.err;
    ASSERT_EQ(pack.attachToLevelPack(dir.path("levels/standard.pck")), 0);
  }

  // The game at its menu, and level `number` chosen there; `caps` for the
  // coach's searches (ISOBOX_COACH_CAPS) when given.
  Result startAt(int number, const char *caps = nullptr) {
    wintest::Env env{{"XDG_DATA_HOME", dir.path("share")}, {"XDG_CONFIG_HOME", dir.path("config")}};
    if (caps) env["ISOBOX_COACH_CAPS"] = caps;
    game = std::make_unique<wintest::StartedProgram>(std::vector<std::string>{ISOBOX_GAME_PATH, "-w"}, dir.path(""),
                                                     env, dir.path("stdout.txt"), dir.path("stderr.txt"));
    Result r = game->awaitReady("menu");
    if (r) r = shows(wintest::levelMenuPicture({"Corner", "Crowd", "", "Exit"}, 0), "the menu");
    if (!r) return r << "\nstderr of the game: " << game->err();
    r = nudgePointer();
    for (int i = 1; r && i < number; i++) r = keyTo("Down", "menu");
    if (r) r = keyTo("Return", "play");
    if (!r) return r;
    shown.loadLevel(&pack, number);
    attempt = std::make_unique<Attempt>(shown);
    if (!attempt->begin()) return ::testing::AssertionFailure() << "level " << number << " does not start";
    pointer = true;
    return shows(turn(), "level " + std::to_string(number) + " at its start");
  }

  // The turn as the game draws it, with the coach's line when one is given:
  // in the status line's yellow letters with their black outline, from the
  // scene's top left corner.
  Picture turn(const char *line = nullptr) {
    shown.drawTurn(pointer);
    if (line)
      shadOutlineTextOut(sparescreen, futuraFont, line, 12, 10, makecol(255, 255, 0), makecol(0, 0, 0), JUSTIFY_LEFT);
    if (pointer) draw_sprite(sparescreen, mouseSprite, parkX - 1, parkY - 1);
    return wintest::fromBitmap(sparescreen);
  }
  // The screen at the end of the attempt, with its lines from (320, 220).
  Picture outcome(const std::vector<std::string> &lines) {
    blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 480);
    shown.levelMap->render_it(sparescreen, sceneOrigin.x, sceneOrigin.y);
    shown.drawStatusLine();
    shown.redrawButtons(0);
    for (size_t i = 0; i < lines.size(); i++)
      shadOutlineTextOut(sparescreen, futuraFont, lines[i].c_str(), 320, 220 + 20 * static_cast<int>(i),
                         makecol(255, 255, 0), makecol(0, 0, 0), JUSTIFY_CENTRE);
    return wintest::fromBitmap(sparescreen);
  }

  Picture aborted() { return outcome({"Escape was pressed.", "Game aborted.", "Press any key."}); }

  // The window shows `expected` now and for the whole span.
  Result keepsShowing(const Picture &expected, const std::string &what, std::chrono::milliseconds span) {
    Result r = shows(expected, what);
    const auto end = std::chrono::steady_clock::now() + span;
    while (r && std::chrono::steady_clock::now() < end) {
      const Picture now = xscreen().grab();
      if (!(now == expected))
        return ::testing::AssertionFailure() << "the window stopped showing " << what << ": "
                                             << wintest::differences(now, expected);
      std::this_thread::sleep_for(20ms);
    }
    return r;
  }
  // Sends `xkey`, then waits for the game to wait again on `screen`.
  Result keyTo(const std::string &xkey, const std::string &screen) {
    Result r = xdoing("key " + xkey);
    if (r) r = game->awaitReady(screen);
    return r;
  }
  // A key from the keyboard, after which the game waits on `screen`: the
  // game hides the pointer, and the model plays the same key.
  Result key(const std::string &xkey, int scancode, const std::string &screen = "play") {
    Result r = keyTo(xkey, screen);
    pointer = false;
    if (scancode >= 0) attempt->press(scancode);
    return r;
  }
  // The keys (under the first camera) of a solution from where the model
  // stands: the fewest moves, or the quick search's.
  std::vector<int> way(bool fast = false) {
    solver::SolveOptions o;
    o.fast = fast;
    solver::StartPosition from;
    EXPECT_TRUE(solver::currentPosition(*shown.levelMap, &from));
    o.from = from;
    const solver::SolveResult r = solver::solveLevel(levelRecordBytes(pack, shown.levelNumber), o);
    EXPECT_EQ(r.status, solver::SolveResult::SOLVED);
    return r.keys;
  }
  // A key of a way as the player presses it under the camera now.
  int turned(int key) { return solver::keyUnderCamera(key, shown.levelMap->camera); }
  // From the outcome screen, once it shows, back to the menu, at entry
  // `at` (the level played unless given: after a win the next one not yet
  // solved), and out through "Exit"; `bests` as the menu shows them (the
  // pack is built without fewest moves: Crowd's search would take seconds).
  void leave(const std::vector<int> &bests = {}, int at = -1) {
    ASSERT_TRUE(keyTo("space", "menu"));
    if (at < 0) at = shown.levelNumber - 1;
    ASSERT_TRUE(shows(wintest::levelMenuPicture({"Corner", "Crowd", "", "Exit"}, at, bests), "the menu again"));
    for (int i = 0; i <= at; i++) ASSERT_TRUE(keyTo("Up", "menu"));
    ASSERT_TRUE(xdoing("key Return"));
    ASSERT_TRUE(game->ends(10s)) << "the game did not end after Exit";
    EXPECT_EQ(game->exitStatus(), 0) << game->err();
  }

  LevelManager pack;
  Game shown;  // the model: what the window must show
  std::unique_ptr<Attempt> attempt;
  bool pointer = true;
};

// The push into the corner brings the warning, the next key takes it away;
// undo takes it back, redo brings it again, a restart takes it away for good.
TEST_F(HintsWindow, APushIntoTheCornerIsWarnedOfUntilTheNextKey) {
  ASSERT_TRUE(startAt(1));
  ASSERT_TRUE(key("Up", KEY_UP));
  ASSERT_TRUE(shows(turn(), "Bob turned east"));
  ASSERT_TRUE(key("Up", KEY_UP));
  ASSERT_TRUE(shows(turn(), "Bob one step east"));
  // The spans below are the behaviour under test: a warning that does not
  // come within them (the check answers in microseconds here).
  ASSERT_TRUE(key("Left", KEY_LEFT));
  ASSERT_TRUE(keepsShowing(turn(), "Bob turned north, and no warning", 500ms));
  ASSERT_TRUE(game->noNewWait("Bob turned north"));
  ASSERT_TRUE(key("Left", KEY_LEFT));
  ASSERT_TRUE(game->awaitReady("notice")) << "no warning of the dead end came";
  ASSERT_TRUE(shows(turn(deadEnd), "the box in the corner, and the warning"));
  // A hint there has no key to give, and says so.
  ASSERT_TRUE(key("h", -1));
  ASSERT_TRUE(keepsShowing(turn(deadEnd), "the warning after H", 500ms));
  EXPECT_EQ(shown.player->moves, 2);
  // Z changes no position: the warning goes with the key and stays away.
  ASSERT_TRUE(key("z", KEY_Z));
  ASSERT_TRUE(keepsShowing(turn(), "the view turned, and the warning gone", 500ms));
  ASSERT_TRUE(game->noNewWait("the view turned"));
  ASSERT_TRUE(key("x", KEY_X));
  ASSERT_TRUE(shows(turn(), "the view turned back"));
  ASSERT_TRUE(key("u", KEY_U));
  ASSERT_TRUE(keepsShowing(turn(), "the push undone, and no warning", 500ms));
  ASSERT_TRUE(game->noNewWait("the push undone"));
  // A quick tap of Shift+U redoes: Shift is taken from the key's letter,
  // not from the shifts read when the loop gets round to the key.
  ASSERT_TRUE(key("shift+u", KEY_U | KEY_SHIFTED));
  ASSERT_TRUE(game->awaitReady("notice")) << "no warning of the redone push came";
  ASSERT_TRUE(shows(turn(deadEnd), "the push redone, and the warning again"));
  ASSERT_TRUE(key("r", KEY_R));
  ASSERT_TRUE(keepsShowing(turn(), "the level restarted, and no warning", 500ms));
  ASSERT_TRUE(game->noNewWait("the restart"));
  EXPECT_EQ(shown.player->moves, 0);
  ASSERT_TRUE(key("Escape", -1, "outcome"));
  ASSERT_TRUE(shows(aborted(), "the outcome of Escape"));
  ASSERT_NO_FATAL_FAILURE(leave());
}

// H plays the next key of a fewest-moves solution, turned for the camera,
// as a move of the player's: U takes it back, and H after H finishes the
// level in its fewest moves. The first H searches ("Thinking..." and its
// ready line); every H after it, on the way the search found (the hinted
// step undone included), is played at once: the game goes straight to the
// move's turn, with no "thinking" line.
TEST_F(HintsWindow, HAfterHFinishesTheLevelAndUTakesAHintBack) {
  ASSERT_TRUE(startAt(1));
  ASSERT_TRUE(key("z", KEY_Z));
  ASSERT_TRUE(shows(turn(), "the view turned"));
  const std::vector<int> keys = way();
  ASSERT_EQ(keys.size(), 4u);
  ASSERT_TRUE(key("h", -1, "thinking"));
  ASSERT_TRUE(game->awaitReady("play"));
  attempt->press(turned(keys[0]));
  ASSERT_TRUE(shows(turn(), "the hinted step north"));
  EXPECT_EQ(shown.player->moves, 1);
  ASSERT_TRUE(key("u", KEY_U));
  ASSERT_TRUE(shows(turn(), "the hinted step undone"));
  for (size_t i = 0; i < 3; i++) {
    // awaitReady fails on any other line: a "thinking" line here would be
    // a search.
    ASSERT_TRUE(key("h", -1, "play")) << "hint " << i + 1 << " was not played at once";
    attempt->press(turned(keys[i]));
    ASSERT_TRUE(shows(turn(), "hint " + std::to_string(i + 1) + " played"));
  }
  ASSERT_TRUE(key("h", -1, "outcome"));
  attempt->press(turned(keys[3]));
  ASSERT_EQ(shown.endState, COMPLETED);
  EXPECT_EQ(shown.player->moves, 3);
  ASSERT_TRUE(shows(outcome({"Well done!", "Level completed.", "Press any key.", "First solved in 3 moves."}),
                    "Well done!"));
  ASSERT_NO_FATAL_FAILURE(leave({3, -1}, 1));
}

// When the fewest-moves search gives up (held here to ten positions, where
// Corner needs more), H plays the quick search's key and the corner says
// that it is not the shortest way, until the next key; the H after it is
// played at once, marked the same, and H after H finishes the level in the
// quick way's four moves.
TEST_F(HintsWindow, AHintOfTheQuickWayIsMarkedAsNotTheShortest) {
  ASSERT_TRUE(startAt(1, "10,"));
  const char *const mark = "Hint: a way to finish (not the shortest).";
  const std::vector<int> keys = way(true);
  ASSERT_EQ(keys.size(), 5u);
  ASSERT_TRUE(key("h", -1, "thinking"));
  ASSERT_TRUE(game->awaitReady("play"));
  attempt->press(turned(keys[0]));
  ASSERT_TRUE(shows(turn(mark), "the quick way's first key, marked"));
  ASSERT_TRUE(key("z", KEY_Z));
  ASSERT_TRUE(shows(turn(), "the view turned, and the mark gone"));
  for (size_t i = 1; i < 4; i++) {
    ASSERT_TRUE(key("h", -1, "play")) << "hint " << i + 1 << " was not played at once";
    attempt->press(turned(keys[i]));
    ASSERT_TRUE(shows(turn(mark), "hint " + std::to_string(i + 1) + ", marked"));
  }
  ASSERT_TRUE(key("h", -1, "outcome"));
  attempt->press(turned(keys[4]));
  ASSERT_EQ(shown.endState, COMPLETED);
  ASSERT_TRUE(shows(outcome({"Well done!", "Level completed.", "Press any key.", "First solved in 4 moves."}),
                    "Well done!"));
  ASSERT_NO_FATAL_FAILURE(leave({4, -1}, 1));
}

// While the search runs "Thinking..." stands in the corner and the status
// line is as it was. Any key stops it and then does what it always does;
// Escape stops only the search, and the search it stopped never answers.
TEST_F(HintsWindow, ThinkingShowsUntilAKeyStopsIt) {
  ASSERT_TRUE(startAt(2));
  ASSERT_TRUE(key("h", -1, "thinking"));
  ASSERT_TRUE(shows(turn("Thinking..."), "Thinking..."));
  ASSERT_TRUE(key("z", KEY_Z));
  ASSERT_TRUE(shows(turn(), "the view turned, and the search stopped"));

  ASSERT_TRUE(key("h", -1, "thinking"));
  ASSERT_TRUE(shows(turn("Thinking..."), "Thinking... again"));
  ASSERT_TRUE(key("Escape", -1));
  // Longer than the hint's 5 s: what it would have said never comes.
  ASSERT_TRUE(keepsShowing(turn(), "the level, with the search stopped", 6s));
  ASSERT_TRUE(game->noNewWait("the stopped search"));

  // Now Escape gives up as it always did.
  ASSERT_TRUE(key("Escape", -1, "outcome"));
  ASSERT_TRUE(shows(aborted(), "the outcome of Escape"));
  ASSERT_NO_FATAL_FAILURE(leave());
}

// When both searches give up (held here to a thousand positions and one),
// the corner says that no hint was found, until the next key.
TEST_F(HintsWindow, NoHintFoundShowsUntilTheNextKey) {
  ASSERT_TRUE(startAt(2, "1000,1"));
  ASSERT_TRUE(key("h", -1, "thinking"));
  ASSERT_TRUE(game->awaitReady("notice")) << "the search never said it gave up";
  ASSERT_TRUE(shows(turn("No hint found."), "the search given up"));
  ASSERT_TRUE(key("x", KEY_X));
  ASSERT_TRUE(shows(turn(), "the view turned, and the line gone"));
  EXPECT_EQ(shown.player->moves, 0);
  ASSERT_TRUE(key("Escape", -1, "outcome"));
  ASSERT_TRUE(shows(aborted(), "the outcome of Escape"));
  ASSERT_NO_FATAL_FAILURE(leave());
}

}  // namespace
