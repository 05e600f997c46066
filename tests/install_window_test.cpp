// The installed game. Each test installs this build tree with
// `cmake --install` into a scratch prefix and runs what a user runs: the
// launcher bin/isobox, from a directory of its own, with HOME and
// XDG_DATA_HOME pointed into the scratch tree. The game's window is read
// back from the X server and held against the level menu drawn headless
// from the installed files; keys come through xdotool, each once the game
// has said on its ready pipe that it waits for one.
//
// Every wait is bounded and every started process is killed with its whole
// process group when its test ends.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "shell/prepare.h"
#include "support/level_bytes.h"
#include "window/processes.h"
#include "window/screen.h"
#include "window/xserver.h"

#ifndef ISOBOX_CMAKE
#error "ISOBOX_CMAKE must name the cmake program"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = ::testing::AssertionResult;
using wintest::Env;
using wintest::guardStartedGroups;
using wintest::Picture;
using wintest::xdo;
using wintest::xscreen;

const std::vector<std::string> kDataFiles = {"maintiles.dat", "player.dat", "fonts.dat",       "backs.dat",
                                             "marked.dat",    "sounds.dat", "LICENSE-font.txt"};
const std::vector<std::string> kLevelFiles = {"standard.pck", "standard.hints", "challenge.pck", "challenge.hints"};
const int kIconSizes[] = {32, 48, 64, 128, 256};

std::string source(const std::string &rel) { return std::string(ISOBOX_SOURCE_DIR) + "/" + rel; }
std::string readFile(const std::string &path) { return lvbytes::readFile(path); }

// ------------------------------------------------------------ processes

// One program in its own process group, in a given working directory,
// its output caught in two files beside the scratch tree.
class Started : public wintest::StartedProgram {
 public:
  Started(const std::vector<std::string> &argv, const std::string &cwd, const Env &env, const std::string &logBase)
      : StartedProgram(argv, cwd, env, logBase + ".out", logBase + ".err") {}
};

// ------------------------------------------------------------ the scratch tree

// A scratch directory whose paths contain spaces, as users' paths may.
class Scratch {
 public:
  std::string path(const std::string &rel) const { return dir.path(rel); }
  std::string mkdirs(const std::string &rel) const {
    std::error_code ec;
    fs::create_directories(path(rel), ec);
    return path(rel);
  }
  std::string log(const std::string &what) const { return path("log-" + what); }

 private:
  lvbytes::TempDir dir;
};

struct Finished {
  int status;
  std::string out, err;
};

Finished runToEnd(const std::vector<std::string> &argv, const std::string &cwd, const Env &env,
                  const std::string &logBase, std::chrono::seconds limit = 120s) {
  Started r(argv, cwd, env, logBase);
  if (!r.ends(limit)) return {-1, "", "did not end within the limit"};
  return {r.exitStatus(), r.out(), r.err()};
}

Result installTo(const Scratch &s, const std::string &prefix) {
  Finished f = runToEnd({ISOBOX_CMAKE, "--install", ISOBOX_BINARY_DIR, "--prefix", prefix}, s.path(""), {},
                        s.log("install"));
  if (f.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cmake --install into " << prefix << " failed with " << f.status << ":\n"
                                       << f.out << f.err;
}

// Every file and link below `root`, as paths relative to it (directories
// are not listed).
std::set<std::string> treeOf(const std::string &root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory() && !it->is_symlink()) continue;
    out.insert(it->path().lexically_relative(root).string());
  }
  return out;
}

std::set<std::string> expectedInstall() {
  std::set<std::string> e = {"bin/isobox", "bin/isobox-tool", "libexec/isobox/isobox",
                             "share/applications/isobox.desktop", "share/metainfo/" ISOBOX_APPSTREAM_ID ".metainfo.xml",
                             "share/man/man6/isobox.6.gz", "share/man/man6/isobox-tool.6.gz"};
  for (const std::string &f : kLevelFiles) e.insert("share/isobox/levels/" + f);
  for (const std::string &f : kDataFiles) e.insert("share/isobox/data/" + f);
  for (int size : kIconSizes) {
    const std::string n = std::to_string(size);
    e.insert("share/icons/hicolor/" + n + "x" + n + "/apps/isobox.png");
  }
  return e;
}

// The arguments that the desktop entry at `path` gives the launcher in its
// action "challenge"; none when it has no such action or the action does
// not start the launcher by its name, as a desktop finds it on PATH.
std::vector<std::string> challengeArguments(const std::string &path) {
  const std::string entry = readFile(path);
  std::smatch exec;
  if (!std::regex_search(entry, exec, std::regex("\n\\[Desktop Action challenge\\]\n(?:[^\n]*\n)*?Exec=([^\n]*)\n")))
    return {};
  std::istringstream words(exec[1].str());
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  if (args.size() < 2 || args.front() != "isobox") return {};
  args.erase(args.begin());
  return args;
}

bool isLink(const std::string &p) { return fs::is_symlink(fs::symlink_status(p)); }
std::string linkTarget(const std::string &p) {
  std::error_code ec;
  return fs::read_symlink(p, ec).string();
}

// ------------------------------------------------------------ the window

// The level menu as the game draws it for the pack at `packPath`, drawn
// here headless with the font of the data files in `dataDir`.
class MenuPictures {
 public:
  MenuPictures(const std::string &dataDir, const std::string &packPath) {
    lvbytes::startHeadless();
    set_color_depth(32);
    fonts = load_datafile((dataDir + "/fonts.dat").c_str());
    LevelManager pack;
    if (!fonts || openLevelsFile(packPath, pack, nullptr, nullptr) != 0) return;
    fonts_df = fonts;
    get_fonts();
    for (int i = 0; i < pack.levelCount; i++) entries.push_back(pack.levelNames[i]);
    entries.push_back("");
    entries.push_back("Exit");
    ready = futuraFont != nullptr;
  }
  ~MenuPictures() {
    fonts_df = nullptr;
    futuraFont = nullptr;
    mouseSprite = nullptr;
    for (auto &b : buttonSprite) b = nullptr;
    if (fonts) unload_datafile(fonts);
  }
  bool ready = false;
  std::vector<std::string> entries;
  int exitEntry() const { return int(entries.size()) - 1; }

  Picture at(int selected) { return wintest::levelMenuPicture(entries, selected); }

 private:
  DATAFILE *fonts = nullptr;
};

// ------------------------------------------------------------ the tests

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    guardStartedGroups();
    alarm(400);
    ASSERT_TRUE(install());
  }
  void TearDown() override { alarm(0); }
  // Installs the game for the test and says where: `cmake --install` into
  // the scratch tree, unless a fixture installs it otherwise.
  virtual Result install() {
    prefix = scratch.path("pre fix");
    return installTo(scratch, prefix);
  }

  std::string bin(const std::string &rel = "isobox") const { return prefix + "/" + binDir + "/" + rel; }
  std::string share(const std::string &rel) const { return prefix + "/" + shareDir + "/" + rel; }

  Scratch scratch;
  std::string prefix, binDir = "bin", shareDir = "share/isobox";
};

class InstalledWindow : public Installed {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xscreen().ok()) << "cannot open the X display";
    // The games started here find a sound device that plays to nowhere.
    setenv("ALSA_CONFIG_PATH", (std::string(ISOBOX_SOURCE_DIR) + "/tests/window/alsa-silent-device.conf").c_str(), 1);
    Installed::SetUp();
    if (HasFatalFailure()) return;
    menus = std::make_unique<MenuPictures>(share("data"), share("levels/standard.pck"));
    ASSERT_TRUE(menus->ready) << "cannot draw the level menu from the installed files";
    // Without a window manager the keyboard focus follows the pointer.
    ASSERT_TRUE(xdo("mouseup 1 mousemove 600 300"));
  }

  // Starts the launcher and waits until the window shows the menu at its
  // first entry where `at` says (the root's origin unless it says otherwise).
  Result start(const std::vector<std::string> &args, const std::string &cwd, const Env &env,
               wintest::View at = wintest::View()) {
    std::vector<std::string> argv = {launcher};
    argv.insert(argv.end(), args.begin(), args.end());
    game = std::make_unique<Started>(argv, cwd, env, scratch.log("game-" + std::to_string(++runs)));
    view = at;
    Result r = game->awaitReady("menu", 15s);
    if (r) r = shows(menus->at(0), "the level menu");
    if (!r) return r << "\nstderr of the launcher: " << game->err();
    return ::testing::AssertionSuccess();
  }
  Result shows(const Picture &expected, const std::string &what) {
    Picture shown;
    if (wintest::waitForPicture(expected, view, 15s, 20ms, &shown)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen at (" << view.x << ", " << view.y << ") enlarged "
                                         << view.scale << " times never showed " << what << ": "
                                         << wintest::differences(shown, expected);
  }
  // Up from the first entry wraps to "Exit"; Enter there ends the game.
  void exitThroughTheMenu() {
    ASSERT_TRUE(xdo("mousemove 601 301 mousemove 600 300 key Up"));
    ASSERT_TRUE(game->awaitReady("menu"));
    ASSERT_TRUE(shows(menus->at(menus->exitEntry()), "the highlight on Exit"));
    ASSERT_TRUE(xdo("key Return"));
    ASSERT_TRUE(game->ends(10s)) << "the game did not end after Exit";
    EXPECT_EQ(game->exitStatus(), 0) << game->err();
  }
  // The run directory holds the links to the installed files and nothing
  // else but `extra` (names under data/ that are real files).
  void expectRunDirectory(const std::string &run, const std::string &installedShare,
                          const std::set<std::string> &extra = {}) {
    std::set<std::string> expected = {"levels"};
    for (const std::string &f : kDataFiles) expected.insert("data/" + f);
    for (const std::string &f : extra) expected.insert("data/" + f);
    std::set<std::string> found;
    for (const std::string &p : treeOf(run))
      if (p.rfind("levels/", 0) != 0) found.insert(p);  // not the files behind the link
    EXPECT_EQ(found, expected);
    for (const std::string &f : kDataFiles) {
      const std::string p = run + "/data/" + f;
      EXPECT_TRUE(isLink(p)) << p;
      EXPECT_EQ(linkTarget(p), installedShare + "/data/" + f);
    }
    EXPECT_TRUE(isLink(run + "/levels"));
    EXPECT_EQ(linkTarget(run + "/levels"), installedShare + "/levels");
  }

  std::string launcher = "";
  std::unique_ptr<MenuPictures> menus;
  std::unique_ptr<Started> game;
  int runs = 0;
  wintest::View view;
};

TEST_F(Installed, TheTreeHoldsTheGameItsFilesTheDesktopEntryAndTheIconsAndNothingElse) {
  EXPECT_EQ(treeOf(prefix), expectedInstall());
  for (const std::string &exe : {bin("isobox"), bin("isobox-tool"), prefix + "/libexec/isobox/isobox"})
    EXPECT_EQ(access(exe.c_str(), X_OK), 0) << exe << " is not executable";
  for (const std::string &f : kDataFiles)
    EXPECT_TRUE(readFile(share("data/" + f)) == readFile(source("data/" + f))) << f;
  for (const std::string &f : kLevelFiles)
    EXPECT_TRUE(readFile(share("levels/" + f)) == readFile(source("levels/" + f))) << f;
  // Each icon is the committed picture of the size its directory names.
  for (int size : kIconSizes) {
    const std::string n = std::to_string(size);
    const std::string png = readFile(prefix + "/share/icons/hicolor/" + n + "x" + n + "/apps/isobox.png");
    EXPECT_TRUE(png == readFile(source("desktop/icons/isobox-" + n + ".png"))) << n;
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&](size_t at) {
      return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
             uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), uint32_t(size));
    EXPECT_EQ(be32(20), uint32_t(size));
  }
  // The desktop entry is valid and starts the launcher by its name.
  const std::string entry = prefix + "/share/applications/isobox.desktop";
  Finished v = runToEnd({"/usr/bin/desktop-file-validate", entry}, scratch.path(""), {}, scratch.log("validate"));
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(v.out + v.err, "");
  const std::string text = readFile(entry);
  EXPECT_NE(text.find("\nExec=isobox\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=isobox\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nActions=challenge;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[Desktop Action challenge]\nName=Challenge levels\nExec=isobox --installed-pack challenge.pck\n"),
            std::string::npos)
      << text;
  // The installed level tool reads the installed packs, and the hints
  // beside them are theirs.
  Finished tool = runToEnd({bin("isobox-tool"), "info", share("levels/standard.pck")}, scratch.path(""), {},
                           scratch.log("tool"));
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_NE(tool.out.find("First steps"), std::string::npos) << tool.out;
  Finished hints = runToEnd({bin("isobox-tool"), "export", share("levels/challenge.pck")}, scratch.path(""), {},
                            scratch.log("export"));
  EXPECT_EQ(hints.status, 0) << hints.err;
  EXPECT_EQ(hints.err, "");
  EXPECT_NE(hints.out.find("name Point of no return\nhint Nothing leads back up to the roof"), std::string::npos)
      << hints.out.substr(0, 400);
  // Installing again over the same prefix changes nothing.
  ASSERT_TRUE(installTo(scratch, prefix));
  EXPECT_EQ(treeOf(prefix), expectedInstall());
}

TEST_F(InstalledWindow, LauncherStartsTheMenuFromAnotherDirectoryPassesItsArgumentsAndExits) {
  launcher = bin();
  const std::string home = scratch.mkdirs("home of user"), cwd = scratch.mkdirs("some where");
  ASSERT_TRUE(start({"-w", "--scale", "1", "-two words", ""}, cwd, {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}}));
  const std::string run = home + "/.local/share/isobox";
  // The launcher became the game: the same process, in the run directory,
  // with the arguments exactly as given.
  const std::string proc = "/proc/" + std::to_string(game->pid);
  EXPECT_EQ(fs::canonical(proc + "/exe").string(), fs::canonical(prefix + "/libexec/isobox/isobox").string());
  EXPECT_EQ(fs::canonical(proc + "/cwd").string(), run);
  const std::string cmdline = readFile(proc + "/cmdline");
  EXPECT_EQ(cmdline, std::string(prefix + "/libexec/isobox/isobox") + '\0' + "-w" + '\0' + "--scale" + '\0' + "1" +
                         '\0' + "-two words" + '\0' + '\0');
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  EXPECT_EQ(game->err(), "");
  expectRunDirectory(run, prefix + "/share/isobox");
  EXPECT_TRUE(treeOf(cwd).empty()) << "the launcher wrote into the caller's directory";
  EXPECT_EQ(treeOf(prefix), expectedInstall()) << "the game wrote into the installation";
}

// A pack named by a path relative to where the launcher is started is the
// one played, although the game runs in the run directory: the launcher
// hands it on made absolute, and a path to nothing too, which the game's
// message then names.
TEST_F(InstalledWindow, LauncherPlaysAPackGivenRelativeToTheCallersDirectory) {
  launcher = bin();
  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("caller dir");
  scratch.mkdirs("caller dir/my packs");
  const std::string mine = cwd + "/my packs/mine.pck";
  {
    lvbytes::TempDir made;
    lvbytes::ProgramRun r = lvbytes::runProgram(
        bin("isobox-tool"), {"import-xsb", made.write("b.xsb", "Title: Mine\n#####\n#@$.#\n#####\nTitle: Only\n"),
                             "--all", "-o", mine},
        made);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const Env env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}};
  menus.reset();  // the catalogue holds one font at a time
  menus = std::make_unique<MenuPictures>(share("data"), mine);
  ASSERT_TRUE(menus->ready);
  ASSERT_EQ(menus->entries.front(), "Only");
  ASSERT_TRUE(start({"-w", "./my packs/mine.pck"}, cwd, env));
  EXPECT_EQ(readFile("/proc/" + std::to_string(game->pid) + "/cmdline"),
            std::string(prefix + "/libexec/isobox/isobox") + '\0' + "-w" + '\0' + mine + '\0');
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  EXPECT_EQ(game->err(), "");

  // A collection itself goes the same way, told by the game from what it
  // holds.
  const std::string boards = cwd + "/my packs/boards.txt";
  std::ofstream(boards) << "; Mine\n#####\n#@$.#\n#####\n; Two\n######\n#@ $.#\n######\n";
  menus.reset();
  menus = std::make_unique<MenuPictures>(share("data"), boards);
  ASSERT_TRUE(menus->ready);
  ASSERT_EQ(menus->entries, (std::vector<std::string>{"Level 1", "Two", "", "Exit"}));
  ASSERT_TRUE(start({"-w", "my packs/boards.txt"}, cwd, env));
  EXPECT_EQ(readFile("/proc/" + std::to_string(game->pid) + "/cmdline"),
            std::string(prefix + "/libexec/isobox/isobox") + '\0' + "-w" + '\0' + boards + '\0');
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  EXPECT_EQ(game->err(), "");

  // A pack that is not there: the game's message with the path it was
  // given, in its box and on stderr.
  Started missing({bin(), "-w", "no such.pck"}, cwd, env, scratch.log("missing"));
  const std::string says = "Unable to open the level pack \"" + cwd + "/no such.pck\": the file cannot be opened.";
  pid_t box = -1;
  const std::string boxText = missing.waitMessageBox(15s, &box);
  ASSERT_GT(box, 0) << "no message box came; stderr: " << missing.err();
  EXPECT_NE(boxText.find(says), std::string::npos) << boxText;
  EXPECT_TRUE(wintest::confirmMessageBox());
  ASSERT_TRUE(missing.ends(15s)) << "the game did not end after its message";
  EXPECT_EQ(missing.exitStatus(), 1);
  EXPECT_NE(missing.err().find("isobox: " + says + "\n"), std::string::npos) << missing.err();
  EXPECT_EQ(treeOf(cwd), (std::set<std::string>{"my packs/boards.txt", "my packs/mine.pck"}))
      << "the launcher wrote into the caller's directory";
}

// The level editor's files, named relative to where the launcher is
// started, are the ones edited and saved: the launcher hands --edit FILE
// and --save-as NEW on made absolute, in both of their spellings, and the
// values of --size and --level as they are.
TEST_F(InstalledWindow, LauncherHandsTheEditorsFilesOnMadeAbsolute) {
  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("caller dir");
  scratch.mkdirs("caller dir/my levels");
  const std::string made = cwd + "/my levels/new.lvl";
  const Env env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}};
  game = std::make_unique<Started>(std::vector<std::string>{bin(), "-w", "--edit", "./my levels/new.lvl", "--size", "4x3x2"},
                                   cwd, env, scratch.log("edit"));
  ASSERT_TRUE(game->awaitReady("editor", 15s)) << game->err();
  EXPECT_EQ(readFile("/proc/" + std::to_string(game->pid) + "/cmdline"),
            std::string(prefix + "/libexec/isobox/isobox") + '\0' + "-w" + '\0' + "--edit" + '\0' + made + '\0' +
                "--size" + '\0' + "4x3x2" + '\0');
  ASSERT_TRUE(xdo("key F2"));
  ASSERT_TRUE(game->awaitReady("editor"));
  EXPECT_NE(readFile(made).find("name new\nheight 2\nlayer 0\n  #  #  #  #\n"), std::string::npos) << readFile(made);
  ASSERT_TRUE(xdo("key Escape"));
  ASSERT_TRUE(game->ends(10s));
  EXPECT_EQ(game->exitStatus(), 0) << game->err();

  // A level of the installed pack, to be saved over the level just made:
  // refused, in one line that names both files as the game was given them.
  const Finished refused =
      runToEnd({bin(), "-w", "--edit=" + share("levels/standard.pck"), "--level", "2", "--save-as=my levels/new.lvl"},
               cwd, env, scratch.log("refused"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "isobox: " + made + " exists: --save-as makes a new file and never writes over one\n");
  EXPECT_EQ(treeOf(cwd), std::set<std::string>{"my levels/new.lvl"});
}

// The desktop entry's action "Challenge levels", run as a desktop runs it
// (found on PATH) from anywhere, plays the installed challenges, also once
// the installation has moved; a bad name for the launcher's option stops it
// with one line.
TEST_F(InstalledWindow, TheChallengeActionPlaysTheInstalledChallengesWhereverThePrefixIs) {
  std::vector<std::string> args = challengeArguments(prefix + "/share/applications/isobox.desktop");
  ASSERT_FALSE(args.empty()) << readFile(prefix + "/share/applications/isobox.desktop");
  args.push_back("-w");  // on the suite's display, in a window

  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("anywhere");
  const char *path = std::getenv("PATH");
  for (const std::string &at : {prefix, scratch.mkdirs("moved") + "/prefix"}) {
    SCOPED_TRACE(at);
    if (at != prefix) fs::rename(prefix, at);
    launcher = at + "/bin/isobox";
    const Env env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt},
                     {"PATH", at + "/bin" + (path ? std::string(":") + path : "")}};
    menus.reset();  // the catalogue holds one font at a time
    menus = std::make_unique<MenuPictures>(at + "/share/isobox/data", at + "/share/isobox/levels/challenge.pck");
    ASSERT_TRUE(menus->ready);
    ASSERT_EQ(menus->entries.front(), "Point of no return");
    ASSERT_TRUE(start(args, cwd, env));
    ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
    EXPECT_EQ(game->err(), "");
  }
  Finished bad = runToEnd({launcher, "--installed-pack", "../standard.pck"}, cwd,
                          {{"HOME", home}, {"DISPLAY", std::nullopt}}, scratch.log("bad name"), 30s);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "isobox: --installed-pack takes the name of an installed level pack, such as challenge.pck, not "
            "\"../standard.pck\"\n");
}

TEST_F(InstalledWindow, AMovedPrefixWorksAndEachStartRenewsTheLinks) {
  const std::string xdg = scratch.mkdirs("xdg data home"), cwd = scratch.mkdirs("work dir");
  const std::string run = xdg + "/isobox";
  const Env env = {{"HOME", scratch.path("no home")}, {"XDG_DATA_HOME", xdg}};
  launcher = bin();
  ASSERT_TRUE(start({"-w"}, cwd, env));
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  expectRunDirectory(run, prefix + "/share/isobox");

  // The whole installation moves; in the run directory meanwhile a link of
  // a file that is no longer installed, a link gone stale, and files the
  // user made.
  const std::string moved = scratch.mkdirs("moved here") + "/the prefix";
  fs::rename(prefix, moved);
  fs::create_symlink(scratch.path("gone/old.dat"), run + "/data/old.dat");
  lvbytes::TempDir elsewhere;
  fs::remove(run + "/data/player.dat");
  fs::create_symlink(elsewhere.path("player.dat"), run + "/data/player.dat");
  {
    std::FILE *f = std::fopen((run + "/data/fsgfx.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("16", f);
    std::fclose(f);
  }
  launcher = moved + "/bin/isobox";
  ASSERT_TRUE(start({"-w"}, cwd, env));
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  expectRunDirectory(run, moved + "/share/isobox", {"fsgfx.cfg"});
  EXPECT_FALSE(isLink(run + "/data/old.dat"));
  EXPECT_EQ(readFile(run + "/data/fsgfx.cfg"), "16") << "a window start touches the remembered depth";
}

TEST_F(InstalledWindow, FullScreenStartRemembersTheDepthInTheRunDirectoryNotInThePrefix) {
  launcher = bin();
  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("cwd");
  // The picture fills the root as far as whole factors go, centred.
  ASSERT_TRUE(start({}, cwd, {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}}, xscreen().fullScreenView()));
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  const std::string run = home + "/.local/share/isobox";
  const std::string cfg = run + "/data/fsgfx.cfg";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(cfg))) << "no fsgfx.cfg of its own in the run directory";
  const std::string depth = readFile(cfg);
  EXPECT_TRUE(depth == "32" || depth == "24" || depth == "16" || depth == "15") << "fsgfx.cfg holds \"" << depth << "\"";
  expectRunDirectory(run, prefix + "/share/isobox", {"fsgfx.cfg"});
  EXPECT_EQ(treeOf(prefix), expectedInstall()) << "the game wrote into the installation";
  EXPECT_TRUE(treeOf(cwd).empty());
}

// The desktop entry's command, run as a desktop runs it (found on PATH),
// starts the game full screen, which fills a 1920 x 1080 desktop that keeps
// its size with the picture twice as large.
TEST_F(InstalledWindow, TheDesktopEntryFillsTheScreen) {
  const std::string entry = readFile(prefix + "/share/applications/isobox.desktop");
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=([^\n]*)\n"))) << entry;
  std::istringstream words(exec[1].str());
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  ASSERT_FALSE(args.empty());
  launcher = args.front();
  args.erase(args.begin());

  wintest::OwnXServer server(1920, 1080);
  ASSERT_TRUE(server.ok()) << server.failure();
  wintest::UsingDisplay on(server.name());
  ASSERT_TRUE(xdo("mousemove 600 300"));
  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("cwd");
  const char *path = std::getenv("PATH");
  const Env env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt},
                   {"PATH", prefix + "/bin" + (path ? std::string(":") + path : "")}};
  wintest::View twice;
  twice.x = 320, twice.y = 60, twice.scale = 2;
  ASSERT_TRUE(start(args, cwd, env, twice));
  EXPECT_EQ(xscreen().litOutside(320, 60, 1280, 960), 0) << "the screen around the picture is not black";
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
}

// Starts that cannot work end at once with status 1 and one clear line,
// before the game starts (no display is offered, so a game that did start
// would say so in words of its own).
TEST_F(Installed, LauncherReportsWhatKeepsItFromStarting) {
  const std::string cwd = scratch.mkdirs("cwd"), file = scratch.path("a file");
  {
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const std::string runWithFile = scratch.mkdirs("xdg/isobox");
  {
    std::FILE *f = std::fopen((runWithFile + "/data").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  struct Case {
    std::string what;
    Env env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"HOME is a file", {{"HOME", file}, {"XDG_DATA_HOME", std::nullopt}},
       "isobox: cannot create the run directory " + file + "/.local/share/isobox: "},
      {"XDG_DATA_HOME lies under a file", {{"HOME", scratch.path("")}, {"XDG_DATA_HOME", file + "/xdg"}},
       "isobox: cannot create the run directory " + file + "/xdg/isobox: "},
      {"data in the run directory is a file", {{"XDG_DATA_HOME", scratch.path("xdg")}},
       "isobox: cannot create the run directory " + runWithFile + ": "},
      {"neither HOME nor XDG_DATA_HOME", {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}},
       "isobox: neither HOME nor XDG_DATA_HOME is set"},
      {"a relative XDG_DATA_HOME and no HOME", {{"HOME", std::nullopt}, {"XDG_DATA_HOME", "rel"}},
       "isobox: neither HOME nor XDG_DATA_HOME is set"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Env env = c.env;
    env["DISPLAY"] = std::nullopt;
    Finished f = runToEnd({bin(), "-w"}, cwd, env, scratch.log("fail"), 30s);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err.rfind(c.message, 0), 0u) << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
    EXPECT_TRUE(treeOf(cwd).empty());
  }
  EXPECT_FALSE(fs::exists(cwd + "/rel")) << "a relative XDG_DATA_HOME was used";

  // An unwritable home stops the launcher too. Root writes anywhere, so as
  // root the launcher runs as the user nobody for this part.
  const std::string locked = scratch.mkdirs("locked home");
  chmod(locked.c_str(), 0555);
  std::vector<std::string> argv = {bin(), "-w"};
  const char *const runuser = "/usr/sbin/runuser";
  if (geteuid() == 0) {
    ASSERT_EQ(access(runuser, X_OK), 0) << "no runuser to run the launcher as an ordinary user";
    chmod(scratch.path("").c_str(), 0755);  // nobody must reach the prefix
    argv = {runuser, "-u", "nobody", "--", "/usr/bin/env", "-u", "XDG_DATA_HOME", "HOME=" + locked, bin(), "-w"};
  }
  Finished f = runToEnd(argv, cwd, {{"HOME", locked}, {"XDG_DATA_HOME", std::nullopt}, {"DISPLAY", std::nullopt}},
                        scratch.log("locked"), 30s);
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err.rfind("isobox: cannot create the run directory " + locked + "/.local/share/isobox: ", 0), 0u) << f.err;
  EXPECT_FALSE(fs::exists(locked + "/.local"));
}

TEST_F(Installed, LauncherReportsAnIncompleteInstallation) {
  const std::string cwd = scratch.mkdirs("cwd"), home = scratch.mkdirs("home");
  const Env env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}, {"DISPLAY", std::nullopt}};
  fs::rename(prefix + "/libexec", scratch.path("libexec aside"));
  Finished noGame = runToEnd({bin(), "-w"}, cwd, env, scratch.log("nogame"), 30s);
  EXPECT_EQ(noGame.status, 1);
  EXPECT_EQ(noGame.err, "isobox: the game program is missing: " + prefix + "/bin/../libexec/isobox/isobox\n");
  fs::rename(scratch.path("libexec aside"), prefix + "/libexec");

  fs::rename(prefix + "/share/isobox", scratch.path("share aside"));
  Finished noShare = runToEnd({bin(), "-w"}, cwd, env, scratch.log("noshare"), 30s);
  EXPECT_EQ(noShare.status, 1);
  EXPECT_EQ(noShare.err, "isobox: the game's files are missing: no directory " + prefix + "/bin/../share/isobox\n");
  EXPECT_FALSE(fs::exists(home + "/.local")) << "a run directory was made for a broken installation";
}

// ------------------------------------------------------------ the Debian package

// The game as the Debian package installs it: the launcher in /usr/games,
// the game in /usr/lib/games/isobox, its files in /usr/share/games/isobox.
// The package that the test package_build made of this build is unpacked
// with dpkg-deb into the scratch tree; with ISOBOX_PACKAGE_ROOT=/ (as
// scripts/check-deb.sh runs it) the cases play the package that is
// installed on this machine instead.
class PackageWindow : public InstalledWindow {
 protected:
  void SetUp() override {
    const char *installed = std::getenv("ISOBOX_PACKAGE_ROOT");
    if (installed && *installed) root = fs::path(installed).lexically_normal().string();
#ifdef ISOBOX_DEB
    if (root.empty()) deb = ISOBOX_DEB;
#endif
    if (root.empty() && deb.empty()) GTEST_SKIP() << "the package is built in the plain tree only";
    InstalledWindow::SetUp();
  }
  Result install() override {
    if (!deb.empty()) {
      root = scratch.path("package root");
      Finished x = runToEnd({"/usr/bin/dpkg-deb", "-x", deb, root}, scratch.path(""), {}, scratch.log("unpack"));
      if (x.status != 0) return ::testing::AssertionFailure() << "dpkg-deb -x " << deb << " failed: " << x.err;
    }
    if (!root.empty() && root.back() == '/') root.pop_back();  // "/" itself
    prefix = root + "/usr";
    binDir = "games";
    shareDir = "share/games/isobox";
    if (access(bin().c_str(), X_OK) != 0) return ::testing::AssertionFailure() << "no launcher " << bin();
    return ::testing::AssertionSuccess();
  }
  // The package's own directories, whose files the game must leave as
  // they are.
  std::set<std::string> packageFiles() const {
    std::set<std::string> out;
    for (const std::string dir : {"/lib/games/isobox", "/share/games/isobox"})
      for (const std::string &f : treeOf(prefix + dir)) out.insert(dir + "/" + f);
    return out;
  }

  std::string root, deb;
};

TEST_F(PackageWindow, TheLauncherPlaysWithTheGameAndTheFilesOfThePackage) {
  const std::set<std::string> before = packageFiles();
  ASSERT_TRUE(before.count("/share/games/isobox/levels/standard.pck")) << "nothing in " << prefix;
  launcher = bin();
  const std::string home = scratch.mkdirs("home"), cwd = scratch.mkdirs("elsewhere");
  ASSERT_TRUE(start({"-w"}, cwd, {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}}));
  const std::string proc = "/proc/" + std::to_string(game->pid);
  EXPECT_EQ(fs::canonical(proc + "/exe").string(), fs::canonical(prefix + "/lib/games/isobox/isobox").string());
  EXPECT_EQ(readFile(proc + "/cmdline"), prefix + "/lib/games/isobox/isobox" + '\0' + "-w" + '\0');
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  EXPECT_EQ(game->err(), "");
  expectRunDirectory(home + "/.local/share/isobox", prefix + "/share/games/isobox");
  EXPECT_EQ(packageFiles(), before) << "the game wrote into the package's directories";
  EXPECT_TRUE(treeOf(cwd).empty());
}

// The package's desktop entry, its action run as a desktop runs it (the
// launcher found on PATH), plays the package's challenges.
TEST_F(PackageWindow, TheDesktopEntrysActionPlaysThePackagedChallenges) {
  std::vector<std::string> args = challengeArguments(prefix + "/share/applications/isobox.desktop");
  ASSERT_FALSE(args.empty()) << readFile(prefix + "/share/applications/isobox.desktop");
  args.push_back("-w");

  menus.reset();  // the catalogue holds one font at a time
  menus = std::make_unique<MenuPictures>(share("data"), share("levels/challenge.pck"));
  ASSERT_TRUE(menus->ready);
  ASSERT_EQ(menus->entries.front(), "Point of no return");
  launcher = bin();
  const char *path = std::getenv("PATH");
  const Env env = {{"HOME", scratch.mkdirs("home")}, {"XDG_DATA_HOME", std::nullopt},
                   {"PATH", bin("") + (path ? std::string(":") + path : "")}};
  ASSERT_TRUE(start(args, scratch.mkdirs("anywhere"), env));
  ASSERT_NO_FATAL_FAILURE(exitThroughTheMenu());
  EXPECT_EQ(game->err(), "");
}

}  // namespace
