// A tiny depth-buffered renderer for axis-aligned boxes in the game's
// isometric projection: one step along u or v is 16 pixels sideways and 8
// up or down, one pixel of height h is one pixel up. Only the three faces
// that the projection shows (top, the -u side and the +v side) are drawn, so
// every image shares one light direction.
#ifndef ISOBOX_MKDATA_ISO_H
#define ISOBOX_MKDATA_ISO_H

#include <functional>
#include <vector>

#include "image.h"

namespace mkdata {

struct Vec3 {
  double u = 0, v = 0, h = 0;
};

enum class Facing { Top, Left, Right };  // top (+h), the -u side, the +v side

// What one pixel of the picture shows.
struct Hit {
  bool covered = false;
  int face = -1;      // running number of the face
  int group = -1;     // caller's part number: edges are drawn between parts
  int material = 0;   // caller's material number
  Facing facing = Facing::Top;
  Vec3 p;             // the point of the model seen through the pixel centre
  double depth = 0;   // larger is nearer to the viewer
};

// Where the pixel lies against its neighbours: on the outline of the whole
// model, on the border to another part, or on the border to another face of
// the same part. `up`, `left` and so on tell which 4-neighbour differs.
struct EdgeInfo {
  bool outline = false;
  bool partEdge = false;
  bool faceEdge = false;
  bool up = false, down = false, left = false, right = false;
  bool any() const { return outline || partEdge || faceEdge; }
};

class IsoCanvas {
 public:
  // (originX, originY) is the screen position, in pixel-edge coordinates, of
  // the model point u = 0, v = 0, h = 0.
  IsoCanvas(int width, int height, double originX, double originY);

  // A box from lo to hi (lo < hi in every axis).
  void box(Vec3 lo, Vec3 hi, int group, int topMaterial, int sideMaterial);
  // One face of a box: a rectangle in the plane u = c (Left), v = c (Right)
  // or h = c (Top), spanning the two other axes from lo to hi.
  void face(Facing f, Vec3 lo, Vec3 hi, int group, int material);

  const Hit& hit(int x, int y) const { return hits_[size_t(y) * w_ + x]; }
  EdgeInfo edges(int x, int y) const;
  int width() const { return w_; }
  int height() const { return h_; }

  // Colours every covered pixel with the shader; uncovered ones stay masked.
  Image render(const std::function<Rgb(const Hit&, const EdgeInfo&, int x, int y)>& shader) const;

  double screenX(Vec3 p) const { return ox_ + 16.0 * (p.u + p.v); }
  double screenY(Vec3 p) const { return oy_ + 8.0 * (p.v - p.u) - p.h; }

 private:
  int w_, h_;
  double ox_, oy_;
  int faces_ = 0;
  std::vector<Hit> hits_;
};

// Brightness of a face under the one light of every image (from the upper
// left): 256 is full light.
int lightOf(Facing f);

}  // namespace mkdata

#endif
