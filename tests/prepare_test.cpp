// The choice of the graphics mode, with the library's mode calls replaced
// by a script, and the remembered full-screen depth in data/fsgfx.cfg.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/prepare.h"
#include "support/world_fixture.h"

namespace {

// What the fake library does and what it was asked.
struct Script {
  int desktop = 32;
  std::vector<int> working;  // depths whose set_gfx_mode succeeds
  int depth = 0;
  std::vector<std::string> calls;
  std::vector<std::string> messages;
};
Script *script;

int fakeDesktop() {
  script->calls.push_back("desktop");
  return script->desktop;
}
void fakeSetDepth(int d) {
  script->depth = d;
  script->calls.push_back("depth " + std::to_string(d));
}
int fakeSetMode(int card, int w, int h) {
  std::string kind = card == GFX_AUTODETECT_WINDOWED ? "window" : card == GFX_AUTODETECT_FULLSCREEN ? "full" : "?";
  script->calls.push_back(kind + " " + std::to_string(w) + "x" + std::to_string(h));
  for (int d : script->working)
    if (d == script->depth) return 0;
  return -1;
}
int fakeScreenDepth() { return script->depth; }
void fakeMessage(const char *text) { script->messages.push_back(text); }
const ModeCalls fake = {fakeDesktop, fakeSetDepth, fakeSetMode, fakeScreenDepth, fakeMessage};

const char *windowMsg = "Unable to open a window on your desktop. Try fullscreen mode maybe?";
const char *fullMsg =
    "Unable to set any 640x480 fullscreen mode. Try using \"-w\" switch when running the program, this will try "
    "to open a 640x480 window instead.";

// Each test runs in a scratch directory with a data/ folder.
class ModeChoice : public testing::Test {
 protected:
  std::string dir, oldDir;
  Script s;
  void SetUp() override {
    ensureAllegro();
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf);
    char tmpl[] = "/tmp/isobox-mode-XXXXXX";
    dir = mkdtemp(tmpl);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    mkdir("data", 0755);
    script = &s;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static bool cfgExists() { return access("data/fsgfx.cfg", F_OK) == 0; }
  static std::string cfg() {
    std::ifstream in("data/fsgfx.cfg", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void writeCfg(const std::string &text) {
    std::ofstream out("data/fsgfx.cfg", std::ios::binary);
    out << text;
  }
  using V = std::vector<std::string>;
};

TEST_F(ModeChoice, WindowUsesTheDesktopDepthOnly) {
  s.desktop = 24;
  s.working = {24};
  EXPECT_TRUE(openGraphicsMode(true, fake));
  EXPECT_EQ(s.calls, (V{"desktop", "depth 24", "window 640x480"}));
  EXPECT_FALSE(cfgExists());
}

TEST_F(ModeChoice, WindowRefusedAtTheDesktopDepthGivesTheMessageAtOnce) {
  s.desktop = 16;
  s.working = {32};
  writeCfg("32");
  EXPECT_FALSE(openGraphicsMode(true, fake));
  EXPECT_EQ(s.calls, (V{"desktop", "depth 16", "window 640x480"}));
  EXPECT_EQ(s.messages, V{windowMsg});
  EXPECT_EQ(cfg(), "32");  // the window path never touches the file
}

TEST_F(ModeChoice, WindowWithUnknownDesktopDepthTriesTheList) {
  s.desktop = 0;
  s.working = {16};
  EXPECT_TRUE(openGraphicsMode(true, fake));
  EXPECT_EQ(s.calls, (V{"desktop", "depth 32", "window 640x480", "depth 24", "window 640x480", "depth 16",
                        "window 640x480"}));
  EXPECT_FALSE(cfgExists());
  s.calls.clear();
  s.working = {};
  EXPECT_FALSE(openGraphicsMode(true, fake));
  EXPECT_EQ(s.calls.size(), 9u);
  EXPECT_EQ(s.messages, V{windowMsg});
  EXPECT_FALSE(cfgExists());
}

TEST_F(ModeChoice, FullScreenWithoutFileWritesTheDepthFound) {
  s.working = {24, 16};
  EXPECT_TRUE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 32", "full 640x480", "depth 24", "full 640x480"}));
  EXPECT_EQ(cfg(), "24");  // no line end
  EXPECT_TRUE(s.messages.empty());
}

TEST_F(ModeChoice, FullScreenRemembersAWorkingDepthWithoutRewriting) {
  s.working = {16};
  writeCfg("16");
  // Date the file far back: any rewrite would give it a new time.
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime("data/fsgfx.cfg", &old), 0);
  EXPECT_TRUE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 16", "full 640x480"}));
  EXPECT_EQ(cfg(), "16");
  struct stat after;
  ASSERT_EQ(stat("data/fsgfx.cfg", &after), 0);
  EXPECT_EQ(after.st_mtime, 1000000000);
}

TEST_F(ModeChoice, FullScreenRememberedDepthThatFails) {
  struct Row { const char *content; V calls; } rows[] = {
      {"15", {"depth 15", "full 640x480", "depth 32", "full 640x480"}},
      {"not a number", {"depth 32", "full 640x480"}},
      {"", {"depth 32", "full 640x480"}},
      {"7", {"depth 32", "full 640x480"}},
  };
  for (auto &r : rows) {
    SCOPED_TRACE(r.content);
    s.calls.clear();
    s.working = {32};
    writeCfg(r.content);
    EXPECT_TRUE(openGraphicsMode(false, fake));
    EXPECT_EQ(s.calls, r.calls);
    EXPECT_EQ(cfg(), "32");
  }
}

TEST_F(ModeChoice, FullScreenNothingWorks) {
  writeCfg("24");
  s.working = {};
  EXPECT_FALSE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 24", "full 640x480", "depth 32", "full 640x480", "depth 24", "full 640x480",
                        "depth 16", "full 640x480", "depth 15", "full 640x480"}));
  EXPECT_EQ(s.messages, V{fullMsg});
  EXPECT_FALSE(cfgExists());  // deleted, and not written again
  s.calls.clear();
  s.messages.clear();
  EXPECT_FALSE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls.size(), 8u);
  EXPECT_FALSE(cfgExists());
}

}  // namespace
