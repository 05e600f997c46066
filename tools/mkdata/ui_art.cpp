// Buttons, mouse pointer and the background picture.
#include <algorithm>
#include <cmath>
#include <functional>

#include "art.h"
#include "font.h"

namespace mkdata {
namespace {

struct P2 {
  double x, y;
};

double segDist(P2 p, P2 a, P2 b) {
  const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

bool inTriangle(P2 p, P2 a, P2 b, P2 c) {
  auto side = [](P2 p, P2 a, P2 b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  const double d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// An icon is a set of pixels given by a predicate on the pixel centre.
using Shape = std::function<bool(P2)>;

// An elliptical arc of the given thickness from angle a0 to a1 (radians,
// screen angles: 0 to the right, growing clockwise since y points down).
Shape arc(P2 c, double rx, double ry, double thick, double a0, double a1) {
  return [=](P2 p) {
    const double qx = (p.x - c.x) / rx, qy = (p.y - c.y) / ry;
    const double r = std::sqrt(qx * qx + qy * qy);
    if (std::fabs(r - 1.0) * std::min(rx, ry) > thick / 2) return false;
    double a = std::atan2(qy, qx);
    while (a < a0) a += 2 * 3.14159265358979323846;
    return a <= a1;
  };
}

// An arrowhead at point `tip` pointing along (dx, dy).
Shape arrowHead(P2 tip, double dx, double dy, double len, double half) {
  const double l = std::sqrt(dx * dx + dy * dy);
  dx /= l;
  dy /= l;
  const P2 base{tip.x - dx * len, tip.y - dy * len};
  const P2 a{base.x - dy * half, base.y + dx * half}, b{base.x + dy * half, base.y - dx * half};
  return [=](P2 p) { return inTriangle(p, tip, a, b); };
}

Shape line(P2 a, P2 b, double thick) {
  return [=](P2 p) { return segDist(p, a, b) <= thick / 2; };
}

Shape any(std::vector<Shape> parts) {
  return [=](P2 p) {
    for (const Shape& s : parts)
      if (s(p)) return true;
    return false;
  };
}

// A rounded key cap filling the image, with the icon on it.
Image button(int w, int h, const Shape& icon, bool lit) {
  Image img(w, h);
  const Rgb body = lit ? Rgb{92, 122, 176} : Rgb{62, 74, 100};
  const Rgb rim = lit ? Rgb{255, 224, 96} : Rgb{20, 22, 30};
  const Rgb ink = lit ? Rgb{255, 236, 120} : Rgb{214, 222, 236};
  const Rgb inkShadow{16, 18, 26};
  const int r = 3;
  auto corner = [&](int x, int y) {  // outside the rounded corners?
    const int cx = x < r ? r : (x > w - 1 - r ? w - 1 - r : x);
    const int cy = y < r ? r : (y > h - 1 - r ? h - 1 - r : y);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy > r * r;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (corner(x, y)) continue;
      const bool edge = corner(x - 1, y) || corner(x + 1, y) || corner(x, y - 1) || corner(x, y + 1) || x == 0 ||
                        y == 0 || x == w - 1 || y == h - 1;
      Rgb c = shade(body, 280 - 56 * y / std::max(1, h - 1));  // lighter at the top
      if (edge) c = rim;
      else if (y == 1 || x == 1) c = shade(body, 330);
      else if (y == h - 2 || x == w - 2) c = shade(body, 170);
      img.set(x, y, c);
    }
  const P2 mid{w / 2.0, h / 2.0};
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const P2 p{x + 0.5 - mid.x, y + 0.5 - mid.y};
      if (icon(p)) img.set(x, y, ink);
      else if (icon(P2{p.x - 1, p.y - 1})) img.set(x, y, inkShadow);
    }
  return img;
}

constexpr double kPi = 3.14159265358979323846;

Shape exitIcon() {
  return any({line({-4.5, -4.5}, {4.5, 4.5}, 2.6), line({-4.5, 4.5}, {4.5, -4.5}, 2.6)});
}

// Start again: a circular arrow.
Shape resetIcon() {
  const double r = 6.2;
  const double a1 = 2 * kPi - 0.9;  // the gap sits at the upper right
  const P2 tip{r * std::cos(a1) + 0.5, r * std::sin(a1) - 0.2};
  return any({arc({0, 0}, r, r, 2.4, -0.1, a1 - 0.5), arrowHead(tip, std::sin(a1) * -1, std::cos(a1), 5.5, 3.8)});
}

// Turning the view: an arrow over a piece of ground, running over the top
// to the left (the picture turns anticlockwise); mirrored for clockwise.
// Drawn by hand: at this size a computed arc has no clean arrowhead.
const char* const kTurnIcon[14] = {
    ".....########.....",
    "...############...",
    "..###........###..",
    "..##..........##..",
    "..##..........##..",
    "######........##..",
    ".####.........##..",
    "..##..............",
    "..................",
    "........##........",
    "......######......",
    "....##########....",
    "......######......",
    "........##........",
};

Shape cameraIcon(bool clockwise) {
  return [clockwise](P2 p) {
    const int col = int(std::floor(p.x + 9.0)), row = int(std::floor(p.y + 7.0));
    if (col < 0 || col >= 18 || row < 0 || row >= 14) return false;
    return kTurnIcon[row][clockwise ? 17 - col : col] == '#';
  };
}

}  // namespace

std::vector<NamedImage> makeButtons() {
  struct ButtonArt {
    const char* name;
    int w, h;
    Shape icon;
  };
  // Sizes are those of the buttons' hit rectangles on the play screen.
  const ButtonArt buttonArts[4] = {{"button_exit", 25, 21, exitIcon()},
                         {"button_reset", 34, 23, resetIcon()},
                         {"button_camaclock", 22, 26, cameraIcon(false)},
                         {"button_camclock", 24, 24, cameraIcon(true)}};
  std::vector<NamedImage> out;
  for (const ButtonArt& s : buttonArts) {
    out.push_back({s.name, button(s.w, s.h, s.icon, false)});
    out.push_back({std::string(s.name) + "_hl", button(s.w, s.h, s.icon, true)});
  }
  return out;
}

Image makeMouse() {
  // An arrow with its tip at the top left pixel, where the library puts the
  // pointer's focus.
  const P2 poly[7] = {{0, 0}, {0, 15.5}, {4, 12}, {7, 18}, {9.6, 17}, {6.6, 11}, {11.5, 11}};
  Image img(12, 19);
  auto inside = [&](P2 p) {
    // Even-odd rule over the polygon.
    bool in = false;
    for (int i = 0, j = 6; i < 7; j = i++) {
      if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
          p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
        in = !in;
    }
    return in;
  };
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (inside({x + 0.5, y + 0.5})) img.set(x, y, Rgb{255, 255, 255});
  Image out = img;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      if (img.masked(x, y)) continue;
      bool edge = x == 0 || y == 0 || x == img.w - 1 || y == img.h - 1;
      for (int k = 0; k < 4 && !edge; ++k) {
        const int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
        edge = img.masked(nx, ny);
      }
      if (edge) out.set(x, y, Rgb{0, 0, 0});
    }
  out.set(0, 0, Rgb{0, 0, 0});
  return out;
}

Image makeBackground(const GlyphFont& font) {
  Image img(640, 480);
  // The play area: a calm dusk gradient, a little lighter round the middle
  // of the scene, with a fine dither so that the gradient shows no bands.
  for (int y = 0; y < 410; ++y)
    for (int x = 0; x < 640; ++x) {
      const int t = y * 256 / 409;
      Rgb c = mix(Rgb{22, 28, 46}, Rgb{54, 62, 92}, t);
      const int dx = x - 320, dy = (y - 230) * 2;
      const int d2 = dx * dx + dy * dy;  // 0 .. ~ 300000
      const int glow = std::max(0, 40 - d2 / 2400);
      const int n = noise(x, y, 71) % 3 - 1;
      img.set(x, y, clampRgb(c.r + glow / 2 + n, c.g + glow / 2 + n, c.b + glow * 3 / 4 + n));
    }
  // The panel of buttons and status texts.
  const Rgb panel{46, 46, 58};
  for (int y = 410; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      Rgb c = shade(panel, 268 - (y - 410) * 32 / 69);
      if (y == 410) c = Rgb{14, 14, 20};
      else if (y == 411) c = Rgb{120, 120, 140};
      else if (y == 412) c = Rgb{84, 84, 100};
      const int n = noise(x, y, 72) % 3 - 1;
      img.set(x, y, clampRgb(c.r + n, c.g + n, c.b + n));
    }
  // Sunken wells: one behind the buttons, one per status text.
  auto well = [&](int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        Rgb c{30, 30, 38};
        if (y == y1 || x == x1) c = Rgb{18, 18, 24};
        else if (y == y2 || x == x2) c = Rgb{92, 92, 110};
        img.set(x, y, c);
      }
  };
  well(14, 423, 163, 462);   // the four buttons: x 24..153, y 430..455
  well(222, 423, 304, 462);  // moves, centred on 263
  well(314, 423, 398, 462);  // boxes on marks, centred on 356
  well(408, 423, 626, 462);  // level caption, centred on 517
  auto label = [&](const char* s, int cx) {
    const int w = font.textWidth(s);
    font.draw(img, s, cx - w / 2, 465, Rgb{150, 150, 170});
  };
  label("MOVES", 263);
  label("MARKS", 356);
  label("LEVEL", 517);
  return img;
}

}  // namespace mkdata
