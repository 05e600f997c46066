// What the play screen says: the caption rule, the buttons and their keys.
#include <allegro.h>
#include <gtest/gtest.h>

#include "levelio/levelio.h"
#include "play/game.h"
#include "shell/prepare.h"
#include "support/world_fixture.h"

namespace {

TEST(GameScreen, CaptionOfAPackLevel) {
  ensureAllegro();
  LevelManager pack;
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

TEST(GameScreen, CaptionOfASingleLevelFileIsItsName) {
  ensureAllegro();
  Game g;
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
      EXPECT_EQ(b->sprite, images[2 * i]);
      EXPECT_EQ(b->spriteHl, images[2 * i + 1]);
      EXPECT_EQ(Game::buttonKey(rows[i].id), rows[i].key);
    }
    EXPECT_EQ(Game::buttonKey(4), -1);
  }
  for (int i = 0; i < 8; i++) {
    buttonSprite[i] = nullptr;
    destroy_bitmap(images[i]);
  }
}

}  // namespace
