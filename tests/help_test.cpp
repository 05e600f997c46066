// The help screen, drawn headless with the game's own art: it covers the
// whole screen, shows the game's pictures beside the rules, and a level's
// hint adds one line under the rules and nothing else.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "play/help.h"
#include "shell/prepare.h"
#include "support/catalogue.h"

namespace {

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
    a = create_bitmap(640, 480);
    b = create_bitmap(640, 480);
  }
  void TearDown() override {
    destroy_bitmap(a);
    destroy_bitmap(b);
  }
  BITMAP *a = nullptr, *b = nullptr;
};

TEST_F(Help, CoversTheWholeScreenWhateverWasThere) {
  clear_to_color(a, makecol(255, 0, 255));
  clear_to_color(b, makecol(0, 255, 0));
  drawHelp(a, "");
  drawHelp(b, "");
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(getpixel(a, x, y), getpixel(b, x, y)) << x << ", " << y;
}

// Every rule's pictures are the game's own: each picture's pixels appear
// as they are somewhere in the left column.
TEST_F(Help, TheRulesShowTheGamesOwnPictures) {
  drawHelp(a, "");
  struct Case {
    const char *what;
    BITMAP *image;
    int fromColumn;  // Bob stands in front of the left half of the stairs
  } cases[] = {{"box", tile[tile_Box], 0},          {"mark", tile[tile_Mark], 0}, {"stairs", tile[tile_Stairs[1]], 16},
               {"wall", tile[tile_Wall[0]], 0},     {"floor", tile[tile_Floor], 0}, {"Bob", player_sprite[1], 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.image, nullptr);
    // The image's middle pixel row, found unchanged in the column.
    const int row = c.image->h / 2, mask = bitmap_mask_color(c.image);
    bool found = false;
    for (int y = 130; y < 430 && !found; y++)
      for (int x = 0; x < 128 && !found; x++) {
        bool same = true, any = false;
        for (int i = c.fromColumn; i < c.image->w && same; i++) {
          const int p = getpixel(c.image, i, row);
          if (p == mask) continue;
          any = true;
          same = getpixel(a, x + i, y) == p;
        }
        found = same && any;
      }
    EXPECT_TRUE(found) << "the picture is not on the help screen";
  }
}

TEST_F(Help, ALevelsHintIsOneLineUnderTheRules) {
  drawHelp(a, "");
  drawHelp(b, "Push the far box first.");
  int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++)
      if (getpixel(a, x, y) != getpixel(b, x, y))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "the hint is not shown";
  EXPECT_GE(y0, 420) << "the hint runs into the rules";
  EXPECT_LT(y1, 452) << "the hint runs into \"Press any key.\"";
  EXPECT_LT(std::abs((x0 + x1) / 2 - 320), 4) << "the hint is not centred";
}

}  // namespace
