// The projection both ways: the cell a point of the picture names is the
// cell the renderer drew there, under every camera, on every layer, with
// the scene origin anywhere.
#include <allegro.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "levelio/pack.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/world_fixture.h"
#include "world/level.h"
#include "world/projection.h"

namespace {

// Where the renderer draws a cell of `m` under its camera, with the origin.
DrawPosition drawnAt(const LevelMap &m, int originX, int originY, int x, int y, int z) {
  return cellDrawPosition(m.camera, originX + m.renderOffsetX, originY + m.renderOffsetY, x, y, z);
}

void turnTo(LevelMap &m, int camera) {
  while (m.camera != camera) m.turnCameraAClockwise();
}

std::string where(const PickedCell &p) {
  if (!p.found) return "none";
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")" +
         (p.onTop ? " top" : " side");
}
std::string cellName(int x, int y, int z, bool onTop = true) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")" + (onTop ? " top" : " side");
}

const int sizeX = 12, sizeY = 9, sizeZ = 4;
const std::pair<int, int> origins[] = {{sceneOrigin.x, sceneOrigin.y}, {97, 402}, {-150, 30}};

// Each cell of the grid alone, a floor: the centre of its top face picks it
// back, under every camera and wherever the origin is; the centres of the
// faces around it on its layer pick nothing. The layer picker gives the
// same cell for the centre whatever the cell holds.
TEST(Projection, TheCentreOfEveryCellsTopFacePicksThatCell) {
  ensureAllegro();
  for (auto [ox, oy] : origins)
    for (int cam = 0; cam < 4; cam++) {
      SCOPED_TRACE(testing::Message() << "origin " << ox << "," << oy << " camera " << cam);
      LevelMap m(nullptr, sizeX, sizeY, sizeZ);
      turnTo(m, cam);
      for (int z = 0; z < sizeZ; z++)
        for (int y = 0; y < sizeY; y++)
          for (int x = 0; x < sizeX; x++) {
            m.cells[x][y][z]->pushObj(new PlainFloor());
            const DrawPosition c = faceCentrePixel(drawnAt(m, ox, oy, x, y, z), 0);
            EXPECT_EQ(where(cellUnderPoint(m, ox, oy, c.x, c.y)), cellName(x, y, z));
            EXPECT_EQ(where(cellOfLayerAt(m, ox, oy, z, c.x, c.y)), cellName(x, y, z));
            for (int dx = -1; dx <= 1; dx++)
              for (int dy = -1; dy <= 1; dy++) {
                if (!dx && !dy) continue;
                const DrawPosition n = faceCentrePixel(drawnAt(m, ox, oy, x + dx, y + dy, z), 0);
                EXPECT_FALSE(cellUnderPoint(m, ox, oy, n.x, n.y).found) << "beside " << cellName(x, y, z);
              }
            delete m.cells[x][y][z]->popObj();
          }
    }
}

// Over a whole picture, for every layer and camera: the layer picker names
// for each pixel the one cell whose top face holds it by the header's
// inequality, or none for a pixel on no face of the grid; each cell's face
// is 256 pixels, and the faces of the grid cover the rest of the picture
// not at all.
TEST(Projection, TheLayerPickerTilesThePictureWithTheTopFaces) {
  ensureAllegro();
  LevelMap m(nullptr, sizeX, sizeY, sizeZ);
  const int ox = sceneOrigin.x, oy = sceneOrigin.y;
  for (int cam = 0; cam < 4; cam++) {
    turnTo(m, cam);
    for (int z = 0; z < sizeZ; z++) {
      SCOPED_TRACE(testing::Message() << "camera " << cam << " layer " << z);
      // By the definition: every pixel of each diamond's bounding box.
      std::map<std::pair<int, int>, int> expected;  // pixel -> x + sizeX * y
      for (int y = 0; y < sizeY; y++)
        for (int x = 0; x < sizeX; x++) {
          const DrawPosition c = faceCentrePixel(drawnAt(m, ox, oy, x, y, z), 0);
          int count = 0;
          for (int py = c.y - 8; py < c.y + 8; py++)
            for (int px = c.x - 16; px < c.x + 16; px++) {
              const double ax = px + 0.5 - c.x, dy = py + 0.5 - c.y;
              if ((ax < 0 ? -ax : ax) / 16 + (dy < 0 ? -dy : dy) / 8 >= 1) continue;
              ASSERT_TRUE(expected.emplace(std::make_pair(px, py), x + sizeX * y).second)
                  << "two faces hold pixel " << px << "," << py;
              count++;
            }
          ASSERT_EQ(count, 256) << "the face of " << cellName(x, y, z);
        }
      int faces = 0;
      for (int py = -60; py < 540; py++)
        for (int px = -60; px < 700; px++) {
          const PickedCell p = cellOfLayerAt(m, ox, oy, z, px, py);
          auto e = expected.find({px, py});
          if (e == expected.end()) {
            ASSERT_FALSE(p.found) << "pixel " << px << "," << py << " gave " << where(p);
            continue;
          }
          faces++;
          ASSERT_EQ(where(p), cellName(e->second % sizeX, e->second / sizeX, z)) << "pixel " << px << "," << py;
        }
      EXPECT_EQ(faces, 256 * sizeX * sizeY);
    }
  }
  EXPECT_FALSE(cellOfLayerAt(m, ox, oy, -1, ox, oy).found);
  EXPECT_FALSE(cellOfLayerAt(m, ox, oy, sizeZ, ox, oy).found);
}

// The cell named is the one drawn last under the pixel, top face or side.
// The scenes are laid out under camera 0 and turned with the level, so
// the same cells stand before and behind each other under every camera:
// the cell "in front" of (1, 1) is the one whose ground is drawn 16
// pixels lower at the same x.
TEST(Projection, TheCellDrawnLastUnderThePointIsTheOneNamed) {
  ensureAllegro();
  const int ox = sceneOrigin.x, oy = sceneOrigin.y;
  for (int cam = 0; cam < 4; cam++) {
    SCOPED_TRACE(testing::Message() << "camera " << cam);
    auto inFront = [&](const LevelMap &m, int x, int y) {
      const DrawPosition here = drawnAt(m, ox, oy, x, y, 0);
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
          const DrawPosition p = drawnAt(m, ox, oy, x + dx, y + dy, 0);
          if (p.x == here.x && p.y == here.y + 16) return std::make_pair(x + dx, y + dy);
        }
      return std::make_pair(-1, -1);
    };
    struct Case {
      const char *what;
      Layers layers;
    };
    // (1, 1) holds a floor on layer 0 in every scene.
    World floorAlone({{". . .", ". F .", ". . ."}}, false);
    turnTo(*floorAlone.map, cam);
    const DrawPosition floorCentre = faceCentrePixel(drawnAt(*floorAlone.map, ox, oy, 1, 1, 0), 0);
    const auto front = inFront(*floorAlone.map, 1, 1);
    ASSERT_NE(front.first, -1);
    EXPECT_EQ(where(cellUnderPoint(*floorAlone.map, ox, oy, floorCentre.x, floorCentre.y)), cellName(1, 1, 0));

    // A wall in front: its top, 20 pixels up, covers the floor's centre;
    // lower down its side covers the floor's lower half. A block is
    // taller than a face is deep, so no pixel of the floor shows.
    LevelMap wallInFront(nullptr, 3, 3, 1);
    turnTo(wallInFront, cam);
    wallInFront.cells[1][1][0]->pushObj(new PlainFloor());
    wallInFront.cells[front.first][front.second][0]->pushObj(new PlainWall(0));
    EXPECT_EQ(where(cellUnderPoint(wallInFront, ox, oy, floorCentre.x, floorCentre.y)),
              cellName(front.first, front.second, 0, true));
    EXPECT_EQ(where(cellUnderPoint(wallInFront, ox, oy, floorCentre.x, floorCentre.y + 6)),
              cellName(front.first, front.second, 0, false));
    for (int py = floorCentre.y - 8; py < floorCentre.y + 8; py++)
      for (int px = floorCentre.x - 16; px < floorCentre.x + 16; px++) {
        const PickedCell p = cellUnderPoint(wallInFront, ox, oy, px, py);
        ASSERT_FALSE(p.found && p.x == 1 && p.y == 1) << "the hidden floor at " << px << "," << py;
      }

    // A floor in front is flat and hides nothing behind it.
    LevelMap floorInFront(nullptr, 3, 3, 1);
    turnTo(floorInFront, cam);
    floorInFront.cells[1][1][0]->pushObj(new PlainFloor());
    floorInFront.cells[front.first][front.second][0]->pushObj(new PlainFloor());
    EXPECT_EQ(where(cellUnderPoint(floorInFront, ox, oy, floorCentre.x, floorCentre.y)), cellName(1, 1, 0));

    // A wall behind the floor does not hide it; the wall's side shows only
    // where the floor does not lie.
    LevelMap wallBehind(nullptr, 3, 3, 1);
    turnTo(wallBehind, cam);
    wallBehind.cells[front.first][front.second][0]->pushObj(new PlainFloor());
    wallBehind.cells[1][1][0]->pushObj(new PlainWall(0));
    const DrawPosition frontCentre = faceCentrePixel(drawnAt(wallBehind, ox, oy, front.first, front.second, 0), 0);
    EXPECT_EQ(where(cellUnderPoint(wallBehind, ox, oy, frontCentre.x, frontCentre.y)),
              cellName(front.first, front.second, 0));
    EXPECT_EQ(where(cellUnderPoint(wallBehind, ox, oy, frontCentre.x, frontCentre.y - 9)), cellName(1, 1, 0, false));

    // One column: a mark on layer 1 on top of a wall on layer 0 lies on the
    // wall's top face; the mark, drawn after, is named. A box on the mark
    // is named by its own top, 20 pixels higher, and by its side where the
    // mark was.
    World markOnWall({{"#"}, {"M"}}, false);
    turnTo(*markOnWall.map, cam);
    const DrawPosition markCentre = faceCentrePixel(drawnAt(*markOnWall.map, ox, oy, 0, 0, 1), 0);
    EXPECT_EQ(where(cellUnderPoint(*markOnWall.map, ox, oy, markCentre.x, markCentre.y)), cellName(0, 0, 1));
    markOnWall.at(0, 0, 1)->pushObj(new Box());
    EXPECT_EQ(where(cellUnderPoint(*markOnWall.map, ox, oy, markCentre.x, markCentre.y - 20)), cellName(0, 0, 1));
    EXPECT_EQ(where(cellUnderPoint(*markOnWall.map, ox, oy, markCentre.x, markCentre.y)), cellName(0, 0, 1, false));
    // Below the box's sides, the wall's own side.
    EXPECT_EQ(where(cellUnderPoint(*markOnWall.map, ox, oy, markCentre.x, markCentre.y + 12)),
              cellName(0, 0, 0, false));
    // Above the box, nothing at all.
    EXPECT_FALSE(cellUnderPoint(*markOnWall.map, ox, oy, markCentre.x, markCentre.y - 29).found);
  }
}

// With the game's own art, a cell covers exactly the pixels its images
// draw, the figure's included; without images (the level tool loads no
// art) every pixel a floor, a mark, a wall, a box or stairs draws lies in
// the block the picker uses instead, and a floor and a wall fill theirs.
TEST(Projection, CellsCoverWhatTheirImagesDrawAndTheirBlocksHoldTheTiles) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  struct Tile {
    const char *name;
    Obj *(*make)();
    bool tile, whole;
  };
  const Tile tiles[] = {
      {"floor", [] { return static_cast<Obj *>(new PlainFloor()); }, true, true},
      {"mark", [] { return static_cast<Obj *>(new XMark()); }, true, false},
      {"wall", [] { return static_cast<Obj *>(new PlainWall(0)); }, true, true},
      {"box", [] { return static_cast<Obj *>(new Box()); }, true, false},
      {"stairs", [] { return static_cast<Obj *>(new Stairs(EAST)); }, true, false},
      {"figure", [] { return static_cast<Obj *>(new Player(nullptr)); }, false, false},
  };
  BITMAP *bmp = create_bitmap(640, 480);
  const int mask = bitmap_mask_color(bmp);
  for (const Tile &t : tiles)
    for (int cam = 0; cam < 4; cam++) {
      SCOPED_TRACE(testing::Message() << t.name << " camera " << cam);
      LevelMap m(nullptr, 3, 2, 2);
      turnTo(m, cam);
      Obj *o = t.make();
      m.cells[2][1][1]->pushObj(o);
      clear_to_color(bmp, mask);
      m.render_it(bmp, sceneOrigin.x, sceneOrigin.y);
      auto compare = [&](int *drawnOutside, int *coveredUndrawn) {
        int drawn = 0;
        *drawnOutside = *coveredUndrawn = 0;
        for (int py = 0; py < 480; py++)
          for (int px = 0; px < 640; px++) {
            const bool isDrawn = getpixel(bmp, px, py) != mask;
            const bool covered = cellUnderPoint(m, sceneOrigin.x, sceneOrigin.y, px, py).found;
            drawn += isDrawn;
            *drawnOutside += isDrawn && !covered;
            *coveredUndrawn += covered && !isDrawn;
          }
        return drawn;
      };
      int outside = 0, undrawn = 0;
      ASSERT_GT(compare(&outside, &undrawn), 150);
      EXPECT_EQ(outside, 0) << "with images";
      EXPECT_EQ(undrawn, 0) << "with images";
      if (!t.tile) continue;
      o->assignImage(nullptr, ALL);
      compare(&outside, &undrawn);
      EXPECT_EQ(outside, 0) << "by the block";
      if (t.whole) {
        EXPECT_EQ(undrawn, 0) << "by the block";
      }
    }
  destroy_bitmap(bmp);
}

// On levels of the standard pack, with every object's images replaced by
// copies in a colour of their cell's own, every pixel of the picture the
// renderer draws shows the cell the picker names there, under every
// camera: the picker's order is the renderer's.
TEST(Projection, EveryPixelOfALevelNamesTheCellTheRendererDrewThereLast) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(ISOBOX_SOURCE_DIR "/levels/standard.pck"), 0);
  BITMAP *bmp = create_bitmap(640, 480);
  for (int level : {4, 8, 10}) {
    Game game;
    game.loadLevel(&pack, level);
    ASSERT_NE(game.levelMap, nullptr);
    LevelMap &m = *game.levelMap;
    std::vector<BITMAP *> copies;
    for (int x = 0; x < m.sizeX; x++)
      for (int y = 0; y < m.sizeY; y++)
        for (int z = 0; z < m.sizeZ; z++)
          for (int i = 0; i < m.cells[x][y][z]->count; i++) {
            Obj *o = m.cells[x][y][z]->objs[i];
            const int colour = static_cast<int>(m.cellIndex(*m.cells[x][y][z])) + 1;
            for (int cam = 0; cam < 4; cam++) {
              BITMAP *image = o->images[cam];
              ASSERT_NE(image, nullptr);
              BITMAP *c = create_bitmap(image->w, image->h);
              for (int iy = 0; iy < image->h; iy++)
                for (int ix = 0; ix < image->w; ix++)
                  putpixel(c, ix, iy, getpixel(image, ix, iy) == bitmap_mask_color(image) ? bitmap_mask_color(c) : colour);
              copies.push_back(c);
              o->assignImage(c, static_cast<direction>(cam));
            }
          }
    for (int cam = 0; cam < 4; cam++) {
      SCOPED_TRACE(testing::Message() << "level " << level << " camera " << cam);
      turnTo(m, cam);
      clear_to_color(bmp, 0);
      m.render_it(bmp, sceneOrigin.x, sceneOrigin.y);
      int covered = 0;
      for (int py = 0; py < 480; py++)
        for (int px = 0; px < 640; px++) {
          const PickedCell p = cellUnderPoint(m, sceneOrigin.x, sceneOrigin.y, px, py);
          const int expected = p.found ? static_cast<int>(m.cellIndex(*m.cells[p.x][p.y][p.z])) + 1 : 0;
          ASSERT_EQ(getpixel(bmp, px, py), expected) << "pixel " << px << "," << py << " named " << where(p);
          covered += p.found;
        }
      EXPECT_GT(covered, 5000);
    }
    game.loadLevel(static_cast<const char *>(nullptr));
    for (BITMAP *c : copies) destroy_bitmap(c);
  }
  destroy_bitmap(bmp);
}

}  // namespace
