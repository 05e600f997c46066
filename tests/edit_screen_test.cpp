// The level editor's picture, drawn headless: nothing hides the cursor, the
// layers above it are seen but faded, and the piece in hand in the panel
// looks as it looks placed in the level, under every camera.
#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "edit/editscreen.h"
#include "edit/model.h"
#include "objects/objects.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "world/level.h"
#include "world/projection.h"

namespace {

struct Bitmap {
  BITMAP *b;
  Bitmap() : b(create_bitmap(640, 480)) {}
  ~Bitmap() { destroy_bitmap(b); }
};

// A 4 x 4 x 4 block of walls with the cursor on (1, 2, 1), inside it.
std::unique_ptr<EditModel> block() {
  std::unique_ptr<EditModel> m = EditModel::newLevel(4, 4, 4, "Block");
  m->removeAt(GridPoint{0, 3, 1});
  m->takePiece(Piece::wall);
  for (int z = 1; z < 4; z++)
    for (int x = 0; x < 4; x++)
      for (int y = 0; y < 4; y++) m->placeAt(GridPoint{x, y, z});
  m->setCursor(1, 2);
  while (m->cursor().z > 1) m->changeLayer(-1);
  return m;
}

TEST(EditScreen, TheCursorIsWhollySeenAndTheLayersAboveItFaded) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  BITMAP *mark = tile[tile_EditMark];
  ASSERT_TRUE(mark);
  for (int camera = 0; camera < 4; camera++) {
    SCOPED_TRACE("camera " + std::to_string(camera));
    std::unique_ptr<EditModel> m = block();
    for (int i = 0; i < camera; i++) m->scene().turnCameraAClockwise();
    Bitmap shown;
    drawEditor(shown.b, *m, EditorView());
    // Every pixel of the edit mark stands where the cell is drawn.
    const LevelMap &map = m->level();
    const ScreenPoint o = m->origin();
    const DrawPosition at =
        cellDrawPosition(camera, o.x + map.renderOffsetX, o.y + map.renderOffsetY, 1, 2, 1);
    const int top = at.y - (mark->h - 1);
    int seen = 0;
    for (int y = 0; y < mark->h; y++)
      for (int x = 0; x < mark->w; x++) {
        const int c = getpixel(mark, x, y);
        if (c == bitmap_mask_color(mark)) continue;
        EXPECT_EQ(getpixel(shown.b, at.x + x, top + y), c) << "edit mark pixel (" << x << ", " << y << ")";
        seen++;
      }
    EXPECT_GT(seen, 0);
    // The walls of the layers above: drawn, where the scene with them alone
    // left out shows the background, but not as they would stand opaque.
    Bitmap without, whole;
    blit(gameBackground, without.b, 0, 0, 0, 0, 640, 410);
    m->scene().render_layers(without.b, o.x, o.y, 0, 1);
    blit(gameBackground, whole.b, 0, 0, 0, 0, 640, 410);
    m->scene().render_it(whole.b, o.x, o.y);
    // The centre of the top face of the highest wall above the cursor.
    const DrawPosition high = faceCentrePixel(
        cellDrawPosition(camera, o.x + map.renderOffsetX, o.y + map.renderOffsetY, 1, 2, 3), 20);
    const int ghost = getpixel(shown.b, high.x, high.y);
    EXPECT_NE(ghost, getpixel(without.b, high.x, high.y));
    EXPECT_NE(ghost, getpixel(whole.b, high.x, high.y));
  }
}

// The panel's piece is the object the level would draw for it: the stairs
// of each facing as they look under each camera, the wall of the cursor's
// layer.
TEST(EditScreen, ThePieceInHandLooksAsItLooksPlacedUnderEveryCamera) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  // Where the panel draws the piece, as a cell of the level would be drawn
  // from (left, bottom): its image's left edge and bottom row.
  const int left = 23, bottom = 459;
  for (int facing = 0; facing < 4; facing++)
    for (int camera = 0; camera < 4; camera++) {
      SCOPED_TRACE("facing " + std::to_string(facing) + ", camera " + std::to_string(camera));
      std::unique_ptr<EditModel> m = EditModel::newLevel(2, 2, 2, "Stairs");
      m->takePiece(Piece::stairs);
      for (int i = 0; i < facing; i++) m->turnStairs();
      ASSERT_TRUE(m->placeAt(GridPoint{1, 0, 1}).done);
      for (int i = 0; i < camera; i++) m->scene().turnCameraAClockwise();
      Bitmap panel, placed;
      drawEditor(panel.b, *m, EditorView());
      clear_to_color(placed.b, bitmap_mask_color(placed.b));
      m->scene().cells[1][0][1]->draw(placed.b, left, bottom, static_cast<direction>(camera));
      int seen = 0;
      for (int y = 400; y < 480; y++)
        for (int x = 0; x < 80; x++) {
          const int c = getpixel(placed.b, x, y);
          if (c == bitmap_mask_color(placed.b)) continue;
          EXPECT_EQ(getpixel(panel.b, x, y), c) << "(" << x << ", " << y << ")";
          seen++;
        }
      EXPECT_GT(seen, 100);
    }
}

}  // namespace
