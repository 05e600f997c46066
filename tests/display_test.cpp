// The enlarged picture without a display: the choice of the factor, the
// centring, the mouse read back in the picture's pixels, and the copy
// itself on memory bitmaps of every depth (the screen is a memory bitmap of
// the test's own while a test needs one).
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/display.h"
#include "support/world_fixture.h"
#include "widgets/button.h"

namespace {

TEST(ScaleChoiceTest, TheLargestFactorThatFits) {
  struct Row {
    int w, h, scale;
  } rows[] = {
      {640, 480, 1},   {639, 480, 1},   {100, 100, 1},   {1279, 960, 1},  {1280, 959, 1},
      {1280, 960, 2},  {1024, 768, 1},  {1920, 1080, 2}, {1920, 1440, 3}, {2048, 1536, 3},
      {3840, 2160, 4}, {3840, 2880, 6}, {9999, 9999, 6}, {0, 0, 1},       {-5, 480, 1},
  };
  for (const Row &r : rows) EXPECT_EQ(largestScale(r.w, r.h), r.scale) << r.w << "x" << r.h;
}

// A window's factor and a full screen's, for each request on a few
// desktops.
TEST(ScaleChoiceTest, FactorForEachRequest) {
  using Choose = ScaleChoice (*)(int, int, int);
  const Choose window = windowScale, full = fullScreenScale;
  struct Row {
    Choose choose;
    int requested, w, h, scale;
    bool reduced;
  } rows[] = {
      // Plain -w is the seed's window, whatever the desktop.
      {window, scaleNotGiven, 3840, 2160, 1, false},
      {window, scaleNotGiven, 0, 0, 1, false},
      // auto leaves 40 x 80 pixels for the frame and the panels.
      {window, scaleAuto, 1280, 1024, 1, false},
      {window, scaleAuto, 2048, 1536, 3, false},
      {window, scaleAuto, 1920, 1080, 2, false},
      {window, scaleAuto, 1320, 1040, 2, false},
      {window, scaleAuto, 1319, 1040, 1, false},
      {window, scaleAuto, 1320, 1039, 1, false},
      {window, scaleAuto, 640, 480, 1, false},
      {window, scaleAuto, 0, 0, 1, false},
      // A factor by name may use the whole desktop.
      {window, 2, 1280, 960, 2, false},
      {window, 1, 640, 480, 1, false},
      {window, 3, 1920, 1080, 2, true},
      {window, 6, 2048, 1536, 3, true},
      {window, 2, 800, 600, 1, true},
      // An unknown desktop takes the factor at its word.
      {window, 4, 0, 0, 4, false},
      // Full screen: the largest that fits unless a factor that fits is
      // asked for.
      {full, scaleNotGiven, 1024, 768, 1, false},
      {full, scaleNotGiven, 1920, 1080, 2, false},
      {full, scaleAuto, 2048, 1536, 3, false},
      {full, scaleNotGiven, 640, 480, 1, false},
      {full, 1, 1920, 1080, 1, false},
      {full, 2, 2048, 1536, 2, false},
      {full, 3, 1920, 1080, 2, true},
      {full, 2, 640, 480, 1, true},
      {full, 2, 1024, 768, 1, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.choose == window ? "window: " : "full screen: ") + std::to_string(r.requested) +
                 " on " + std::to_string(r.w) + "x" + std::to_string(r.h));
    ScaleChoice c = r.choose(r.requested, r.w, r.h);
    EXPECT_EQ(c.scale, r.scale);
    EXPECT_EQ(c.reduced, r.reduced);
  }
  EXPECT_EQ(reducedScaleNotice(3, 2, 1920, 1080, "desktop"),
            "--scale 3 does not fit the 1920x1080 desktop; playing at --scale 2");
}

TEST(PlacementTest, CentredOnTheScreenAndReadBackInPicturePixels) {
  EXPECT_EQ(centred(1920, 1080, 2), (Placement{2, 320, 60}));
  EXPECT_EQ(centred(1024, 768, 1), (Placement{1, 192, 144}));
  EXPECT_EQ(centred(1280, 960, 2), (Placement{2, 0, 0}));
  EXPECT_EQ(centred(1921, 1081, 2), (Placement{2, 320, 60}));
  EXPECT_EQ(centred(640, 480, 1), Placement());

  // Screen pixel to picture pixel: every screen pixel of a square maps to
  // its picture pixel, and the borders map outside the picture on every
  // side, never onto its edge.
  const Placement p{2, 320, 60};
  struct Row {
    int screen, gameX, gameY;
  } rows[] = {
      {0, -160, -30}, {59, -131, -1}, {60, -130, 0},   {319, -1, 129}, {320, 0, 130}, {321, 0, 130},
      {322, 1, 131},  {1019, 349, 479}, {1020, 350, 480}, {1599, 639, 769}, {1600, 640, 770},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(toGameX(p, r.screen), r.gameX) << "x " << r.screen;
    EXPECT_EQ(toGameY(p, r.screen), r.gameY) << "y " << r.screen;
  }
  const Placement window{3, 0, 0};
  for (int x : {0, 1, 2}) EXPECT_EQ(toGameX(window, x), 0);
  EXPECT_EQ(toGameX(window, 3), 1);
  EXPECT_EQ(toGameX(window, 1919), 639);
  EXPECT_EQ(toGameX(window, -1), -1);
  EXPECT_EQ(toGameY(window, 1439), 479);
  EXPECT_EQ(toGameX(Placement(), 123), 123);
}

// A picture of random pixels, every value the depth can hold.
BITMAP *noise(int depth, int w, int h, unsigned seed) {
  BITMAP *b = create_bitmap_ex(depth, w, h);
  std::mt19937 rng(seed);
  const unsigned mask = depth == 32 ? 0xffffffffu : (1u << depth) - 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) putpixel(b, x, y, int(rng() & mask));
  return b;
}

class Copy : public testing::Test {
 protected:
  void SetUp() override { ensureAllegro(); }
};

// Every pixel of the enlarged square is its picture pixel, at every depth
// and factor; the target around it is left as it was.
TEST_F(Copy, EveryPixelBecomesASquareAndNothingAroundItChanges) {
  for (int depth : {8, 15, 16, 24, 32}) {
    for (int scale : {1, 2, 3, 4, 5, 6}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", scale " + std::to_string(scale));
      BITMAP *picture = noise(depth, 37, 23, unsigned(depth * 10 + scale));
      const int ox = 5, oy = 3;
      BITMAP *target = create_bitmap_ex(depth, 37 * scale + 11, 23 * scale + 7);
      const int around = depth == 8 ? 77 : makecol_depth(depth, 10, 200, 30);
      clear_to_color(target, around);
      ASSERT_TRUE(enlargeInto(picture, target, scale, ox, oy));
      long wrong = 0;
      for (int y = 0; y < target->h; y++)
        for (int x = 0; x < target->w; x++) {
          const int gx = x - ox, gy = y - oy;
          const bool inside = gx >= 0 && gy >= 0 && gx < 37 * scale && gy < 23 * scale;
          const int want = inside ? getpixel(picture, gx / scale, gy / scale) : around;
          if (getpixel(target, x, y) != want && wrong++ < 3)
            ADD_FAILURE() << "at " << x << "," << y << ": " << getpixel(target, x, y) << " instead of " << want;
        }
      EXPECT_EQ(wrong, 0);
      destroy_bitmap(target);
      destroy_bitmap(picture);
    }
  }
}

TEST_F(Copy, RefusesWhatItCannotDoAndDrawsNothing) {
  BITMAP *picture = noise(32, 40, 30, 1);
  BITMAP *target = create_bitmap_ex(32, 100, 100);
  BITMAP *other = create_bitmap_ex(16, 100, 100);
  clear_to_color(target, 7);
  clear_to_color(other, 7);
  EXPECT_FALSE(enlargeInto(picture, target, 3, 0, 0));    // 120 wide
  EXPECT_FALSE(enlargeInto(picture, target, 2, 21, 0));   // one column too far right
  EXPECT_FALSE(enlargeInto(picture, target, 2, 0, 41));   // one row too low
  EXPECT_FALSE(enlargeInto(picture, target, 2, -1, 0));
  EXPECT_FALSE(enlargeInto(picture, target, 0, 0, 0));
  EXPECT_FALSE(enlargeInto(picture, other, 2, 0, 0));     // another depth
  for (BITMAP *b : {target, other})
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) ASSERT_EQ(getpixel(b, x, y), 7) << x << "," << y;
  EXPECT_TRUE(enlargeInto(picture, target, 2, 20, 40));  // exactly to the corner
  EXPECT_EQ(getpixel(target, 99, 99), getpixel(picture, 39, 29));
  destroy_bitmap(other);
  destroy_bitmap(target);
  destroy_bitmap(picture);
}

// The screen for a test: a memory bitmap, restored afterwards.
class OnScreen : public Copy {
 protected:
  void SetUp() override {
    Copy::SetUp();
    saved = screen;
  }
  void TearDown() override {
    screen = saved;
    if (own) destroy_bitmap(own);
    showAt(Placement());
    mouse_x = mouse_y = 0;
  }
  void useScreen(int w, int h) {
    own = create_bitmap_ex(32, w, h);
    clear_to_color(own, makecol32(255, 255, 255));
    screen = own;
  }
  BITMAP *saved = nullptr, *own = nullptr;
};

TEST_F(OnScreen, ThePlainPlacementIsOneBlitAndACentredOneHasBlackBorders) {
  BITMAP *picture = noise(32, gameWidth, gameHeight, 2);
  useScreen(640, 480);
  showPicture(picture);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(getpixel(screen, x, y), getpixel(picture, x, y));
  destroy_bitmap(own);
  own = nullptr;

  useScreen(1920, 1080);
  showAt(centred(1920, 1080, 2));
  showPicture(picture);
  long wrong = 0;
  for (int y = 0; y < 1080; y++)
    for (int x = 0; x < 1920; x++) {
      const int gx = toGameX(shownPlacement(), x), gy = toGameY(shownPlacement(), y);
      const bool inside = gx >= 0 && gy >= 0 && gx < gameWidth && gy < gameHeight;
      if (getpixel(screen, x, y) != (inside ? getpixel(picture, gx, gy) : 0)) wrong++;
    }
  EXPECT_EQ(wrong, 0);
  destroy_bitmap(picture);
}

// The buttons answer the mouse where they are drawn, in picture pixels; the
// black border beside the picture is no part of any button.
TEST_F(OnScreen, ButtonsAreHitWhereTheyAreDrawnAtEveryPlacement) {
  ButtonList buttons;
  buttons.push_back(new Button(0, 0, 430, 20, 479, nullptr, nullptr));   // at the picture's left and bottom edges
  buttons.push_back(new Button(1, 99, 430, 120, 455, nullptr, nullptr));
  struct Row {
    Placement p;
    int mx, my, id;
  } rows[] = {
      {Placement(), 99, 430, 1},         {Placement(), 98, 430, -1},       {Placement(), 0, 479, 0},
      {{3, 0, 0}, 297, 1290, 1},         {{3, 0, 0}, 296, 1290, -1},       {{3, 0, 0}, 362, 1367, 1},
      {{3, 0, 0}, 363, 1367, -1},        {{3, 0, 0}, 0, 1439, 0},          {{2, 320, 60}, 320 + 198, 60 + 860, 1},
      {{2, 320, 60}, 320, 1019, 0},      {{2, 320, 60}, 319, 1019, -1},    {{2, 320, 60}, 320, 1020, -1},
      {{2, 320, 60}, 0, 1079, -1},
  };
  for (const Row &r : rows) {
    showAt(r.p);
    mouse_x = r.mx;
    mouse_y = r.my;
    EXPECT_EQ(buttons.mouseOverButton(), r.id) << r.mx << "," << r.my << " at scale " << r.p.scale;
  }
}

TEST_F(OnScreen, ThePointerIsEnlargedWithThePicture) {
  BITMAP *arrow = noise(32, 16, 12, 3);
  EXPECT_EQ(shownPointer(arrow), arrow);

  showAt(Placement{3, 0, 0});
  BITMAP *big = shownPointer(arrow);
  ASSERT_NE(big, arrow);
  ASSERT_EQ(big->w, 48);
  ASSERT_EQ(big->h, 36);
  for (int y = 0; y < 36; y++)
    for (int x = 0; x < 48; x++) ASSERT_EQ(getpixel(big, x, y), getpixel(arrow, x / 3, y / 3));
  EXPECT_EQ(shownPointer(arrow), big) << "the enlarged pointer is made once";
  releaseDisplay();
  destroy_bitmap(arrow);
}

}  // namespace
