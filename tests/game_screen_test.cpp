// What the play screen says: the caption rule, the buttons and their keys.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "levelio/pack.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/world_fixture.h"
#include "widgets/helpers.h"

namespace {

// Checks caption(), the drawn status line and the button table against literal values and
// hand-drawn pixels. The caption tests set the pack and number straight into a Game, so no level
// has to be loaded. Drawing goes into the shared sparescreen bitmap, from which the pixels are
// read back. The button test fills the global buttonSprite array before it builds its Game,
// because the buttons take their images from there.
TEST(GameScreen, CaptionOfAPackLevel) {
  ensureAllegro();
  LevelManager pack;
  // Level numbers start at 1 and name indices at 0, so number 7 takes levelNames[6]; the number is
  // padded to two digits, giving "07 - Seven".
  pack.levelNames.resize(12);
  pack.levelNames[6] = "Seven";
  pack.levelNames[11] = "Twelve";
  pack.levelNames[0] = "One";
  Game g;
  g.levelPack = &pack;
  struct { int number; const char *caption; } rows[] = {{1, "01 - One"}, {7, "07 - Seven"}, {12, "12 - Twelve"}};
  for (auto &r : rows) {
    g.levelNumber = r.number;
    EXPECT_EQ(g.caption(), r.caption);
  }
}

// The caption as the status line draws it: whole when it fits the level's
// field (x 409 to 625 of the panel), else the name cut short, never over
// the field's edges.
TEST(GameScreen, ALongCaptionIsCutToTheLevelsField) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  LevelManager pack;
  pack.levelNames = {"Summit", "Quite a long title for board number 155"};
  Game g;
  g.levelPack = &pack;
  const int yellow = makecol(255, 255, 0);
  // The columns of the panel's lower part where the caption's yellow lies.
  auto drawn = [&](int number) {
    g.levelNumber = number;
    g.drawStatusLine();
    // These start values mean that no yellow was found: x1 stays -1, which the ASSERT_GE below
    // catches. The scan begins at 400, left of the field, so that text running over its edge is
    // seen.
    int x0 = 640, x1 = -1;
    for (int y = 420; y < 460; y++)
      for (int x = 400; x < 640; x++)
        if (getpixel(sparescreen, x, y) == yellow) x0 = std::min(x0, x), x1 = std::max(x1, x);
    return std::make_pair(x0, x1);
  };
  // A caption that fits is drawn as ever.
  drawn(1);
  BITMAP *expected = create_bitmap(640, 480);
  blit(gameBackground, expected, 210, 410, 210, 410, 430, 70);
  // 517 is the middle of the field, (409 + 625) / 2. The "0" is the status line's other text and
  // lies inside the compared area, so it must be drawn here too.
  for (const auto &[text, x, y] : {std::make_tuple("01 - Summit", 517, 432), std::make_tuple("0", 263, 433)})
    shadOutlineTextOut(expected, futuraFont, text, x, y, yellow, makecol(0, 0, 0), JUSTIFY_CENTRE);
  for (int y = 410; y < 480; y++)
    for (int x = 210; x < 640; x++) ASSERT_EQ(getpixel(sparescreen, x, y), getpixel(expected, x, y)) << x << ", " << y;
  destroy_bitmap(expected);
  for (int number : {2, 155}) {
    SCOPED_TRACE(number);
    const auto cut = drawn(number);
    ASSERT_GE(cut.second, 0);
    EXPECT_GE(cut.first, 410);
    EXPECT_LE(cut.second, 624);
  }
}

TEST(GameScreen, CaptionOfASingleLevelFileIsItsName) {
  ensureAllegro();
  Game g;
  // The directory does not exist, so the load fails, yet the caption still gives the last part of
  // the path.
  g.loadLevel("no/such/dir/castle.lev");
  EXPECT_EQ(g.levelMap, nullptr);
  EXPECT_EQ(g.caption(), "castle.lev");
  g.loadLevel("plain.lev");
  EXPECT_EQ(g.caption(), "plain.lev");
}

TEST(GameScreen, FourButtonsWithTheirRectanglesImagesAndKeys) {
  ensureAllegro();
  BITMAP *images[8];
  for (int i = 0; i < 8; i++) buttonSprite[i] = images[i] = create_bitmap(4 + i, 4);
  {
    // The inner block ends the Game before the bitmaps its buttons point to are destroyed.
    Game g;
    ASSERT_EQ(g.buttons.size(), 4u);
    struct { int id, x1, y1, x2, y2, key; } rows[] = {
        {buttExit, 24, 432, 48, 452, KEY_ESC},
        {buttReset, 56, 431, 89, 453, KEY_R},
        {buttCamAClock, 99, 430, 120, 455, KEY_Z},
        {buttCamClock, 130, 430, 153, 453, KEY_X},
    };
    for (int i = 0; i < 4; i++) {
      const Button *b = g.buttons[i];
      EXPECT_EQ(b->id, rows[i].id);
      EXPECT_EQ(b->x1, rows[i].x1);
      EXPECT_EQ(b->y1, rows[i].y1);
      EXPECT_EQ(b->x2, rows[i].x2);
      EXPECT_EQ(b->y2, rows[i].y2);
      // Images go in pairs, plain then highlighted: button 2 has images 4 and 5.
      EXPECT_EQ(b->sprite, images[2 * i]);
      EXPECT_EQ(b->spriteHl, images[2 * i + 1]);
      EXPECT_EQ(Game::buttonKey(rows[i].id), rows[i].key);
    }
    EXPECT_EQ(Game::buttonKey(4), -1);
  }
  for (int i = 0; i < 8; i++) {
    // The array is global, so it must not keep pointers to destroyed bitmaps for later tests.
    buttonSprite[i] = nullptr;
    destroy_bitmap(images[i]);
  }
}

}  // namespace
