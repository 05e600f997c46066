// A request to stop, SIGTERM or SIGINT, at many moments of the real game
// under the display: while the library starts and the window is made,
// while the data files are read, in the menu, as a turn is drawn, while a
// solved level is saved and while a hint is searched. The library's own
// handlers for these signals called abort() whenever its display lock was
// held; the game must end by the signal itself every time, never by
// SIGABRT, SIGSEGV or anything else, and a progress file it was saving is
// whole afterwards.
//
// The game tells through its ready hook (ISOBOX_READY_FD, which every
// started program gets: window/processes.h) when it waits for a key; the
// signal then goes out at chosen delays after that moment, or after the
// start of the process, which is the point of the test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/level_bytes.h"
#include "window/processes.h"
#include "window/screen.h"

#ifndef ISOBOX_GAME_PATH
#error "ISOBOX_GAME_PATH must name the game binary"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lvbytes::filesIn;
using lvbytes::TempDir;
using wintest::xdoing;

const std::string source = ISOBOX_SOURCE_DIR;

// The working directory the game expects, over the committed levels and
// data files, and a data home of its own for the progress file.
class Place {
 public:
  // With `blockingArt`, data/player.dat is a FIFO that nobody writes: the
  // game's start-up blocks in opening it.
  explicit Place(bool blockingArt = false) {
    std::filesystem::create_directory(dir.path("data"));
    for (const char *f : {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat", "sounds.dat"}) {
      const std::string at = dir.path(std::string("data/") + f);
      if (blockingArt && std::string(f) == "player.dat")
        mkfifo(at.c_str(), 0644);
      else
        std::filesystem::create_symlink(source + "/data/" + f, at);
    }
    std::filesystem::create_directory_symlink(source + "/levels", dir.path("levels"));
    std::filesystem::create_directory(dir.path("share"));
  }
  std::string path(const std::string &name) const { return dir.path(name); }
  std::string progressDir() const { return dir.path("share/isobox"); }

 private:
  TempDir dir;
};

// One run of the game in a window.
class RunningGame {
 public:
  RunningGame(const Place &place, const std::vector<std::string> &args, bool startPause = false) {
    wintest::Env env = {{"XDG_DATA_HOME", place.path("share")},
                        // No message box to click: a fatal message goes to
                        // standard error only.
                        {"PATH", place.path("no-programs")}};
    env["ISOBOX_NO_START_PAUSE"] = startPause ? std::nullopt : std::optional<std::string>("1");
    std::vector<std::string> argv = {ISOBOX_GAME_PATH, "-w"};
    argv.insert(argv.end(), args.begin(), args.end());
    startedAt = Clock::now();
    game = std::make_unique<wintest::StartedProgram>(argv, place.path(""), env, place.path("out.txt"),
                                                     place.path("err.txt"));
  }

  // Waits, bounded, until the game says it waits on SCREEN.
  ::testing::AssertionResult ready(const std::string &screen) { return game->awaitReady(screen, 20s); }

  // Keys go to the window under the pointer, which waits over it.
  ::testing::AssertionResult key(const std::string &name) { return xdoing("key " + name); }

  // Sends `sig` at `from` + `after` and waits, bounded, for the end: whether
  // the signal itself ended the game.
  ::testing::AssertionResult stoppedBy(int sig, Clock::time_point from, std::chrono::microseconds after) {
    std::this_thread::sleep_until(from + after);
    kill(game->pid, sig);
    if (!game->ends(20s)) return ::testing::AssertionFailure() << "the game did not end within 20 s of the signal";
    const int status = game->exitStatus();
    if (status == 128 + sig) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the game ended with status " << status;
    if (status > 128) failure << " (" << strsignal(status - 128) << ")";
    return failure << "; stderr: " << game->err();
  }
  ::testing::AssertionResult stoppedBy(int sig, std::chrono::microseconds after) {
    return stoppedBy(sig, Clock::now(), after);
  }

  std::unique_ptr<wintest::StartedProgram> game;
  Clock::time_point startedAt;
};

std::string delayText(std::chrono::microseconds d) {
  std::ostringstream s;
  s << d.count() / 1000.0 << " ms";
  return s.str();
}

// The keys of a level source's recorded solution, as xdotool names them.
std::vector<std::string> solutionKeys(const std::string &file) {
  std::ifstream in(file);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("solution ", 0) != 0) continue;
    std::istringstream words(line.substr(9));
    for (std::string k; words >> k;) {
      for (size_t i = 1; i < k.size(); i++) k[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[i])));
      keys.push_back(k);  // LEFT -> Left, UP -> Up
    }
  }
  return keys;
}

class StopSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing may outlive a stuck test: the watchdog takes the games along.
    wintest::guardStartedGroups();
    alarm(600);
    // Over the window, where the keyboard's focus follows the pointer
    // (there is no window manager), away from the buttons.
    ASSERT_TRUE(xdoing("mousemove 600 300"));
  }
  void TearDown() override { alarm(0); }
};

TEST_F(StopSignal, WhileTheGameStarts) {
  Place place;
  // Every millisecond of the first ones after the process is made: the
  // library starting and making the window (about 10 ms here), the data
  // files and the menu; then more widely to the menu and past it.
  std::vector<std::chrono::microseconds> delays;
  for (int ms = 0; ms <= 40; ms++) delays.push_back(std::chrono::milliseconds(ms));
  for (int ms = 50; ms <= 250; ms += 25) delays.push_back(std::chrono::milliseconds(ms));
  for (auto d : delays) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " after the start");
    RunningGame game(place, {});
    EXPECT_TRUE(game.stoppedBy(SIGTERM, game.startedAt, d));
  }
  for (auto d : {2ms, 8ms, 30ms}) {
    SCOPED_TRACE("SIGINT " + delayText(d) + " after the start");
    RunningGame game(place, {});
    EXPECT_TRUE(game.stoppedBy(SIGINT, game.startedAt, d));
  }
  // The pause of a player's start: a stop during it is taken at its end.
  for (auto d : {100ms, 600ms}) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " into the start pause");
    RunningGame game(place, {}, true);
    EXPECT_TRUE(game.stoppedBy(SIGTERM, game.startedAt, d));
  }
}

TEST_F(StopSignal, InTheMenuAndAsATurnIsDrawn) {
  Place place;
  // Waiting in the menu: the library's input thread takes its lock on each
  // of its passes.
  for (auto d : {0ms, 3ms, 7ms, 15ms}) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " into the menu's wait");
    RunningGame game(place, {});
    ASSERT_TRUE(game.ready("menu"));
    EXPECT_TRUE(game.stoppedBy(SIGTERM, d));
  }
  // The menu drawn again and sent to the screen after a key.
  for (int ms = 0; ms <= 12; ms += 2) {
    SCOPED_TRACE("SIGTERM " + std::to_string(ms) + " ms after Down in the menu");
    RunningGame game(place, {});
    ASSERT_TRUE(game.ready("menu"));
    ASSERT_TRUE(game.key("Down"));
    EXPECT_TRUE(game.stoppedBy(SIGTERM, std::chrono::milliseconds(ms)));
  }
  // A step played, its turn drawn, and the dead-end check that starts on a
  // thread of its own after every move.
  for (int ms = 0; ms <= 14; ms += 2) {
    SCOPED_TRACE("SIGTERM " + std::to_string(ms) + " ms after a step");
    RunningGame game(place, {});
    ASSERT_TRUE(game.ready("menu"));
    ASSERT_TRUE(game.key("Return"));
    ASSERT_TRUE(game.ready("play"));
    ASSERT_TRUE(game.key("Left"));
    EXPECT_TRUE(game.stoppedBy(SIGTERM, std::chrono::milliseconds(ms)));
  }
}

// The first level solved with its recorded solution: the last key
// completes it, the outcome is drawn and the progress is saved. A stop at
// any moment of that leaves either no progress file or the whole one.
TEST_F(StopSignal, WhileASolvedLevelIsSaved) {
  const std::vector<std::string> keys = solutionKeys(source + "/levels/src/01-first-steps.lvl");
  ASSERT_FALSE(keys.empty());
  auto solve = [&](RunningGame &game) {
    ASSERT_TRUE(game.ready("menu"));
    ASSERT_TRUE(game.key("Return"));
    ASSERT_TRUE(game.ready("play"));
    for (size_t i = 0; i + 1 < keys.size(); i++) {
      ASSERT_TRUE(game.key(keys[i]));
      ASSERT_TRUE(game.ready("play"));
    }
    ASSERT_TRUE(game.key(keys.back()));
  };
  // What a save that was not stopped leaves, and how long it takes from
  // the last key to the outcome waiting for the player. Beside the file
  // stays the lock that saves take, and nothing else.
  const std::vector<std::string> afterASave = {"progress", "progress.lock"};
  std::string saved;
  std::chrono::microseconds saving;
  {
    Place place;
    RunningGame game(place, {});
    solve(game);
    if (HasFatalFailure()) return;
    const auto keyed = Clock::now();
    ASSERT_TRUE(game.ready("outcome"));
    saving = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - keyed);
    EXPECT_TRUE(game.stoppedBy(SIGTERM, 0ms));
    EXPECT_EQ(filesIn(place.progressDir()), afterASave);
    saved = lvbytes::readFile(place.progressDir() + "/progress");
    ASSERT_NE(saved.find("\t1\t"), std::string::npos) << saved;
  }
  for (int step = 0; step <= 12; step++) {
    const auto d = saving * step / 10;
    SCOPED_TRACE("SIGTERM " + delayText(d) + " after the completing key (the outcome waits after " +
                 delayText(saving) + ")");
    Place place;
    RunningGame game(place, {});
    solve(game);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(game.stoppedBy(SIGTERM, d));
    // A stop that came before the game read the key saves nothing at all.
    const std::vector<std::string> left =
        std::filesystem::exists(place.progressDir()) ? filesIn(place.progressDir()) : std::vector<std::string>();
    EXPECT_TRUE(left.empty() || left == afterASave) << ::testing::PrintToString(left);
    if (!left.empty()) {
      EXPECT_EQ(lvbytes::readFile(place.progressDir() + "/progress"), saved);
    }
  }
}

// The coach searches for a hint on every core while the play loop waits:
// a level whose search runs for seconds, "Portcullis" of the challenges.
TEST_F(StopSignal, WhileAHintIsSearched) {
  Place place;
  auto atTheLevel = [&](RunningGame &game) {
    ASSERT_TRUE(game.ready("menu"));
    for (const char *k : {"Down", "Down"}) {
      ASSERT_TRUE(game.key(k));
      ASSERT_TRUE(game.ready("menu"));
    }
    ASSERT_TRUE(game.key("Return"));
    ASSERT_TRUE(game.ready("play"));
    ASSERT_TRUE(game.key("h"));
  };
  for (auto d : {0ms, 1ms, 2ms, 4ms, 8ms}) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " after H");
    RunningGame game(place, {"levels/challenge.pck"});
    atTheLevel(game);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(game.stoppedBy(SIGTERM, d));
  }
  for (auto d : {0ms, 20ms, 100ms, 300ms, 700ms}) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " into the search");
    RunningGame game(place, {"levels/challenge.pck"});
    atTheLevel(game);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(game.ready("thinking"));
    EXPECT_TRUE(game.stoppedBy(SIGTERM, d));
  }
}

// Start-up blocked in opening a data file that is a FIFO: the main thread
// never gets to a wait, and the signal still ends the game (a game that
// refuses such a file by itself ends with status 1 before it).
TEST_F(StopSignal, WhileTheStartBlocksOnADataFile) {
  Place place(true);
  for (auto d : {40ms, 300ms}) {
    SCOPED_TRACE("SIGTERM " + delayText(d) + " after the start");
    RunningGame game(place, {});
    const ::testing::AssertionResult stopped = game.stoppedBy(SIGTERM, game.startedAt, d);
    if (game.game->exitStatus() != 1) {
      EXPECT_TRUE(stopped);
    }
  }
}

}  // namespace
