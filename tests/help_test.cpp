// The help screen, drawn headless with the game's own art: it covers the
// whole screen, shows the game's pictures beside the rules, and a level's
// hint adds one line under the rules and nothing else.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

#include "play/help.h"
#include "shell/prepare.h"
#include "support/catalogue.h"
#include "support/world_fixture.h"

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

// Where a colour lies, as a box.
struct Box {
  int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

// A sentence too wide for one line takes two, in white, between the rules
// (moved up six lines for it) and "Press any key." (moved down three); one
// too long for two is cut short, and nothing runs off the screen.
TEST_F(Help, ALongHintTakesTwoLinesAndTheRulesMakeRoomForIt) {
  const std::string twoLines =
      "A low gate holds back the top box of a stack, which drops where the lower one stood: shove, do not follow.";
  ASSERT_GT(text_length(futuraFont, twoLines.c_str()), 600);
  BITMAP *background = create_bitmap(640, 480);
  stretch_blit(gameBackground, background, 0, 0, gameBackground->w, 410, 0, 0, 640, 480);
  // One word wider than a line is cut on the one line it fills.
  const struct {
    std::string hint;
    int lines;
  } cases[] = {{twoLines, 2}, {twoLines + " " + twoLines, 2}, {std::string(120, 'W'), 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hint);
    const int up = c.lines == 2 ? 6 : 0, down = c.lines == 2 ? 3 : 0;
    drawHelp(a, "");
    drawHelp(b, c.hint);
    // Every pixel the rules draw over the background is drawn six lines
    // higher for two lines of hint.
    for (int y = 130; y < 420; y++)
      for (int x = 0; x < 640; x++)
        if (getpixel(a, x, y + up) != getpixel(background, x, y + up)) {
          ASSERT_EQ(getpixel(b, x, y), getpixel(a, x, y + up)) << x << ", " << y;
        }
    // The hint's lines, white and centred, within the screen's edges.
    const int white = makecol(255, 255, 255);
    Box lit;
    for (int y = 400; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (getpixel(b, x, y) == white) lit.add(x, y);
    ASSERT_GE(lit.x1, 0) << "no white hint";
    EXPECT_GE(lit.y0, 414) << "the hint runs into the rules";
    EXPECT_LT(lit.y1, 460) << "the hint runs into \"Press any key.\"";
    // Clear rows of background between the rules' last line and the hint,
    // and between the hint and "Press any key.": outlines that touch read
    // as one smudge.
    auto clearRows = [&](int y0, int y1) {
      for (int y = y0; y <= y1; y++)
        for (int x = 128; x <= 622; x++)
          if (getpixel(b, x, y) != getpixel(background, x, y)) return ::testing::AssertionFailure() << "row " << y;
      return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(clearRows(lit.y0 - 5, lit.y0 - 2)) << "above the hint";
    EXPECT_TRUE(clearRows(lit.y1 + 3, lit.y1 + 5)) << "below the hint";
    EXPECT_GE(lit.x0, 18);
    EXPECT_LE(lit.x1, 622);
    EXPECT_LT(std::abs((lit.x0 + lit.x1) / 2 - 320), 12) << "the hint is not centred";
    // One line of the font is 19 high, outline and shadow included 22.
    if (c.lines == 1) EXPECT_LE(lit.y1 - lit.y0, 22);
    else EXPECT_GT(lit.y1 - lit.y0, 30);
    // "Press any key." three lines lower under two lines: its lowest line
    // of yellow too.
    auto lowestYellow = [](BITMAP *p) {
      int lowest = -1;
      for (int y = 440; y < 480; y++)
        for (int x = 250; x < 390; x++)
          if (getpixel(p, x, y) == makecol(255, 255, 0)) lowest = y;
      return lowest;
    };
    EXPECT_EQ(lowestYellow(b), lowestYellow(a) + down);
  }
  destroy_bitmap(background);
}

// The rules as the help tells them are the rules as the game plays them:
// Bob walks off a ledge of one, two or three layers and lands alive at its
// foot, but cannot step back up one; a box falling on his head kills him.
TEST(HelpRules, TheRulesSayWhatTheGameDoes) {
  ensureAllegro();
  const std::vector<std::string> rules = helpRules();
  auto told = [&](const std::string &words) {
    return std::any_of(rules.begin(), rules.end(), [&](const std::string &r) { return r.find(words) != std::string::npos; });
  };
  EXPECT_TRUE(told("walks off a ledge of any height")) << "the ledge rule";
  EXPECT_TRUE(told("never steps up"));
  EXPECT_FALSE(told("one layer, but")) << "a ledge is not one layer only";
  EXPECT_TRUE(told("falls on Bob's head kills him"));

  // Bob on a column of walls `drop` layers above the ground east of it;
  // under camera 0 UP turns him east and a second UP walks him off.
  for (int drop = 1; drop <= 3; drop++) {
    SCOPED_TRACE(std::to_string(drop) + " layers down");
    // The mark beyond keeps the level from being completed at once.
    Layers layers = {{"# # #"}};
    for (int z = 1; z <= drop; z++) layers.push_back({z == 1 ? "# . M" : "# . ."});
    layers.push_back({"P . ."});
    World w(layers, true);
    w.turn();
    w.player->receive_key(KEY_UP, NORTH);
    w.player->receive_key(KEY_UP, NORTH);
    w.turn();
    EXPECT_EQ(w.playerAt(), "1,0,1");
    EXPECT_EQ(w.game->endState, PLAYING);
    // Back west is the column's wall, whatever its height: refused.
    w.player->receive_key(KEY_DOWN, NORTH);
    w.player->receive_key(KEY_DOWN, NORTH);
    w.turn();
    EXPECT_EQ(w.playerAt(), "1,0,1");
    EXPECT_EQ(w.player->moves, 1);
  }

  // Bob pushes a stack east into a low gate: the lower box goes on, he
  // takes its place, and the upper box, held back, drops on his head.
  World fall({{"# # # #"}, {"P B . M"}, {". B # ."}}, true);
  fall.turn();
  fall.player->receive_key(KEY_UP, NORTH);
  fall.player->receive_key(KEY_UP, NORTH);
  fall.turn();
  EXPECT_EQ(fall.game->endState, DIED);
  EXPECT_EQ(fall.game->endReason, "Something has fallen on his head.");
}

}  // namespace
