// Tiles and the player figure, modelled as boxes and drawn with IsoCanvas.
#include <cmath>

#include "art.h"
#include "iso.h"

namespace mkdata {
namespace {

constexpr double kRise = kBlockRise;

// A pixel's colour under the common light, with the edge treatment shared by
// all blocks: a dark outline around the model so that neighbouring blocks
// read as separate, and a thin shadow line where two faces of one block meet.
Rgb lit(Rgb base, const Hit& h, const EdgeInfo& e, int outlineShade = 168, int faceShade = 220) {
  Rgb c = shade(base, lightOf(h.facing));
  if (e.outline) return shade(c, outlineShade);
  if (e.partEdge) return shade(c, outlineShade + 24);
  if (e.faceEdge && h.facing == Facing::Right) return shade(c, faceShade);
  return c;
}

// Position along a side face (0..16 pixels from its left end) and its height.
double alongOf(const Hit& h) { return h.facing == Facing::Left ? h.p.v * 16.0 : h.p.u * 16.0; }

Rgb jitter(Rgb c, int x, int y, int seed, int amount) {
  int n = noise(x, y, seed) * amount / 255 - amount / 2;
  return clampRgb(c.r + n, c.g + n, c.b + n);
}

IsoCanvas blockCanvas() { return IsoCanvas(kTileW, kBlockH, 0.0, kBlockH - 8.0); }

// A wall of one layer, the whole cell filled, painted by `shader`: the three
// walls differ only in their faces.
Image wallBlock(const std::function<Rgb(const Hit&, const EdgeInfo&, int x, int y)>& shader) {
  IsoCanvas cv = blockCanvas();
  cv.box({0, 0, 0}, {1, 1, kRise}, 0, 0, 1);
  return cv.render(shader);
}
IsoCanvas flatCanvas() { return IsoCanvas(kTileW, kGroundH, 0.0, kGroundH - 8.0); }

// Layer 0: earth with a grass top.
Image wallEarth() {
  return wallBlock([](const Hit& h, const EdgeInfo& e, int x, int y) {
    const Rgb grass{92, 166, 62};
    if (h.facing == Facing::Top) {
      Rgb c = jitter(grass, x, y, 11, 22);
      int n = noise(x, y, 12);
      if (n > 238) c = Rgb{150, 206, 96};
      return lit(c, h, e, 176);
    }
    // A ragged lip of grass over the soil.
    const int lip = 2 + noise(x, 0, 5) % 2;
    Rgb c;
    if (h.p.h > kRise - lip) c = shade(grass, 236);
    else {
      c = jitter(Rgb{138, 94, 58}, x, y, 7, 18);
      int n = noise(x, y, 8);
      if (n > 236) c = Rgb{164, 150, 132};   // pebbles
      else if (n < 14) c = Rgb{104, 68, 40};
    }
    return lit(c, h, e);
  });
}

// Layer 1: grey stone bricks with a paved top.
Image wallBrick() {
  return wallBlock([](const Hit& h, const EdgeInfo& e, int x, int y) {
    if (h.facing == Facing::Top) {
      Rgb c = jitter(Rgb{176, 176, 182}, x, y, 21, 10);
      // Four slabs: a joint across the middle of the top in both directions.
      if (std::fabs(h.p.u - 0.5) < 0.035 || std::fabs(h.p.v - 0.5) < 0.035) c = Rgb{140, 140, 148};
      return lit(c, h, e, 170);
    }
    const double along = alongOf(h);
    const int row = int(std::floor(h.p.h / 5.0));
    const double inRow = h.p.h - row * 5.0;
    const double shifted = along + (row % 2 ? 4.0 : 0.0) + (h.facing == Facing::Left ? 0.0 : 2.0);
    const int brick = int(std::floor(shifted / 8.0));
    Rgb c;
    if (inRow < 1.0 || shifted - brick * 8.0 < 1.0) c = Rgb{96, 94, 98};  // mortar
    else {
      int tone = 236 + noise(brick, row + (h.facing == Facing::Left ? 0 : 17), 3) % 40;
      c = jitter(shade(Rgb{158, 154, 150}, tone), x, y, 22, 10);
    }
    return lit(c, h, e);
  });
}

// Layer 2: blue dressed stone, one bevelled panel per face.
Image wallPanel() {
  return wallBlock([](const Hit& h, const EdgeInfo& e, int x, int y) {
    const Rgb blue{86, 118, 184};
    if (h.facing == Facing::Top) {
      double d = std::max(std::fabs(h.p.u - 0.5), std::fabs(h.p.v - 0.5));
      Rgb c = jitter(blue, x, y, 31, 8);
      if (d > 0.36 && d < 0.44) c = shade(blue, 300);  // raised rim of the cap
      else if (d <= 0.36) c = shade(blue, 236);
      return lit(c, h, e, 164);
    }
    const double along = alongOf(h);
    Rgb c = jitter(shade(blue, 240), x, y, 32, 8);
    const double l = along, r = 16.0 - along, b = h.p.h, t = kRise - h.p.h;
    const double m = std::min(std::min(l, r), std::min(b, t));
    if (m < 2.0) {
      // Bevel: lit from the upper left.
      if (m == t || m == l) c = shade(blue, 296);
      else c = shade(blue, 196);
    }
    return lit(c, h, e);
  });
}

// How a crate is coloured: plain wood, or in the mark's colours and lit
// from within once it stands on a mark.
struct CrateLook {
  Rgb wood, frame, corner;
  // How much brighter the middle of each face is than its edges (0: none).
  int glow;
};

// Brighter towards the middle of a face: `s` and `t` run 0..1 across it.
Rgb glowing(Rgb c, double s, double t, int glow) {
  if (glow == 0) return c;
  const double ds = s - 0.5, dt = t - 0.5, d = std::sqrt(ds * ds + dt * dt) / 0.7071;
  return shade(c, 256 + int(glow * (1.0 - std::min(1.0, d))));
}

// A crate, slightly smaller than its cell so that it reads as a thing
// standing there rather than part of the building.
Image crate(const CrateLook& look) {
  constexpr double in = 1.0 / 16.0;
  IsoCanvas cv = blockCanvas();
  cv.box({in, in, 0}, {1 - in, 1 - in, kRise}, 0, 0, 1);
  return cv.render([&look](const Hit& h, const EdgeInfo& e, int x, int y) {
    const Rgb wood = look.wood, frame = look.frame;
    if (h.facing == Facing::Top) {
      double du = std::min(h.p.u - in, 1 - in - h.p.u) * 16, dv = std::min(h.p.v - in, 1 - in - h.p.v) * 16;
      Rgb c = jitter(wood, x, y, 41, 14);
      if (std::min(du, dv) < 1.6) c = frame;
      else if (std::fmod((h.p.v - in) * 16.0, 14.0 / 3.0) < 0.8) c = shade(wood, 200);  // plank joints
      else c = glowing(c, (h.p.u - in) / (1 - 2 * in), (h.p.v - in) / (1 - 2 * in), look.glow);
      return lit(c, h, e, 150);
    }
    const double a = alongOf(h) - 1.0, b = h.p.h;  // a, b: 0..14, 0..20 on the face
    Rgb c = jitter(wood, x, y, 42, 14);
    const bool border = a < 2.0 || a > 12.0 || b < 2.0 || b > 18.0;
    const double s = (a - 2.0) / 10.0, t = (b - 2.0) / 16.0;
    if (border) c = frame;
    else if (std::fabs(s - t) < 0.1) c = frame;                            // diagonal brace
    else if (std::fmod(b - 2.0, 4.0) < 0.9) c = shade(wood, 204);          // planks
    else c = glowing(c, s, t, look.glow);
    if ((a < 2.0 || a > 12.0) && (b < 2.0 || b > 18.0)) c = look.corner;  // iron corners
    return lit(c, h, e, 140);
  });
}

const CrateLook kWoodenCrate{{206, 144, 74}, {150, 94, 44}, {170, 170, 176}, 0};

// The mark's colours, which a crate on a mark takes on.
const Rgb kMarkYellow{252, 214, 46}, kMarkRed{226, 34, 30}, kMarkRim{140, 64, 10};

// A target on the ground, red rings on a yellow plate.
Image mark() {
  IsoCanvas cv = flatCanvas();
  cv.face(Facing::Top, {0.06, 0.06, 0}, {0.94, 0.94, 0}, 0, 0);
  return cv.render([](const Hit& h, const EdgeInfo& e, int, int) {
    const double du = h.p.u - 0.5, dv = h.p.v - 0.5, r2 = du * du + dv * dv;
    Rgb c = kMarkYellow;
    if (r2 < 0.11 * 0.11) c = kMarkRed;
    else if (r2 > 0.22 * 0.22 && r2 < 0.33 * 0.33) c = kMarkRed;
    if (e.outline) c = kMarkRim;
    return c;
  });
}

// A flat paved tile.
Image floorTile() {
  IsoCanvas cv = flatCanvas();
  cv.face(Facing::Top, {0, 0, 0}, {1, 1, 0}, 0, 0);
  return cv.render([](const Hit& h, const EdgeInfo& e, int x, int y) {
    const bool odd = (h.p.u < 0.5) != (h.p.v < 0.5);
    Rgb c = jitter(odd ? Rgb{196, 186, 164} : Rgb{176, 164, 140}, x, y, 51, 10);
    if (std::fabs(h.p.u - 0.5) < 0.035 || std::fabs(h.p.v - 0.5) < 0.035) c = Rgb{136, 126, 106};
    if (e.outline) c = shade(c, 176);
    return c;
  });
}

// Stairs rising towards screen direction k of camera 0: 0 up-left (-v),
// 1 up-right (+u), 2 down-right (+v), 3 down-left (-u). Four solid steps of
// 5 pixels each; the top step is level with the next layer.
Image stairs(int k) {
  IsoCanvas cv = blockCanvas();
  for (int i = 0; i < 4; ++i) {
    const double a = i / 4.0, b = (i + 1) / 4.0, top = 5.0 * (i + 1);
    Vec3 lo{0, 0, 0}, hi{1, 1, top};
    switch (k) {
      case 0: lo.v = 1 - b; hi.v = 1 - a; break;
      case 1: lo.u = a; hi.u = b; break;
      case 2: lo.v = a; hi.v = b; break;
      default: lo.u = 1 - b; hi.u = 1 - a; break;
    }
    cv.box(lo, hi, i, 0, 1);
  }
  return cv.render([](const Hit& h, const EdgeInfo& e, int x, int y) {
    const Rgb tread{222, 200, 150}, riser{186, 160, 112};
    if (h.facing == Facing::Top) {
      Rgb c = jitter(tread, x, y, 61, 10);
      if (e.outline) return shade(c, 150);
      if (e.partEdge) return shade(c, 180);
      return c;
    }
    Rgb c = jitter(riser, x, y, 62, 12);
    // Courses of stone as high as one step.
    const double inCourse = std::fmod(h.p.h, 5.0);
    if (inCourse < 1.0 && h.p.h > 1.0) c = shade(riser, 210);
    return lit(c, h, e, 150);
  });
}

// The editor's cell cursor: the visible edges of a block, inside the
// block's outline like every other tile.
Image editCursor() {
  IsoCanvas cv = blockCanvas();
  cv.box({0, 0, 0}, {1, 1, kRise}, 0, 0, 0);
  Image img(kTileW, kBlockH);
  for (int y = 0; y < kBlockH; ++y)
    for (int x = 0; x < kTileW; ++x) {
      if (!cv.hit(x, y).covered) continue;
      const EdgeInfo e = cv.edges(x, y);
      if (e.outline) img.set(x, y, Rgb{64, 255, 255});
      else if (e.faceEdge) img.set(x, y, Rgb{40, 190, 210});
    }
  return img;
}

// ---- The player figure ----------------------------------------------------

enum PlayerMaterial { kSkin, kShirt, kTrousers, kShoes, kCap, kHair, kPack, kHead };

struct Part {
  double x0, y0, z0, x1, y1, z1;  // figure space: x to its right, y forward, z up (1/16 cell, pixels)
  int top, side;
};

// Bob, facing +y, arms reaching forward to push.
const Part kBob[] = {
    {-3.0, -1.0, 0.0, -0.8, 2.6, 2.0, kShoes, kShoes},
    {0.8, -1.0, 0.0, 3.0, 2.6, 2.0, kShoes, kShoes},
    {-2.8, -1.0, 2.0, -0.9, 1.0, 8.0, kTrousers, kTrousers},
    {0.9, -1.0, 2.0, 2.8, 1.0, 8.0, kTrousers, kTrousers},
    {-3.4, -1.6, 8.0, 3.4, 1.6, 16.0, kShirt, kShirt},
    {-2.6, -2.9, 9.0, 2.6, -1.6, 15.0, kPack, kPack},
    {-5.0, -0.9, 12.4, -3.4, 4.6, 15.0, kShirt, kShirt},
    {3.4, -0.9, 12.4, 5.0, 4.6, 15.0, kShirt, kShirt},
    {-5.0, 4.6, 12.4, -3.4, 6.2, 15.0, kSkin, kSkin},
    {3.4, 4.6, 12.4, 5.0, 6.2, 15.0, kSkin, kSkin},
    {-3.0, -3.0, 16.0, 3.0, 3.0, 23.0, kHead, kHead},
    {-3.3, -3.3, 22.0, 3.3, 3.3, 25.0, kCap, kCap},
    {-2.6, 3.3, 22.0, 2.6, 6.6, 23.2, kCap, kCap},  // visor
};

Image player(int dir) {
  // Forward and right in the ground plane for NORTH, EAST, SOUTH, WEST.
  const int fw[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const double fu = fw[dir][0], fv = fw[dir][1], ru = -fv, rv = fu;
  IsoCanvas cv(kTileW, kPlayerH, 0.0, kPlayerH - 8.0);
  int group = 0;
  for (const Part& p : kBob) {
    // The corners of the part in cell space, then sorted into lo/hi.
    double u0 = 0.5 + (p.x0 * ru + p.y0 * fu) / 16, v0 = 0.5 + (p.x0 * rv + p.y0 * fv) / 16;
    double u1 = 0.5 + (p.x1 * ru + p.y1 * fu) / 16, v1 = 0.5 + (p.x1 * rv + p.y1 * fv) / 16;
    cv.box({std::min(u0, u1), std::min(v0, v1), p.z0}, {std::max(u0, u1), std::max(v0, v1), p.z1}, group++, p.top, p.side);
  }
  return cv.render([&](const Hit& h, const EdgeInfo& e, int, int) {
    Rgb c;
    switch (h.material) {
      case kSkin: c = Rgb{244, 188, 146}; break;
      case kShirt: c = Rgb{216, 52, 44}; break;
      case kTrousers: c = Rgb{52, 82, 176}; break;
      case kShoes: c = Rgb{80, 48, 30}; break;
      case kCap: c = Rgb{250, 200, 40}; break;
      case kPack: c = Rgb{70, 140, 70}; break;
      default: {
        // The head: a face on its front side, hair elsewhere.
        const double ru_ = h.p.u - 0.5, rv_ = h.p.v - 0.5;
        const double lx = (ru_ * ru + rv_ * rv) * 16, ly = (ru_ * fu + rv_ * fv) * 16;
        const bool front = h.facing != Facing::Top && ly > 2.9;
        c = Rgb{110, 66, 34};  // hair
        if (front) {
          c = Rgb{244, 188, 146};
          if (h.p.h > 19.0 && h.p.h < 21.0 && std::fabs(std::fabs(lx) - 1.5) < 0.8) c = Rgb{30, 30, 50};
        } else if (h.facing != Facing::Top && h.p.h < 20.0 && std::fabs(ly) < 2.9 && std::fabs(lx) > 2.9) {
          c = Rgb{244, 188, 146};  // an ear of skin below the hair on the sides
        }
        break;
      }
    }
    c = shade(c, lightOf(h.facing));
    if (e.outline) return Rgb{36, 24, 24};
    if (e.partEdge) return shade(c, 196);
    return c;
  });
}

}  // namespace

std::vector<NamedImage> makeTiles() {
  std::vector<NamedImage> t;
  t.push_back({"floor", floorTile()});
  t.push_back({"wall_0", wallEarth()});
  t.push_back({"wall_1", wallBrick()});
  t.push_back({"wall_2", wallPanel()});
  t.push_back({"box", crate(kWoodenCrate)});
  t.push_back({"mark", mark()});
  for (int k = 0; k < 4; ++k) t.push_back({"stairs_" + std::to_string(k), stairs(k)});
  t.push_back({"edit", editCursor()});
  return t;
}

std::vector<NamedImage> makeMarkedTiles() {
  // The whole crate changes, not a small sign on its top: with several boxes
  // on a level the player tells at a glance, from any side and in every
  // view, which are done, and the mark's own colours say why.
  return {{"box_on_mark", crate(CrateLook{kMarkYellow, kMarkRed, kMarkRim, 56})}};
}

std::vector<NamedImage> makePlayer() {
  std::vector<NamedImage> p;
  const char* names[4] = {"stand_north", "stand_east", "stand_south", "stand_west"};
  for (int d = 0; d < 4; ++d) p.push_back({names[d], player(d)});
  return p;
}

}  // namespace mkdata
