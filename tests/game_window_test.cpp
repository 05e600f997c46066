// The real isobox binary in a real X window. Each test lays out a scratch
// directory (the committed data files and a level pack of its own), starts
// the game there, drives it with xdotool as a player would and reads the
// window back from the X server. What the window shows is compared pixel
// for pixel with what our own renderer draws headless in this process for
// the same state, reached through the same turn functions the play loop
// uses (Game::settle and Game::handleKey).
//
// The game says on its ready pipe each time it begins to wait for the
// player (window/processes.h); the driver sends the next key or click only
// after that line, and then waits for the picture it expects. Every wait
// is bounded, and every game started here is killed (with its whole
// process group) when its test ends, so nothing can hang the suite.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/clicks.h"
#include "play/game.h"
#include "play/help.h"
#include "shell/options.h"
#include "shell/prepare.h"
#include "support/catalogue.h"
#include "support/clicking.h"
#include "support/level_bytes.h"
#include "widgets/helpers.h"
#include "window/processes.h"
#include "window/screen.h"
#include "window/xserver.h"
#include "world/level.h"

#ifndef ISOBOX_GAME_PATH
#error "ISOBOX_GAME_PATH must name the game binary"
#endif

namespace {

using lvbytes::deathLevel;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lvbytes::recordFromText;
using wintest::differences;
using wintest::fromBitmap;
using wintest::guardStartedGroups;
using wintest::Picture;
using wintest::xdo;
using wintest::xdoing;
using wintest::confirmMessageBox;
using wintest::xscreen;

// ------------------------------------------------------------ the levels

// Walk: the figure at (1, 1, 1) looks north; under the first camera the Up
// key means east. Up turns it, Up steps to (2, 1, 1), a third Up pushes the
// box onto the mark and completes the level.
const std::vector<std::vector<std::string>> walkLevel = {
    {"# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #"},
    {". . . . . .", ". P . B M .", ". . . . . .", ". . . . . ."},
};

// Nobody: a level without a figure.
const std::vector<std::vector<std::string>> nobodyLevel = {
    {"# # #", "# # #"},
    {". B .", ". M ."},
};

std::string brokenRecord() {
  std::string r = recordFromText(walkLevel).bytes();
  r[8] = 2;  // a version the reader does not know
  return r;
}

const std::vector<std::string> levelNames = {"Walk", "Death", "Broken", "Nobody"};
const int exitEntry = 5;  // four levels, the spacer, then "Exit"

std::string standardPack() {
  return lvbytes::pack("Window tests", {{"Walk", recordFromText(walkLevel).bytes()},
                                        {"Death", recordFromText(deathLevel).bytes()},
                                        {"Broken", brokenRecord()},
                                        {"Nobody", recordFromText(nobodyLevel).bytes()}});
}

// ------------------------------------------------------------ pictures

void savePpm(const Picture &p, const std::string &path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << Picture::W << " " << Picture::H << "\n255\n";
  for (uint32_t c : p.rgb) {
    char px[3] = {char(c >> 16), char(c >> 8), char(c)};
    out.write(px, 3);
  }
}

std::string artifactPath(const std::string &what) {
  std::string dir = std::string(ISOBOX_BINARY_DIR) + "/game_window_artifacts";
  mkdir(dir.c_str(), 0755);
  const auto *info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  for (char &c : name)
    if (c == '/') c = '_';
  return dir + "/" + name + "-" + what;
}

// Where the game's picture sits on the root and how much it is enlarged:
// the origin for a window, centred for the full screen.
wintest::View view;

// Picture pixels left out of the comparisons while set: where an enlarged
// pointer lies across the picture's squares, from (x0, y0) to (x1, y1).
struct Blank {
  int x0, y0, x1, y1;
};
std::optional<Blank> blanked;

Picture apartFromBlank(Picture p) {
  if (!blanked) return p;
  for (int y = std::max(0, blanked->y0); y <= std::min(Picture::H - 1, blanked->y1); y++)
    for (int x = std::max(0, blanked->x0); x <= std::min(Picture::W - 1, blanked->x1); x++) p.rgb[y * Picture::W + x] = 0;
  return p;
}

Picture shownNow() { return apartFromBlank(xscreen().grab(view)); }

// Waits, bounded, until the window shows exactly `expected`. On a timeout
// both pictures are saved next to the build for a look.
::testing::AssertionResult shows(const Picture &expectedWhole, const std::string &what,
                                 std::chrono::milliseconds limit = 10s) {
  static int serial = 0;
  const Picture expected = apartFromBlank(expectedWhole);
  Picture shown;
  const auto end = Clock::now() + limit;
  for (;;) {
    shown = shownNow();
    if (shown == expected) return ::testing::AssertionSuccess();
    if (Clock::now() > end) break;
    std::this_thread::sleep_for(10ms);
  }
  std::string base = artifactPath(std::to_string(++serial));
  savePpm(shown, base + "-shown.ppm");
  savePpm(expected, base + "-expected.ppm");
  return ::testing::AssertionFailure() << "the window never showed " << what << ": " << differences(shown, expected)
                                       << " (pictures in " << base << "-*.ppm)";
}

// The window keeps showing `expected` for the whole span.
::testing::AssertionResult keepsShowing(const Picture &expectedWhole, const std::string &what,
                                        std::chrono::milliseconds span = 400ms) {
  const Picture expected = apartFromBlank(expectedWhole);
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    Picture shown = shownNow();
    if (!(shown == expected))
      return ::testing::AssertionFailure() << "the window stopped showing " << what << ": "
                                           << differences(shown, expected);
    std::this_thread::sleep_for(20ms);
  }
  return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------ the catalogue

// Our own renderer, headless, with the very data files the game loads.
bool catalogueLoaded() { return testart::catalogueLoaded(ISOBOX_SOURCE_DIR); }

// What the screen holds: sparescreen as the last copy left it, with the
// mouse pointer on top when it is shown.
Picture screenOf(bool pointer, int mx, int my) {
  if (!pointer) return fromBitmap(sparescreen);
  BITMAP *b = create_bitmap(640, 480);
  blit(sparescreen, b, 0, 0, 0, 0, 640, 480);
  // The library's pointer focus is (1, 1) unless the program sets another.
  draw_sprite(b, mouseSprite, mx - 1, my - 1);
  Picture p = fromBitmap(b);
  destroy_bitmap(b);
  return p;
}

// The names of the levels of the pack the game plays: the scratch
// directory's standard pack unless a test plays another.
std::vector<std::string> menuNames = levelNames;

// `bests`: the fewest moves of each level solved so far, -1 for one not
// solved.
Picture menuPicture(int selected, const std::vector<int> &bests = {}) {
  std::vector<std::string> entries = menuNames;
  entries.push_back("");
  entries.push_back("Exit");
  return wintest::levelMenuPicture(entries, selected, bests);
}

// A picture with the mouse pointer drawn on it with its tip at (mx, my),
// as the library draws it over the screen.
Picture withPointer(Picture p, int mx, int my) {
  for (int y = 0; y < mouseSprite->h; y++)
    for (int x = 0; x < mouseSprite->w; x++) {
      const int c = getpixel(mouseSprite, x, y);
      const int px = mx - 1 + x, py = my - 1 + y;
      if (c == bitmap_mask_color(mouseSprite) || px < 0 || py < 0 || px >= Picture::W || py >= Picture::H) continue;
      p.rgb[py * Picture::W + px] = uint32_t(getr32(c) << 16 | getg32(c) << 8 | getb32(c));
    }
  return p;
}

// The same attempt as the game's, played headless: one Game on the same
// pack, taken through the turns exactly as Game::play takes its own.
class Model {
 public:
  explicit Model(const std::string &packPath) { attached = pack.attachToLevelPack(packPath) == 0; }
  bool attached = false;
  LevelManager pack;
  Game game;
  bool playing = false;
  bool pointer = true;
  int mx = 0, my = 0;
  // What the "Well done!" screen says of the best, as the test expects it.
  std::string bestLine;

  std::unique_ptr<Attempt> attempt;
  // What clicks on the scene ask for, and the keys the last one played.
  std::unique_ptr<Clicks> clicks;
  std::vector<int> walked;

  void start(int number) {
    game.loadLevel(&pack, number);
    attempt = std::make_unique<Attempt>(game);
    clicks = std::make_unique<Clicks>(game);
    clicks->useRecord(levelRecordBytes(pack, number));
    pointer = true;
    playing = attempt->begin();
  }
  // A key from the keyboard hides the pointer; one from a button does not.
  // On the screen after a death a key only takes the fatal move back. A
  // key lets a chosen box go.
  void key(int scancode, bool fromButton = false) {
    if (!fromButton && playing) pointer = false;
    if (clicks) clicks->letGo();
    playing = attempt->play(scancode);
  }
  // A click on the scene at picture pixel (x, y), planned and played as
  // the play loop does; at most `most` of its keys are played.
  ClickPlan click(int x, int y, size_t most = SIZE_MAX) {
    const ScreenPoint origin = game.sceneOriginNow();
    const ClickPlan p = clicks->plan(x, y, origin.x, origin.y);
    walked.clear();
    clicks->play(
        *attempt, p,
        [&](int k) {
          walked.push_back(k);
          Attempt::Effect e;
          playing = attempt->play(k, &e);
          return e;
        },
        [&](Attempt::Effect) { return walked.size() < most; });
    return p;
  }
  void mouseAt(int x, int y) {
    mx = x, my = y;
    mouse_x = x;
    mouse_y = y;
  }
  bool unplayable() const { return !game.levelMap || !game.player; }
  // Where the game waits next, as its ready line names it.
  std::string screen() const { return playing ? "play" : unplayable() ? "unplayable" : "outcome"; }

  // The turn's picture while the attempt goes on, else its last screen.
  // The last screens are put together here from their steps with the texts
  // written out, so that the window is held against the words themselves
  // and not against whatever the game's own drawing says.
  Picture picture() {
    if (playing) {
      game.drawTurn(pointer);
      const ScreenPoint origin = game.sceneOriginNow();
      clicks->drawChoice(sparescreen, origin.x, origin.y, 410);
      return screenOf(pointer, mx, my);
    }
    blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 480);
    if (unplayable()) {
      game.redrawButtons(0);
      texts("This level cannot be played.",
            game.levelMap ? "It has no player figure." : "Its level data cannot be read.");
      return screenOf(false, 0, 0);
    }
    const ScreenPoint origin = game.sceneOriginNow();
    game.levelMap->render_it(sparescreen, origin.x, origin.y);
    game.drawStatusLine();
    game.redrawButtons(0);
    switch (game.endState) {
      case ABORTED: texts("Escape was pressed.", "Game aborted."); break;
      case COMPLETED: texts("Well done!", "Level completed.", bestLine.c_str()); break;
      case DIED: texts("Bob has died.", "Something has fallen on his head.", "Press U to undo the last move."); break;
      default: ADD_FAILURE() << "an ended attempt in state " << int(game.endState);
    }
    return screenOf(pointer, mx, my);
  }
  static void texts(const char *first, const char *second, const char *fourth = nullptr) {
    const char *lines[4] = {first, second, "Press any key.", fourth};
    for (int i = 0; i < 4 && lines[i]; i++)
      shadOutlineTextOut(sparescreen, futuraFont, lines[i], 320, 220 + 20 * i, makecol(255, 255, 0),
                         makecol(0, 0, 0), JUSTIFY_CENTRE);
  }
  // The picture after mouse motion: only the buttons are drawn again.
  Picture afterMotion() {
    if (!pointer) pointer = true;
    game.redrawButtons(pointer);
    return screenOf(pointer, mx, my);
  }
};

// ------------------------------------------------------------ the game

std::string readText(const std::string &path) { return lvbytes::readFile(path); }

// A scratch directory laid out as the game expects its working directory.
class Scratch {
 public:
  Scratch() {
    mkdir(dir.path("data").c_str(), 0755);
    mkdir(dir.path("levels").c_str(), 0755);
    for (const char *f : {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat", "sounds.dat"})
      copy(std::string(ISOBOX_SOURCE_DIR) + "/data/" + f, std::string("data/") + f);
    writePack(standardPack());
  }
  std::string path(const std::string &name) const { return dir.path(name); }
  void writePack(const std::string &bytes) const { dir.write("levels/standard.pck", bytes); }
  void write(const std::string &name, const std::string &bytes) const { dir.write(name, bytes); }
  void copy(const std::string &from, const std::string &to) const { dir.write(to, lvbytes::readFile(from)); }
  void remove(const std::string &name) const { std::remove(dir.path(name).c_str()); }
  // A FIFO, or a link to `target`, in the place of a file.
  void fifo(const std::string &name) const {
    remove(name);
    ASSERT_EQ(mkfifo(dir.path(name).c_str(), 0644), 0) << name;
  }
  void link(const std::string &name, const std::string &target) const {
    remove(name);
    ASSERT_EQ(symlink(target.c_str(), dir.path(name).c_str()), 0) << name;
  }

 private:
  lvbytes::TempDir dir;
};

// One run of the game (or of a tool wrapping it) in its own process group,
// in the scratch directory, its output caught in files there.
class GameRun : public wintest::StartedProgram {
 public:
  // The progress file goes into the scratch directory too: a test never
  // sees nor touches the user's own.
  GameRun(const Scratch &where, std::vector<std::string> args, bool withDisplay = true,
          std::vector<std::string> wrapper = {}, const wintest::Env &more = {})
      : StartedProgram(commandLine(args, wrapper), where.path(""), environment(where, withDisplay, more),
                       where.path("stdout.txt"), where.path("stderr.txt")) {}

  std::string stderrText() const { return err(); }

 private:
  static wintest::Env environment(const Scratch &where, bool withDisplay, const wintest::Env &more) {
    // The settings file too; and a sound device that plays to nowhere.
    wintest::Env env = {{"XDG_DATA_HOME", where.path("share")},
                        {"XDG_CONFIG_HOME", where.path("config")},
                        {"ALSA_CONFIG_PATH", std::string(ISOBOX_SOURCE_DIR) + "/tests/window/alsa-silent-device.conf"}};
    if (!withDisplay) env["DISPLAY"] = std::nullopt;
    for (const auto &[name, value] : more) env[name] = value;
    return env;
  }
  static std::vector<std::string> commandLine(const std::vector<std::string> &args,
                                              const std::vector<std::string> &wrapper) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(ISOBOX_GAME_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

// Where the pointer waits: over the window (the keyboard focus follows the
// pointer without a window manager), away from the buttons.
const int parkX = 600, parkY = 300;

using Result = ::testing::AssertionResult;

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(catalogue) << "cannot load the data files into the headless catalogue";
    ASSERT_TRUE(model.attached);
    ASSERT_TRUE(xscreen().ok()) << "cannot open the X display";
    // Nothing here may outlive a stuck test: the watchdog takes the games
    // along (ctest's own timeout would leave them running).
    guardStartedGroups();
    alarm(400);
    ASSERT_TRUE(xdoing("mouseup 1 mouseup 3 mousemove 600 300"));
  }
  void TearDown() override {
    alarm(0);
    xdo("mouseup 1 mouseup 3");
    view = wintest::View();
    blanked.reset();
    menuNames = levelNames;
  }

  // The screen pixel at the corner of a picture pixel.
  static int screenX(int x) { return view.x + x * view.scale; }
  static int screenY(int y) { return view.y + y * view.scale; }
  static std::string moveTo(int x, int y) {
    return "mousemove " + std::to_string(screenX(x)) + " " + std::to_string(screenY(y));
  }

  // The window of this test's factor.
  std::vector<std::string> windowArgs() const {
    if (scale == 1) return {"-w"};
    return {"-w", "--scale", std::to_string(scale)};
  }
  // Starts the game and waits for its menu: in a window at the origin, or
  // full screen centred on the root unless `at` says where.
  Result startGame() { return startGame(windowArgs()); }
  Result startGame(std::vector<std::string> args, std::vector<std::string> wrapper = {},
                   std::chrono::milliseconds limit = 10s, std::optional<wintest::View> at = std::nullopt) {
    bool windowed = std::find(args.begin(), args.end(), "-w") != args.end();
    view = xscreen().fullScreenView();
    if (windowed) view = wintest::View(), view.scale = scale;
    if (at) view = *at;
    game = std::make_unique<GameRun>(scratch, args, true, wrapper, gameEnv);
    Result r = game->awaitReady("menu", limit);
    if (r) r = shows(menuPicture(0, bests), "the menu at its first entry", limit);
    if (!r) return r << "\nstderr of the game: " << game->stderrText();
    // Let the game's mouse driver see where the pointer is (a move to where
    // it already is sends nothing).
    model.mouseAt(parkX, parkY);
    return xdoing(moveTo(parkX + 1, parkY + 1) + " " + moveTo(parkX, parkY));
  }
  // Sends `xkey`, then waits for the game to wait again on `screen`.
  Result keyTo(const std::string &xkey, const std::string &screen) {
    Result r = xdoing("key " + xkey);
    if (r) r = game->awaitReady(screen, limit);
    return r;
  }
  // A key; then the window must show what the model predicts.
  Result press(const std::string &xkey, int scancode, const std::string &what) {
    model.key(scancode);
    Result r = keyTo(xkey, model.screen());
    if (!r) return r;
    return shows(model.picture(), what, limit);
  }
  Result menuKey(const std::string &xkey, int selected) {
    Result r = keyTo(xkey, "menu");
    if (!r) return r;
    return shows(menuPicture(selected, bests), "the menu highlight on entry " + std::to_string(selected), limit);
  }
  // Enter on the highlighted entry, which is level `entry + 1`.
  Result choose(int entry) {
    model.start(entry + 1);
    Result r = keyTo("Return", model.screen());
    if (!r) return r;
    return shows(model.picture(), "level " + std::to_string(entry + 1) + " at its start", limit);
  }
  // Moves the pointer over a point: the pointer shows, the buttons follow.
  // Motion gives no ready line: the game answers it inside the wait it is
  // in. A move to where the pointer already is sends nothing, and nothing
  // changes.
  Result pointTo(int x, int y, const std::string &what) {
    if (x != model.mx || y != model.my) {
      Result r = xdoing(moveTo(x, y));
      if (!r) return r;
    }
    model.mouseAt(x, y);
    return shows(model.afterMotion(), what, limit);
  }
  // A left click that must lead to `expected`, after which the game waits
  // on `screen`. The press does the work; the release follows once its
  // effect shows, as a user's finger would (quick taps have a test of their
  // own), and only then does a screen that waits for every button to be up
  // say that it is ready.
  Result clickShows(const Picture &expected, const std::string &what, const std::string &screen) {
    Result r = xdoing("mousedown 1");
    if (!r) return r;
    r = shows(expected, what, limit);
    Result up = xdoing("mouseup 1");
    if (r) r = up;
    if (r) r = game->awaitReady(screen, limit);
    return r;
  }
  Result clickButton(int x, int y, int scancode, const std::string &what) {
    Result r = pointTo(x, y, "the pointer over " + what);
    if (!r) return r;
    model.key(scancode, true);
    return clickShows(model.picture(), "the effect of " + what, model.screen());
  }
  // A left click at a screen pixel, which need not be a square's corner:
  // the enlarged pointer then lies across squares, and the ones it may
  // cover are left out of the comparison. With a key the click must act as
  // that key; without one (-1) it must change nothing.
  Result clickAtScreen(int sx, int sy, int scancode, const std::string &what) {
    // Rounding down: a screen pixel left of the picture lies in no square.
    auto square = [](int pixel, int scale) { return pixel >= 0 ? pixel / scale : -((-pixel + scale - 1) / scale); };
    const int gx = square(sx - view.x, view.scale), gy = square(sy - view.y, view.scale);
    if ((sx - view.x) % view.scale || (sy - view.y) % view.scale)
      blanked = Blank{gx - 2, gy - 2, gx + mouseSprite->w + 1, gy + mouseSprite->h + 1};
    const std::string at = std::to_string(sx) + "," + std::to_string(sy);
    Result r = xdoing("mousemove " + std::to_string(sx) + " " + std::to_string(sy));
    model.mouseAt(gx, gy);
    if (r) r = shows(model.afterMotion(), "the pointer at " + at);
    if (r && scancode != -1) {
      model.key(scancode, true);
      r = clickShows(model.picture(), what + " at " + at, model.screen());
    } else if (r) {
      // Nothing may come of the click: no picture, no turn.
      r = xdoing("mousedown 1");
      if (r) r = keepsShowing(model.afterMotion(), what + " at " + at, 300ms);
      Result up = xdoing("mouseup 1");
      if (r) r = up;
      if (r) r = game->noNewWait(what + " at " + at);
    }
    blanked.reset();
    return r;
  }
  // A left click on the scene at picture pixel (x, y): the pointer moves
  // there, the model plans and plays the click as the game does, and the
  // window must show the same. A walk or a push says "walk" after each key
  // but the last, then waits on the turn after it (or its outcome, which
  // waits for the button to be up before it says so); a choice of a box, or
  // letting it go, shows at once and begins no new wait; a click that asks
  // for nothing changes nothing.
  Result clickScene(int x, int y, const std::string &what) {
    Result r = pointTo(x, y, "the pointer over " + what);
    if (!r) return r;
    const ClickPlan p = model.click(x, y);
    r = xdoing("mousedown 1");
    if (r && (p.kind == ClickPlan::WALK || p.kind == ClickPlan::PUSH)) {
      for (size_t i = 1; r && i < model.walked.size(); i++) r = game->awaitReady("walk", limit);
      const bool outcome = model.screen() == "outcome";
      if (r && !outcome) r = game->awaitReady(model.screen(), limit);
      if (r) r = shows(model.picture(), what, limit);
      Result up = xdoing("mouseup 1");
      if (r) r = up;
      if (r && outcome) r = game->awaitReady("outcome", limit);
      return r;
    }
    if (r && p.kind == ClickPlan::NOTHING) r = keepsShowing(model.afterMotion(), what, 300ms);
    if (r && p.kind != ClickPlan::NOTHING) r = shows(model.picture(), what, limit);
    Result up = xdoing("mouseup 1");
    if (r) r = up;
    if (r) r = game->noNewWait(what);
    return r;
  }
  // The picture pixel of the top face of cell (x, y, z) of the level the
  // model plays, where a click names the cell as the place to stand.
  Result pixelOf(int x, int y, int z, int *px, int *py) {
    const LevelMap &m = *model.game.levelMap;
    const ScreenPoint o = model.game.sceneOriginNow();
    if (clicking::pixelNaming(m, m.cellIndex(*m.cells[x][y][z]), o.x, o.y, px, py))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no pixel of the picture names " << x << "," << y << "," << z;
  }
  void helpDuringPlay(int entry, const std::string &hint);
  // Leaves through the "Exit" entry from the menu entry `from`; the game
  // must end with status 0 within a second of the key.
  void exitFromMenu(int from) {
    const int exit = static_cast<int>(menuNames.size()) + 1;
    int sel = from;
    while (sel != exit) {
      sel = sel == 0 ? exit : sel - 1;  // up from the first entry wraps to "Exit"
      ASSERT_TRUE(menuKey("Up", sel));
    }
    const auto sent = Clock::now();
    ASSERT_TRUE(xdoing("key Return"));
    ASSERT_TRUE(game->ends(limit)) << "the game did not end after Exit";
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(game->endedAt - sent);
    std::printf("[ measured ] Exit to process end: %lld ms\n", static_cast<long long>(took.count()));
    exitMs = took.count();
    EXPECT_EQ(game->exitStatus(), 0) << game->stderrText();
  }

  // The Game of the model takes its button images from the catalogue, so
  // the catalogue comes first.
  bool catalogue = catalogueLoaded();
  Scratch scratch;
  Model model{scratch.path("levels/standard.pck")};
  std::unique_ptr<GameRun> game;
  std::chrono::milliseconds limit = 10s;
  long long exitMs = -1;
  // The fewest moves of every level solved so far, as the menu shows them.
  std::vector<int> bests;
  // More for the game's environment.
  wintest::Env gameEnv;
  // How many times the window enlarges the picture.
  int scale = 1;
};

// Centres of the four buttons.
const int exitX = 36, exitY = 442, resetX = 72, resetY = 442, aclockX = 109, aclockY = 442, clockX = 141,
          clockY = 441;

// The same play in a window at 1, 2 and 3 times the picture's size. The
// enlarged windows are larger than the process's screen, so they get an X
// server of 2048 x 1536 of their own.
class AtEveryScale : public GameWindow, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    scale = GetParam();
    if (scale > 1) {
      large = std::make_unique<wintest::OwnXServer>(2048, 1536);
      ASSERT_TRUE(large->ok()) << large->failure();
      onLarge = std::make_unique<wintest::UsingDisplay>(large->name());
    }
    GameWindow::SetUp();
  }
  void TearDown() override {
    GameWindow::TearDown();
    game.reset();
    onLarge.reset();
    large.reset();
  }
  std::unique_ptr<wintest::OwnXServer> large;
  std::unique_ptr<wintest::UsingDisplay> onLarge;
};
INSTANTIATE_TEST_SUITE_P(Window, AtEveryScale, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &i) { return "scale" + std::to_string(i.param); });

TEST_F(GameWindow, MenuShowsTheEntriesAndMovesTheHighlightThenExitEndsTheGame) {
  ASSERT_TRUE(startGame());
  // Down over every entry, over the spacer onto "Exit", and round again.
  for (int sel : {1, 2, 3, exitEntry, 0}) ASSERT_TRUE(menuKey("Down", sel));
  ASSERT_TRUE(menuKey("Up", exitEntry));
  ASSERT_TRUE(menuKey("Up", 3));
  ASSERT_TRUE(menuKey("Down", exitEntry));
  ASSERT_TRUE(menuKey("Down", 0));
  // Escape and the keypad's Enter choose nothing: the menu is drawn again
  // after each.
  ASSERT_TRUE(keyTo("Escape", "menu"));
  ASSERT_TRUE(keyTo("KP_Enter", "menu"));
  EXPECT_TRUE(keepsShowing(menuPicture(0), "the menu after Escape and keypad Enter"));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  EXPECT_LT(exitMs, 1000) << "the game took " << exitMs << " ms to end after Exit";
  EXPECT_EQ(game->stderrText(), "");
}

TEST_P(AtEveryScale, StepsAndCameraTurnsShowWhatTheRendererDraws) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  EXPECT_EQ(model.game.player->moves, 1);
  ASSERT_TRUE(press("z", KEY_Z, "the camera turned anticlockwise"));
  EXPECT_EQ(model.game.levelMap->camera, 1);
  // Under the turned camera Right means west: a turn, then a step back.
  ASSERT_TRUE(press("Right", KEY_RIGHT, "the figure turned west"));
  ASSERT_TRUE(press("Right", KEY_RIGHT, "a step under the turned camera"));
  EXPECT_EQ(model.game.player->moves, 2);
  ASSERT_TRUE(press("x", KEY_X, "the camera turned back"));
  ASSERT_TRUE(press("x", KEY_X, "the camera turned clockwise"));
  EXPECT_EQ(model.game.levelMap->camera, 3);
  // A key with no meaning reaches the figure, which ignores it: a new turn
  // with the same picture, told only by the ready line, after which the
  // game answers the pointer again.
  ASSERT_TRUE(press("s", KEY_S, "the same scene after a key without meaning"));
  ASSERT_TRUE(pointTo(parkX + 1, parkY, "the pointer back after the key without meaning"));
  ASSERT_TRUE(press("r", KEY_R, "the level reloaded"));
  EXPECT_EQ(model.game.player->moves, 0);
  EXPECT_EQ(model.game.levelMap->camera, 0);
  ASSERT_TRUE(model.playing);
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_EQ(model.game.endState, ABORTED);
  EXPECT_EQ(model.game.endReason, "Game aborted.");
  // The outcome waits; the key that leaves it does not reach the menu.
  EXPECT_TRUE(keepsShowing(model.picture(), "the outcome screen"));
  ASSERT_TRUE(menuKey("Down", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

TEST_P(AtEveryScale, ACompletedLevelAndADeathShowTheirOutcomes) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  model.bestLine = "First solved in 2 moves.";
  ASSERT_TRUE(press("Up", KEY_UP, "the level completed"));
  ASSERT_EQ(model.game.endState, COMPLETED);
  EXPECT_EQ(model.game.endReason, "Level completed.");
  bests = {2};
  // A win moves the highlight on to the next level not yet solved.
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_TRUE(choose(1));
  ASSERT_TRUE(press("Up", KEY_UP, "the upper figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the box pushed onto the lower figure"));
  ASSERT_EQ(model.game.endState, DIED);
  EXPECT_EQ(model.game.endReason, "Something has fallen on his head.");
  // A click leaves the outcome screen too.
  ASSERT_TRUE(clickShows(menuPicture(1, bests), "the menu after the death", "menu"));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
}

TEST_F(GameWindow, UAfterADeathTakesTheFatalMoveBackAndAnyOtherKeyLeaves) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_TRUE(choose(1));
  ASSERT_TRUE(press("Up", KEY_UP, "the upper figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the box pushed onto the lower figure"));
  ASSERT_EQ(model.game.endState, DIED);
  // U: the attempt goes on from before the fatal key and the turn before
  // it, the fourth line gone.
  ASSERT_TRUE(press("u", KEY_U, "the figure back, facing north, and the box on its ledge"));
  ASSERT_TRUE(model.playing);
  EXPECT_EQ(model.game.endState, PLAYING);
  EXPECT_EQ(model.game.player->moves, 0);
  // Backspace takes the next death back too; then another key leaves.
  ASSERT_TRUE(press("Up", KEY_UP, "the upper figure turned east again"));
  ASSERT_TRUE(press("Up", KEY_UP, "the box pushed again"));
  ASSERT_EQ(model.game.endState, DIED);
  ASSERT_TRUE(press("BackSpace", KEY_BACKSPACE, "the figure back once more"));
  ASSERT_TRUE(press("Up", KEY_UP, "the upper figure turned east a third time"));
  ASSERT_TRUE(press("Up", KEY_UP, "the box pushed a third time"));
  ASSERT_EQ(model.game.endState, DIED);
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
}

TEST_P(AtEveryScale, TheFourButtonsWorkByClicksAndOnlyALeftClickCounts) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  ASSERT_TRUE(press("z", KEY_Z, "the camera turned"));
  ASSERT_TRUE(pointTo(resetX, resetY, "the reset button lit, the pointer back"));

  // A right click, both buttons, and a click beside every button do nothing.
  Picture lit = model.afterMotion();
  ASSERT_TRUE(xdoing("mousedown 3"));
  EXPECT_TRUE(keepsShowing(lit, "the scene while the right button is down"));
  ASSERT_TRUE(xdoing("mousedown 1"));
  EXPECT_TRUE(keepsShowing(lit, "the scene while both buttons are down"));
  ASSERT_TRUE(xdoing("mouseup 1"));
  ASSERT_TRUE(xdoing("mouseup 3"));
  EXPECT_TRUE(keepsShowing(lit, "the scene after the buttons went up"));
  ASSERT_TRUE(game->noNewWait("a right click and both buttons"));
  ASSERT_TRUE(pointTo(52, 442, "the pointer between two buttons"));
  ASSERT_TRUE(xdoing("mousedown 1"));
  EXPECT_TRUE(keepsShowing(model.afterMotion(), "the scene after a click beside the buttons"));
  ASSERT_TRUE(xdoing("mouseup 1"));
  ASSERT_TRUE(game->noNewWait("a click beside the buttons"));
  EXPECT_EQ(model.game.player->moves, 1);

  ASSERT_TRUE(clickButton(resetX, resetY, KEY_R, "the reset button"));
  EXPECT_EQ(model.game.player->moves, 0);
  EXPECT_EQ(model.game.levelMap->camera, 0);
  EXPECT_TRUE(model.pointer) << "a click hid the pointer";
  ASSERT_TRUE(clickButton(aclockX, aclockY, KEY_Z, "the anticlockwise camera button"));
  EXPECT_EQ(model.game.levelMap->camera, 1);
  ASSERT_TRUE(clickButton(clockX, clockY, KEY_X, "the clockwise camera button"));
  ASSERT_TRUE(clickButton(clockX, clockY, KEY_X, "the clockwise camera button again"));
  EXPECT_EQ(model.game.levelMap->camera, 3);
  // A key hides the pointer; the next motion brings it back.
  ASSERT_TRUE(press("Up", KEY_UP, "a key press, which hides the pointer"));
  ASSERT_FALSE(model.pointer);
  ASSERT_TRUE(clickButton(exitX, exitY, KEY_ESC, "the exit button"));
  ASSERT_EQ(model.game.endState, ABORTED);
  EXPECT_EQ(model.game.endReason, "Game aborted.");
  // The outcome waits for a new press, not for the one that led to it.
  EXPECT_TRUE(keepsShowing(model.picture(), "the outcome after the exit button"));
  ASSERT_TRUE(clickShows(menuPicture(0), "the menu after a click on the outcome screen", "menu"));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// Where the desktop's pointer is, as xdotool reports it.
std::string desktopPointer() {
  FILE *p = popen("xdotool getmouselocation 2>/dev/null", "r");
  if (!p) return "";
  char line[256] = "";
  if (!std::fgets(line, sizeof line, p)) line[0] = 0;
  pclose(p);
  std::string l(line);
  return l.substr(0, l.find(" screen"));
}

// The game follows the pointer without pulling the desktop's pointer about:
// it stays where the user put it, near the edges and outside the window.
TEST_P(AtEveryScale, ThePlayLoopLeavesTheDesktopPointerWhereTheUserPutsIt) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  // Inside the window in picture pixels, outside it in screen pixels.
  const int right = Picture::W * scale, bottom = Picture::H * scale;
  struct Spot {
    int x, y;
    bool inside;
  } spots[] = {{resetX, resetY, true},      {5, 5, true},          {634, 474, true}, {clockX, clockY, true},
               {right + 60, 100, false},  {100, bottom + 60, false}, {exitX, exitY, true}};
  for (const Spot &s : spots) {
    const int x = s.inside ? screenX(s.x) : s.x, y = s.inside ? screenY(s.y) : s.y;
    std::string where = std::to_string(x) + "," + std::to_string(y);
    SCOPED_TRACE(where);
    if (s.inside) {
      ASSERT_TRUE(pointTo(s.x, s.y, "the pointer at " + where));
    } else {
      ASSERT_TRUE(xdoing("mousemove " + std::to_string(x) + " " + std::to_string(y)));
    }
    // The span in which a game that pulled the pointer about would have
    // done so: the behaviour under test, not a wait for the game.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(desktopPointer(), "x:" + std::to_string(x) + " y:" + std::to_string(y));
  }
  model.key(KEY_ESC, true);
  ASSERT_TRUE(clickShows(model.picture(), "the outcome after the exit button", "outcome"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

TEST_F(GameWindow, AButtonHeldWhenTheLevelStartsIsNoClick) {
  ASSERT_TRUE(startGame());
  // Over the clockwise camera button with the button held, Enter starts
  // the level.
  ASSERT_TRUE(xdoing(moveTo(clockX, clockY) + " mousedown 1"));
  model.mouseAt(clockX, clockY);
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(xdoing("mouseup 1"));
  EXPECT_TRUE(keepsShowing(model.picture(), "the first camera after the held button went up"));
  ASSERT_TRUE(game->noNewWait("the held button went up"));
  // A real click afterwards turns the camera.
  model.key(KEY_X, true);
  ASSERT_TRUE(clickShows(model.picture(), "the camera turned by a click", "play"));
  EXPECT_EQ(model.game.levelMap->camera, 3);
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// The start pauses a second before the menu, as it always did, unless the
// test hook ISOBOX_NO_START_PAUSE is "1": then it rests only while the
// mouse driver settles. Timed from the start of the process to its first
// ready line.
TEST_F(GameWindow, TheStartPausesASecondUnlessTheTestHookSkipsIt) {
  struct Case {
    const char *what;
    std::optional<std::string> hook;
  } cases[] = {{"no hook", std::nullopt}, {"the hook set to 0", "0"}, {"the hook set to 1", "1"}};
  long long took[3];
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(cases[i].what);
    gameEnv["ISOBOX_NO_START_PAUSE"] = cases[i].hook;
    const auto started = Clock::now();
    game = std::make_unique<GameRun>(scratch, windowArgs(), true, std::vector<std::string>{}, gameEnv);
    ASSERT_TRUE(game->awaitReady("menu", limit));
    took[i] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    ASSERT_TRUE(shows(menuPicture(0), "the menu"));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  }
  std::printf("[ measured ] start to the menu: %lld ms, %lld ms with the hook set to 0, %lld ms with it set to 1\n",
              took[0], took[1], took[2]);
  EXPECT_GE(took[0], 1000);
  EXPECT_GE(took[1], 1000);
  // The same start less most of the second, however slow the machine is.
  EXPECT_LT(took[2] + 300, took[0]);
  EXPECT_LT(took[2] + 300, took[1]);
}

// ------------------------------------------------------------ waiting and answering

// Processor time the process (or with `thread`, one of its threads) has
// used so far, user and system, in clock ticks; -1 when it cannot be read.
long cpuTicks(pid_t pid, pid_t thread = 0) {
  const std::string line = readText("/proc/" + std::to_string(pid) + (thread ? "/task/" + std::to_string(thread) : "") + "/stat");
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // After the name come the state (field 3) and so on; utime is field 14,
  // stime field 15.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; i++)
    if (i >= 14) ticks += std::atol(field.c_str());
  return rest ? ticks : -1;
}

// The share of one core, in per cent, that the process used over `span`;
// `own` gets the share of its main thread alone, the one the game's waits
// run on (the rest is the library's input and timer threads).
double coreShare(pid_t pid, std::chrono::milliseconds span, double *own) {
  const long t0 = cpuTicks(pid), m0 = cpuTicks(pid, pid);
  const auto c0 = Clock::now();
  std::this_thread::sleep_for(span);
  const long t1 = cpuTicks(pid), m1 = cpuTicks(pid, pid);
  const double ticks = double(sysconf(_SC_CLK_TCK)) * std::chrono::duration<double>(Clock::now() - c0).count();
  if (t0 < 0 || t1 < 0 || m0 < 0 || m1 < 0) return -1;
  *own = 100.0 * double(m1 - m0) / ticks;
  return 100.0 * double(t1 - t0) / ticks;
}

// A game that waits for the player rests: left alone for 3 s in the menu,
// in a turn and on an outcome screen, it uses a small part of one core, and
// answers the next key as before.
TEST_F(GameWindow, WaitingForThePlayerLeavesTheProcessorAlone) {
  // Each span begins once the game has said that it waits and the picture
  // is up.
  ASSERT_TRUE(startGame());
  double own[3];
  const double menu = coreShare(game->pid, 3s, &own[0]);
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_TRUE(menuKey("Up", 0));
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  const double play = coreShare(game->pid, 3s, &own[1]);
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  const double outcome = coreShare(game->pid, 3s, &own[2]);
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  std::printf("[ measured ] share of one core over 3 s idle: menu %.1f %%, turn %.1f %%, outcome %.1f %% "
              "(the game's own thread %.1f, %.1f, %.1f %%)\n",
              menu, play, outcome, own[0], own[1], own[2]);
  for (double share : {menu, play, outcome}) {
    EXPECT_GE(share, 0) << "the game's /proc/PID/stat could not be read";
    EXPECT_LT(share, 5.0);
  }
}

// How long a key takes to show: from the call of xdotool to the window
// showing `expected`, looked at as often as the X server lets us; then the
// game's word that it waits on `screen` again, before the next key.
Result timedKey(GameRun &game, const std::string &xkey, const Picture &expected, const std::string &screen,
                double *ms) {
  const auto sent = Clock::now();
  Result r = xdoing("key " + xkey);
  if (!r) return r;
  const auto end = sent + 5s;
  for (;;) {
    if (shownNow() == expected) break;
    if (Clock::now() > end) return ::testing::AssertionFailure() << "key " << xkey << " never showed";
  }
  *ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  return game.awaitReady(screen);
}

std::string figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::string out;
  char buf[32];
  for (double m : ms) {
    std::snprintf(buf, sizeof buf, "%s%.0f", out.empty() ? "" : " ", m);
    out += buf;
  }
  std::snprintf(buf, sizeof buf, " ms, median %.0f ms", ms[ms.size() / 2]);
  return out + buf;
}

// Key latency, key sent to picture changed, in the menu and in a turn. The
// figures are what the user waits; the bound only catches a key that hangs.
TEST_F(GameWindow, KeysShowAsSoonAsTheyAreSent) {
  ASSERT_TRUE(startGame());
  std::vector<double> menu, turn;
  for (int i = 0; i < 8; i++) {
    double ms = 0;
    ASSERT_TRUE(timedKey(*game, i % 2 ? "Up" : "Down", menuPicture(i % 2 ? 0 : 1), "menu", &ms));
    menu.push_back(ms);
  }
  ASSERT_TRUE(choose(0));
  for (int i = 0; i < 8; i++) {
    const char *xkey = i % 2 ? "x" : "z";
    model.key(i % 2 ? KEY_X : KEY_Z);
    double ms = 0;
    ASSERT_TRUE(timedKey(*game, xkey, model.picture(), "play", &ms));
    turn.push_back(ms);
  }
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  std::printf("[ measured ] key to picture, menu: %s\n", figures(menu).c_str());
  std::printf("[ measured ] key to picture, turn: %s\n", figures(turn).c_str());
  for (double ms : menu) EXPECT_LT(ms, 1000);
  for (double ms : turn) EXPECT_LT(ms, 1000);
}

// A click whose press and release arrive together (a touchpad's tap,
// xdotool's click) is a click all the same: twenty taps on the reset
// button, each after a step, each restart the level; not one may be lost.
// The press is caught where the pointer was on the screen, and found on the
// button in the picture's pixels at every enlargement.
TEST_P(AtEveryScale, EveryQuickTapOnAButtonIsAClick) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(pointTo(resetX, resetY, "the pointer over the reset button"));
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE("tap " + std::to_string(i + 1));
    ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
    ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
    ASSERT_EQ(model.game.player->moves, 1);
    model.key(KEY_R, true);
    ASSERT_TRUE(xdoing("click 1"));
    ASSERT_TRUE(game->awaitReady("play", limit)) << "the tap was lost";
    ASSERT_TRUE(shows(model.picture(), "the level restarted by the tap"));
  }
  // A tap on the exit button gives up, and a tap leaves the outcome screen.
  ASSERT_TRUE(pointTo(exitX, exitY, "the pointer over the exit button"));
  model.key(KEY_ESC, true);
  ASSERT_TRUE(xdoing("click 1"));
  ASSERT_TRUE(game->awaitReady("outcome", limit));
  ASSERT_TRUE(shows(model.picture(), "the outcome after a tap on the exit button"));
  ASSERT_TRUE(xdoing("click 1"));
  ASSERT_TRUE(game->awaitReady("menu", limit));
  ASSERT_TRUE(shows(menuPicture(0), "the menu after a tap on the outcome screen"));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// ------------------------------------------------------------ progress

// Keys that walk the figure of the walk level to the box and push it onto
// the mark, with `detours` steps north and back first: 2 + 2 x detours
// moves in all.
std::vector<std::pair<std::string, int>> walkToTheMark(int detours) {
  std::vector<std::pair<std::string, int>> keys;
  for (int i = 0; i < detours; i++) {
    // The figure faces north at first and after each detour's way back
    // faces south: Left steps north (after a turn but the first time),
    // Right turns it and steps back.
    if (i > 0) keys.push_back({"Left", KEY_LEFT});
    keys.push_back({"Left", KEY_LEFT});
    keys.push_back({"Right", KEY_RIGHT});
    keys.push_back({"Right", KEY_RIGHT});
  }
  keys.push_back({"Up", KEY_UP});
  keys.push_back({"Up", KEY_UP});
  keys.push_back({"Up", KEY_UP});
  return keys;
}

// Without a sound device (here the default one is a card that is not
// there) the game plays as ever, silently, and says so in one line. The box
// that completes the level shows the look of a box on a mark.
TEST_F(GameWindow, WithoutASoundDeviceTheGamePlaysSilentlyAndSaysSoOnce) {
  gameEnv["ALSA_CONFIG_PATH"] = std::string(ISOBOX_SOURCE_DIR) + "/tests/window/alsa-no-device.conf";
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  model.bestLine = "First solved in 2 moves.";
  for (const auto &[xkey, scancode] : walkToTheMark(0)) ASSERT_TRUE(press(xkey, scancode, "the walk to the mark"));
  ASSERT_EQ(model.game.endState, COMPLETED);
  bests = {2};
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
  const std::string err = game->stderrText();
  EXPECT_EQ(err.rfind("isobox: no sound device can be opened", 0), 0u) << err;
  EXPECT_NE(err.find(": the game plays without sound\n"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_NE(access(scratch.path("config/isobox/settings").c_str(), F_OK), 0) << "nothing was chosen with M";
}

// M turns the sound off and on in the menu and in play, and each choice is
// kept in the settings file, written whole; --mute starts one run silent
// and is never written.
TEST_F(GameWindow, MTurnsTheSoundOffAndOnAndTheSettingsFileKeepsTheChoice) {
  const std::string file = scratch.path("config/isobox/settings");
  auto says = [](const char *sound) { return std::string("isobox settings 1\nanimation\ton\nsound\t") + sound + "\n"; };
  {
    // M changes nothing on the screen: the wait after it tells that it
    // was taken.
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(keyTo("m", "menu"));
    EXPECT_EQ(readText(file), says("off"));
    ASSERT_TRUE(menuKey("Down", 1));
    ASSERT_TRUE(menuKey("Up", 0));
    ASSERT_TRUE(choose(0));
    for (const char *sound : {"on", "off"}) {
      SCOPED_TRACE(sound);
      ASSERT_TRUE(keyTo("m", "play"));
      EXPECT_EQ(readText(file), says(sound));
      ASSERT_TRUE(press("Up", KEY_UP, "Bob turned east, then back north"));
      ASSERT_TRUE(press("Down", KEY_DOWN, "Bob turned west"));
      ASSERT_TRUE(press("Left", KEY_LEFT, "Bob turned north"));
    }
    ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
    ASSERT_TRUE(menuKey("space", 0));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(readText(file), says("off"));
    EXPECT_EQ(game->stderrText(), "") << "the device played (to nowhere), so nothing was said";
  }
  // The next run starts as the file says; --mute does not write it, and a
  // choice made with M in a muted run is kept as any other.
  std::ofstream(file) << says("on");
  {
    ASSERT_TRUE(startGame({"-w", "--mute"}));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(readText(file), says("on"));
  }
  std::ofstream(file) << says("off");
  {
    ASSERT_TRUE(startGame({"-w", "--mute"}));
    ASSERT_TRUE(keyTo("m", "menu"));
    EXPECT_EQ(readText(file), says("on")) << "M turned the muted run's sound on";
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  }
}

// With motion (the default) a key typed while a turn still moves ends the
// motion and is played: a burst of twenty keys, each sent while the one
// before it moves, leaves the game where the same keys leave it without
// motion, with one ready line after each.
TEST_F(GameWindow, KeysTypedWhileATurnMovesArePlayedAndNoneIsLost) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  const std::vector<std::pair<std::string, int>> burst = {
      {"Right", KEY_RIGHT}, {"Right", KEY_RIGHT}, {"Up", KEY_UP},       {"Up", KEY_UP},       {"Up", KEY_UP},
      {"Up", KEY_UP},       {"Left", KEY_LEFT},   {"Left", KEY_LEFT},   {"Down", KEY_DOWN},   {"Down", KEY_DOWN},
      {"z", KEY_Z},         {"x", KEY_X},         {"Right", KEY_RIGHT}, {"Right", KEY_RIGHT}, {"Down", KEY_DOWN},
      {"Down", KEY_DOWN},   {"Left", KEY_LEFT},   {"x", KEY_X},         {"z", KEY_Z},         {"Up", KEY_UP}};
  std::string keys = "key --delay 8";
  for (const auto &k : burst) {
    keys += " " + k.first;
    model.key(k.second);
    ASSERT_TRUE(model.playing) << "the burst must not end the attempt";
  }
  ASSERT_EQ(model.game.player->moves, 8);
  ASSERT_TRUE(xdoing(keys));
  for (size_t i = 0; i < burst.size(); i++) ASSERT_TRUE(game->awaitReady("play", limit)) << "after key " << i + 1;
  EXPECT_TRUE(shows(model.picture(), "the state the burst leaves without motion"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// --no-animation plays as the game always did: every turn at once, the
// window showing the renderer's picture after each key, and nothing of it
// is written to the settings file.
TEST_F(GameWindow, WithoutAnimationEveryTurnIsTheRenderersPictureAtOnce) {
  ASSERT_TRUE(startGame({"-w", "--no-animation"}));
  ASSERT_TRUE(choose(0));
  model.bestLine = "First solved in 4 moves.";
  std::vector<std::pair<std::string, int>> keys = {{"z", KEY_Z}, {"x", KEY_X}};
  for (const auto &k : walkToTheMark(1)) keys.push_back(k);
  for (size_t i = 0; i < keys.size(); i++)
    ASSERT_TRUE(press(keys[i].first, keys[i].second, "the turn of key " + std::to_string(i + 1)));
  ASSERT_EQ(model.game.endState, COMPLETED);
  bests = {4};
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
  EXPECT_NE(access(scratch.path("config/isobox/settings").c_str(), F_OK), 0) << "--no-animation is never written";
}

// A turns the motion off and on in the menu and in play, and the settings
// file keeps each choice; a run with --no-animation starts still and
// writes nothing.
TEST_F(GameWindow, ATurnsTheMotionOffAndOnAndTheSettingsFileKeepsTheChoice) {
  const std::string file = scratch.path("config/isobox/settings");
  auto says = [](const char *animation) {
    return std::string("isobox settings 1\nanimation\t") + animation + "\nsound\ton\n";
  };
  {
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(keyTo("a", "menu"));
    EXPECT_EQ(readText(file), says("off"));
    ASSERT_TRUE(choose(0));
    ASSERT_TRUE(keyTo("a", "play"));
    EXPECT_EQ(readText(file), says("on"));
    ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
    ASSERT_TRUE(menuKey("space", 0));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  }
  {
    ASSERT_TRUE(startGame({"-w", "--no-animation"}));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(readText(file), says("on"));
  }
}

// A win is remembered: the "Well done!" screen tells the first win, a win
// that is no better and a new best, the menu shows the tick and the fewest
// moves beside the level, and so does the next start of the game.
TEST_F(GameWindow, SolvedLevelsAndTheirBestsAreShownAndRemembered) {
  const std::string file = scratch.path("share/isobox/progress");
  ASSERT_TRUE(startGame());
  struct Win {
    int detours;
    const char *says;
    int best;
  } wins[] = {{1, "First solved in 4 moves.", 4}, {2, "Best: 4 moves.", 4}, {0, "New best: 2 moves.", 2}};
  for (const Win &w : wins) {
    SCOPED_TRACE(w.says);
    ASSERT_TRUE(choose(0));
    const auto keys = walkToTheMark(w.detours);
    model.bestLine = w.says;
    for (const auto &[xkey, scancode] : keys) ASSERT_TRUE(press(xkey, scancode, "the walk to the mark"));
    ASSERT_EQ(model.game.endState, COMPLETED);
    EXPECT_EQ(model.game.player->moves, 2 + 2 * w.detours);
    bests = {w.best};
    // On to the next level not yet solved, and back up.
    ASSERT_TRUE(menuKey("space", 1));
    ASSERT_TRUE(menuKey("Up", 0));
  }
  // A level that is not won leaves the menu as it was.
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_TRUE(choose(1));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_TRUE(menuKey("Up", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  EXPECT_EQ(game->stderrText(), "");

  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(recordHash(recordFromText(walkLevel).bytes())));
  EXPECT_EQ(readText(file), "isobox progress 1\nWindow tests\t1\t" + std::string(hash) + "\t2\n");

  // The next start shows the tick at once, and a win there says the best.
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  model.bestLine = "Best: 2 moves.";
  for (const auto &[xkey, scancode] : walkToTheMark(0)) ASSERT_TRUE(press(xkey, scancode, "the walk to the mark"));
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
}

// Another game on the same progress file: what it saves shows in this
// game's menu the next time the menu comes up, and the file keeps the
// solves of both.
TEST_F(GameWindow, WhatAnotherGameSavesShowsWhenTheMenuComesBack) {
  const std::string file = scratch.path("share/isobox/progress");
  ASSERT_TRUE(startGame());
  Progress other;
  other.say = [](const std::string &) {};
  other.load(file);
  int before = 0;
  other.solved(levelKey(model.pack, 2), 7, &before);
  ASSERT_TRUE(other.save());
  // Back from an attempt given up, the menu has it.
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  bests = {-1, 7};
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_TRUE(choose(0));
  model.bestLine = "First solved in 2 moves.";
  for (const auto &[xkey, scancode] : walkToTheMark(0)) ASSERT_TRUE(press(xkey, scancode, "the walk to the mark"));
  bests = {2, 7};
  // Level 2 is solved too, by the other game: on to level 3.
  ASSERT_TRUE(menuKey("space", 2));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(2));
  EXPECT_EQ(game->stderrText(), "");
  Progress after;
  EXPECT_TRUE(after.load(file));
  EXPECT_EQ(after.best(levelKey(model.pack, 1)), 2);
  EXPECT_EQ(after.best(levelKey(model.pack, 2)), 7);
}

// A damaged progress file is set aside with one line on stderr; an
// unreadable one, a directory that cannot be written or no place for it at
// all is said in one line; and each time the game starts, plays a level to
// its end (as a first win) and goes on.
TEST_F(GameWindow, ADamagedProgressFileOrNoPlaceForItNeverStopsTheGame) {
  const std::string dir = scratch.path("share/isobox"), file = dir + "/progress";
  const std::string damaged = "isobox progress 1\nWindow tests\t1\tnot a hash\t2\n";
  struct Case {
    const char *what;
    std::function<void()> prepare;
    std::string says;
  } cases[] = {
      {"a damaged file",
       [&] {
         std::filesystem::create_directories(dir);
         scratch.write("share/isobox/progress", damaged);
       },
       "isobox: the progress file " + file + " is damaged (line 2: the record hash is not 16 hex digits); it is "
       "kept as " + file + ".bad and progress starts afresh\n"},
      {"a FIFO where the file belongs", [&] { scratch.fifo("share/isobox/progress"); },
       "isobox: cannot read the progress file " + file + ": it is a FIFO, not a regular file; what is solved is "
       "kept for this run only\n"},
      {"a file where its directory belongs",
       [&] {
         std::filesystem::remove_all(dir);
         scratch.write("share/isobox", "in the way");
       },
       "isobox: cannot read the progress file " + file + ": Not a directory; what is solved is kept for this run "
       "only\n"},
      // Nobody, root included, makes a directory in /proc: the win cannot
      // be saved, which the first save says.
      {"a data directory nobody can write", [&] { gameEnv = {{"XDG_DATA_HOME", "/proc"}}; },
       "isobox: cannot save the progress file /proc/isobox/progress: No such file or directory; what is solved is "
       "kept for this run only\n"},
      {"no HOME and no XDG_DATA_HOME", [&] { gameEnv = {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}}; },
       "isobox: neither XDG_DATA_HOME nor HOME is set, so there is no place for the progress file: what is solved "
       "is kept for this run only\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    bests.clear();
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(choose(0));
    model.bestLine = "First solved in 2 moves.";
    for (const auto &[xkey, scancode] : walkToTheMark(0)) ASSERT_TRUE(press(xkey, scancode, "the walk to the mark"));
    bests = {2};
    ASSERT_TRUE(menuKey("space", 1));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
    EXPECT_EQ(game->stderrText(), c.says);
    if (c.what == cases[0].what) {
      EXPECT_EQ(readText(file + ".bad"), damaged);
    }
  }
  EXPECT_EQ(readText(dir), "in the way") << "the game wrote over what it could not read";
}

// ------------------------------------------------------------ help

// The help screen; during play of a level with a hint, `hint` is its
// sentence.
Picture helpPicture(const std::string &hint = "") {
  drawHelp(sparescreen, hint);
  return fromBitmap(sparescreen);
}

// F1 opens the help in the menu and during play; any key or click closes
// it. In play the turn goes on as it was: the key that closes the help,
// here Space, which would shove the box onto the mark, reaches nothing, and
// no move enters the count or the history.
TEST_F(GameWindow, F1ShowsTheHelpAndTheTurnGoesOnUnchanged) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(keyTo("F1", "help"));
  ASSERT_TRUE(shows(helpPicture(), "the help from the menu"));
  EXPECT_TRUE(keepsShowing(helpPicture(), "the help"));
  ASSERT_TRUE(menuKey("Down", 0)) << "the key that closed the help moved the highlight";
  ASSERT_TRUE(keyTo("F1", "help"));
  ASSERT_TRUE(shows(helpPicture(), "the help from the menu again"));
  ASSERT_TRUE(clickShows(menuPicture(0), "the menu after a click on the help", "menu"));

  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  const Picture turn = model.picture();
  ASSERT_TRUE(keyTo("F1", "help"));
  ASSERT_TRUE(shows(helpPicture(), "the help during play"));
  ASSERT_TRUE(keyTo("space", "play"));
  ASSERT_TRUE(shows(turn, "the same turn after the help"));
  EXPECT_TRUE(keepsShowing(turn, "the same turn after the help"));
  // U takes back the step and the turn before it, not the help.
  ASSERT_TRUE(press("u", KEY_U, "the step taken back"));
  EXPECT_EQ(model.game.player->moves, 0);
  // Shift and F1, then a tap on the reset button: the help closes, the tap
  // restarts nothing.
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east again"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east again"));
  ASSERT_TRUE(xdoing(moveTo(resetX, resetY)));
  model.mouseAt(resetX, resetY);
  const Picture lit = model.afterMotion();
  ASSERT_TRUE(shows(lit, "the reset button lit"));
  ASSERT_TRUE(keyTo("shift+F1", "help"));
  model.pointer = false;
  ASSERT_TRUE(shows(helpPicture(), "the help after Shift+F1"));
  ASSERT_TRUE(xdoing("click 1"));
  ASSERT_TRUE(game->awaitReady("play", limit));
  ASSERT_TRUE(shows(model.picture(), "the turn after the help closed by a tap"));
  EXPECT_TRUE(keepsShowing(model.picture(), "the turn after the help closed by a tap"));
  ASSERT_TRUE(game->noNewWait("the tap that closed the help"));
  model.bestLine = "First solved in 2 moves.";
  ASSERT_TRUE(press("Up", KEY_UP, "the level completed"));
  ASSERT_EQ(model.game.endState, COMPLETED);
  bests = {2};
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
}

// ------------------------------------------------------------ other packs

// From the menu on `entry`: that level, F1 there shows the help with
// `hint` under the rules, any key brings the level back as it was, and
// Escape and a key lead back to the menu.
void GameWindow::helpDuringPlay(int entry, const std::string &hint) {
  ASSERT_TRUE(choose(entry));
  ASSERT_TRUE(keyTo("F1", "help"));
  model.pointer = false;  // as any key hides it
  ASSERT_TRUE(shows(helpPicture(hint), "the help with the sentence \"" + hint + "\""));
  EXPECT_TRUE(keepsShowing(helpPicture(hint), "the help"));
  ASSERT_TRUE(keyTo("space", "play"));
  ASSERT_TRUE(shows(model.picture(), "the level after the help"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the attempt given up"));
  ASSERT_TRUE(menuKey("space", entry));
}

// A pack named on the command line is played instead of levels/standard.pck,
// and F1 during play shows a level's sentence from the index beside it,
// only for the level that has one; in the menu there is no level and no
// sentence.
TEST_F(GameWindow, APackGivenOnTheCommandLineIsPlayedAndF1ShowsItsLevelsHint) {
  const std::string walk = recordFromText(walkLevel).bytes();
  const std::string hint = "Walk up to the box and push it twice, east onto the mark.";
  mkdir(scratch.path("more packs").c_str(), 0755);
  scratch.write("more packs/other.pck", lvbytes::pack("Other", {{"Far walk", walk}, {"Near walk", walk}}));
  std::string index;
  ASSERT_TRUE(hintsText({{1, recordHash(walk), hint}}, &index));
  scratch.write("more packs/other.hints", index);
  model.pack.detachFromLevelPack();
  ASSERT_EQ(model.pack.attachToLevelPack(scratch.path("more packs/other.pck")), 0);
  menuNames = {"Far walk", "Near walk"};

  ASSERT_TRUE(startGame({"-w", "more packs/other.pck"}));
  ASSERT_TRUE(keyTo("F1", "help"));
  ASSERT_TRUE(shows(helpPicture(""), "the help from the menu, without a sentence"));
  ASSERT_TRUE(menuKey("Down", 0)) << "the key that closed the help moved the highlight";

  EXPECT_FALSE(helpPicture(hint) == helpPicture("")) << "the sentence is not drawn";
  ASSERT_NO_FATAL_FAILURE(helpDuringPlay(0, hint));
  EXPECT_EQ(model.game.caption(), "01 - Far walk");
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_NO_FATAL_FAILURE(helpDuringPlay(1, ""));
  EXPECT_EQ(model.game.caption(), "02 - Near walk");
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
  EXPECT_EQ(game->stderrText(), "");
}

// A damaged index beside the pack is said in one line, and the game plays
// on without sentences.
TEST_F(GameWindow, ADamagedHintsIndexIsSaidInOneLineAndTheGamePlaysOn) {
  struct Case {
    const char *what;
    std::function<void()> make;
    std::string says;
  } cases[] = {
      {"a damaged index", [&] { scratch.write("levels/standard.hints", "isobox hints 1\n1\tnot hex\tA sentence.\n"); },
       "isobox: the hints levels/standard.hints are damaged (line 2: the record hash is not 16 hex digits); "
       "no level shows one\n"},
      // Opened as a file, it held the start up for good.
      {"a FIFO in its place", [&] { scratch.fifo("levels/standard.hints"); },
       "isobox: cannot read the hints levels/standard.hints: it is a FIFO, not a regular file\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ASSERT_TRUE(startGame());
    ASSERT_NO_FATAL_FAILURE(helpDuringPlay(0, ""));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(game->stderrText(), c.says);
  }
}

// A pack of 155 levels, imported by the level tool from a collection made
// here: the menu shows a window of eleven entries that follows the
// highlight, Enter plays the highlighted level (the status line names it),
// and the last levels and "Exit" are reachable and shown.
// A pack of 155 invented boards, "many.pck" in the scratch directory, made
// by the level tool's import; the model plays it, and the menu's names are
// its boards'.
void makeManyBoards(const Scratch &scratch, Model &model) {
  std::string xsb = "; Many invented boards\n\n";
  std::vector<std::string> names;
  for (int n = 1; n <= 155; n++) {
    const std::string wall(static_cast<size_t>(5 + n % 3), '#');
    xsb += wall + "\n#@$" + std::string(static_cast<size_t>(n % 3), ' ') + ".#\n" + wall + "\n";
    if (n % 2) xsb += "Title: Board " + std::to_string(n) + "\n";
    xsb += "\n";
    names.push_back(n % 2 ? "Board " + std::to_string(n) : "Level " + std::to_string(n));
  }
  scratch.write("boards.xsb", xsb);
  lvbytes::TempDir tool;
  lvbytes::ProgramRun imported =
      lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", scratch.path("boards.xsb"), "--all", "-o",
                                             scratch.path("many.pck")}, tool);
  ASSERT_EQ(imported.status, 0) << imported.err;
  model.pack.detachFromLevelPack();
  ASSERT_EQ(model.pack.attachToLevelPack(scratch.path("many.pck")), 0);
  ASSERT_EQ(model.pack.levelNames, names);
  menuNames = names;
}

TEST_F(GameWindow, AMenuOfManyLevelsScrollsWithTheHighlight) {
  ASSERT_NO_FATAL_FAILURE(makeManyBoards(scratch, model));
  const std::vector<std::string> names = menuNames;
  std::vector<std::string> entries = names;
  entries.push_back("");
  entries.push_back("Exit");
  const int exit = 156;

  // Where the window starts, worked out here as the player sees it move.
  int first = 0, sel = 0;
  auto step = [&](const char *key) -> Result {
    const bool down = std::string(key) == "Down";
    sel = down ? (sel == exit ? 0 : sel + 1) : (sel == 0 ? exit : sel - 1);
    if (entries[sel].empty()) sel += down ? 1 : -1;
    if (sel < first) first = sel;
    if (sel > first + 10) first = sel - 10;
    Result r = keyTo(key, "menu");
    if (!r) return r;
    return shows(wintest::levelMenuPicture(entries, sel, {}, first),
                 "the menu on entry " + std::to_string(sel) + " from entry " + std::to_string(first));
  };
  ASSERT_TRUE(startGame({"-w", "many.pck"}));
  for (int i = 0; i < 13; i++) ASSERT_TRUE(step("Down"));
  ASSERT_EQ(first, 3);
  for (int i = 0; i < 4; i++) ASSERT_TRUE(step("Up"));
  ASSERT_EQ(sel, 9);
  ASSERT_EQ(first, 3) << "the window moved while the highlight was inside it";
  // The highlighted level is played, its number and name in the status
  // line; after it the menu is where it was left.
  auto play = [&](const std::string &caption) -> Result {
    Result r = choose(sel);
    if (r) r = model.game.caption() == caption ? r : ::testing::AssertionFailure() << model.game.caption();
    if (r) r = press("Escape", KEY_ESC, caption + " given up");
    if (r) r = keyTo("space", "menu");
    if (r) r = shows(wintest::levelMenuPicture(entries, sel, {}, first), "the menu where it was left");
    return r;
  };
  ASSERT_TRUE(play("10 - Level 10"));

  // Up to the top and round to the end: the last levels and "Exit".
  while (sel != 0) ASSERT_TRUE(step("Up"));
  ASSERT_EQ(first, 0);
  ASSERT_TRUE(step("Up"));
  ASSERT_EQ(sel, exit);
  ASSERT_EQ(first, 146);
  ASSERT_TRUE(step("Up"));
  ASSERT_EQ(sel, 154) << "the spacer was not passed over";
  ASSERT_TRUE(play("155 - Board 155"));
  ASSERT_TRUE(step("Down"));
  ASSERT_EQ(sel, exit);
  ASSERT_TRUE(step("Down"));
  ASSERT_EQ(first, 0);
  ASSERT_TRUE(step("Up"));
  ASSERT_TRUE(xdoing("key Return"));
  ASSERT_TRUE(game->ends(limit)) << "the game did not end after Exit";
  EXPECT_EQ(game->exitStatus(), 0) << game->stderrText();
  EXPECT_EQ(game->stderrText(), "");
}

// The menu of the ten standard levels is laid out as it always was: drawn
// here straight from that layout (black, the white title centred at
// (320, 55), every entry centred at y 100 + 32 x index on its 260 x 26 bar
// when lit, "F1: help" in the corner), not by the menu's own code, so a
// scrolling window that moved or clipped anything of a short list shows.
TEST_F(GameWindow, TheMenuOfTenLevelsLooksAsItAlwaysDid) {
  const std::string packPath = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  model.pack.detachFromLevelPack();
  ASSERT_EQ(model.pack.attachToLevelPack(packPath), 0);
  ASSERT_EQ(model.pack.levelCount, 10);
  menuNames = model.pack.levelNames;
  std::vector<std::string> entries = menuNames;
  entries.push_back("");
  entries.push_back("Exit");
  auto layout = [&](int selected) {
    BITMAP *b = create_bitmap(640, 480);
    clear_to_color(b, 0);
    const int yellow = makecol(255, 255, 0), black = makecol(0, 0, 0);
    textout_centre_ex(b, futuraFont, "SELECT A LEVEL", 320, 55, makecol(255, 255, 255), -1);
    const int th = text_height(futuraFont);
    for (int i = 0; i < static_cast<int>(entries.size()); i++) {
      const int y = 100 + 32 * i;
      if (i == selected) rectfill(b, 320 - 130, y + th / 2 - 13, 320 + 130, y + th / 2 + 13, makecol(110, 60, 0));
      shadOutlineTextOut(b, futuraFont, entries[i].c_str(), 320, y, yellow, black, JUSTIFY_CENTRE);
    }
    textout_right_ex(b, font, "F1: help", 632, 466, yellow, -1);
    Picture p = fromBitmap(b);
    destroy_bitmap(b);
    return p;
  };
  ASSERT_TRUE(startGame({"-w", packPath}));
  // startGame showed the menu before it moved the pointer; that motion
  // shows the pointer, which the first key hides again.
  EXPECT_TRUE(shows(withPointer(layout(0), parkX, parkY), "the first level lit, laid out as always, and the pointer"));
  for (int i = 1; i < 10; i++) ASSERT_TRUE(keyTo("Down", "menu"));
  EXPECT_TRUE(shows(layout(9), "the tenth level lit, laid out as always"));
  ASSERT_TRUE(keyTo("Down", "menu"));
  EXPECT_TRUE(shows(layout(11), "\"Exit\" lit at the foot of the screen, laid out as always"));
  ASSERT_TRUE(keyTo("Down", "menu"));
  EXPECT_TRUE(shows(layout(0), "the first level lit again, the list not moved"));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  EXPECT_EQ(game->stderrText(), "");
}

TEST_F(GameWindow, ALevelThatCannotBePlayedLeadsBackToTheMenu) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_TRUE(menuKey("Down", 2));
  ASSERT_TRUE(choose(2));
  ASSERT_EQ(model.game.levelMap, nullptr);
  // The notice waits for a key.
  EXPECT_TRUE(keepsShowing(model.picture(), "the notice for an unreadable level"));
  ASSERT_TRUE(menuKey("Down", 2));

  ASSERT_TRUE(menuKey("Down", 3));
  ASSERT_TRUE(choose(3));
  ASSERT_NE(model.game.levelMap, nullptr);
  ASSERT_EQ(model.game.player, nullptr);
  // ... or for a click.
  ASSERT_TRUE(clickShows(menuPicture(3), "the menu after the second notice", "menu"));
  // The game is still whole: a good level plays.
  for (int sel : {2, 1, 0}) ASSERT_TRUE(menuKey("Up", sel));
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// ------------------------------------------------------------ memcheck

// One number of valgrind's summary, e.g. the bytes of "definitely lost:".
long valgrindFigure(const std::string &log, const std::string &label) {
  std::smatch m;
  if (!std::regex_search(log, m, std::regex(label + " ([0-9,]+)"))) return -1;
  std::string digits;
  for (char c : m[1].str())
    if (c != ',') digits += c;
  return std::atol(digits.c_str());
}

// A scripted session of the real game under memcheck: the menu, a level,
// steps, a camera turn by key and by button, a reset, Escape, a second
// level that cannot be played, and Exit. No invalid access and nothing
// definitely lost may come from it.
TEST_F(GameWindow, AScriptedSessionUnderValgrindIsClean) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the game binary of a sanitized build cannot run under valgrind";
#endif
  ASSERT_EQ(std::system("valgrind --version >/dev/null 2>&1"), 0) << "valgrind is not installed";
  limit = 90s;
  const std::string log = scratch.path("memcheck.log");
  const auto started = Clock::now();
  ASSERT_TRUE(startGame({"-w"}, {"valgrind", "--tool=memcheck", "--leak-check=full",
                                 "--errors-for-leak-kinds=definite", "--error-exitcode=99", "--num-callers=40",
                                 "--log-file=" + log},
                        limit));
  ASSERT_TRUE(choose(0));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
  ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
  ASSERT_TRUE(press("z", KEY_Z, "the camera turned"));
  ASSERT_TRUE(clickButton(clockX, clockY, KEY_X, "the clockwise camera button"));
  ASSERT_TRUE(press("r", KEY_R, "the level reloaded"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_TRUE(menuKey("Down", 1));
  ASSERT_TRUE(menuKey("Down", 2));
  ASSERT_TRUE(choose(2));
  ASSERT_TRUE(menuKey("space", 2));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(2));
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);

  const std::string report = readText(log);
  const long errors = valgrindFigure(report, "ERROR SUMMARY:");
  const long definitely = valgrindFigure(report, "definitely lost:");
  const long indirectly = valgrindFigure(report, "indirectly lost:");
  const long possibly = valgrindFigure(report, "possibly lost:");
  const long reachable = valgrindFigure(report, "still reachable:");
  const long suppressed = valgrindFigure(report, "suppressed:");
  std::printf("[ memcheck ] session of %lld s: errors %ld, definitely lost %ld B, indirectly lost %ld B, "
              "possibly lost %ld B, still reachable %ld B, suppressed %ld B\n",
              static_cast<long long>(took.count()), errors, definitely, indirectly, possibly, reachable,
              suppressed);
  std::istringstream lines(report);
  for (std::string l; std::getline(lines, l);)
    if (l.find("ERROR SUMMARY") != std::string::npos || l.find(" lost:") != std::string::npos ||
        l.find("reachable:") != std::string::npos || l.find("in use at exit") != std::string::npos)
      std::printf("[ memcheck ] %s\n", l.c_str());
  EXPECT_EQ(game->exitStatus(), 0) << "memcheck found errors:\n" << report;
  EXPECT_EQ(errors, 0) << report;
  EXPECT_EQ(report.find("Invalid read"), std::string::npos) << report;
  EXPECT_EQ(report.find("Invalid write"), std::string::npos) << report;
  EXPECT_EQ(report.find("uninitialised"), std::string::npos) << report;
  // A leak summary is there only when something was left allocated at exit;
  // without one, nothing was lost at all.
  EXPECT_LE(definitely, 0) << report;
  EXPECT_LE(indirectly, 0) << report;
  if (HasFailure()) {
    std::string keep = artifactPath("memcheck.log");
    std::ofstream(keep) << report;
  }
}

// ------------------------------------------------------------ start-up failures

TEST(GameStart, WithoutADisplayTheGameSaysSoAndEndsWithStatusOne) {
  Scratch scratch;
  GameRun run(scratch, {"-w"}, false);
  ASSERT_TRUE(run.ends(10s));
  EXPECT_EQ(run.exitStatus(), 1);
  EXPECT_NE(run.stderrText().find("isobox: unable to start the Allegro library"), std::string::npos)
      << run.stderrText();
  GameRun full(scratch, {}, false);
  ASSERT_TRUE(full.ends(10s));
  EXPECT_EQ(full.exitStatus(), 1);
  EXPECT_NE(full.stderrText().find("unable to start the Allegro library"), std::string::npos);
  EXPECT_NE(access(scratch.path("data/fsgfx.cfg").c_str(), F_OK), 0) << "a failed start wrote the depth file";
}

// A start that stops with a message: the game in `scratch`, its message box
// (when one comes up) confirmed, and its end with status 1. What the box
// said (empty without a box) and what stderr got.
struct StoppedStart {
  bool box = false;
  std::string boxText, err;
  // The first ready line, which a start that stops never writes.
  std::string ready;
};
StoppedStart stoppedStart(const Scratch &scratch, const std::vector<std::string> &args = {"-w"}) {
  StoppedStart s;
  GameRun run(scratch, args);
  pid_t box = -1;
  s.boxText = run.waitMessageBox(15s, &box);
  s.box = box > 0;
  if (s.box) {
    EXPECT_TRUE(confirmMessageBox());
  }
  EXPECT_TRUE(run.ends(10s)) << "the game did not end after its message";
  EXPECT_EQ(run.exitStatus(), 1);
  s.err = run.stderrText();
  s.ready = run.nextReady(0ms);
  return s;
}

// A start-up that cannot go on says why on stderr and with allegro_message
// (under X a message box that waits for the user), then ends with status 1
// without showing anything else: end to end for a missing data file and
// for one cut short (one of the reports). Every other missing resource,
// bad pack and cut of every data file is checked headless, against the
// same checks of the start, in start_check_test.cpp; a pack that is not
// there, through the installed launcher, in install_window_test.cpp.
TEST_F(GameWindow, AStartThatCannotGoOnSaysWhyInABoxAndEndsWithStatusOne) {
  struct Case {
    const char *what;
    std::function<void(const Scratch &)> spoil;
    std::string says;
  } cases[] = {
      {"no player data file", [](const Scratch &s) { s.remove("data/player.dat"); },
       "Unable to load the data file \"data/player.dat\": the file cannot be opened."},
      {"the background data cut after 666 bytes",
       [](const Scratch &s) {
         s.write("data/backs.dat", readText(std::string(ISOBOX_SOURCE_DIR) + "/data/backs.dat").substr(0, 666));
       },
       "Unable to load the data file \"data/backs.dat\": truncated: the data of object 1 \"gameback\" at byte 44"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    c.spoil(scratch);
    const StoppedStart run = stoppedStart(scratch);
    EXPECT_TRUE(run.box) << "no message box came";
    EXPECT_NE(run.boxText.find(c.says), std::string::npos) << "message box: " << run.boxText;
    EXPECT_EQ(run.err.rfind("isobox: " + c.says, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(run.ready.empty()) << "the game began to wait for the player: \"ready " << run.ready << "\"";
  }
}

// Under Xvfb the full-screen mode opens at the first depth tried; the depth
// is remembered and used again without rewriting the file.
TEST_F(GameWindow, FullScreenRemembersTheDepthThatWorked) {
  const std::string cfg = scratch.path("data/fsgfx.cfg");
  auto runToExit = [&](const char *what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(startGame({}));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  };
  ASSERT_NE(access(cfg.c_str(), F_OK), 0);
  ASSERT_NO_FATAL_FAILURE(runToExit("first run, no depth file"));
  EXPECT_EQ(readText(cfg), "32");

  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime(cfg.c_str(), &old), 0);
  ASSERT_NO_FATAL_FAILURE(runToExit("second run, the depth remembered"));
  struct stat st;
  ASSERT_EQ(stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000) << "the remembered depth was written again";
  EXPECT_EQ(readText(cfg), "32");

  // A file that holds no number counts as a depth that failed.
  scratch.write("data/fsgfx.cfg", "deep");
  ASSERT_EQ(utime(cfg.c_str(), &old), 0);
  ASSERT_NO_FATAL_FAILURE(runToExit("a depth file without a number"));
  EXPECT_EQ(readText(cfg), "32");
  ASSERT_EQ(stat(cfg.c_str(), &st), 0);
  EXPECT_NE(st.st_mtime, 1000000000);

  // The window never touches the file.
  ASSERT_EQ(utime(cfg.c_str(), &old), 0);
  scratch.write("data/fsgfx.cfg", "16");
  ASSERT_EQ(utime(cfg.c_str(), &old), 0);
  ASSERT_TRUE(startGame());
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  EXPECT_EQ(readText(cfg), "16");
  ASSERT_EQ(stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
}

// ------------------------------------------------------------ the enlarged picture

// The game's window: w x h at the root's origin.
Result windowAtTheOrigin(int w, int h) {
  for (const wintest::WindowBox &b : xscreen().mappedWindows())
    if (b.x == 0 && b.y == 0 && b.w == w && b.h == h) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no window of " << w << "x" << h << " at the origin";
}

// The window is the picture enlarged, and each button answers a click on
// every screen pixel of its enlarged rectangle, up to the last one, and
// on none beside it.
TEST_P(AtEveryScale, EachButtonActsOverItsWholeEnlargedRectangle) {
  ASSERT_TRUE(startGame());
  EXPECT_TRUE(windowAtTheOrigin(Picture::W * scale, Picture::H * scale));
  ASSERT_TRUE(choose(0));
  const int n = scale;
  struct Rect {
    const char *name;
    int x1, y1, x2, y2, key;
  } rects[] = {
      {"the reset button", 56, 431, 89, 453, KEY_R},
      {"the anticlockwise camera button", 99, 430, 120, 455, KEY_Z},
      {"the clockwise camera button", 130, 430, 153, 453, KEY_X},
      {"the exit button", 24, 432, 48, 452, KEY_ESC},
  };
  for (const Rect &b : rects) {
    SCOPED_TRACE(b.name);
    // One screen pixel left of, above, right of and below the rectangle.
    ASSERT_TRUE(clickAtScreen(n * b.x1 - 1, n * b.y1, -1, "a click left of " + std::string(b.name)));
    ASSERT_TRUE(clickAtScreen(n * b.x2, n * b.y1 - 1, -1, "a click above " + std::string(b.name)));
    ASSERT_TRUE(clickAtScreen(n * (b.x2 + 1), n * b.y2, -1, "a click right of " + std::string(b.name)));
    ASSERT_TRUE(clickAtScreen(n * b.x1, n * (b.y2 + 1), -1, "a click below " + std::string(b.name)));
    if (b.key != KEY_ESC) {
      // A step first, so that the reset shows.
      if (b.key == KEY_R) {
        ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
        ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
      }
      ASSERT_TRUE(clickAtScreen(n * b.x1, n * b.y1, b.key, "a click on the first pixel of " + std::string(b.name)));
      if (b.key == KEY_R) {
        ASSERT_EQ(model.game.player->moves, 0);
        ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
        ASSERT_TRUE(press("Up", KEY_UP, "the figure one step east"));
      }
    }
    ASSERT_TRUE(clickAtScreen(n * b.x2 + n - 1, n * b.y2 + n - 1, b.key,
                              "a click on the last pixel of " + std::string(b.name)));
  }
  ASSERT_EQ(model.game.endState, ABORTED);
  EXPECT_EQ(model.game.player->moves, 0);
  EXPECT_EQ(model.game.levelMap->camera, 0);  // turned both ways twice
  ASSERT_TRUE(menuKey("space", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
}

// The game on X servers of other sizes than the suite's, each test with
// servers of its own.
class OtherScreen : public GameWindow {
 protected:
  Result onScreen(int w, int h) {
    onDisplay.reset();
    server = std::make_unique<wintest::OwnXServer>(w, h);
    if (!server->ok()) return ::testing::AssertionFailure() << server->failure();
    onDisplay = std::make_unique<wintest::UsingDisplay>(server->name());
    if (!xscreen().ok()) return ::testing::AssertionFailure() << "cannot open " << server->name();
    return xdoing("mousemove 600 300");
  }
  void TearDown() override {
    GameWindow::TearDown();
    onDisplay.reset();
    server.reset();
  }
  std::unique_ptr<wintest::OwnXServer> server;
  std::unique_ptr<wintest::UsingDisplay> onDisplay;
};

TEST_F(OtherScreen, ScaleAutoOpensTheLargestWindowThatFitsTheDesktop) {
  struct Row {
    int w, h, scale;
  } rows[] = {{1280, 1024, 1}, {2048, 1536, 3}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    ASSERT_TRUE(onScreen(r.w, r.h));
    scale = r.scale;
    ASSERT_TRUE(startGame({"-w", "--scale", "auto"}));
    EXPECT_TRUE(windowAtTheOrigin(Picture::W * r.scale, Picture::H * r.scale));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(game->stderrText(), "");
  }
}

// Full screen on a desktop that keeps its size: 1024 x 768 is less than
// twice the picture, which stays as it is in the middle; 1920 x 1080 shows
// it twice as large. The borders are black, the buttons answer where they
// are drawn, and the depth is remembered as before.
TEST_F(OtherScreen, FullScreenFillsTheDesktopByTheLargestWholeFactor) {
  struct Row {
    int w, h;
    wintest::View at;
  } rows[] = {{1024, 768, {192, 144, 1}}, {1920, 1080, {320, 60, 2}}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    ASSERT_TRUE(onScreen(r.w, r.h));
    scratch.remove("data/fsgfx.cfg");
    ASSERT_TRUE(startGame({}, {}, limit, r.at));
    ASSERT_TRUE(choose(0));
    const int side = r.at.scale;
    EXPECT_EQ(xscreen().litOutside(r.at.x, r.at.y, Picture::W * side, Picture::H * side), 0)
        << "the screen around the picture is not black";
    ASSERT_TRUE(press("Up", KEY_UP, "the figure turned east"));
    ASSERT_TRUE(pointTo(parkX, parkY + 1, "the pointer back"));
    ASSERT_TRUE(clickButton(aclockX, aclockY, KEY_Z, "the anticlockwise camera button"));
    ASSERT_TRUE(clickAtScreen(screenX(48) + side - 1, screenY(452) + side - 1, KEY_ESC,
                              "a click on the last pixel of the exit button"));
    EXPECT_EQ(model.game.endReason, "Game aborted.");
    ASSERT_TRUE(menuKey("space", 0));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(readText(scratch.path("data/fsgfx.cfg")), "32");
    EXPECT_EQ(game->stderrText(), "");
  }

  // On 1920 x 1080 a factor that fits is used, one that does not gives way
  // to the largest that does, with a word.
  struct Asked {
    const char *scale;
    wintest::View at;
    std::string says;
  } asked[] = {{"1", {640, 300, 1}, ""},
               {"3", {320, 60, 2}, "isobox: --scale 3 does not fit the 1920x1080 screen; playing at --scale 2\n"}};
  for (const Asked &a : asked) {
    SCOPED_TRACE(std::string("--scale ") + a.scale);
    ASSERT_TRUE(startGame({"--scale", a.scale}, {}, limit, a.at));
    EXPECT_EQ(xscreen().litOutside(a.at.x, a.at.y, Picture::W * a.at.scale, Picture::H * a.at.scale), 0);
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
    EXPECT_EQ(game->stderrText(), a.says);
  }
}

// Bad values are found before the library starts: without a display the
// game would otherwise end with status 1 and its own words about that.
TEST(GameStart, ABadArgumentEndsWithOneLineAndStatusTwoBeforeAnyWindow) {
  Scratch scratch;
  const std::string values = "a whole number from 1 to 6 or auto";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--scale", "0"}, "isobox: --scale takes " + values + ", not \"0\"\n"},
      {{"-w", "--scale", "9"}, "isobox: --scale takes " + values + ", not \"9\"\n"},
      {{"--scale", "x", "-w"}, "isobox: --scale takes " + values + ", not \"x\"\n"},
      {{"--scale=7"}, "isobox: --scale takes " + values + ", not \"7\"\n"},
      {{"-w", "--scale"}, "isobox: --scale needs a value: " + values + "\n"},
      {{"a.pck", "-w", "b.pck"}, "isobox: one level pack at a time: \"a.pck\" and \"b.pck\" were given\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    GameRun run(scratch, c.args, false);
    ASSERT_TRUE(run.ends(10s));
    EXPECT_EQ(run.exitStatus(), 2);
    EXPECT_EQ(run.stderrText(), c.says);
    EXPECT_EQ(run.out(), "");
  }
  EXPECT_NE(access(scratch.path("data/fsgfx.cfg").c_str(), F_OK), 0);
}

TEST(GameStart, HelpPrintsTheOptionsAndEndsWithStatusZero) {
  Scratch scratch;
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-w", "--help"}, {"--scale", "0", "--help"}}) {
    SCOPED_TRACE(args.back());
    GameRun run(scratch, args, false);
    ASSERT_TRUE(run.ends(10s));
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(run.out(), usageText);
    EXPECT_EQ(run.stderrText(), "");
  }
}

// ------------------------------------------------------------ the mouse in the menu

// The middle of the bar of menu entry i (of a list that fits the screen).
int entryY(int i) { return 100 + 32 * i + text_height(futuraFont) / 2; }

// In the menu the pointer shows once the mouse moves, and the entry under
// it lights; the wheel moves the highlight, a click chooses an entry, and a
// key hides the pointer again. Home and End go to the first and the last
// level, Page Up and Page Down a screenful (here the whole list) to the
// ends. Back from a level, with no motion, the menu looks as it always did.
TEST_F(GameWindow, TheMenuTakesThePointerTheWheelClicksAndThePagingKeys) {
  ASSERT_TRUE(startGame());
  // startGame moved the pointer (beside the entries) once the menu was up.
  ASSERT_TRUE(shows(withPointer(menuPicture(0), parkX, parkY), "the pointer in the menu once the mouse moved"));
  auto moveOver = [&](int entry, int lit) {
    const int y = entryY(entry);
    Result r = xdoing(moveTo(320, y));
    model.mouseAt(320, y);
    if (r) r = shows(withPointer(menuPicture(lit), 320, y), "the pointer over entry " + std::to_string(entry));
    return r;
  };
  ASSERT_TRUE(moveOver(2, 2));
  ASSERT_TRUE(moveOver(3, 3));
  ASSERT_TRUE(moveOver(4, 3)) << "the spacer lit";
  ASSERT_TRUE(moveOver(2, 2));
  auto wheel = [&](int button, int lit) {
    Result r = xdoing("click " + std::to_string(button));
    if (r) r = game->awaitReady("menu", limit);
    if (r) r = shows(withPointer(menuPicture(lit), model.mx, model.my), "the wheel on to entry " + std::to_string(lit));
    return r;
  };
  ASSERT_TRUE(wheel(5, 3));  // down
  ASSERT_TRUE(wheel(5, 5)) << "over the spacer";
  ASSERT_TRUE(wheel(4, 3));  // up
  ASSERT_TRUE(wheel(4, 2));

  // A click on "Death" plays it.
  ASSERT_TRUE(moveOver(1, 1));
  model.start(2);
  ASSERT_TRUE(clickShows(model.picture(), "the level clicked, played", "play"));
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("space", 1)) << "the menu after the level, with no motion";

  ASSERT_TRUE(menuKey("End", 3));
  ASSERT_TRUE(menuKey("Home", 0));
  ASSERT_TRUE(menuKey("Prior", 0));
  ASSERT_TRUE(menuKey("Next", exitEntry));
  ASSERT_TRUE(menuKey("Next", exitEntry));
  ASSERT_TRUE(menuKey("Prior", 0));
  // A motion shows the pointer again, and a key hides it.
  ASSERT_TRUE(moveOver(3, 3));
  ASSERT_TRUE(menuKey("Up", 2));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(2));
  EXPECT_EQ(game->stderrText(), "");
}

// Through a pack of 155 levels, eleven shown at a time, Page Down and Page
// Up move the highlight eleven entries and the window with it, to the ends
// and no further; Home and End go to the first and the last level.
TEST_F(GameWindow, PagingKeysMoveAScreenfulThroughALongPack) {
  ASSERT_NO_FATAL_FAILURE(makeManyBoards(scratch, model));
  std::vector<std::string> entries = menuNames;
  entries.push_back("");
  entries.push_back("Exit");
  const int exit = 156;
  int sel = 0, first = 0;
  auto key = [&](const char *xkey, int lit) {
    sel = lit;
    if (sel < first) first = sel;
    if (sel > first + 10) first = sel - 10;
    Result r = keyTo(xkey, "menu");
    if (r)
      r = shows(wintest::levelMenuPicture(entries, sel, {}, first),
                std::string(xkey) + " onto entry " + std::to_string(sel) + ", the window from " + std::to_string(first));
    return r;
  };
  ASSERT_TRUE(startGame({"-w", "many.pck"}));
  ASSERT_TRUE(key("Prior", 0)) << "Page Up at the top";
  ASSERT_TRUE(key("Next", 11));
  ASSERT_TRUE(key("Next", 22));
  ASSERT_EQ(first, 12);
  ASSERT_TRUE(key("Prior", 11));
  ASSERT_EQ(first, 11);
  ASSERT_TRUE(key("End", 154)) << "End stops at the last level, not at Exit";
  ASSERT_EQ(first, 144);
  ASSERT_TRUE(key("Next", exit)) << "Page Down over the spacer to the end";
  ASSERT_TRUE(key("Next", exit));
  ASSERT_TRUE(key("Prior", exit - 11));
  ASSERT_TRUE(key("Home", 0));
  ASSERT_EQ(first, 0);
  ASSERT_TRUE(key("Down", 1));
  ASSERT_TRUE(xdoing("key Up Up Return"));
  ASSERT_TRUE(game->ends(limit)) << "the game did not end after Exit";
  EXPECT_EQ(game->exitStatus(), 0) << game->stderrText();
}

// ------------------------------------------------------------ the mouse in play

// A click on the scene walks the figure there, every key with its picture,
// under every camera and enlargement; U takes the whole walk back. A click
// beside the level changes nothing.
TEST_P(AtEveryScale, AClickOnTheSceneWalksThereAndUTakesTheWalkBack) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  for (int cam = 0; cam < 2; cam++) {
    SCOPED_TRACE(testing::Message() << "camera " << cam);
    if (cam) {
      ASSERT_TRUE(press("z", KEY_Z, "the camera turned"));
    }
    int x = 0, y = 0;
    ASSERT_TRUE(pixelOf(4, 3, 1, &x, &y));
    ASSERT_TRUE(clickScene(x, y, "the walk to 4,3,1"));
    EXPECT_EQ(model.game.player->moves, 5);
    EXPECT_GT(model.walked.size(), 5u) << "a turn or two among the steps";
    ASSERT_TRUE(pixelOf(0, 0, 1, &x, &y));
    ASSERT_TRUE(clickScene(x, y, "the walk on to 0,0,1"));
    EXPECT_EQ(model.game.player->moves, 12);
    ASSERT_TRUE(press("u", KEY_U, "the second walk taken back"));
    EXPECT_EQ(model.game.player->moves, 5);
    ASSERT_TRUE(press("u", KEY_U, "the first walk taken back"));
    EXPECT_EQ(model.game.player->moves, 0);
    ASSERT_TRUE(clickScene(30, 30, "a click beside the level"));
    EXPECT_EQ(model.game.player->moves, 0);
  }
  ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
  ASSERT_TRUE(menuKey("Down", 0));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  EXPECT_EQ(game->stderrText(), "");
}

// Two clicks push a box: the first chooses it (the box shows the mark of a
// cell being edited), the second names where it goes. A click beside the
// level lets the box go; U takes a push back whole; a push onto the mark
// completes the level.
TEST_P(AtEveryScale, TwoClicksPushABoxAndUTakesThePushBack) {
  ASSERT_TRUE(startGame());
  ASSERT_TRUE(choose(0));
  const LevelMap &m = *model.game.levelMap;
  int bx = 0, by = 0;
  const ScreenPoint o = model.game.sceneOriginNow();
  clicking::faceCentre(m, 3, 1, 1, 20, o.x, o.y, &bx, &by);  // the top of the box
  ASSERT_TRUE(clickScene(bx, by, "the box chosen"));
  ASSERT_TRUE(model.clicks->hasChosen());
  ASSERT_TRUE(clickScene(30, 30, "the box let go by a click beside the level"));
  ASSERT_FALSE(model.clicks->hasChosen());
  ASSERT_TRUE(clickScene(bx, by, "the box chosen again"));
  int x = 0, y = 0;
  // (South by one: from there it can still go onto the mark, so the coach
  // has nothing to say.)
  ASSERT_TRUE(pixelOf(3, 2, 1, &x, &y));
  ASSERT_TRUE(clickScene(x, y, "the box pushed south"));
  EXPECT_EQ(model.game.endState, PLAYING);
  EXPECT_FALSE(model.clicks->hasChosen());
  ASSERT_TRUE(press("u", KEY_U, "the push taken back"));
  EXPECT_EQ(model.game.player->moves, 0);
  ASSERT_TRUE(clickScene(bx, by, "the box chosen once more"));
  ASSERT_TRUE(pixelOf(4, 1, 1, &x, &y));
  model.bestLine = "First solved in 2 moves.";
  ASSERT_TRUE(clickScene(x, y, "the box pushed onto the mark"));
  ASSERT_EQ(model.game.endState, COMPLETED);
  bests = {2};
  // The highlight goes on to the next level not solved.
  ASSERT_TRUE(menuKey("space", 1));
  ASSERT_NO_FATAL_FAILURE(exitFromMenu(1));
}

// A key pressed during a walk stops it after the step it is at, and is then
// played as a key of its own; U then takes back the key and the part of the
// walk that was played, as the model says, down to the start. With motion,
// each key of the walk glides; without it, each shows for a moment.
TEST_F(GameWindow, AKeyDuringAWalkStopsItAfterThatStepAndIsThenPlayed) {
  // A field 16 x 16: the walk from one corner to the other takes 30 moves.
  std::vector<std::vector<std::string>> field(2);
  for (int y = 0; y < 16; y++) {
    std::string ground, top;
    for (int x = 0; x < 16; x++) {
      ground += x ? " #" : "#";
      const char *cell = x == 0 && y == 0 ? "P" : x == 10 && y == 1 ? "B" : x == 12 && y == 2 ? "M" : ".";
      top += std::string(x ? " " : "") + cell;
    }
    field[0].push_back(ground);
    field[1].push_back(top);
  }
  scratch.writePack(lvbytes::pack("Field", {{"Field", recordFromText(field).bytes()}}));
  model.pack.detachFromLevelPack();
  ASSERT_EQ(model.pack.attachToLevelPack(scratch.path("levels/standard.pck")), 0);
  menuNames = {"Field"};
  for (const bool still : {false, true}) {
    SCOPED_TRACE(still ? "without motion" : "with motion");
    ASSERT_TRUE(still ? startGame({"-w", "--no-animation"}) : startGame());
    ASSERT_TRUE(choose(0));
    int x = 0, y = 0;
    ASSERT_TRUE(pixelOf(15, 15, 1, &x, &y));
    ASSERT_TRUE(pointTo(x, y, "the pointer over the far corner"));
    const ScreenPoint o = model.game.sceneOriginNow();
    const ClickPlan whole = model.clicks->plan(x, y, o.x, o.y);
    ASSERT_EQ(whole.kind, ClickPlan::WALK);
    ASSERT_GT(whole.keys.size(), 30u);
    model.clicks->letGo();
    ASSERT_TRUE(xdoing("mousedown 1"));
    ASSERT_TRUE(game->awaitReady("walk", limit));
    ASSERT_TRUE(xdoing("key Right"));
    // Each key of the walk but the last says "walk" when its picture shows;
    // the key stops it there.
    size_t played = 1;
    for (;;) {
      const std::string line = game->nextReady(limit);
      if (line == "walk") {
        played++;
        continue;
      }
      if (line == "notice") continue;
      ASSERT_EQ(line, "play") << "after " << played << " keys of the walk";
      break;
    }
    std::printf("[ measured ] the walk of %zu keys stopped after %zu\n", whole.keys.size(), played);
    ASSERT_LT(played, whole.keys.size() - 1) << "the walk was not stopped";
    ASSERT_TRUE(xdoing("mouseup 1"));
    model.click(x, y, played);
    EXPECT_EQ(model.walked.size(), played);
    model.key(KEY_RIGHT);
    ASSERT_TRUE(shows(model.picture(), "the walk stopped, then the key"));
    ASSERT_TRUE(press("u", KEY_U, "U once"));
    ASSERT_TRUE(press("u", KEY_U, "U again"));
    EXPECT_EQ(model.game.player->moves, 0);
    ASSERT_TRUE(press("Escape", KEY_ESC, "the outcome after Escape"));
    ASSERT_TRUE(menuKey("Down", 0));
    ASSERT_NO_FATAL_FAILURE(exitFromMenu(0));
  }
}

}  // namespace
