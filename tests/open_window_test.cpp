// `isobox FILE` with a 2D Sokoban collection in the real game's window: the
// menu of its boards, a board played to completion by its solution, the
// tick and the best in the menu then and after a restart, a broken board
// refused with its reason, and a file of junk refused in one line. The game
// is driven with xdotool; each step waits for the game's own word that it
// waits for the player (its ready hook), and the window is then compared
// pixel for pixel with what our own drawing gives for the same screen.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "window/gamedir.h"

namespace {

using namespace std::chrono_literals;
using wintest::Picture;
using wintest::xdoing;
using Result = ::testing::AssertionResult;

// A collection as they come: a header, numbers alone, titles in quotes
// with their number, a board with a fault among the good ones. Under the
// first camera UP walks east; Bob starts facing north, so the first UP only
// turns him.
const char *const collectionText =
    "; Test boards\n"
    "\n"
    "; 1\n"
    "#####\n"
    "#@$.#\n"
    "#####\n"
    "\n"
    "; 2 'Walk first'\n"
    "######\n"
    "#@ $.#\n"
    "######\n"
    "\n"
    "; 3 'Crowded'\n"
    "#####\n"
    "#@@.#\n"
    "#####\n";
const std::vector<std::string> entries = {"Level 1", "Walk first", "Crowded", "", "Exit"};

class OpenWindow : public wintest::GameDirTest {
 protected:
  Result readyAndShows(const std::string &screen, const Picture &expected, const std::string &what) {
    Result r = game->awaitReady(screen, 15s);
    if (!r) return r << " (" << what << "); stderr of the game: " << game->err();
    return shows(expected, what);
  }
  // A key, sent once the game has said it waits for one.
  Result key(const std::string &xkey) { return xdoing("key " + xkey); }
  // From entry `index` of the menu up to "Exit" (the menu wraps round),
  // and out.
  Result exitFromMenuAt(int index) {
    Result r = ::testing::AssertionSuccess();
    for (int i = 0; r && i <= index; i++) {
      r = key("Up");
      if (r) r = game->awaitReady("menu", 15s);
    }
    if (r) r = key("Return");
    return r;
  }
};

TEST_F(OpenWindow, ACollectionPlaysAsAPackAndKeepsItsProgress) {
  const std::string file = dir.write("boards.lvl", collectionText);
  startGame({"-w", "boards.lvl"});
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 0), "the menu of the boards"));
  ASSERT_TRUE(nudgePointer());

  // The board with the fault: its reason, on the screen of a level that
  // cannot be played.
  ASSERT_TRUE(key("Down"));
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 1), "the second board highlighted"));
  ASSERT_TRUE(key("Down"));
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 2), "the third board highlighted"));
  ASSERT_TRUE(key("Return"));
  LevelManager pack;
  std::string why;
  ASSERT_EQ(openLevelsFile(file, pack, nullptr, &why), 0) << why;
  Game model;
  model.loadLevel(&pack, 3);
  model.drawUnplayable();
  ASSERT_TRUE(readyAndShows("unplayable", wintest::fromBitmap(sparescreen), "the broken board refused"));
  ASSERT_EQ(pack.levelFaults[2], "Line 15, column 3: a second player (@ or +).");

  // Board 2 by its solution: turn east, a step, the push.
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 2), "the menu after the refusal"));
  ASSERT_TRUE(key("Up"));
  ASSERT_TRUE(game->awaitReady("menu", 15s));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(game->awaitReady("play", 15s));
  ASSERT_TRUE(key("Up"));
  ASSERT_TRUE(game->awaitReady("play", 15s));
  ASSERT_TRUE(key("Up"));
  ASSERT_TRUE(game->awaitReady("play", 15s));
  ASSERT_TRUE(key("Up"));
  model.loadLevel(&pack, 2);
  ASSERT_TRUE(game->awaitReady("outcome", 15s)) << game->err();
  ASSERT_TRUE(key("space"));
  const std::vector<int> solved = {-1, 2, -1};
  // The win goes on round the end to board 1, past the broken board 3.
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 0, solved), "the tick and the best of 2"));
  ASSERT_TRUE(exitFromMenuAt(0));
  ASSERT_TRUE(game->ends(10s)) << "the game did not end after Exit";
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
  EXPECT_EQ(game->err(), "");

  // Kept under the collection's title, for the board's record: the next
  // start shows it, under another name of the file as well.
  const std::string progress = lvbytes::readFile(dir.path("share/isobox/progress"));
  EXPECT_NE(progress.find("Test boards\t2\t"), std::string::npos) << progress;
  ASSERT_EQ(rename(file.c_str(), dir.path("renamed.xsb").c_str()), 0);
  startGame({"-w", dir.path("renamed.xsb")});
  ASSERT_TRUE(readyAndShows("menu", wintest::levelMenuPicture(entries, 0, solved), "the best after a restart"));
  ASSERT_TRUE(nudgePointer());
  ASSERT_TRUE(exitFromMenuAt(0));
  ASSERT_TRUE(game->ends(10s));
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
}

// A file that is no file of levels ends the start with one line naming it
// and what was expected, and status 1.
TEST_F(OpenWindow, AFileOfJunkIsOneLineAndStatusOne) {
  std::string junk(64 << 10, '\0');
  for (size_t i = 0; i < junk.size(); i++) junk[i] = static_cast<char>((i * 7919) >> 3);
  dir.write("junk.xsb", junk);
  startGame({"-w", "junk.xsb"});
  // Under X the message also comes up in a box that waits for the user.
  const bool box = !game->ends(3s);
  if (box) {
    EXPECT_TRUE(wintest::confirmMessageBox());
  }
  ASSERT_TRUE(game->ends(10s)) << "the game did not end after its message";
  EXPECT_EQ(game->exitStatus(), 1);
  EXPECT_EQ(game->err(),
            "isobox: Unable to open the level pack \"junk.xsb\": not a level pack, a level file, a level text or a 2D "
            "Sokoban collection\n");
  std::printf("[ message  ] box %s\n", box ? "confirmed" : "none");
}

// What a player with a big collection waits for: Microban's 155 boards, as
// Debian's cavepacker-data has them one board a file, in one file, opened
// to the game's menu. The time and the memory are said, not held to a
// figure (bench/levelsfile_bench.cpp measures the opening itself).
TEST_F(OpenWindow, MicrobansHundredAndFiftyFiveBoardsOpenToTheMenu) {
  const std::string maps = "/usr/share/games/cavepacker/maps/";
  std::string all;
  int boards = 0;
  for (int n = 1; n <= 155; n++) {
    char name[64];
    std::snprintf(name, sizeof name, "microban01_%04d.sok", n);
    std::ifstream in(maps + name, std::ios::binary);
    if (!in) break;
    all += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    boards++;
  }
  if (boards != 155) GTEST_SKIP() << "no Microban under " << maps << " (apt-get install cavepacker-data)";
  dir.write("microban.txt", all);
  dir.write("standard.pck", lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck"));
  // The standard pack first, for what the start takes whatever it plays.
  for (const char *file : {"standard.pck", "microban.txt"}) {
    const auto begun = std::chrono::steady_clock::now();
    startGame({"-w", file});
    ASSERT_TRUE(game->awaitReady("menu", 30s)) << game->err();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    const std::string status = lvbytes::readFile("/proc/" + std::to_string(game->pid) + "/status");
    auto field = [&](const char *name) {
      const size_t at = status.find(name);
      return at == std::string::npos ? std::string("?") : status.substr(at, status.find('\n', at) - at);
    };
    std::printf("[ measured ] %s (%zu bytes): start to the menu in %lld ms; %s, %s\n", file,
                lvbytes::readFile(dir.path(file)).size(), static_cast<long long>(took.count()),
                field("VmHWM:").c_str(), field("VmRSS:").c_str());
    if (std::string(file) == "microban.txt") break;
    ASSERT_TRUE(nudgePointer());
    ASSERT_TRUE(exitFromMenuAt(0));
    ASSERT_TRUE(game->ends(10s));
  }
  LevelManager pack;
  std::string why;
  ASSERT_EQ(openLevelsFile(dir.path("microban.txt"), pack, nullptr, &why), 0) << why;
  ASSERT_EQ(pack.levelCount, 155);
  EXPECT_EQ(pack.levelNames[0], "Level 1");
  EXPECT_EQ(pack.levelNames[153], "Take the long way home.");
  std::vector<std::string> menu(pack.levelNames);
  menu.push_back("");
  menu.push_back("Exit");
  ASSERT_TRUE(shows(wintest::levelMenuPicture(menu, 0), "the menu of Microban"));
  ASSERT_TRUE(nudgePointer());
  ASSERT_TRUE(exitFromMenuAt(0));
  ASSERT_TRUE(game->ends(10s));
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
}

}  // namespace
