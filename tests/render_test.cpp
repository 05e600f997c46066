// The isometric renderer: where each cell lands, the drawing order under
// every camera, and the pixels the real images leave on a bitmap.
#include <allegro.h>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "play/game.h"
#include "resources/catalogue.h"
#include "support/world_fixture.h"

namespace {

struct DrawCall {
  int x, y, z, sx, sy, camera;
  bool operator==(const DrawCall &o) const {
    return std::tie(x, y, z, sx, sy, camera) == std::tie(o.x, o.y, o.z, o.sx, o.sy, o.camera);
  }
};
std::ostream &operator<<(std::ostream &os, const DrawCall &c) {
  return os << "(" << c.x << "," << c.y << "," << c.z << ")@(" << c.sx << "," << c.sy << ")cam" << c.camera;
}

// A flat object that logs where it is asked to draw, then draws as usual.
struct Probe : PlainFloor {
  std::vector<DrawCall> *log;
  explicit Probe(std::vector<DrawCall> *l) : log(l) {}
  void draw(BITMAP *target, int x, int y, direction camera) override {
    log->push_back({cell->x, cell->y, cell->z, x, y, camera});
    PlainFloor::draw(target, x, y, camera);
  }
};

std::vector<DrawCall> renderProbes(int sx, int sy, int sz, int camera, std::set<std::tuple<int, int, int>> where = {}) {
  std::vector<DrawCall> log;
  LevelMap m(nullptr, sx, sy, sz);
  for (int x = 0; x < sx; x++)
    for (int y = 0; y < sy; y++)
      for (int z = 0; z < sz; z++)
        if (where.empty() ? z == 0 : where.count({x, y, z})) m.cells[x][y][z]->pushObj(new Probe(&log));
  while (m.camera != camera) m.turnCameraAClockwise();
  BITMAP *bmp = create_bitmap(64, 64);
  m.render_it(bmp, sceneOrigin.x, sceneOrigin.y);
  destroy_bitmap(bmp);
  return log;
}

TEST(Renderer, OneCellLandsAtTheSamePlaceUnderEveryCamera) {
  ensureAllegro();
  for (int cam = 0; cam < 4; cam++) {
    auto log = renderProbes(1, 1, 1, cam);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (DrawCall{0, 0, 0, 304, 227, cam}));
  }
}

TEST(Renderer, TwoByOneOrderAndPositions) {
  ensureAllegro();
  std::vector<DrawCall> expect[4] = {
      {{1, 0, 0, 312, 219, 0}, {0, 0, 0, 296, 227, 0}},
      {{1, 0, 0, 288, 223, 1}, {0, 0, 0, 304, 231, 1}},
      {{0, 0, 0, 312, 227, 2}, {1, 0, 0, 296, 235, 2}},
      {{0, 0, 0, 304, 223, 3}, {1, 0, 0, 320, 231, 3}},
  };
  for (int cam = 0; cam < 4; cam++) EXPECT_EQ(renderProbes(2, 1, 1, cam), expect[cam]) << "camera " << cam;
}

TEST(Renderer, EveryColumnOnceTopToBottomLeftToRight) {
  ensureAllegro();
  for (auto size : std::vector<std::pair<int, int>>{{5, 1}, {1, 5}, {3, 3}, {4, 2}, {2, 7}}) {
    std::set<std::pair<int, int>> groundPositions[4];
    for (int cam = 0; cam < 4; cam++) {
      SCOPED_TRACE(testing::Message() << size.first << "x" << size.second << " camera " << cam);
      auto log = renderProbes(size.first, size.second, 1, cam);
      ASSERT_EQ(log.size(), static_cast<size_t>(size.first * size.second));
      std::set<std::pair<int, int>> cells;
      for (size_t i = 0; i < log.size(); i++) {
        cells.insert({log[i].x, log[i].y});
        groundPositions[cam].insert({log[i].sx, log[i].sy});
        if (i) {
          bool ordered = log[i - 1].sy < log[i].sy || (log[i - 1].sy == log[i].sy && log[i - 1].sx < log[i].sx);
          EXPECT_TRUE(ordered) << log[i - 1] << " before " << log[i];
          if (log[i - 1].sy == log[i].sy) {
            EXPECT_EQ(log[i].sx - log[i - 1].sx, 32);
          }
        }
      }
      EXPECT_EQ(cells.size(), log.size());
    }
    // A square grid covers the same ground under every camera.
    if (size.first == size.second) {
      for (int cam = 1; cam < 4; cam++) EXPECT_EQ(groundPositions[cam], groundPositions[0]);
    }
  }
}

TEST(Renderer, LayersBottomFirstAndSkipsEmptyCells) {
  ensureAllegro();
  auto log = renderProbes(1, 1, 3, 0, {{0, 0, 0}, {0, 0, 2}});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (DrawCall{0, 0, 0, 304, 227, 0}));
  EXPECT_EQ(log[1], (DrawCall{0, 0, 2, 304, 187, 0}));
  EXPECT_TRUE(renderProbes(2, 2, 2, 0, {{9, 9, 9}}).empty());
}

TEST(Renderer, ColumnsAreDrawnWholeBeforeTheNext) {
  ensureAllegro();
  auto log = renderProbes(2, 1, 2, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].x, 1);
  EXPECT_EQ(log[0].z, 0);
  EXPECT_EQ(log[1].x, 1);
  EXPECT_EQ(log[1].z, 1);
  EXPECT_EQ(log[2].x, 0);
  EXPECT_EQ(log[3].z, 1);
}

TEST(Renderer, BadCameraDrawsNothing) {
  ensureAllegro();
  std::vector<DrawCall> log;
  LevelMap m(nullptr, 2, 2, 1);
  m.cells[0][0][0]->pushObj(new Probe(&log));
  BITMAP *bmp = create_bitmap(64, 64);
  m.camera = 7;
  m.render_it(bmp, 0, 0);
  m.neccessaryRedraw(bmp, 0, 0);
  destroy_bitmap(bmp);
  EXPECT_TRUE(log.empty());
}

// Real images on a real bitmap: a floor, a box on it and the figure on a
// wall, each with an image of its own size and colour.
TEST(Renderer, PixelsOfStackedImages) {
  TestArt art;
  World w({{"FB . #"}, {". . P"}}, false);
  for (int cam = 0; cam < 4; cam++) {
    SCOPED_TRACE(cam);
    while (w.map->camera != cam) w.map->turnCameraAClockwise();
    BITMAP *bmp = create_bitmap(640, 480);
    clear_to_color(bmp, makecol(0, 0, 0));
    w.map->neccessaryRedraw(bmp, sceneOrigin.x, sceneOrigin.y);
    int ox = sceneOrigin.x + w.map->renderOffsetX, oy = sceneOrigin.y + w.map->renderOffsetY;
    auto screen = [&](int x, int y, int z) {
      int sx[4] = {ox + 16 * (x + y), ox + 16 * (y - x), ox - 16 * (x + y), ox + 16 * (x - y)};
      int sy[4] = {oy + 8 * (y - x), oy - 8 * (x + y), oy + 8 * (x - y), oy + 8 * (x + y)};
      return std::make_pair(sx[cam], sy[cam] - 20 * z);
    };
    // The box (tile 4) covers the floor (tile 0) of its cell: its bottom
    // row sits at the cell's y, its top-left corner h - 1 rows above.
    auto b = screen(0, 0, 0);
    EXPECT_EQ(getpixel(bmp, b.first, b.second), TestArt::tileColour(4));
    EXPECT_EQ(getpixel(bmp, b.first, b.second - TestArt::tileH(4) + 1), TestArt::tileColour(4));
    EXPECT_EQ(getpixel(bmp, b.first + TestArt::tileW(4) - 1, b.second), TestArt::tileColour(4));
    // The floor is taller than nothing: one row above the box, its own colour.
    EXPECT_EQ(getpixel(bmp, b.first + TestArt::tileW(0) - 1, b.second - TestArt::tileH(0) + 1),
              TestArt::tileColour(4));
    // The figure stands on the wall one layer up with the sprite of its
    // facing NORTH under this camera, lift 0 (first in its cell).
    auto p = screen(2, 0, 1);
    int sprite = (0 - cam + 4) % 4;
    int top = p.second - TestArt::spriteH(sprite) + 1;
    EXPECT_EQ(getpixel(bmp, p.first + 1, top), TestArt::spriteColour(sprite));
    EXPECT_EQ(getpixel(bmp, p.first + TestArt::spriteW(sprite) - 1, p.second), TestArt::spriteColour(sprite));
    EXPECT_NE(getpixel(bmp, p.first + 1, top - 1), TestArt::spriteColour(sprite));
    destroy_bitmap(bmp);
  }
}

TEST(Renderer, LiftRaisesTheImage) {
  TestArt art;
  World w({{"P"}}, false);
  // Replace with stairs under the figure: lift 10.
  delete w.at(0, 0, 0)->popObj();
  w.player = nullptr;
  w.at(0, 0, 0)->pushObj(new Stairs(NORTH));
  auto *p = new Player(nullptr);
  w.at(0, 0, 0)->pushObj(p);
  ASSERT_EQ(p->lift, 10);
  BITMAP *bmp = create_bitmap(640, 480);
  clear_to_color(bmp, makecol(0, 0, 0));
  w.map->render_it(bmp, sceneOrigin.x, sceneOrigin.y);
  // Cell at (304, 227); the sprite's bottom row is at 227 - 10.
  EXPECT_EQ(getpixel(bmp, 305, 217), TestArt::spriteColour(0));
  EXPECT_EQ(getpixel(bmp, 305, 218), TestArt::tileColour(6));
  destroy_bitmap(bmp);
}

// A box on a mark shows the look of its own, and only there: under every
// camera the picture equals one in which exactly those boxes were given
// that image as their own, and differs from the picture without it. A box
// on a box on a mark, a box on a floor and the figure on a mark keep their
// looks.
TEST(Renderer, ABoxOnAMarkAndOnlyThatBoxShowsItsOwnLook) {
  TestArt art;
  BITMAP *onMark = create_bitmap(TestArt::tileW(4), TestArt::tileH(4));
  clear_to_color(onMark, makecol(250, 200, 10));
  World w({{"MB MB FB", "MP M FB"}, {"B . .", ". . ."}}, true);
  ASSERT_NE(w.player, nullptr);
  std::vector<Box *> marked, plain;
  for (int x = 0; x < w.map->sizeX; x++)
    for (int y = 0; y < w.map->sizeY; y++)
      for (int z = 0; z < w.map->sizeZ; z++) {
        Obj *top = w.at(x, y, z)->topObj();
        if (!top || !top->hasClass(class_Box)) continue;
        const bool onAMark = w.at(x, y, z)->objs[0]->hasClass(class_XMark);
        (onAMark ? marked : plain).push_back(static_cast<Box *>(top));
      }
  ASSERT_EQ(marked.size(), 2u);
  ASSERT_EQ(plain.size(), 3u);
  for (Box *b : marked) EXPECT_TRUE(b->onMark());
  for (Box *b : plain) EXPECT_FALSE(b->onMark());

  auto picture = [&](BITMAP *lookOnMark) {
    boxOnMarkTile = lookOnMark;
    BITMAP *bmp = create_bitmap(640, 480);
    clear_to_color(bmp, makecol(0, 0, 0));
    w.map->render_it(bmp, sceneOrigin.x, sceneOrigin.y);
    boxOnMarkTile = nullptr;
    return bmp;
  };
  auto same = [](BITMAP *a, BITMAP *b) {
    for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++)
        if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
  };
  for (int cam = 0; cam < 4; cam++) {
    SCOPED_TRACE(cam);
    while (w.map->camera != cam) w.map->turnCameraAClockwise();
    BITMAP *shown = picture(onMark);
    BITMAP *without = picture(nullptr);
    for (Box *b : marked) b->assignImage(onMark, ALL);
    BITMAP *expected = picture(nullptr);
    for (Box *b : marked) b->assignImage(tile[tile_Box], ALL);
    EXPECT_TRUE(same(shown, expected));
    EXPECT_FALSE(same(shown, without));
    destroy_bitmap(shown);
    destroy_bitmap(without);
    destroy_bitmap(expected);
  }

  destroy_bitmap(onMark);
}

}  // namespace
