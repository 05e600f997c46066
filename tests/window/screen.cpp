#include <allegro.h>

#include "window/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/prepare.h"
#include "widgets/menu.h"

// Last, so that its macros touch nothing above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wintest {

Picture fromBitmap(BITMAP *b) {
  Picture p;
  for (int y = 0; y < Picture::H; y++)
    for (int x = 0; x < Picture::W; x++) {
      int c = getpixel(b, x, y);
      p.rgb[y * Picture::W + x] = uint32_t(getr32(c) << 16 | getg32(c) << 8 | getb32(c));
    }
  return p;
}

std::string differences(const Picture &shown, const Picture &expected) {
  long count = 0;
  int x0 = Picture::W, y0 = Picture::H, x1 = -1, y1 = -1, fx = -1, fy = -1;
  for (int y = 0; y < Picture::H; y++)
    for (int x = 0; x < Picture::W; x++) {
      if (shown.at(x, y) == expected.at(x, y)) continue;
      if (!count++) fx = x, fy = y;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (!count) return "";
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%ld pixels differ within (%d, %d)-(%d, %d); first at (%d, %d): shown #%06x, expected #%06x",
                count, x0, y0, x1, y1, fx, fy, shown.at(fx, fy), expected.at(fx, fy));
  return buf;
}

Picture levelMenuPicture(const std::vector<std::string> &entries, int selected, const std::vector<int> &bests) {
  std::vector<std::string> items = entries;  // the menu keeps pointers into them
  BITMAP *target = create_bitmap(Picture::W, Picture::H);
  if (!target) return Picture();
  Menu m;
  setupLevelMenu(m, items.data(), static_cast<int>(items.size()), Picture::W / 2, nullptr, &bests);
  m.target = target;  // the game draws on sparescreen; here a bitmap of our own
  m.selected = selected;
  m.redrawMenu();
  Picture p = fromBitmap(target);
  destroy_bitmap(target);
  return p;
}

XScreen::XScreen() : dpy(XOpenDisplay(nullptr)) {}
XScreen::~XScreen() {
  if (dpy) XCloseDisplay(dpy);
}
int XScreen::width() const { return DisplayWidth(dpy, DefaultScreen(dpy)); }
int XScreen::height() const { return DisplayHeight(dpy, DefaultScreen(dpy)); }

Picture XScreen::grab(int x0, int y0) const {
  Picture p;
  if (!dpy) return p;
  XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), x0, y0, Picture::W, Picture::H, AllPlanes, ZPixmap);
  if (!img) return p;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return 0ul;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    unsigned long v = (pixel & mask) >> shift, max = mask >> shift;
    return v * 255 / max;
  };
  for (int y = 0; y < Picture::H; y++)
    for (int x = 0; x < Picture::W; x++) {
      unsigned long px = XGetPixel(img, x, y);
      p.rgb[y * Picture::W + x] = uint32_t(channel(px, img->red_mask) << 16 | channel(px, img->green_mask) << 8 |
                                           channel(px, img->blue_mask));
    }
  XDestroyImage(img);
  return p;
}

XScreen &xscreen() {
  static XScreen s;
  return s;
}

bool waitForPicture(const Picture &expected, int x, int y, std::chrono::milliseconds limit,
                    std::chrono::milliseconds every, Picture *shown) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    *shown = xscreen().grab(x, y);
    if (*shown == expected) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
}

bool xdo(const std::string &args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

::testing::AssertionResult xdoing(const std::string &args) {
  if (xdo(args)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xdotool " << args << " failed";
}

}  // namespace wintest
