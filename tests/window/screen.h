// What the window tests see and send: the 640x480 picture of the game read
// back from the X server's root window (enlarged there when the game
// enlarges it), the same picture drawn headless from a bitmap, and input
// through xdotool. The Xlib headers stay inside
// the unit, so that their macros (None, Bool, Status, ...) never meet the
// game's headers.
#ifndef ISOBOX_TESTS_WINDOW_SCREEN_H
#define ISOBOX_TESTS_WINDOW_SCREEN_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct BITMAP;
struct _XDisplay;

namespace wintest {

struct Picture {
  static const int W = 640, H = 480;
  std::vector<uint32_t> rgb = std::vector<uint32_t>(W * H, 0);  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[y * W + x]; }
  bool operator==(const Picture &o) const { return rgb == o.rgb; }
};

// Read from an enlarged picture: a square whose pixels are not all of one
// colour, which no picture of the game holds.
const uint32_t mixedSquare = 0xff000000u;

// Where the game's picture lies on the root: its top left corner and the
// factor by which it is enlarged.
struct View {
  int x = 0, y = 0, scale = 1;
};

// The top left 640x480 pixels of a bitmap of at least that size.
Picture fromBitmap(BITMAP *b);

// Where the two pictures differ, in words; empty when they are equal.
std::string differences(const Picture &shown, const Picture &expected);

// The level menu over `entries` with `selected` highlighted, drawn as the
// game draws it, with the font of the catalogue loaded in this process;
// bests[i] is the fewest moves level i + 1 was solved in, -1 (or none
// given) for a level not solved. Of a list longer than the screen, the
// window that starts at entry `firstShown` and is moved as the game moves
// it to show `selected`. fewest[i], where given and not -1, is the fewest
// moves known for level i + 1, shown beside its best.
Picture levelMenuPicture(const std::vector<std::string> &entries, int selected, const std::vector<int> &bests = {},
                         int firstShown = 0, const std::vector<int> &fewest = {});

// A window that is mapped on the root, and where.
struct WindowBox {
  int x, y, w, h;
};

// The root window of the X server named by DISPLAY.
class XScreen {
 public:
  explicit XScreen(const char *name = nullptr);
  ~XScreen();
  XScreen(const XScreen &) = delete;
  XScreen &operator=(const XScreen &) = delete;
  bool ok() const { return dpy != nullptr; }
  int width() const;
  int height() const;
  // Where a full-screen picture lands: on a root of at least twice its size
  // it is enlarged by the largest whole factor that fits (6 at most), and
  // centred either way.
  View fullScreenView() const;
  // The picture enlarged `scale` times at (x0, y0) of the root, as it
  // stands, one pixel per square (mixedSquare where a square is not of one
  // colour); all black when it cannot be read.
  Picture grab(int x0 = 0, int y0 = 0, int scale = 1) const;
  Picture grab(const View &v) const { return grab(v.x, v.y, v.scale); }
  // How many pixels of the root outside the w x h area at (x0, y0) are not
  // black; -1 when the root cannot be read.
  long litOutside(int x0, int y0, int w, int h) const;
  // The mapped windows that are children of the root.
  std::vector<WindowBox> mappedWindows() const;

 private:
  _XDisplay *dpy;
};

// The connection of the process to the server that DISPLAY names now.
XScreen &xscreen();
// Closes that connection; the next xscreen() opens one again.
void closeXScreen();

// Waits, bounded, until the root shows exactly `expected` where `view`
// says, looking every `every` and once more when the limit has passed.
// `shown` gets the last picture read.
bool waitForPicture(const Picture &expected, const View &view, std::chrono::milliseconds limit,
                    std::chrono::milliseconds every, Picture *shown);

// A user's answer to the message box of allegro_message under X (an
// xmessage window, the only one on the display), waited for up to 10
// seconds: the pointer over it, and Return for its default button.
::testing::AssertionResult confirmMessageBox();

// Runs xdotool with `args`, its output thrown away.
bool xdo(const std::string &args);
// The same as a test result that names the command that failed.
::testing::AssertionResult xdoing(const std::string &args);

}  // namespace wintest

#endif
