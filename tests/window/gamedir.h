// What the tests that play the real game in its window from a scratch
// directory share: the headless catalogue their model draws with and the X
// display checked, every program they start guarded and a watchdog armed,
// the game's data files copied into the directory (with a levels/ beside
// them), the pointer parked over the window, the game started there, and
// the bounded look at what the window shows. Header only: it needs the
// test's ISOBOX_SOURCE_DIR and ISOBOX_GAME_PATH.
#ifndef ISOBOX_TESTS_WINDOW_GAMEDIR_H
#define ISOBOX_TESTS_WINDOW_GAMEDIR_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "window/processes.h"
#include "window/screen.h"

#ifndef ISOBOX_SOURCE_DIR
#error "ISOBOX_SOURCE_DIR must name the source tree"
#endif
#ifndef ISOBOX_GAME_PATH
#error "ISOBOX_GAME_PATH must name the game binary"
#endif

namespace wintest {

// Where the pointer waits: over the window, so that it has the keyboard
// focus without a window manager, and away from the buttons.
constexpr int parkX = 600, parkY = 300;

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(catalogue) << "cannot load the data files into the headless catalogue";
    ASSERT_TRUE(xscreen().ok()) << "cannot open the X display";
    guardStartedGroups();
    alarm(300);
    mkdir(dir.path("data").c_str(), 0755);
    mkdir(dir.path("levels").c_str(), 0755);
    // Every data file the game loads, whatever they are.
    const std::string data = std::string(ISOBOX_SOURCE_DIR) + "/data/";
    for (const std::string &f : lvbytes::filesIn(data))
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".dat") == 0) dir.write("data/" + f, lvbytes::readFile(data + f));
    ASSERT_TRUE(xdoing("mouseup 1 mousemove " + std::to_string(parkX) + " " + std::to_string(parkY)));
  }
  void TearDown() override { alarm(0); }

  // The game started on `args` in the scratch directory, with its progress
  // and settings kept there too, a sound device that plays to nowhere, and
  // `more` in its environment besides; its ready lines come through the
  // driver's pipe.
  void startGame(const std::vector<std::string> &args, const Env &more = {}) {
    std::vector<std::string> argv{ISOBOX_GAME_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Env env{{"XDG_DATA_HOME", dir.path("share")},
            {"XDG_CONFIG_HOME", dir.path("config")},
            {"ALSA_CONFIG_PATH", std::string(ISOBOX_SOURCE_DIR) + "/tests/window/alsa-silent-device.conf"}};
    for (const auto &[name, value] : more) env[name] = value;
    game = std::make_unique<StartedProgram>(argv, dir.path(""), env, dir.path("stdout.txt"), dir.path("stderr.txt"));
  }

  // The X server shows a frame a moment after the game has handed it over:
  // looked at until it does, bounded.
  ::testing::AssertionResult shows(const Picture &expected, const std::string &what,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Picture now;
    if (waitForPicture(expected, View(), limit, std::chrono::milliseconds(10), &now))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never showed " << what << ": " << differences(now, expected);
  }

  // A step of the pointer off its park and back, so that the game's mouse
  // driver learns where it is.
  static ::testing::AssertionResult nudgePointer() {
    return xdoing("mousemove " + std::to_string(parkX + 1) + " " + std::to_string(parkY + 1) + " mousemove " +
                  std::to_string(parkX) + " " + std::to_string(parkY));
  }

  // The model's Game takes its button images from the catalogue, so the
  // catalogue comes first.
  bool catalogue = testart::catalogueLoaded(ISOBOX_SOURCE_DIR);
  lvbytes::TempDir dir;
  std::unique_ptr<StartedProgram> game;
};

}  // namespace wintest

#endif
