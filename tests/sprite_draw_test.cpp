// Level objects draw their images with a copy of their own: every pixel it
// leaves must be the one the library's draw_sprite leaves, at every colour
// depth, wherever the target's clipping cuts the image.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "objects/advobj.h"
#include "support/world_fixture.h"

namespace {

uint32_t nextRandom(uint32_t &seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Noise with about a third of the pixels in the mask colour, in rows of
// runs so that both whole vectors and single pixels are masked.
void fillSprite(BITMAP *b, uint32_t seed) {
  const int mask = bitmap_mask_color(b);
  for (int y = 0; y < b->h; y++)
    for (int x = 0; x < b->w; x++) {
      uint32_t r = nextRandom(seed);
      bool masked = ((x / 3 + y) % 5 == 0) || (r % 7 < 2);
      putpixel(b, x, y, masked ? mask : makecol(r & 255, (r >> 8) & 255, (r >> 4) & 255));
    }
}

void fillTarget(BITMAP *b, uint32_t seed) {
  for (int y = 0; y < b->h; y++)
    for (int x = 0; x < b->w; x++) {
      uint32_t r = nextRandom(seed);
      putpixel(b, x, y, makecol((r >> 3) & 255, r & 255, (r >> 9) & 255));
    }
}

// Where the first pixel of two bitmaps of one size differs, or "".
std::string firstDifference(BITMAP *a, BITMAP *b) {
  for (int y = 0; y < a->h; y++)
    for (int x = 0; x < a->w; x++)
      if (getpixel(a, x, y) != getpixel(b, x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

}  // namespace

TEST(SpriteDrawing, ObjectsLeaveTheLibrarysPixelsAtEveryDepthAndClip) {
  ensureAllegro();
  struct Place {
    int x, y;
    int cl, ct, cr, cb;  // clip rectangle, inclusive corners as set_clip_rect takes them
  };
  const Place places[] = {
      {10, 12, 0, 0, 79, 59},     // wholly inside
      {-7, 20, 0, 0, 79, 59},     // cut on the left
      {70, 5, 0, 0, 79, 59},      // cut on the right
      {30, -9, 0, 0, 79, 59},     // cut at the top
      {25, 50, 0, 0, 79, 59},     // cut at the bottom
      {-20, -30, 0, 0, 79, 59},   // only a corner inside
      {90, 10, 0, 0, 79, 59},     // wholly outside
      {12, 14, 20, 18, 41, 33},   // a clip rectangle inside the target
      {5, 5, 9, 9, 9, 9},         // a one-pixel clip rectangle
  };
  const int widths[] = {1, 3, 4, 7, 8, 9, 16, 17, 33};
  for (int depth : {32, 16, 15, 24, 8}) {
    set_color_depth(depth);
    BITMAP *expected = create_bitmap(80, 60);
    BITMAP *actual = create_bitmap(80, 60);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    for (int w : widths) {
      BITMAP *sprite = create_bitmap(w, 13);
      ASSERT_NE(sprite, nullptr);
      fillSprite(sprite, 17u * w + depth);
      PlainWall wall(0);
      wall.assignImage(sprite, ALL);
      for (const Place &p : places) {
        SCOPED_TRACE(testing::Message() << depth << " bpp, width " << w << ", at (" << p.x << ", " << p.y
                                        << "), clip " << p.cl << "," << p.ct << "-" << p.cr << "," << p.cb);
        fillTarget(expected, 99u + w);
        fillTarget(actual, 99u + w);
        set_clip_rect(expected, p.cl, p.ct, p.cr, p.cb);
        set_clip_rect(actual, p.cl, p.ct, p.cr, p.cb);
        draw_sprite(expected, sprite, p.x, p.y);
        // An object draws with its image's bottom row at y - lift.
        wall.draw(actual, p.x, p.y + sprite->h - 1, static_cast<direction>(w % 4));
        set_clip_rect(expected, 0, 0, 79, 59);
        set_clip_rect(actual, 0, 0, 79, 59);
        EXPECT_EQ(firstDifference(expected, actual), "");
      }
      destroy_bitmap(sprite);
    }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
  }
  set_color_depth(32);
}

// Onto a part of a bigger bitmap, as a sub-bitmap shares its parent's rows.
TEST(SpriteDrawing, SubBitmapTargetsAreDrawnLikeTheLibraryDoes) {
  ensureAllegro();
  set_color_depth(32);
  BITMAP *parentA = create_bitmap(64, 48), *parentB = create_bitmap(64, 48);
  BITMAP *sprite = create_bitmap(19, 11);
  fillSprite(sprite, 5);
  fillTarget(parentA, 6);
  fillTarget(parentB, 6);
  BITMAP *subA = create_sub_bitmap(parentA, 13, 9, 30, 20), *subB = create_sub_bitmap(parentB, 13, 9, 30, 20);
  PlainWall wall(0);
  wall.assignImage(sprite, ALL);
  for (int x : {-5, 4, 20}) {
    draw_sprite(subA, sprite, x, x / 2);
    wall.draw(subB, x, x / 2 + sprite->h - 1, NORTH);
  }
  EXPECT_EQ(firstDifference(parentA, parentB), "");
  destroy_bitmap(subA);
  destroy_bitmap(subB);
  destroy_bitmap(parentA);
  destroy_bitmap(parentB);
  destroy_bitmap(sprite);
}
