/*
 * Projects box faces onto a grid of Hit records and then turns that grid into an Image. Each face
 * is tested against the pixel centres it may cover, and the nearest face at a pixel leaves its
 * part, material and model point there. Rendering reads the finished grid, comparing each pixel
 * with its four neighbours to find edges, so all boxes and faces must be added before render is
 * called.
 */
#include "iso.h"

#include <algorithm>
#include <cmath>

namespace mkdata {

int lightOf(Facing f) {
  switch (f) {
    case Facing::Top: return 256;
    case Facing::Left: return 204;
    case Facing::Right: return 152;
  }
  return 256;
}

IsoCanvas::IsoCanvas(int width, int height, double originX, double originY)
    : w_(width), h_(height), ox_(originX), oy_(originY), hits_(size_t(width) * height) {}

// The visible sides lie at the box's greatest h, least u and greatest v, so each call puts that
// value into lo, where face looks for its plane.
void IsoCanvas::box(Vec3 lo, Vec3 hi, int group, int topMaterial, int sideMaterial) {
  face(Facing::Top, Vec3{lo.u, lo.v, hi.h}, hi, group, topMaterial);
  face(Facing::Left, lo, Vec3{lo.u, hi.v, hi.h}, group, sideMaterial);
  face(Facing::Right, Vec3{lo.u, hi.v, lo.h}, hi, group, sideMaterial);
}

// The plane is taken from lo alone: lo.h for Top, lo.u for Left, lo.v for Right. The matching
// field of hi is ignored.
void IsoCanvas::face(Facing f, Vec3 lo, Vec3 hi, int group, int material) {
  // The four corners of the rectangle, in order around it.
  Vec3 c[4];
  switch (f) {
    case Facing::Top:
      c[0] = {lo.u, lo.v, lo.h}; c[1] = {hi.u, lo.v, lo.h}; c[2] = {hi.u, hi.v, lo.h}; c[3] = {lo.u, hi.v, lo.h};
      break;
    case Facing::Left:
      c[0] = {lo.u, lo.v, lo.h}; c[1] = {lo.u, hi.v, lo.h}; c[2] = {lo.u, hi.v, hi.h}; c[3] = {lo.u, lo.v, hi.h};
      break;
    case Facing::Right:
      c[0] = {lo.u, lo.v, lo.h}; c[1] = {hi.u, lo.v, lo.h}; c[2] = {hi.u, lo.v, hi.h}; c[3] = {lo.u, lo.v, hi.h};
      break;
  }
  double sx[4], sy[4];
  for (int i = 0; i < 4; ++i) { sx[i] = screenX(c[i]); sy[i] = screenY(c[i]); }
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    area += sx[i] * sy[j] - sx[j] * sy[i];
  }
  if (area == 0) return;
  // The corners may run either way round on the screen. Multiplying by the sign of the area makes
  // the edge test below non-negative inside for both directions; a centre exactly on an edge
  // counts as inside.
  const double sign = area > 0 ? 1.0 : -1.0;
  int x0 = std::max(0, int(std::floor(*std::min_element(sx, sx + 4))));
  int x1 = std::min(w_ - 1, int(std::ceil(*std::max_element(sx, sx + 4))));
  int y0 = std::max(0, int(std::floor(*std::min_element(sy, sy + 4))));
  int y1 = std::min(h_ - 1, int(std::ceil(*std::max_element(sy, sy + 4))));
  const int id = faces_++;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      bool in = true;
      for (int i = 0; i < 4 && in; ++i) {
        int j = (i + 1) % 4;
        double e = (sx[j] - sx[i]) * (py - sy[i]) - (sy[j] - sy[i]) * (px - sx[i]);
        if (e * sign < 0) in = false;
      }
      if (!in) continue;
      // The model point behind the pixel centre, on this face's plane.
      const double a = (px - ox_) / 16.0;  // u + v
      Vec3 p;
      switch (f) {
        case Facing::Top: {
          // Solves screenX and screenY for u and v, with h known from the plane: a is u + v, b is
          // v - u.
          const double b = (py - oy_ + lo.h) / 8.0;  // v - u
          p = {(a - b) / 2, (a + b) / 2, lo.h};
          break;
        }
        case Facing::Left:
          p.u = lo.u; p.v = a - lo.u; p.h = oy_ + 8.0 * (p.v - p.u) - py;
          break;
        case Facing::Right:
          p.v = lo.v; p.u = a - lo.v; p.h = oy_ + 8.0 * (p.v - p.u) - py;
          break;
      }
      // Points behind one pixel differ by steps such as u - 1, v + 1, h + 16, which leave the
      // screen position unchanged and raise this value by 3, so it orders them along the line of
      // sight.
      const double depth = -p.u + p.v + p.h / 16.0;
      Hit& hit = hits_[size_t(y) * w_ + x];
      // At equal depth, within the tolerance, the later face replaces the earlier one, so the
      // order of calls decides shared borders and coplanar faces.
      if (hit.covered && depth < hit.depth - 1e-9) continue;
      hit.covered = true;
      hit.face = id;
      hit.group = group;
      hit.material = material;
      hit.facing = f;
      hit.p = p;
      hit.depth = depth;
    }
}

EdgeInfo IsoCanvas::edges(int x, int y) const {
  EdgeInfo e;
  const Hit& me = hit(x, y);
  const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int nx = x + dx[k], ny = y + dy[k];
    bool differs = false;
    // The rim of the canvas counts as outline. Each neighbour sets just one kind of edge, but
    // different neighbours can set different kinds on the same pixel.
    if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_ || !hit(nx, ny).covered) {
      e.outline = true;
      differs = true;
    } else if (hit(nx, ny).group != me.group) {
      e.partEdge = true;
      differs = true;
    } else if (hit(nx, ny).face != me.face) {
      e.faceEdge = true;
      differs = true;
    }
    if (!differs) continue;
    if (k == 0) e.up = true;
    if (k == 1) e.down = true;
    if (k == 2) e.left = true;
    if (k == 3) e.right = true;
  }
  return e;
}

Image IsoCanvas::render(const std::function<Rgb(const Hit&, const EdgeInfo&, int, int)>& shader) const {
  Image img(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const Hit& h = hit(x, y);
      if (h.covered) img.set(x, y, shader(h, edges(x, y), x, y));
    }
  return img;
}

}  // namespace mkdata
