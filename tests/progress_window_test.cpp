// A reason to go on, in the real game's window: two small packs are built
// by the level tool (a standard one of three levels and the challenges
// beside it), solved by their recorded solutions through xdotool, and the
// window is compared with our own drawing of the menu and the outcome
// screen after each step. Every step waits for the game's ready line
// (ISOBOX_READY_FD) before it looks or sends the next key.
#include <allegro.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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
#include "window/processes.h"
#include "window/screen.h"

#ifndef ISOBOX_GAME_PATH
#error "ISOBOX_GAME_PATH must name the game binary"
#endif
#ifndef ISOBOX_TOOL_PATH
#error "ISOBOX_TOOL_PATH must name the level tool"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Result = ::testing::AssertionResult;
using wintest::Picture;
using wintest::xdoing;
using wintest::xscreen;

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

// Where the pointer waits: over the window, so that it has the keyboard
// focus without a window manager, and away from the buttons.
const int parkX = 600, parkY = 300;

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

// The game's "ready SCREEN" lines, read from a pipe whose writing end the
// game gets.
class ReadyLines {
 public:
  ReadyLines() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    readEnd = fds[0], writeEnd = fds[1];
    fcntl(writeEnd, F_SETFD, 0);
  }
  ~ReadyLines() {
    for (int fd : {readEnd, writeEnd})
      if (fd >= 0) close(fd);
  }
  std::string fd() const { return std::to_string(writeEnd); }
  // The game alone writes: once it has started, the test's copy goes.
  void started() {
    close(writeEnd);
    writeEnd = -1;
  }
  // The next line, which must name `screen`.
  Result next(const std::string &screen, std::chrono::milliseconds limit = 20s) {
    const auto end = Clock::now() + limit;
    for (;;) {
      const size_t nl = got.find('\n');
      if (nl != std::string::npos) {
        const std::string line = got.substr(0, nl);
        got.erase(0, nl + 1);
        if (line == "ready " + screen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the game said \"" << line << "\", not \"ready " << screen << "\"";
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p = {readEnd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, int(left)) <= 0)
        return ::testing::AssertionFailure() << "the game never said \"ready " << screen << "\"";
      char buf[256];
      const ssize_t n = read(readEnd, buf, sizeof buf);
      if (n <= 0) return ::testing::AssertionFailure() << "the ready lines ended before \"ready " << screen << "\"";
      got.append(buf, size_t(n));
    }
  }

 private:
  int readEnd = -1, writeEnd = -1;
  std::string got;
};

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the game's window needs X";
    ASSERT_TRUE(catalogue) << "cannot load the data files into the headless catalogue";
    ASSERT_TRUE(xscreen().ok()) << "cannot open the X display";
    wintest::guardStartedGroups();
    alarm(300);
    mkdir(dir.path("data").c_str(), 0755);
    mkdir(dir.path("levels").c_str(), 0755);
    for (const char *f : {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat", "sounds.dat"})
      dir.write(std::string("data/") + f, lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/data/" + f));
    for (const auto &[name, source] : {std::pair<std::string, const char *>{"standard", standardSource},
                                       {"challenge", challengeSource}}) {
      const lvbytes::ProgramRun built = lvbytes::runProgram(
          ISOBOX_TOOL_PATH, {"build", dir.write(name + ".txt", source), "-o", dir.path("levels/" + name + ".pck")},
          dir);
      ASSERT_EQ(built.status, 0) << built.err;
    }
    ASSERT_EQ(pack.attachToLevelPack(dir.path("levels/standard.pck")), 0);
    ASSERT_TRUE(xdoing("mouseup 1 mousemove " + std::to_string(parkX) + " " + std::to_string(parkY)));
  }
  void TearDown() override { alarm(0); }

  Result start() {
    game = std::make_unique<wintest::StartedProgram>(
        std::vector<std::string>{ISOBOX_GAME_PATH, "-w"}, dir.path(""),
        wintest::Env{{"XDG_DATA_HOME", dir.path("share")},
                     {"XDG_CONFIG_HOME", dir.path("config")},
                     {"ISOBOX_READY_FD", ready.fd()},
                     {"ISOBOX_NO_START_PAUSE", std::string("1")},
                     {"ALSA_CONFIG_PATH", std::string(ISOBOX_SOURCE_DIR) + "/tests/window/alsa-silent-device.conf"}},
        dir.path("stdout.txt"), dir.path("stderr.txt"));
    ready.started();
    // The pointer stays where SetUp parked it: the menu's picture is the
    // one without mouse motion.
    Result r = ready.next("menu");
    if (!r) r << "\nstderr of the game: " << game->err();
    return r;
  }

  Result shows(const Picture &expected, const std::string &what) {
    Picture now;
    if (wintest::waitForPicture(expected, wintest::View(), 5s, 10ms, &now)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window does not show " << what << ": "
                                         << wintest::differences(now, expected);
  }
  // A key in the menu, and the menu waiting again.
  Result menuKey(const std::string &xkey) {
    Result r = xdoing("key " + xkey);
    return r ? ready.next("menu") : r;
  }

  // Level `number` chosen from the menu and played with `keys` (the model
  // plays them too); the game waits on the outcome screen after the last.
  Result playLevel(int number, const std::vector<Key> &keys) {
    Result r = xdoing("key Return");
    if (r) r = ready.next("play");
    if (!r) return r;
    model.loadLevel(&pack, number);
    attempt = std::make_unique<Attempt>(model);
    if (!attempt->begin()) return ::testing::AssertionFailure() << "level " << number << " does not start";
    for (size_t i = 0; r && i < keys.size(); i++) {
      r = xdoing(std::string("key ") + keys[i].xkey);
      attempt->press(keys[i].scancode);
      if (r) r = ready.next(i + 1 < keys.size() ? "play" : "outcome");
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

  // The model's Game takes its button images from the catalogue, so the
  // catalogue comes first.
  bool catalogue = testart::catalogueLoaded(ISOBOX_SOURCE_DIR);
  lvbytes::TempDir dir;
  LevelManager pack;
  Game model;  // what the window must show
  std::unique_ptr<Attempt> attempt;
  ReadyLines ready;
  std::unique_ptr<wintest::StartedProgram> game;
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
