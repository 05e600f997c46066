// Keyboard and mouse behaviour of the widgets with the library's real X11
// keyboard and mouse drivers. Keys are queued with simulate_keypress; mouse
// buttons and motion come from xdotool, as a user's would, through the X
// server to the game window (which sits at the root's origin without a
// window manager). The process has an X server of its own (the window
// tests' main), so no other test's pointer or keys come in between.
//
// Every call that waits is bounded: the menu only ever sees keys queued
// before it is called, the waits run on a worker thread that the test
// releases, and a watchdog alarm ends the whole process with a message if
// anything hangs anyway.
#include <gtest/gtest.h>

#include <allegro.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "resources/catalogue.h"
#include "widgets/button.h"
#include "widgets/helpers.h"
#include "widgets/input.h"
#include "widgets/menu.h"
#include "window/screen.h"

#include <allegro/internal/aintern.h>

namespace {

using namespace std::chrono_literals;

void onWatchdog(int) {
  const char msg[] = "\nwidgets_window_test: a wait never returned (watchdog)\n";
  std::fflush(stdout);  // the failures reported so far
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  _exit(1);
}

bool xdo(const std::string &args) { return std::system(("xdotool " + args).c_str()) == 0; }

// Waits, bounded, until the library's view of the mouse satisfies `ok`.
template <typename F>
bool eventually(F ok, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void press(int scancode, int ascii = 0) { simulate_keypress((scancode << 8) | ascii); }

class Input : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool ok = [] {
      if (allegro_init() != 0) return false;
      if (install_timer() != 0 || install_keyboard() != 0 || install_mouse() < 0) return false;
      set_color_depth(32);
      if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) return false;
      // As the game does: the waits count caught presses and rest until
      // the next event, and no pointer moves before the mouse driver
      // follows it.
      watchInput();
      restWhileTheMouseSettles();
      // Motion sent before the server shows the window reaches nothing.
      return eventually(
          [] {
            for (const wintest::WindowBox &b : wintest::xscreen().mappedWindows())
              if (b.x == 0 && b.y == 0 && b.w == 640 && b.h == 480) return true;
            return false;
          },
          10s);
    }();
    started = ok;
  }

  void SetUp() override {
    ASSERT_TRUE(started) << "could not open a window: " << allegro_error;
    std::signal(SIGALRM, onWatchdog);
    alarm(30);
    mousePolling = false;
    // The pointer over the window, every button up, nothing typed ahead.
    // A move to where the pointer already is sends no event, hence two.
    ASSERT_TRUE(xdo("mousemove 101 101 mousemove 100 100 mouseup 1"));
    ASSERT_TRUE(eventually([] {
      if (mouse_needs_poll()) poll_mouse();
      return mouse_x == 100 && mouse_y == 100 && mouse_b == 0;
    })) << "the mouse driver does not follow the pointer: at " << mouse_x << ", " << mouse_y << " buttons " << mouse_b;
    clear_keybuf();
  }

  void TearDown() override {
    xdo("mouseup 1");
    if (mouse_needs_poll()) poll_mouse();
    clear_keybuf();
    mousePolling = false;
    alarm(0);
  }

  static bool started;
};
bool Input::started = false;

// ---------------------------------------------------------------- menu

int redraws = 0;
void countRedraw() { ++redraws; }

class MenuKeys : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    canvas = create_bitmap(640, 480);
    ASSERT_NE(canvas, nullptr);
    menu.title = "SELECT A LEVEL";
    menu.target = canvas;
    menu.itemFont = font;
    menu.titleFont = font;
    menu.clearFirst = true;
    menu.onRedraw = countRedraw;
    menu.itemX = 320;
    menu.itemY = 100;
    menu.titleX = 320;
    menu.titleY = 55;
    menu.lineSpacing = 32;
    menu.barWidth = 260;
    menu.barHeight = 26;
    menu.barColor = makecol(110, 60, 0);
    menu.itemColor = makecol(255, 255, 0);
    menu.outlineColor = makecol(0, 0, 0);
    menu.titleColor = makecol(255, 255, 255);
    redraws = 0;
  }
  void TearDown() override {
    if (canvas) destroy_bitmap(canvas);
    Input::TearDown();
  }

  void use(std::vector<std::string> entries, int selected) {
    items = std::move(entries);
    menu.items = items.data();
    menu.itemCount = static_cast<int>(items.size());
    menu.selected = selected;
  }

  BITMAP *canvas = nullptr;
  std::vector<std::string> items;
  Menu menu;
};

TEST_F(MenuKeys, CursorKeysWrapAndSkipSpacers) {
  const std::vector<std::string> levels = {"one", "two", "", "", "three", "", "Exit"};
  const std::vector<std::string> spacerEnds = {"", "a", "b", ""};
  const std::vector<std::string> emptyPack = {"", "Exit"};
  struct Case {
    const char *what;
    std::vector<std::string> entries;
    int start;
    std::vector<int> keys;  // cursor keys; KEY_ENTER follows
    int chosen;
  } cases[] = {
      {"down once", levels, 0, {KEY_DOWN}, 1},
      {"down over a run of spacers", levels, 1, {KEY_DOWN}, 4},
      {"up over a run of spacers", levels, 4, {KEY_UP}, 1},
      {"down over one spacer", levels, 4, {KEY_DOWN}, 6},
      {"down from the last wraps to the first", levels, 6, {KEY_DOWN}, 0},
      {"up from the first wraps to the last", levels, 0, {KEY_UP}, 6},
      {"down and back up", levels, 0, {KEY_DOWN, KEY_DOWN, KEY_UP}, 1},
      {"round the whole list", levels, 0, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 0},
      {"up wraps over spacers at both ends", spacerEnds, 1, {KEY_UP}, 2},
      {"down wraps over spacers at both ends", spacerEnds, 2, {KEY_DOWN}, 1},
      {"up from a spacer", spacerEnds, 0, {KEY_UP}, 2},
      {"down from a spacer", spacerEnds, 3, {KEY_DOWN}, 1},
      {"empty pack, down", emptyPack, 0, {KEY_DOWN}, 1},
      {"empty pack, up", emptyPack, 0, {KEY_UP}, 1},
      {"empty pack, on Exit, down", emptyPack, 1, {KEY_DOWN}, 1},
      {"starting on a spacer, no cursor key", levels, 2, {}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    use(c.entries, c.start);
    redraws = 0;
    for (int k : c.keys) press(k);
    press(KEY_ENTER, 13);
    char key = 0;
    EXPECT_EQ(menu.menuChoose(key), c.chosen);
    EXPECT_EQ(menu.selected, c.chosen);
    EXPECT_EQ(key, KEY_ENTER);
    // Drawn on entry and after each cursor key, not after the ending key.
    EXPECT_EQ(redraws, static_cast<int>(c.keys.size()) + 1);
    EXPECT_FALSE(keypressed());
  }
}

TEST_F(MenuKeys, EndingKeyIsHandedBackAsScancode) {
  use({"one", "two", "", "Exit"}, 1);
  struct Case {
    int scancode, ascii;
  } cases[] = {{KEY_ENTER, 13}, {KEY_ENTER_PAD, 13}, {KEY_SPACE, ' '}, {KEY_ESC, 27},
               {KEY_A, 'a'},    {KEY_LEFT, 0},      {KEY_F1, 0}};
  for (const Case &c : cases) {
    press(c.scancode, c.ascii);
    char key = 0;
    EXPECT_EQ(menu.menuChoose(key), 1);
    EXPECT_EQ(key, static_cast<char>(c.scancode)) << "scancode " << c.scancode;
  }
  // Enter on the main keyboard and on the keypad stay apart.
  EXPECT_NE(static_cast<char>(KEY_ENTER), static_cast<char>(KEY_ENTER_PAD));
}

TEST_F(MenuKeys, TypedAheadKeysStayQueuedForTheNextChoice) {
  use({"one", "two", "", "three", "Exit"}, 0);
  press(KEY_DOWN);
  press(KEY_ENTER, 13);
  press(KEY_DOWN);
  press(KEY_DOWN);
  press(KEY_ESC, 27);
  press(KEY_SPACE, ' ');
  char key = 0;
  EXPECT_EQ(menu.menuChoose(key), 1);
  EXPECT_EQ(key, KEY_ENTER);
  ASSERT_TRUE(keypressed()) << "the menu emptied the key buffer";
  // The highlight is kept; the next choice works through the rest.
  EXPECT_EQ(menu.menuChoose(key), 4);
  EXPECT_EQ(key, KEY_ESC);
  EXPECT_EQ(menu.menuChoose(key), 4);
  EXPECT_EQ(key, KEY_SPACE);
  EXPECT_FALSE(keypressed());
}

TEST_F(MenuKeys, OnlySpacersOrAHighlightOutsideTheListDoNotHang) {
  use({"", "", ""}, 1);
  press(KEY_DOWN);
  press(KEY_UP);
  press(KEY_ENTER, 13);
  char key = 0;
  EXPECT_EQ(menu.menuChoose(key), 1);

  use({"one", "two", "three"}, 7);
  press(KEY_DOWN);
  press(KEY_ENTER, 13);
  EXPECT_EQ(menu.menuChoose(key), 0);
  use({"one", "two", "three"}, -4);
  press(KEY_UP);
  press(KEY_ENTER, 13);
  EXPECT_EQ(menu.menuChoose(key), 2);
}

TEST_F(MenuKeys, RealKeyboardThroughTheXServer) {
  use({"one", "two", "", "three", "Exit"}, 0);
  ASSERT_TRUE(xdo("key Down Down Down Up KP_Enter"));
  char key = 0;
  EXPECT_EQ(menu.menuChoose(key), 3);
  EXPECT_EQ(key, KEY_ENTER_PAD);
  EXPECT_EQ(redraws, 5);
}

// ---------------------------------------------------------------- buttons

TEST_F(Input, ButtonListFollowsTheRealPointer) {
  BITMAP *normal = create_bitmap(4, 4);
  BITMAP *lit = create_bitmap(4, 4);
  BITMAP *canvas = create_bitmap(64, 64);
  clear_to_color(normal, makecol(200, 0, 0));
  clear_to_color(lit, makecol(0, 200, 0));
  ButtonList list;
  list.push_back(new Button(buttExit, 10, 10, 29, 29, normal, lit));
  list.push_back(new Button(buttReset, 20, 20, 39, 39, normal, lit));

  struct Case {
    int x, y, hit;
    bool firstLit, secondLit;
  } cases[] = {{25, 25, buttExit, true, true}, {35, 35, buttReset, false, true},
               {10, 10, buttExit, true, false}, {300, 200, -1, false, false}};
  for (const Case &c : cases) {
    ASSERT_TRUE(xdo("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y)));
    ASSERT_TRUE(eventually([&] { return mouse_x == c.x && mouse_y == c.y; }));
    EXPECT_EQ(list.mouseOverButton(), c.hit);
    clear_to_color(canvas, 0);
    list.draw(canvas, 1);
    EXPECT_EQ(getpixel(canvas, 10, 10), makecol(c.firstLit ? 0 : 200, c.firstLit ? 200 : 0, 0));
    EXPECT_EQ(getpixel(canvas, 20, 20), makecol(c.secondLit ? 0 : 200, c.secondLit ? 200 : 0, 0));
  }
  destroy_bitmap(canvas);
  destroy_bitmap(lit);
  destroy_bitmap(normal);
}

// ---------------------------------------------------------------- waits

// Runs one wait on a worker thread, so the test can feed it input and see
// when it returns. A wait that never returns ends the process with a
// message once the test has had its say.
class Worker {
 public:
  explicit Worker(void (*wait)()) : thread([this, wait] {
    wait();
    done = true;
  }) {}
  ~Worker() {
    if (!finishes()) {
      std::fflush(stdout);
      std::fprintf(stderr, "\nwidgets_window_test: the wait never returned\n");
      _exit(1);
    }
    thread.join();
  }
  // Still inside the wait after the worker had `ms` to get past it.
  bool stillWaiting(std::chrono::milliseconds ms = 300ms) {
    std::this_thread::sleep_for(ms);
    return !done;
  }
  bool finishes() { return eventually([this] { return done.load(); }); }

 private:
  std::atomic<bool> done{false};
  std::thread thread;
};

// Presses and releases the real button and waits until the driver has seen
// it. In polling mode only poll_mouse() carries the driver's state over to
// mouse_b, and the test must not do that for the wait under test, so it
// watches the driver's own state then.
bool driverSees(bool down) {
  return eventually([down] {
    return (_mouse_b != 0) == down && (mouse_needs_poll() || (mouse_b != 0) == down);
  });
}
bool buttonDown() { return xdo("mousedown 1") && driverSees(true); }
bool buttonUp() { return xdo("mouseup 1") && driverSees(false); }

// ---------------------------------------------------------------- the input watch

// A tap: press and release reach the library in one go, so mouse_b never
// shows the button down to a loop that looks now and then. The watch counts
// every press, and keeps as a left click only a left press with no other
// button held, where the pointer was.
TEST_F(Input, TheWatchCatchesEveryPressAndTheLeftClicksWithTheirPlace) {
  struct Case {
    const char *what;
    int x, y;
    const char *buttons;
    uint32_t presses, leftClicks;
  } cases[] = {
      {"a left tap", 30, 40, "click 1", 1, 1},
      {"two left taps", 31, 41, "click 1 click 1", 2, 2},
      {"a right tap", 32, 42, "click 3", 1, 0},
      {"a middle tap", 33, 43, "click 2", 1, 0},
      {"a left press while the right is held", 34, 44, "mousedown 3 mousedown 1 mouseup 1 mouseup 3", 2, 0},
      {"a right press while the left is held", 35, 45, "mousedown 1 mousedown 3 mouseup 3 mouseup 1", 2, 1},
      {"a slow left click", 36, 46, "mousedown 1 sleep 0.1 mouseup 1", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(xdo("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y)));
    ASSERT_TRUE(eventually([&] { return mouse_x == c.x && mouse_y == c.y; }));
    const uint32_t presses = pressesCaught();
    const LeftClick before = lastLeftClick();
    ASSERT_TRUE(xdo(c.buttons));
    EXPECT_TRUE(eventually([&] { return pressesCaught() == presses + c.presses; }))
        << pressesCaught() - presses << " presses caught";
    ASSERT_TRUE(driverSees(false));
    const LeftClick after = lastLeftClick();
    EXPECT_EQ(after.serial - before.serial, c.leftClicks);
    if (c.leftClicks) {
      EXPECT_EQ(after.x, c.x);
      EXPECT_EQ(after.y, c.y);
    }
  }
}

// A reader takes each click once and never one from before it began.
TEST_F(Input, AClickReaderTakesEachClickOnceAndNoneFromBeforeIt) {
  ASSERT_TRUE(xdo("click 1"));
  ASSERT_TRUE(eventually([] { return lastLeftClick().serial != 0; }));
  const uint32_t old = lastLeftClick().serial;
  ASSERT_TRUE(driverSees(false));
  ClickReader reader;
  LeftClick click;
  EXPECT_FALSE(reader.take(&click)) << "a click from before the reader";
  ASSERT_TRUE(xdo("mousemove 50 60 click 1"));
  ASSERT_TRUE(eventually([&] { return lastLeftClick().serial != old; }));
  ASSERT_TRUE(reader.take(&click));
  EXPECT_EQ(click.x, 50);
  EXPECT_EQ(click.y, 60);
  EXPECT_FALSE(reader.take(&click)) << "the same click taken twice";
  ASSERT_TRUE(xdo("click 1"));
  ASSERT_TRUE(eventually([&] { return lastLeftClick().serial != click.serial; }));
  reader.skip();
  EXPECT_FALSE(reader.take(&click)) << "a skipped click";
}

// A rest ends with the next key or mouse event from the X server, long
// before its limit, and ends at its limit when nothing comes.
TEST_F(Input, ARestEndsWithTheNextEventOrAtItsLimit) {
  // Each input has wholly arrived once `arrived` holds (a key's release
  // comes a few milliseconds after its press), so that none of it is left
  // to end the next case's rest.
  const uint32_t presses = pressesCaught();
  struct Case {
    const char *what;
    const char *input;  // null: nothing comes
    std::function<bool()> arrived;
  } cases[] = {
      {"a key", "key a", [] { return keypressed() && !key[KEY_A]; }},
      {"mouse motion", "mousemove 70 80", [] { return mouse_x == 70 && mouse_y == 80; }},
      {"a tap", "click 1", [&] { return pressesCaught() == presses + 1 && _mouse_b == 0 && mouse_b == 0; }},
      {"nothing", nullptr, [] { return true; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // What came before this rest is known once a rest has slept through it.
    for (int i = 0; i < 3; i++) restUntilInput(1);
    std::thread sender;
    if (c.input) sender = std::thread([&] {
        std::this_thread::sleep_for(200ms);
        xdo(c.input);
      });
    const auto start = std::chrono::steady_clock::now();
    restUntilInput(c.input ? 10000 : 300);
    const auto took = std::chrono::steady_clock::now() - start;
    if (sender.joinable()) sender.join();
    if (c.input) {
      EXPECT_GE(took, 150ms);
      EXPECT_LT(took, 5000ms) << "the rest slept through the event";
    } else {
      EXPECT_GE(took, 250ms);
      EXPECT_LT(took, 5000ms);
    }
    EXPECT_TRUE(eventually(c.arrived)) << "the input never arrived whole";
    clear_keybuf();
  }
}

// The waits.

void waitKeyDropsEarlierKeysAndConsumesItsOwn() {
  press(KEY_A, 'a');
  Worker w(waitKey);
  EXPECT_TRUE(w.stillWaiting()) << "a key typed before the wait ended it";
  // A mouse press does not end it either.
  ASSERT_TRUE(buttonDown());
  EXPECT_TRUE(w.stillWaiting(100ms));
  ASSERT_TRUE(buttonUp());
  press(KEY_B, 'b');
  EXPECT_TRUE(w.finishes());
  EXPECT_FALSE(keypressed()) << "the key that ended the wait was left in the buffer";
}

void waitMouseWantsReleaseThenPressAndLeavesKeys() {
  ASSERT_TRUE(buttonDown());
  Worker w(waitMouse);
  EXPECT_TRUE(w.stillWaiting()) << "the held button ended the wait";
  press(KEY_A, 'a');
  EXPECT_TRUE(w.stillWaiting(100ms)) << "a key ended a wait for the mouse";
  ASSERT_TRUE(buttonUp());
  EXPECT_TRUE(w.stillWaiting()) << "the release ended the wait";
  ASSERT_TRUE(buttonDown());
  EXPECT_TRUE(w.finishes()) << "the new press did not end the wait";
  ASSERT_TRUE(buttonUp());
  EXPECT_TRUE(keypressed()) << "waitMouse touched the key buffer";
  EXPECT_EQ(readkey() >> 8, KEY_A);
}

void waitKeyOrMouseIgnoresTheHeldPress() {
  ASSERT_TRUE(buttonDown());
  Worker w(waitKeyOrMouse);
  EXPECT_TRUE(w.stillWaiting()) << "the press that led to the screen ended the wait";
  press(KEY_A, 'a');
  EXPECT_TRUE(w.stillWaiting(100ms)) << "a key ended the wait while the button was held";
  ASSERT_TRUE(buttonUp());
  EXPECT_TRUE(w.stillWaiting()) << "a key typed while the button was held was kept";
  press(KEY_B, 'b');
  EXPECT_TRUE(w.finishes()) << "a new key did not end the wait";
  EXPECT_FALSE(keypressed()) << "the key that ended the wait was left in the buffer";
}

void waitKeyOrMouseEndsOnANewPress() {
  press(KEY_A, 'a');
  press(KEY_B, 'b');
  Worker w(waitKeyOrMouse);
  EXPECT_TRUE(w.stillWaiting()) << "keys typed before the wait ended it";
  ASSERT_TRUE(buttonDown());
  EXPECT_TRUE(w.finishes()) << "a new press did not end the wait";
  ASSERT_TRUE(buttonUp());
  EXPECT_FALSE(keypressed()) << "keys typed before the wait are still queued";
}

// The X11 mouse needs no polling, and a single poll_mouse() would switch the
// library into polling mode for good: with mousePolling false the waits must
// never poll.
class WaitsUnpolled : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (mouse_needs_poll()) GTEST_SKIP() << "an earlier test of this process switched to polling";
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_FALSE(mouse_needs_poll()) << "a wait polled the mouse unasked";
    }
    Input::TearDown();
  }
};

// A tap, whose press and release the library reads in one go, ends a wait
// for the mouse as a held press does.
void waitEndsOnATap(void (*wait)()) {
  Worker w(wait);
  EXPECT_TRUE(w.stillWaiting());
  ASSERT_TRUE(xdo("click 1"));
  EXPECT_TRUE(w.finishes()) << "a tap did not end the wait";
}

TEST_F(WaitsUnpolled, WaitKey) { waitKeyDropsEarlierKeysAndConsumesItsOwn(); }
TEST_F(WaitsUnpolled, WaitMouseEndsOnATap) { waitEndsOnATap(waitMouse); }
TEST_F(WaitsUnpolled, WaitKeyOrMouseEndsOnATap) { waitEndsOnATap(waitKeyOrMouse); }
TEST_F(WaitsUnpolled, WaitMouse) { waitMouseWantsReleaseThenPressAndLeavesKeys(); }
TEST_F(WaitsUnpolled, WaitKeyOrMouseHeldPress) { waitKeyOrMouseIgnoresTheHeldPress(); }
TEST_F(WaitsUnpolled, WaitKeyOrMouseNewPress) { waitKeyOrMouseEndsOnANewPress(); }

// In polling mode mouse_b only moves when poll_mouse() is called, so these
// waits see the button at all only if they poll as mousePolling asks.
// Declared last: polling mode stays on for the rest of the process.
class WaitsPolled : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    poll_mouse();
    ASSERT_TRUE(mouse_needs_poll());
    mousePolling = true;
  }
};

TEST_F(WaitsPolled, WaitKey) { waitKeyDropsEarlierKeysAndConsumesItsOwn(); }
TEST_F(WaitsPolled, WaitMouse) { waitMouseWantsReleaseThenPressAndLeavesKeys(); }
TEST_F(WaitsPolled, WaitKeyOrMouseHeldPress) { waitKeyOrMouseIgnoresTheHeldPress(); }
TEST_F(WaitsPolled, WaitKeyOrMouseNewPress) { waitKeyOrMouseEndsOnANewPress(); }

}  // namespace
