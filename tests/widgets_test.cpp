// Drawing of the widgets, checked pixel by pixel on memory bitmaps with a
// tiny font made here, so every expected pixel can be worked out by hand.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "widgets/button.h"
#include "widgets/helpers.h"
#include "widgets/menu.h"

namespace {

// Glyph shapes, one string per row, 'X' set. Every other character of the
// font is blank and one pixel wide. 'A' has diagonal neighbours inside the
// glyph, so the outline drawn over the text would show if the drawing order
// were wrong.
const std::map<char, std::vector<std::string>> kGlyphs = {
    {'A', {"XX.", ".X.", "X.X", "XXX"}},
    {'B', {"X.", "XX", ".X", "X."}},
    {'C', {"X", "X", "X", "X"}},
};

int glyphWidth(char c) {
  auto it = kGlyphs.find(c);
  return it == kGlyphs.end() ? 1 : static_cast<int>(it->second[0].size());
}

// Builds a mono font from a bitmap laid out as the library's font grabber
// expects: one row of cells for ' ' to '~', colour 0 inside a cell, colour
// 255 between cells; glyph pixels in colour 1. Rows below the shapes above
// stay blank, so `height` may exceed their four rows.
FONT *makeTestFont(int height) {
  std::vector<int> widths;
  int total = 1;
  for (int c = 32; c <= 126; ++c) {
    widths.push_back(glyphWidth(static_cast<char>(c)));
    total += widths.back() + 1;
  }
  BITMAP *sheet = create_bitmap_ex(8, total, height + 2);
  clear_to_color(sheet, 255);
  int x = 1;
  for (int c = 32; c <= 126; ++c) {
    const int w = widths[c - 32];
    rectfill(sheet, x, 1, x + w - 1, height, 0);
    auto it = kGlyphs.find(static_cast<char>(c));
    if (it != kGlyphs.end()) {
      for (int row = 0; row < static_cast<int>(it->second.size()); ++row)
        for (int col = 0; col < w; ++col)
          if (it->second[row][col] == 'X') putpixel(sheet, x + col, 1 + row, 1);
    }
    x += w + 1;
  }
  FONT *f = grab_font_from_bitmap(sheet);
  destroy_bitmap(sheet);
  return f;
}

using Pixel = std::pair<int, int>;

int textWidth(const std::string &text) {
  int w = 0;
  for (char c : text) w += glyphWidth(c);
  return w;
}

// The pixels of `text` drawn with its top-left at (x, y).
std::set<Pixel> glyphPixels(const std::string &text, int x, int y) {
  std::set<Pixel> out;
  for (char c : text) {
    auto it = kGlyphs.find(c);
    if (it != kGlyphs.end()) {
      const auto &rows = it->second;
      for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int col = 0; col < static_cast<int>(rows[row].size()); ++col)
          if (rows[row][col] == 'X') out.insert({x + col, y + row});
    }
    x += glyphWidth(c);
  }
  return out;
}

std::set<Pixel> shifted(const std::set<Pixel> &pixels, const std::vector<Pixel> &offsets) {
  std::set<Pixel> out;
  for (const Pixel &p : pixels)
    for (const Pixel &o : offsets) out.insert({p.first + o.first, p.second + o.second});
  return out;
}

// Where the left edge of a text ends up for an alignment.
int leftEdge(const std::string &text, int x, justify j) {
  if (j == JUSTIFY_CENTRE) return x - textWidth(text) / 2;
  if (j == JUSTIFY_RIGHT) return x - textWidth(text);
  return x;
}

class Widgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const int started = install_allegro(SYSTEM_NONE, &errno, atexit);
    ASSERT_EQ(started, 0);
  }

  void SetUp() override {
    font4 = makeTestFont(4);
    ASSERT_NE(font4, nullptr);
    bmp = create_bitmap_ex(32, 64, 48);
    ASSERT_NE(bmp, nullptr);
    clear_to_color(bmp, background);
  }

  void TearDown() override {
    if (bmp) destroy_bitmap(bmp);
    if (font4) destroy_font(font4);
  }

  // Every pixel of the bitmap must be `colour` inside `pixels` and keep the
  // background elsewhere. Reports the first few differences.
  void expectExactly(const std::map<Pixel, int> &expected) {
    int shown = 0;
    for (int y = 0; y < bmp->h; ++y)
      for (int x = 0; x < bmp->w; ++x) {
        auto it = expected.find({x, y});
        const int want = it == expected.end() ? background : it->second;
        const int got = getpixel(bmp, x, y);
        if (got != want && shown++ < 8)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                        << ", expected " << want;
      }
    EXPECT_EQ(shown, 0) << "pixels differ";
  }

  FONT *font4 = nullptr;
  BITMAP *bmp = nullptr;
  const int background = makecol32(10, 20, 30);
  const int textColour = makecol32(255, 255, 0);
  const int outlineColour = makecol32(0, 0, 255);
};

TEST_F(Widgets, TestFontMatchesItsShapes) {
  EXPECT_EQ(text_height(font4), 4);
  EXPECT_EQ(text_length(font4, "ABC"), 6);
  textout_ex(bmp, font4, "ABC", 7, 9, textColour, -1);
  std::map<Pixel, int> want;
  for (const Pixel &p : glyphPixels("ABC", 7, 9)) want[p] = textColour;
  expectExactly(want);
}

const justify kAlignments[] = {JUSTIFY_LEFT, JUSTIFY_CENTRE, JUSTIFY_RIGHT};
// Texts of odd and even width, so the centring's halving shows.
const char *const kTexts[] = {"AB", "ABC", "A"};

TEST_F(Widgets, OutlineTextCoversDiagonalsUnderTheText) {
  for (justify j : kAlignments)
    for (const char *text : kTexts) {
      SCOPED_TRACE(std::string(text) + " alignment " + std::to_string(j));
      clear_to_color(bmp, background);
      outlineTextOut(bmp, font4, text, 30, 20, textColour, outlineColour, j);
      const std::set<Pixel> g = glyphPixels(text, leftEdge(text, 30, j), 20);
      std::map<Pixel, int> want;
      for (const Pixel &p : shifted(g, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})) want[p] = outlineColour;
      for (const Pixel &p : g) want[p] = textColour;
      expectExactly(want);
    }
}

TEST_F(Widgets, ShadowedOutlineTextCoversShadowAndOutline) {
  // Text colour exactly on the glyphs; outline colour on the four diagonals
  // and the shadow's (2,0), (0,2), (2,2) and its own diagonals, nothing of
  // the shadow's text colour left at (1,1), and the background untouched.
  const std::vector<Pixel> outlineOffsets = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                             {0, 0},   {2, 0},  {0, 2},  {2, 2}};
  for (justify j : kAlignments)
    for (const char *text : kTexts) {
      SCOPED_TRACE(std::string(text) + " alignment " + std::to_string(j));
      clear_to_color(bmp, background);
      shadOutlineTextOut(bmp, font4, text, 30, 20, textColour, outlineColour, j);
      const std::set<Pixel> g = glyphPixels(text, leftEdge(text, 30, j), 20);
      std::map<Pixel, int> want;
      for (const Pixel &p : shifted(g, outlineOffsets)) want[p] = outlineColour;
      for (const Pixel &p : g) want[p] = textColour;
      expectExactly(want);
    }
}

// A text cut to a width: whole while it fits, else as much as fits with
// "..." after it (a '.' is one blank pixel wide in the test font), blanks
// at the cut dropped.
TEST_F(Widgets, FittedTextIsCutShortWithAnEllipsis) {
  const struct {
    std::string text;
    int width;
    std::string fitted;
  } rows[] = {
      {"ABC", 6, "ABC"}, {"ABCABC", 8, "AB..."}, {"ABCABC", 9, "ABC..."}, {"A BCA", 7, "A..."},
      {"ABCA", 6, "A..."}, {"ABC", 5, "..."},     {"", 0, ""},
  };
  for (const auto &r : rows) EXPECT_EQ(fittedText(font4, r.text, r.width), r.fitted) << r.text << " in " << r.width;
  EXPECT_EQ(fittedText(nullptr, "ABC", 1), "ABC");
}

TEST_F(Widgets, TextHelpersIgnoreMissingTextOrFont) {
  outlineTextOut(bmp, font4, nullptr, 10, 10, textColour, outlineColour, JUSTIFY_LEFT);
  shadOutlineTextOut(bmp, nullptr, "A", 10, 10, textColour, outlineColour, JUSTIFY_LEFT);
  shadOutlineTextOut(nullptr, font4, "A", 10, 10, textColour, outlineColour, JUSTIFY_LEFT);
  shadOutlineTextOut(bmp, font4, "", 10, 10, textColour, outlineColour, JUSTIFY_CENTRE);
  expectExactly({});
}

// ---------------------------------------------------------------- buttons

class Buttons : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    // 4x3 images: solid colour with the mask colour in the top-left pixel,
    // so the masked draw shows.
    for (int i = 0; i < 4; ++i) {
      images[i] = create_bitmap_ex(32, 4, 3);
      clear_to_color(images[i], colours[i]);
      putpixel(images[i], 0, 0, bitmap_mask_color(images[i]));
    }
  }
  void TearDown() override {
    for (BITMAP *b : images) destroy_bitmap(b);
    Widgets::TearDown();
  }

  // An image's pixels as they land with its top-left at (x, y).
  void addImage(std::map<Pixel, int> &want, int x, int y, int colour) {
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 4; ++dx)
        if (dx != 0 || dy != 0) want[{x + dx, y + dy}] = colour;
  }

  BITMAP *images[4] = {};
  const int colours[4] = {makecol32(200, 0, 0), makecol32(255, 100, 100), makecol32(0, 200, 0),
                          makecol32(100, 255, 100)};
};

TEST_F(Buttons, InsideIsInclusiveOnEveryEdge) {
  const Button b(7, 10, 20, 14, 23, images[0], images[1]);
  struct Case {
    int x, y;
    bool in;
  } cases[] = {{10, 20, true},  {14, 20, true},  {10, 23, true},  {14, 23, true},  {12, 21, true},
               {12, 20, true},  {12, 23, true},  {10, 22, true},  {14, 22, true},  {9, 20, false},
               {15, 20, false}, {10, 19, false}, {10, 24, false}, {9, 19, false},  {15, 24, false},
               {-12, -21, false}};
  for (const Case &c : cases) EXPECT_EQ(b.inside(c.x, c.y), c.in) << c.x << ", " << c.y;
}

TEST_F(Buttons, DrawIsMaskedAtTheTopLeftWhateverTheRectangle) {
  // The rectangle is far larger than the image: only the image is drawn.
  const Button b(1, 5, 6, 40, 40, images[0], images[1]);
  b.draw(bmp, 0);
  std::map<Pixel, int> want;
  addImage(want, 5, 6, colours[0]);
  expectExactly(want);

  clear_to_color(bmp, background);
  b.draw(bmp, 1);
  want.clear();
  addImage(want, 5, 6, colours[1]);
  expectExactly(want);
}

TEST_F(Buttons, ListHighlightsEveryButtonUnderThePointerAndHitsTheFirst) {
  ButtonList list;
  // Two overlapping buttons, then a third elsewhere.
  list.push_back(new Button(11, 10, 10, 19, 19, images[0], images[1]));
  list.push_back(new Button(22, 15, 15, 24, 24, images[2], images[3]));
  list.push_back(new Button(33, 40, 30, 45, 35, images[0], images[1]));
  ASSERT_EQ(list.size(), 3u);

  struct Case {
    int mx, my;
    char flag;
    bool hl[3];
    int hit;
  } cases[] = {
      {17, 17, 1, {true, true, false}, 11},   // in the overlap: both lit, first one hit
      {12, 12, 1, {true, false, false}, 11},  // first only
      {24, 24, 1, {false, true, false}, 22},  // second only, on its corner
      {45, 35, 1, {false, false, true}, 33},  // third, on its corner
      {30, 5, 1, {false, false, false}, -1},  // on none
      {17, 17, 0, {false, false, false}, 11}, // flag zero: nothing lit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mx) + ", " + std::to_string(c.my) + " flag " +
                 std::to_string(c.flag));
    mouse_x = c.mx;
    mouse_y = c.my;
    clear_to_color(bmp, background);
    list.draw(bmp, c.flag);
    // Drawn in list order: the second button's image lies over the first.
    std::map<Pixel, int> want;
    addImage(want, 10, 10, colours[c.hl[0] ? 1 : 0]);
    addImage(want, 15, 15, colours[c.hl[1] ? 3 : 2]);
    addImage(want, 40, 30, colours[c.hl[2] ? 1 : 0]);
    expectExactly(want);
    EXPECT_EQ(list.mouseOverButton(), c.hit);
  }
}

TEST_F(Buttons, EmptyListDrawsNothingAndHitsNothing) {
  ButtonList list;
  mouse_x = 12;
  mouse_y = 12;
  list.draw(bmp, 1);
  expectExactly({});
  EXPECT_EQ(list.mouseOverButton(), -1);
  EXPECT_TRUE(list.empty());
}

// ---------------------------------------------------------------- menu

int redraws = 0;
BITMAP *redrawTarget = nullptr;
int barPixelsSeenAtRedraw = 0;
int barColourSeen = 0;

void countRedraw() {
  ++redraws;
  // The callback is meant to show the finished picture: it must be complete.
  barPixelsSeenAtRedraw = 0;
  for (int y = 0; y < redrawTarget->h; ++y)
    for (int x = 0; x < redrawTarget->w; ++x)
      if (getpixel(redrawTarget, x, y) == barColourSeen) ++barPixelsSeenAtRedraw;
}

class Menus : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    menu.title = "C";
    menu.items = entries;
    menu.itemCount = 4;
    menu.target = bmp;
    menu.itemFont = font4;
    menu.titleFont = font4;
    menu.clearFirst = true;
    menu.onRedraw = countRedraw;
    menu.itemX = 30;
    menu.itemY = 10;
    menu.titleX = 20;
    menu.titleY = 2;
    menu.lineSpacing = 8;
    menu.barWidth = 11;
    menu.barHeight = 5;
    menu.barColor = makecol32(110, 60, 0);
    menu.itemColor = textColour;
    menu.outlineColor = outlineColour;
    menu.titleColor = makecol32(255, 255, 255);
    menu.selected = 0;
    redraws = 0;
    redrawTarget = bmp;
    barColourSeen = menu.barColor;
  }

  // Title plain, entries shadowed and outlined, the bar under the selected
  // entry, on a cleared (black) bitmap.
  // With `first` and `shown`, only the window of those entries, the first
  // of them on the first line.
  std::map<Pixel, int> expectedMenu(int barX1, int barY1, int barX2, int barY2, int first = 0, int shown = -1) {
    if (shown < 0) shown = menu.itemCount;
    std::map<Pixel, int> want;
    for (int y = 0; y < bmp->h; ++y)
      for (int x = 0; x < bmp->w; ++x) want[{x, y}] = 0;
    for (const Pixel &p : glyphPixels(menu.title, menu.titleX - textWidth(menu.title) / 2,
                                      menu.titleY))
      want[p] = menu.titleColor;
    for (int y = barY1; y <= barY2; ++y)
      for (int x = barX1; x <= barX2; ++x) want[{x, y}] = menu.barColor;
    const std::vector<Pixel> outline = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                        {0, 0},   {2, 0},  {0, 2},  {2, 2}};
    for (int i = first; i < first + shown; ++i) {
      const std::string &s = menu.items[i];
      const std::set<Pixel> g =
          glyphPixels(s, menu.itemX - textWidth(s) / 2, menu.itemY + (i - first) * menu.lineSpacing);
      for (const Pixel &p : shifted(g, outline)) want[p] = outlineColour;
      for (const Pixel &p : g) want[p] = textColour;
    }
    return want;
  }

  std::string entries[4] = {"AB", "", "ABC", "C"};
  Menu menu;
};

TEST_F(Menus, RedrawDrawsTitleEntriesAndBarThenCallsBack) {
  menu.selected = 2;
  menu.redrawMenu();
  EXPECT_EQ(redraws, 1);
  // th = 4, y of entry 2 = 26: bar rows 26 + 2 - 2 .. 26 + 2 + 2, columns
  // 30 - 5 .. 30 + 5, with the entry's text drawn over it.
  int barLeft = 0;
  std::map<Pixel, int> want = expectedMenu(25, 26, 35, 30);
  for (const auto &kv : want)
    if (kv.second == menu.barColor) ++barLeft;
  expectExactly(want);
  EXPECT_EQ(barPixelsSeenAtRedraw, barLeft) << "the callback ran before the drawing was done";
}

TEST_F(Menus, BarGeometryHalvesSizesDownward) {
  // The selected entry is a spacer, so only the bar is drawn on its line:
  // this is also how a highlight that starts on a spacer looks.
  menu.selected = 1;  // y = 18
  struct Case {
    int width, height, fontHeight;
    int x1, y1, x2, y2;
  } cases[] = {
      {11, 5, 4, 25, 18, 35, 22},  // odd sizes: 5 and 2 on each side
      {10, 6, 4, 25, 17, 35, 23},  // even sizes: the bar is one pixel larger
      {11, 5, 5, 25, 18, 35, 22},  // odd font height: 5 / 2 = 2, as for 4
      {1, 1, 4, 30, 20, 30, 20},   // a single pixel on the line's middle
      {0, 0, 4, 30, 20, 30, 20},   // still one pixel: rectfill is inclusive
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " font " +
                 std::to_string(c.fontHeight));
    FONT *f = makeTestFont(c.fontHeight);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(text_height(f), c.fontHeight);
    menu.itemFont = f;
    menu.titleFont = f;
    menu.barWidth = c.width;
    menu.barHeight = c.height;
    clear_to_color(bmp, background);
    menu.redrawMenu();
    expectExactly(expectedMenu(c.x1, c.y1, c.x2, c.y2));
    destroy_font(f);
  }
}

TEST_F(Menus, ClearFirstDecidesWhetherTheOldPictureStays) {
  menu.clearFirst = false;
  menu.selected = 1;
  menu.barWidth = 1;
  menu.barHeight = 1;
  menu.redrawMenu();
  std::map<Pixel, int> want = expectedMenu(30, 20, 30, 20);
  // Nothing was cleared: every pixel left black by the full picture keeps
  // the background instead.
  for (auto it = want.begin(); it != want.end();)
    it = it->second == 0 ? want.erase(it) : std::next(it);
  expectExactly(want);
}

// A list longer than the bitmap: a window of the entries that fit with
// room for an arrow below, moved only as far as the highlight needs, an
// arrow above while entries lie above it and one below while more lie
// below. The arrows are the entries' colour over their outline colour,
// centred on the entries, 8 pixels outside the first and the last bar.
TEST_F(Menus, AListLongerThanTheBitmapShowsAWindowThatFollowsTheHighlight) {
  std::string many[9] = {"A", "B", "", "C", "AB", "BA", "", "CA", "Exit"};
  menu.items = many;
  menu.itemCount = 9;
  // 48 lines: a fourth entry's bar would end at 10 + 3 * 8 + 4 = 38, and
  // the arrow under it needs 8 + 4 + 2 more: 3 shown.
  ASSERT_EQ(menu.shownCount(), 3);
  struct Step {
    int selected, first;
  } steps[] = {{0, 0}, {1, 0}, {3, 1}, {5, 3}, {4, 3}, {8, 6}, {7, 6}, {3, 3}, {0, 0}};
  std::vector<int> noted;
  menu.drawNote = [&](BITMAP *, int index, int) { noted.push_back(index); };
  for (const Step &st : steps) {
    SCOPED_TRACE("entry " + std::to_string(st.selected) + " lit");
    menu.selected = st.selected;
    noted.clear();
    clear_to_color(bmp, background);
    menu.redrawMenu();
    EXPECT_EQ(menu.firstShown, st.first);
    EXPECT_EQ(noted, (std::vector<int>{st.first, st.first + 1, st.first + 2}));
    // The bar on the highlighted entry's line of the window.
    const int y = 10 + (st.selected - st.first) * 8;
    std::map<Pixel, int> want = expectedMenu(25, y, 35, y + 4, st.first, 3);
    // The arrows' places: above the first bar (rows 10 - 8 - 4 .. 10 - 8 +
    // 4) and below the last (30 + 8 - 4 .. 30 + 8 + 4), a pixel more on
    // every side for the outline, two right and down for the shadow.
    struct Arrow {
      bool expected;
      int y0, y1;
    } arrows[] = {{st.first > 0, -3, 8}, {st.first + 3 < 9, 33, 44}};
    // Where no arrow is expected, the picture must be as without one.
    for (const Arrow &a : arrows) {
      if (!a.expected) continue;
      int inColour = 0, outlined = 0;
      for (int ay = std::max(a.y0, 0); ay <= a.y1; ++ay)
        for (int ax = 30 - 9; ax <= 30 + 10; ++ax) {
          const int got = getpixel(bmp, ax, ay);
          inColour += got == textColour;
          outlined += got == outlineColour;
          want[{ax, ay}] = got;  // the arrow itself is counted above
        }
      EXPECT_GT(inColour, 20) << "no arrow at rows " << a.y0 << ".." << a.y1;
      EXPECT_GT(outlined, 10) << "the arrow at rows " << a.y0 << ".." << a.y1 << " has no outline";
    }
    expectExactly(want);
  }
  EXPECT_EQ(redraws, 9);
}

// The pointer names the entry whose bar, as the last redraw placed it in
// the window shown, holds it, edges included; a spacer's bar, the gaps
// between bars and beside them name none.
TEST_F(Menus, APointerOnAnEntrysBarNamesItInTheWindowShown) {
  std::string many[9] = {"A", "B", "", "C", "AB", "BA", "", "CA", "Exit"};
  menu.items = many;
  menu.itemCount = 9;
  menu.selected = 5;
  menu.redrawMenu();
  ASSERT_EQ(menu.firstShown, 3);  // entries 3, 4, 5 on the lines at 10, 18, 26
  // A bar spans columns 25..35 and rows y..y + 4 of its line at y.
  const struct {
    int x, y, entry;
  } points[] = {
      {30, 12, 3}, {25, 10, 3}, {35, 14, 3}, {24, 12, -1}, {36, 12, -1}, {30, 9, -1}, {30, 15, -1},
      {30, 17, -1}, {30, 18, 4},  {30, 30, 5}, {30, 31, -1}, {30, 2, -1},  {30, 42, -1},
  };
  for (const auto &p : points) EXPECT_EQ(menu.entryAt(p.x, p.y), p.entry) << "at " << p.x << "," << p.y;
  menu.selected = 7;
  menu.redrawMenu();
  ASSERT_EQ(menu.firstShown, 5);  // entries 5, 6 (a spacer), 7
  EXPECT_EQ(menu.entryAt(30, 12), 5);
  EXPECT_EQ(menu.entryAt(30, 20), -1) << "a spacer's bar";
  EXPECT_EQ(menu.entryAt(30, 28), 7);
}

// Page Down and Page Up move the highlight by the entries shown at a time,
// on to the next entry that is not a spacer, and stop at the ends; Home and
// End go to the entries the owner names, else to the first and the last.
TEST_F(Menus, PagingMovesAScreenfulAndHomeAndEndGoToTheEnds) {
  std::string many[9] = {"A", "B", "", "C", "AB", "BA", "", "CA", "Exit"};
  menu.items = many;
  menu.itemCount = 9;
  ASSERT_EQ(menu.shownCount(), 3);
  enum Move { DOWN, UP, HOME, END };
  const struct {
    const char *what;
    int from;
    Move move;
    int homeEntry, endEntry;
    int to;
  } cases[] = {
      {"a screenful down", 0, DOWN, -1, -1, 3},
      {"a screenful down onto a spacer goes on past it", 3, DOWN, -1, -1, 7},
      {"down to the last entry", 5, DOWN, -1, -1, 8},
      {"down stops at the end", 7, DOWN, -1, -1, 8},
      {"down at the end stays", 8, DOWN, -1, -1, 8},
      {"a screenful up", 8, UP, -1, -1, 5},
      {"a screenful up onto a spacer goes on past it", 5, UP, -1, -1, 1},
      {"up stops at the start", 1, UP, -1, -1, 0},
      {"up at the start stays", 0, UP, -1, -1, 0},
      {"home", 7, HOME, -1, -1, 0},
      {"end", 1, END, -1, -1, 8},
      {"home to the owner's entry", 7, HOME, 3, 7, 3},
      {"end to the owner's entry", 1, END, 3, 7, 7},
  };
  for (const auto &c : cases) {
    menu.selected = c.from;
    menu.homeEntry = c.homeEntry;
    menu.endEntry = c.endEntry;
    switch (c.move) {
      case DOWN: menu.page(+1); break;
      case UP: menu.page(-1); break;
      case HOME: menu.home(); break;
      case END: menu.end(); break;
    }
    EXPECT_EQ(menu.selected, c.to) << c.what;
  }
  std::string spacers[3] = {"", "", ""};
  menu.items = spacers;
  menu.itemCount = 3;
  menu.selected = 1;
  menu.page(+1);
  menu.end();
  EXPECT_EQ(menu.selected, 1) << "a list of spacers leaves the highlight where it was";
}

// Up to the last line: a list whose last entry's text ends on the bitmap's
// last row is drawn whole, without a window or arrows, as ever.
TEST_F(Menus, AListThatJustFitsIsDrawnWhole) {
  std::string five[5] = {"A", "B", "", "C", "AB"};
  menu.items = five;
  menu.itemCount = 5;
  menu.itemY = 12;  // the last entry's text: rows 44..47
  menu.selected = 4;
  EXPECT_EQ(menu.shownCount(), 5);
  menu.redrawMenu();
  EXPECT_EQ(menu.firstShown, 0);
  expectExactly(expectedMenu(25, 44, 35, 48));
  menu.itemY = 13;
  EXPECT_EQ(menu.shownCount(), 3);
}

// What the owner adds: a note on the line of every entry, spacers too,
// drawn after the entry, and a footer after all entries; both are in the
// picture before the callback shows it.
TEST_F(Menus, NotesAndTheFooterComeAfterTheEntriesAndBeforeTheCallback) {
  const int noteColour = makecol32(0, 200, 200);
  std::vector<std::pair<int, int>> notes;
  int footers = 0;
  menu.selected = 2;
  menu.drawNote = [&](BITMAP *target, int index, int y) {
    notes.push_back({index, y});
    EXPECT_EQ(footers, 0) << "the footer came before a note";
    // Over the entry's own first pixel: the note is drawn after it.
    putpixel(target, menu.itemX - textWidth(entries[index]) / 2, y, noteColour);
    putpixel(target, 50, y + 1, noteColour);
  };
  menu.drawFooter = [&](BITMAP *target) {
    ++footers;
    putpixel(target, target->w - 1, target->h - 1, noteColour);
  };
  barColourSeen = noteColour;
  menu.redrawMenu();
  EXPECT_EQ(footers, 1);
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 10}, {1, 18}, {2, 26}, {3, 34}}));
  std::map<Pixel, int> want = expectedMenu(25, 26, 35, 30);
  for (const auto &[index, y] : notes) {
    want[{menu.itemX - textWidth(entries[index]) / 2, y}] = noteColour;
    want[{50, y + 1}] = noteColour;
  }
  want[{bmp->w - 1, bmp->h - 1}] = noteColour;
  expectExactly(want);
  EXPECT_EQ(barPixelsSeenAtRedraw, 9) << "the callback ran before the notes were drawn";
}

TEST_F(Menus, RedrawWithoutCallbackOrEntries) {
  menu.onRedraw = nullptr;
  menu.itemCount = 0;
  menu.redrawMenu();
  std::map<Pixel, int> want;
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) want[{x, y}] = 0;
  for (const Pixel &p : glyphPixels("C", 20, 2)) want[p] = menu.titleColor;
  expectExactly(want);
}

}  // namespace
