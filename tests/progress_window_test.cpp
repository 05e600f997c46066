// A reason to go on, in the real game's window: two small packs are built
// by the level tool (a standard one of three levels and the challenges
// beside it), solved by their recorded solutions through xdotool, and the
// window is compared with our own drawing of the menu and the outcome
// screen after each step. Every step waits for the game's ready line
// (ISOBOX_READY_FD) before it looks or sends the next key.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/textfields.h"
#include "play/attempt.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "window/gamedir.h"

#ifndef ISOBOX_TOOL_PATH
#error "ISOBOX_TOOL_PATH must name the level tool"
#endif

namespace {

using namespace std::chrono_literals;
using Result = ::testing::AssertionResult;
using wintest::Picture;
using wintest::xdoing;

// Under the first camera LEFT walks north, UP east, RIGHT south; Bob
// starts facing north. "Detour" is recorded the long way round (3 moves
// where 1 does), the others the shortest way (2 moves each).
const char *const standardSource = R"(title Tiny standard
name Detour
layer 0
  #  #  #  #
  #  #  #  #
layer 1
  .  P  B  M
  .  .  .  .
solution RIGHT RIGHT LEFT LEFT UP UP

name Second
layer 0
  #  #  #  #  #
  #  #  #  #  #
layer 1
  .  P  .  B  M
  .  .  .  .  .
solution UP UP UP

name Third
layer 0
  #  #  #  #
layer 1
  P  B  .  M
solution UP UP UP
)";

const char *const challengeSource = R"(title Tiny challenges
name Hard one
layer 0
  #  #  #
layer 1
  P  B  M
solution UP UP
)";

struct Key {
  const char *xkey;
  int scancode;
};

std::vector<Key> keysOf(const std::vector<std::string> &names) {
  std::vector<Key> out;
  for (const std::string &n : names) {
    if (n == "UP") out.push_back({"Up", KEY_UP});
    if (n == "DOWN") out.push_back({"Down", KEY_DOWN});
    if (n == "LEFT") out.push_back({"Left", KEY_LEFT});
    if (n == "RIGHT") out.push_back({"Right", KEY_RIGHT});
  }
  return out;
}

class ProgressWindow : public wintest::GameDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameDirTest::SetUp());
    for (const auto &[name, source] : {std::pair<std::string, const char *>{"standard", standardSource},
                                       {"challenge", challengeSource}}) {
      const lvbytes::ProgramRun built = lvbytes::runProgram(
          ISOBOX_TOOL_PATH, {"build", dir.write(name + ".txt", source), "-o", dir.path("levels/" + name + ".pck")},
          dir);
      ASSERT_EQ(built.status, 0) << built.err;
    }
    ASSERT_EQ(pack.attachToLevelPack(dir.path("levels/standard.pck")), 0);
  }

  Result start() {
    startGame({"-w"});
    // The pointer stays where SetUp parked it: the menu's picture is the
    // one without mouse motion.
    Result r = next("menu");
    if (!r) r << "\nstderr of the game: " << game->err();
    return r;
  }

  // The game's next wait, which must be on `screen`.
  Result next(const std::string &screen) { return game->awaitReady(screen, 20s); }
  // A key in the menu, and the menu waiting again.
  Result menuKey(const std::string &xkey) {
    Result r = xdoing("key " + xkey);
    return r ? next("menu") : r;
  }

  // Level `number` chosen from the menu and played with `keys` (the model
  // plays them too); the game waits on the outcome screen after the last.
  Result playLevel(int number, const std::vector<Key> &keys) {
    Result r = xdoing("key Return");
    if (r) r = next("play");
    if (!r) return r;
    model.loadLevel(&pack, number);
    attempt = std::make_unique<Attempt>(model);
    if (!attempt->begin()) return ::testing::AssertionFailure() << "level " << number << " does not start";
    for (size_t i = 0; r && i < keys.size(); i++) {
      r = xdoing(std::string("key ") + keys[i].xkey);
      attempt->press(keys[i].scancode);
      if (r) r = next(i + 1 < keys.size() ? "play" : "outcome");
    }
    return r;
  }
  // The outcome screen as the game draws it, with the lines under "Press
  // any key." that the test expects.
  Picture outcome(const std::string &best, const std::string &fewest = "", const std::string &pack = "") {
    model.bestLine = best;
    model.fewestLine = fewest;
    model.packLine = pack;
    model.drawOutcome();
    return wintest::fromBitmap(sparescreen);
  }
  Picture standardMenu(int selected, const std::vector<int> &bests, bool challenges = false) {
    return wintest::levelMenuPicture({"Detour", "Second", "Third", challenges ? "More levels: Tiny challenges" : "", "Exit"},
                                     selected, bests, 0, {1, 2, 2});
  }

  LevelManager pack;
  Game model;  // what the window must show
  std::unique_ptr<Attempt> attempt;
};

// Solved by recorded solutions: a win sends the highlight on to the next
// unsolved level (round the end), Escape leaves it where it was; "Well
// done!" tells the fewest known while the best is above them and that the
// pack is solved; the menu shows best/fewest; once the pack is solved the
// challenges' entry stands before Exit, and their menu's Escape comes back.
TEST_F(ProgressWindow, WinsLeadOnToTheNextLevelAndTheSolvedPackToTheChallenges) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(standardMenu(0, {-1, -1, -1}), "the menu at the start"));

  ASSERT_TRUE(playLevel(1, keysOf({"RIGHT", "RIGHT", "LEFT", "LEFT", "UP", "UP"})));
  ASSERT_EQ(model.endState, COMPLETED);
  ASSERT_TRUE(shows(outcome("First solved in 3 moves.", "The fewest known: 1 move."), "the first win"));
  ASSERT_TRUE(menuKey("space"));
  ASSERT_TRUE(shows(standardMenu(1, {3, -1, -1}), "the menu on level 2, level 1 solved in 3 of 1"));

  // Giving up leaves the highlight on the level played.
  ASSERT_TRUE(playLevel(2, {{"Escape", KEY_ESC}}));
  ASSERT_TRUE(shows(outcome(""), "the outcome of Escape"));
  ASSERT_TRUE(menuKey("space"));
  ASSERT_TRUE(shows(standardMenu(1, {3, -1, -1}), "the menu still on level 2"));

  // Level 3 won in its fewest moves: no line of the fewest; the highlight
  // goes round the end to level 2, the one left.
  ASSERT_TRUE(menuKey("Down"));
  ASSERT_TRUE(playLevel(3, keysOf({"UP", "UP", "UP"})));
  ASSERT_TRUE(shows(outcome("First solved in 2 moves."), "the win of level 3"));
  ASSERT_TRUE(menuKey("space"));
  ASSERT_TRUE(shows(standardMenu(1, {3, -1, 2}), "the menu back on level 2"));

  ASSERT_TRUE(playLevel(2, keysOf({"UP", "UP", "UP"})));
  ASSERT_TRUE(shows(outcome("First solved in 2 moves.", "", "Every level of this pack is solved!"), "the last win"));
  ASSERT_TRUE(menuKey("space"));
  ASSERT_TRUE(shows(standardMenu(1, {3, 2, 2}, true), "the menu with the challenges, still on level 2"));

  ASSERT_TRUE(menuKey("Down"));
  ASSERT_TRUE(menuKey("Down"));
  ASSERT_TRUE(shows(standardMenu(3, {3, 2, 2}, true), "the challenges' entry lit"));
  ASSERT_TRUE(menuKey("Return"));
  ASSERT_TRUE(shows(wintest::levelMenuPicture({"Hard one", "", "Exit"}, 0, {-1}, 0, {1}), "the challenges' menu"));
  ASSERT_TRUE(menuKey("Escape"));
  ASSERT_TRUE(shows(standardMenu(3, {3, 2, 2}, true), "the standard menu again"));
  // In and out again by the challenges' own Exit.
  ASSERT_TRUE(menuKey("Return"));
  ASSERT_TRUE(menuKey("Down"));
  ASSERT_TRUE(shows(wintest::levelMenuPicture({"Hard one", "", "Exit"}, 2, {-1}, 0, {1}), "the challenges' Exit lit"));
  ASSERT_TRUE(menuKey("Return"));
  ASSERT_TRUE(shows(standardMenu(3, {3, 2, 2}, true), "the standard menu after the challenges' Exit"));

  // Escape in the standard menu does nothing; its Exit ends the game.
  ASSERT_TRUE(menuKey("Escape"));
  ASSERT_TRUE(shows(standardMenu(3, {3, 2, 2}, true), "the standard menu after Escape"));
  ASSERT_TRUE(menuKey("Down"));
  ASSERT_TRUE(xdoing("key Return"));
  ASSERT_TRUE(game->ends(10s)) << "the game did not end after Exit";
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
  EXPECT_EQ(game->err(), "");
}

// A player who solved an earlier version of a level keeps the solve: the
// menu shows its best at once, and the progress file has it under the
// level's new hash after the game, beside the old line.
TEST_F(ProgressWindow, ASolveOfAnEarlierVersionShowsAndIsKeptUnderTheNewHash) {
  const uint64_t now = recordHash(levelRecordBytes(pack, 2)), before = 0x0123456789abcdefULL;
  // Level 2 rebuilt with the earlier version named.
  std::string source = standardSource;
  source.insert(source.find("name Second\n") + 12, "earlier " + hashText(before) + "\n");
  const lvbytes::ProgramRun built = lvbytes::runProgram(
      ISOBOX_TOOL_PATH, {"build", dir.write("standard.txt", source), "-o", dir.path("levels/standard.pck")}, dir);
  ASSERT_EQ(built.status, 0) << built.err;
  mkdir(dir.path("share").c_str(), 0755);
  mkdir(dir.path("share/isobox").c_str(), 0755);
  const std::string old = "isobox progress 1\nTiny standard\t5\t" + hashText(before) + "\t4\n";
  dir.write("share/isobox/progress", old);

  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(standardMenu(0, {-1, 4, -1}), "level 2 solved in 4 of 2"));
  ASSERT_TRUE(menuKey("Up"));
  ASSERT_TRUE(xdoing("key Return"));
  ASSERT_TRUE(game->ends(10s)) << "the game did not end after Exit";
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
  EXPECT_EQ(lvbytes::readFile(dir.path("share/isobox/progress")),
            old.substr(0, old.find('\n') + 1) + "Tiny standard\t2\t" + hashText(now) + "\t4\n" +
                old.substr(old.find('\n') + 1));
}

}  // namespace
