// What the window tests see and send: the 640x480 picture of the game read
// back from the X server's root window, the same picture drawn headless
// from a bitmap, and input through xdotool. The Xlib headers stay inside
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

// The top left 640x480 pixels of a bitmap of at least that size.
Picture fromBitmap(BITMAP *b);

// Where the two pictures differ, in words; empty when they are equal.
std::string differences(const Picture &shown, const Picture &expected);

// The level menu over `entries` with `selected` highlighted, drawn as the
// game draws it, with the font of the catalogue loaded in this process;
// bests[i] is the fewest moves level i + 1 was solved in, -1 (or none
// given) for a level not solved.
Picture levelMenuPicture(const std::vector<std::string> &entries, int selected, const std::vector<int> &bests = {});

// The root window of the X server named by DISPLAY.
class XScreen {
 public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen &) = delete;
  XScreen &operator=(const XScreen &) = delete;
  bool ok() const { return dpy != nullptr; }
  int width() const;
  int height() const;
  // Where a full-screen picture lands: the library centres it on the root.
  int centredX() const { return (width() - Picture::W) / 2; }
  int centredY() const { return (height() - Picture::H) / 2; }
  // The 640x480 area at (x0, y0) of the root, as it stands; all black when
  // it cannot be read.
  Picture grab(int x0 = 0, int y0 = 0) const;

 private:
  _XDisplay *dpy;
};

// The one connection of the process.
XScreen &xscreen();

// Waits, bounded, until the root at (x, y) shows exactly `expected`,
// looking every `every` and once more when the limit has passed. `shown`
// gets the last picture read.
bool waitForPicture(const Picture &expected, int x, int y, std::chrono::milliseconds limit,
                    std::chrono::milliseconds every, Picture *shown);

// Runs xdotool with `args`, its output thrown away.
bool xdo(const std::string &args);
// The same as a test result that names the command that failed.
::testing::AssertionResult xdoing(const std::string &args);

}  // namespace wintest

#endif
