// The choice of the graphics mode, with the library's mode calls replaced
// by a script, and the remembered full-screen depth in data/fsgfx.cfg.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <fstream>
#include <functional>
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
  // The desktop before any mode (0 x 0: unknown), and whether a 640x480
  // full-screen mode really switches the display; a size in `refused`
  // fails whatever the depth.
  int desktopW = 1920, desktopH = 1080;
  bool switches = true;
  std::vector<std::string> refused;
  int sizeAsked = 0;
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  std::vector<std::string> notices;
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
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  script->calls.push_back(kind + " " + size);
  for (const std::string &r : script->refused)
    if (r == size) return -1;
  for (int d : script->working)
    if (d == script->depth) return 0;
  return -1;
}
int fakeScreenDepth() { return script->depth; }
void fakeMessage(const char *text) { script->messages.push_back(text); }
bool fakeDesktopSize(int *w, int *h) {
  script->sizeAsked++;
  *w = script->desktopW;
  *h = script->desktopH;
  return script->desktopW > 0;
}
bool fakeShows640x480() { return script->switches; }
void fakeNotice(const char *text) { script->notices.push_back(text); }
const ModeCalls fake = {fakeDesktop, fakeSetDepth,    fakeSetMode,       fakeScreenDepth,
                        fakeMessage, fakeDesktopSize, fakeShows640x480, fakeNotice};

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
    showAt(Placement());
  }
  void TearDown() override {
    showAt(Placement());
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
  EXPECT_EQ(s.sizeAsked, 0) << "plain -w asks for nothing more than it did";
  EXPECT_EQ(shownPlacement(), Placement());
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

// A FIFO in the file's place held the start up for good; a device or a
// socket is no file of ours either. Each is said in one line, the depths
// are tried as if there were no file, and it is left as it was.
TEST_F(ModeChoice, FullScreenLeavesWhatIsNoRegularFileAlone) {
  alarm(60);  // a start that waits on the FIFO ends the test as a failure
  struct Row {
    const char *what, *kind;
    std::function<int()> make;
  } rows[] = {
      {"a FIFO", "a FIFO", [] { return mkfifo("data/fsgfx.cfg", 0644); }},
      {"a link to /dev/zero", "a character device", [] { return symlink("/dev/zero", "data/fsgfx.cfg"); }},
      {"a link to /dev/null", "a character device", [] { return symlink("/dev/null", "data/fsgfx.cfg"); }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::remove("data/fsgfx.cfg");
    ASSERT_EQ(r.make(), 0);
    s.calls.clear();
    s.notices.clear();
    s.working = {24};
    EXPECT_TRUE(openGraphicsMode(false, fake));
    EXPECT_EQ(s.calls, (V{"depth 32", "full 640x480", "depth 24", "full 640x480"}));
    EXPECT_EQ(s.notices, V{std::string("data/fsgfx.cfg: it is ") + r.kind +
                           ", not a regular file, so the screen depth that worked is neither read from it nor "
                           "remembered in it"});
    struct stat st;
    ASSERT_EQ(lstat("data/fsgfx.cfg", &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "it was deleted or written";
  }
  alarm(0);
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

// The window for each --scale on a few desktops: its size, where the
// picture goes, and a word when the factor asked for was too large.
TEST_F(ModeChoice, WindowAtEachFactor) {
  struct Row {
    int requested, desktopW, desktopH;
    const char *mode;
    int scale;
    std::vector<std::string> notices;
  } rows[] = {
      {1, 1920, 1080, "window 640x480", 1, {}},
      {2, 1920, 1080, "window 1280x960", 2, {}},
      {2, 1280, 960, "window 1280x960", 2, {}},
      {scaleAuto, 1280, 1024, "window 640x480", 1, {}},
      {scaleAuto, 2048, 1536, "window 1920x1440", 3, {}},
      {scaleAuto, 0, 0, "window 640x480", 1, {}},
      {3, 1920, 1080, "window 1280x960", 2, {"--scale 3 does not fit the 1920x1080 desktop; playing at --scale 2"}},
      {6, 0, 0, "window 3840x2880", 6, {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.requested) + " on " + std::to_string(r.desktopW) + "x" + std::to_string(r.desktopH));
    s.calls.clear();
    s.notices.clear();
    s.sizeAsked = 0;
    s.desktopW = r.desktopW;
    s.desktopH = r.desktopH;
    s.working = {32};
    EXPECT_TRUE(openGraphicsMode(true, fake, r.requested));
    EXPECT_EQ(s.calls, (V{"desktop", "depth 32", r.mode}));
    EXPECT_EQ(shownPlacement(), (Placement{r.scale, 0, 0}));
    EXPECT_EQ(s.notices, r.notices);
    EXPECT_EQ(s.sizeAsked, r.requested == 1 ? 0 : 1);
    EXPECT_TRUE(s.messages.empty());
  }
  // An unknown desktop depth tries the list at the window's size.
  s.calls.clear();
  s.desktop = 0;
  s.desktopW = 1920, s.desktopH = 1080;
  s.working = {24};
  EXPECT_TRUE(openGraphicsMode(true, fake, 2));
  EXPECT_EQ(s.calls, (V{"desktop", "depth 32", "window 1280x960", "depth 24", "window 1280x960"}));
  EXPECT_FALSE(cfgExists());
}

// Where a 640x480 full screen leaves the desktop at its own size, the game
// opens that size at the depth that worked and fills it; the depth is
// chosen and remembered exactly as before.
TEST_F(ModeChoice, FullScreenFillsADesktopThatKeepsItsSize) {
  s.switches = false;
  s.working = {32};
  EXPECT_TRUE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 32", "full 640x480", "full 1920x1080"}));
  EXPECT_EQ(shownPlacement(), (Placement{2, 320, 60}));
  EXPECT_EQ(cfg(), "32");
  EXPECT_EQ(s.sizeAsked, 1);

  // A remembered depth that works: the same, and the file stays as it is.
  s.calls.clear();
  s.working = {16};
  writeCfg("16");
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime("data/fsgfx.cfg", &old), 0);
  EXPECT_TRUE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 16", "full 640x480", "full 1920x1080"}));
  struct stat after;
  ASSERT_EQ(stat("data/fsgfx.cfg", &after), 0);
  EXPECT_EQ(after.st_mtime, 1000000000);
  EXPECT_TRUE(s.notices.empty());
  EXPECT_TRUE(s.messages.empty());
}

TEST_F(ModeChoice, FullScreenFactorForEachDesktopAndRequest) {
  struct Row {
    int requested, desktopW, desktopH;
    bool switches;
    V modes;
    Placement placed;
    std::vector<std::string> notices;
  } rows[] = {
      // Below twice the picture the library's own centring stays.
      {scaleNotGiven, 1024, 768, false, {"full 640x480"}, Placement(), {}},
      {scaleNotGiven, 2048, 1536, false, {"full 640x480", "full 2048x1536"}, {3, 64, 48}, {}},
      {scaleAuto, 1920, 1080, false, {"full 640x480", "full 1920x1080"}, {2, 320, 60}, {}},
      {2, 2048, 1536, false, {"full 640x480", "full 2048x1536"}, {2, 384, 288}, {}},
      {1, 1920, 1080, false, {"full 640x480"}, Placement(), {}},
      {3, 1920, 1080, false, {"full 640x480", "full 1920x1080"}, {2, 320, 60},
       {"--scale 3 does not fit the 1920x1080 screen; playing at --scale 2"}},
      // Without the desktop's size there is nothing to fill.
      {scaleNotGiven, 0, 0, false, {"full 640x480"}, Placement(), {}},
      // A display that switches to 640x480 shows the seed's picture.
      {scaleNotGiven, 1920, 1080, true, {"full 640x480"}, Placement(), {}},
      {2, 1920, 1080, true, {"full 640x480"}, Placement(),
       {"--scale 2 does not fit the 640x480 screen; playing at --scale 1"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.requested) + " on " + std::to_string(r.desktopW) + "x" + std::to_string(r.desktopH) +
                 (r.switches ? ", switching" : ""));
    s.calls.clear();
    s.notices.clear();
    s.desktopW = r.desktopW;
    s.desktopH = r.desktopH;
    s.switches = r.switches;
    s.working = {32};
    EXPECT_TRUE(openGraphicsMode(false, fake, r.requested));
    V expected = {"depth 32"};
    expected.insert(expected.end(), r.modes.begin(), r.modes.end());
    EXPECT_EQ(s.calls, expected);
    EXPECT_EQ(shownPlacement(), r.placed);
    EXPECT_EQ(s.notices, r.notices);
  }
}

// A driver that refuses the desktop's size leaves the game where it was.
TEST_F(ModeChoice, FullScreenBackAt640x480WhenTheDesktopSizeIsRefused) {
  s.switches = false;
  s.working = {32};
  s.refused = {"1920x1080"};
  EXPECT_TRUE(openGraphicsMode(false, fake));
  EXPECT_EQ(s.calls, (V{"depth 32", "full 640x480", "full 1920x1080", "full 640x480"}));
  EXPECT_EQ(shownPlacement(), Placement());
  EXPECT_EQ(cfg(), "32");
  EXPECT_TRUE(s.messages.empty());
}

}  // namespace
