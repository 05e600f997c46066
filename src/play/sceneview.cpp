#include "play/sceneview.h"

#include <algorithm>

#include "world/level.h"

namespace {

// The art's images: 32 pixels wide; the tallest, the figure, 40 pixels;
// the highest lift inside a cell, a figure on stairs, 10 pixels.
const int imageWidth = 32, tallestImage = 40, highestLift = 10;

// The union of two boxes; an empty one adds nothing.
ScreenBox joined(const ScreenBox &a, const ScreenBox &b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return ScreenBox{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The shift along one axis, nearest to 0, that brings [lo, hi] inside
// [min, max]; when it cannot fit, its middle goes to the middle.
int shiftInto(int lo, int hi, int min, int max) {
  if (hi - lo > max - min) return (min + max) / 2 - (lo + hi) / 2;
  if (lo < min) return min - lo;
  if (hi > max) return max - hi;
  return 0;
}

}  // namespace

ScreenPoint cellPoint(const LevelMap &map, int x, int y, int z, ScreenPoint origin) {
  ScreenPoint p{0, 0};
  map.cellScreenPos(x, y, z, origin.x, origin.y, &p.x, &p.y);
  return p;
}

ScreenPoint cellPointUnder(const LevelMap &map, int camera, int x, int y, int z, ScreenPoint origin) {
  ScreenPoint p{0, 0};
  map.cellScreenPosUnder(camera, x, y, z, origin.x, origin.y, &p.x, &p.y);
  return p;
}

ScreenBox imageBox(int x, int y) {
  return ScreenBox{x, y - highestLift - (tallestImage - 1), x + imageWidth - 1, y};
}

void SceneView::learn(const LevelMap &map) {
  for (int c = 0; c < 4; c++) {
    ScreenBox box{0, 0, -1, -1};
    for (int x = 0; x < map.sizeX; x++)
      for (int y = 0; y < map.sizeY; y++) {
        const int top = wholeGrid ? map.sizeZ - 1 : map.topLayer[x][y];
        if (top < 0) continue;
        // Each column as high as it stands, as tall as the figure: a box
        // pushed or lifted higher than anything was at the start (a rare
        // thing, and only by a layer) may stand out of a picture that fits.
        const ScreenPoint low = cellPointUnder(map, c, x, y, 0, sceneOrigin);
        const ScreenPoint high = cellPointUnder(map, c, x, y, top, sceneOrigin);
        box = joined(box, joined(imageBox(low.x, low.y), imageBox(high.x, high.y)));
      }
    picture_[c] = box;
  }
  known_ = true;
  camera_ = -1;
}

bool SceneView::fitsAlongX(const LevelMap &map, int camera) {
  if (!known_) learn(map);
  const ScreenBox &p = picture_[camera & 3];
  return p.empty() || (p.x0 >= sceneArea.x0 && p.x1 <= sceneArea.x1);
}

bool SceneView::fitsAlongY(const LevelMap &map, int camera) {
  if (!known_) learn(map);
  const ScreenBox &p = picture_[camera & 3];
  return p.empty() || (p.y0 >= sceneArea.y0 && p.y1 <= sceneArea.y1);
}

ScreenPoint SceneView::originFor(const LevelMap &map, const Obj *figure) {
  const Cell *c = figure ? figure->cell : nullptr;
  return originKeeping(map, c != nullptr, c ? c->x : 0, c ? c->y : 0, c ? c->z : 0);
}

ScreenPoint SceneView::originAround(const LevelMap &map, int x, int y, int z) {
  return originKeeping(map, true, x, y, z);
}

ScreenPoint SceneView::originKeeping(const LevelMap &map, bool follow, int x, int y, int z) {
  if (!known_) learn(map);
  const int camera = map.camera & 3;
  const bool alongX = !fitsAlongX(map, camera), alongY = !fitsAlongY(map, camera);
  if (camera != camera_) {
    camera_ = camera;
    origin_ = sceneOrigin;
  }
  if (!alongX && !alongY) return origin_ = sceneOrigin;
  if (!follow) return origin_;
  const ScreenPoint at = cellPoint(map, x, y, z, origin_);
  const ScreenBox body = imageBox(at.x, at.y);
  if (alongX) origin_.x += shiftInto(body.x0, body.x1, sceneArea.x0 + followMargin, sceneArea.x1 - followMargin);
  if (alongY) origin_.y += shiftInto(body.y0, body.y1, sceneArea.y0 + followMargin, sceneArea.y1 - followMargin);
  return origin_;
}
