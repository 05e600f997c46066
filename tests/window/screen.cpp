/*
 * Brings what the X server shows and what the model draws into the same Picture form, so that
 * tests can compare them pixel by pixel. XScreen::grab reads the root window through Pixels and
 * folds each scaled square into one pixel, while fromBitmap reads an Allegro bitmap directly;
 * waitForPicture repeats the grab until it matches or time runs out. Callers of xscreen share one
 * connection, which is replaced when DISPLAY changes. Pointer and key input takes another way,
 * through xdotool run as a separate program.
 */
#include <allegro.h>

#include "window/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "shell/prepare.h"
#include "widgets/menu.h"

// Last, so that its macros touch nothing above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wintest {

// The bitmap must be 32 bits deep, for getr32 and its fellows unpack that layout only, and at
// least as large as a Picture, since getpixel gives -1 outside it.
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
  // The box starts inside out, so the first differing pixel sets all four sides. Pixels differing
  // at (5, 2) and (3, 4) give the box (3, 2)-(5, 4), both corners included, with (5, 2) as the
  // first, since rows are scanned from the top.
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

Picture levelMenuPicture(const std::vector<std::string> &entries, int selected, const std::vector<int> &bests,
                         int firstShown, const std::vector<int> &fewest) {
  std::vector<std::string> items = entries;  // the menu keeps pointers into them
  // create_bitmap uses Allegro's current colour depth, so that must be 32 for fromBitmap to read
  // the colours right.
  BITMAP *target = create_bitmap(Picture::W, Picture::H);
  if (!target) return Picture();
  Menu m;
  setupLevelMenu(m, items.data(), static_cast<int>(items.size()), Picture::W / 2, nullptr, &bests, &fewest);
  m.target = target;  // the game draws on sparescreen; here a bitmap of our own
  m.selected = selected;
  m.firstShown = firstShown;
  m.redrawMenu();
  Picture p = fromBitmap(target);
  destroy_bitmap(target);
  return p;
}

XScreen::XScreen(const char *name) : dpy(XOpenDisplay(name)) {}
XScreen::~XScreen() {
  if (dpy) XCloseDisplay(dpy);
}
// Both sizes need an open display; unlike grab, they do not check dpy.
int XScreen::width() const { return DisplayWidth(dpy, DefaultScreen(dpy)); }
int XScreen::height() const { return DisplayHeight(dpy, DefaultScreen(dpy)); }

View XScreen::fullScreenView() const {
  View v;
  while (v.scale < 6 && (v.scale + 1) * Picture::W <= width() && (v.scale + 1) * Picture::H <= height()) v.scale++;
  // What the scaled picture leaves over is split evenly: 100 spare pixels across put x at 50.
  v.x = (width() - Picture::W * v.scale) / 2;
  v.y = (height() - Picture::H * v.scale) / 2;
  return v;
}

namespace {

// An image read from the server, its pixels as 0xRRGGBB.
class Pixels {
 public:
  // Each mask is shifted down to its lowest set bit, which leaves the channel's largest value: a
  // red mask of 0xF800 gives shift 11 and max 31. The image stays the caller's, who destroys it
  // after the last call of at.
  explicit Pixels(XImage *img) : img(img) {
    for (int i = 0; i < 3; i++) {
      unsigned long mask = i == 0 ? img->red_mask : i == 1 ? img->green_mask : img->blue_mask;
      while (mask && !(mask & 1)) mask >>= 1, shift[i]++;
      max[i] = mask;
    }
  }
  uint32_t at(int x, int y) const {
    const unsigned long px = XGetPixel(img, x, y);
    uint32_t c = 0;
    // Scales each channel to 0..255 whatever its width: with max 31, 31 becomes 255 and 16 becomes
    // 131. A channel without a mask gives 0, which also avoids dividing by zero.
    for (int i = 0; i < 3; i++) c = c << 8 | uint32_t(max[i] ? ((px >> shift[i]) & max[i]) * 255 / max[i] : 0);
    return c;
  }

 private:
  XImage *img;
  int shift[3] = {0, 0, 0};
  unsigned long max[3] = {0, 0, 0};
};

}  // namespace

Picture XScreen::grab(int x0, int y0, int scale) const {
  Picture p;
  if (!dpy) return p;
  // The rectangle must lie within the root window, or the server answers with an error and no
  // image.
  XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), x0, y0, Picture::W * scale, Picture::H * scale, AllPlanes,
                          ZPixmap);
  if (!img) return p;
  const Pixels px(img);
  for (int y = 0; y < Picture::H; y++)
    for (int x = 0; x < Picture::W; x++) {
      // The top left pixel speaks for its square, and the others must equal it. At scale 2, pixel
      // (3, 1) is read from (6, 2) to (7, 3); one stray colour there makes it mixedSquare.
      const uint32_t c = px.at(x * scale, y * scale);
      bool same = true;
      for (int dy = 0; dy < scale && same; dy++)
        for (int dx = 0; dx < scale && same; dx++) same = px.at(x * scale + dx, y * scale + dy) == c;
      p.rgb[y * Picture::W + x] = same ? c : mixedSquare;
    }
  XDestroyImage(img);
  return p;
}

long XScreen::litOutside(int x0, int y0, int w, int h) const {
  // -1 says that the screen could not be read, which a caller must tell apart from 0, nothing lit.
  if (!dpy) return -1;
  XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, width(), height(), AllPlanes, ZPixmap);
  if (!img) return -1;
  const Pixels px(img);
  long lit = 0;
  for (int y = 0; y < height(); y++)
    for (int x = 0; x < width(); x++) {
      // The right and lower edges lie outside the rectangle: x0 = 10 and w = 5 leave out columns
      // 10 to 14.
      if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) continue;
      if (px.at(x, y) != 0) lit++;
    }
  XDestroyImage(img);
  return lit;
}

std::vector<WindowBox> XScreen::mappedWindows() const {
  std::vector<WindowBox> out;
  if (!dpy) return out;
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned count = 0;
  // Lists the direct children of the root only, from the bottom of the stack to the top.
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
      out.push_back({a.x, a.y, a.width, a.height});
  }
  // Xlib allocated the list, and it must be given back with XFree.
  if (children) XFree(children);
  return out;
}

namespace {
std::unique_ptr<XScreen> connection;
std::string connectedTo;
}  // namespace

XScreen &xscreen() {
  // A test may move to a server of its own: the connection follows DISPLAY.
  const char *now = std::getenv("DISPLAY");
  // An unset DISPLAY counts as an empty one. A connection that failed to open is kept as well, and
  // is not tried again until DISPLAY changes or closeXScreen is called.
  if (!connection || connectedTo != (now ? now : "")) {
    // References handed out by earlier calls die here, so callers should ask xscreen() again and
    // not keep one.
    connection.reset();
    connectedTo = now ? now : "";
    connection = std::make_unique<XScreen>(now);
  }
  return *connection;
}

void closeXScreen() { connection.reset(); }

bool waitForPicture(const Picture &expected, const View &view, std::chrono::milliseconds limit,
                    std::chrono::milliseconds every, Picture *shown) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    *shown = xscreen().grab(view);
    // The picture is compared before the clock is read, so even a limit of 0 gets one look. On
    // failure *shown holds the last grab, ready for differences.
    if (*shown == expected) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
}

// The arguments pass through the shell as written, so quoting is up to the caller. A missing
// xdotool gives false like any other failure.
bool xdo(const std::string &args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

::testing::AssertionResult xdoing(const std::string &args) {
  if (xdo(args)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xdotool " << args << " failed";
}

::testing::AssertionResult confirmMessageBox() {
  // --sync makes the search wait for the window to appear, and timeout bounds that wait to 10
  // seconds.
  FILE *p = popen("timeout 10 xdotool search --sync --onlyvisible --class xmessage getwindowgeometry --shell "
                  "2>/dev/null",
                  "r");
  if (!p) return ::testing::AssertionFailure() << "cannot run xdotool";
  std::map<std::string, int> g;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    size_t eq = l.find('=');
    // Each line has the form NAME=number: "WIDTH=200" stores 200 under WIDTH.
    if (eq != std::string::npos) g[l.substr(0, eq)] = std::atoi(l.c_str() + eq + 1);
  }
  pclose(p);
  // A search that found nothing prints no geometry, so the absent WIDTH is what tells of it.
  if (!g.count("WIDTH")) return ::testing::AssertionFailure() << "no message box window";
  // The box is mapped; the server hands the key to the window under the
  // pointer, after the motion that put it there.
  return xdoing("mousemove " + std::to_string(g["X"] + g["WIDTH"] / 2) + " " +
                std::to_string(g["Y"] + g["HEIGHT"] / 2) + " key Return");
}

}  // namespace wintest
