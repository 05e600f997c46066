// Where the play screen lays a level out. A level whose picture fits the
// scene area is drawn round the fixed scene origin, as it always was; a
// larger one (an imported board, 30 cells wide) is drawn round an origin
// that keeps the figure well inside the scene, moved only as far as the
// figure's walk needs. The play loop, the outcome screen, a click on a
// cell and the editor all take the origin from here.
#ifndef ISOBOX_PLAY_SCENEVIEW_H
#define ISOBOX_PLAY_SCENEVIEW_H

class LevelMap;
class Obj;

struct ScreenPoint {
  int x, y;
  bool operator==(const ScreenPoint &o) const { return x == o.x && y == o.y; }
  bool operator!=(const ScreenPoint &o) const { return !(*this == o); }
};

// The origin the renderer lays a level round: a little below the middle of
// the scene above the panel. The art generator's sample scene and the
// tests draw levels at the same place.
constexpr ScreenPoint sceneOrigin{320, 215};

// The scene area of the play screen, corners inclusive, and how far inside
// its edges the figure is kept on a level that does not fit it.
struct ScreenBox {
  int x0, y0, x1, y1;
  bool empty() const { return x1 < x0 || y1 < y0; }
  bool inside(const ScreenBox &o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};
constexpr ScreenBox sceneArea{0, 0, 639, 409};
constexpr int followMargin = 80;

// Where the renderer puts the cell (x, y, z) under the map's camera with
// the level's origin at `origin`: the point passed to Cell::draw, the left
// edge and the bottom row of an object with no lift.
ScreenPoint cellPoint(const LevelMap &map, int x, int y, int z, ScreenPoint origin);
ScreenPoint cellPointUnder(const LevelMap &map, int camera, int x, int y, int z, ScreenPoint origin);

// The pixels an object's image covers when drawn with its left edge at x
// and its bottom row at y: every image of the art is 32 pixels wide and at
// most 40 tall (the figure), raised by at most the half block of stairs.
ScreenBox imageBox(int x, int y);

// What decides the origin of one level, kept while it is played.
class SceneView {
 public:
  // Forgets the level: the next origin is found afresh.
  void reset() { known_ = false; }

  // The origin for the map as it stands: sceneOrigin when the level fits
  // the scene under the map's camera; otherwise the origin nearest to the
  // one of the last call (under the same camera; sceneOrigin after a turn
  // of the camera or a reset) that keeps the figure's image followMargin
  // pixels inside the scene area, along each axis on which the level does
  // not fit. A map without a figure in a cell keeps the last origin.
  ScreenPoint originFor(const LevelMap &map, const Obj *figure);
  // The same with the cell (x, y, z) kept inside in place of the figure:
  // the level editor's cursor.
  ScreenPoint originAround(const LevelMap &map, int x, int y, int z);

  // Whether the picture is taken as the whole grid, every column up to the
  // top layer whether it holds anything or not, in place of the columns
  // that hold something: the editor's cursor goes anywhere in the grid,
  // and its levels change as they are edited. Set before the first origin,
  // or reset after.
  bool wholeGrid = false;

  // Whether the level's picture lies inside the scene area when it is drawn
  // at sceneOrigin under `camera`, along x and along y. The picture is
  // taken as every column that holds anything when the level is first
  // seen, each up to its highest layer held, so that the answer stays the
  // same while the level is played.
  bool fitsAlongX(const LevelMap &map, int camera);
  bool fitsAlongY(const LevelMap &map, int camera);

 private:
  void learn(const LevelMap &map);
  // The origin keeping the cell (x, y, z) inside when `follow`.
  ScreenPoint originKeeping(const LevelMap &map, bool follow, int x, int y, int z);

  bool known_ = false;
  // Per camera, the level's picture drawn at sceneOrigin.
  ScreenBox picture_[4] = {};
  int camera_ = -1;
  ScreenPoint origin_ = sceneOrigin;
};

#endif
