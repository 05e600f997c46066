// The level menu's look with the game's own font and colours: an unsolved
// level's entry as it always was, a solved level's tick and fewest moves to
// the right of the highlight bar, and "F1: help" in the bottom right corner
// clear of every entry; a pack of more levels than fit shows a window of
// them that follows the highlight.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "shell/packmenu.h"
#include "shell/prepare.h"
#include "support/catalogue.h"
#include "widgets/menu.h"

namespace {

struct Box {
  int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

class LevelMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
    for (int i = 0; i < 10; i++) entries.push_back("Level number " + std::to_string(i + 1));
    entries.push_back("");
    entries.push_back("Exit");
  }
  void TearDown() override {
    for (BITMAP *b : pictures) destroy_bitmap(b);
  }

  // The menu as the game draws it, in a bitmap of its own.
  BITMAP *drawn(int selected, const std::vector<int> *bests, bool footer = true,
               const std::vector<int> *fewest = nullptr) {
    BITMAP *b = create_bitmap(640, 480);
    pictures.push_back(b);
    Menu m;
    setupLevelMenu(m, entries.data(), static_cast<int>(entries.size()), 320, nullptr, bests, fewest);
    m.target = b;
    m.selected = selected;
    if (!footer) m.drawFooter = nullptr;
    m.redrawMenu();
    return b;
  }
  // Where two pictures differ.
  static Box differences(BITMAP *a, BITMAP *b) {
    Box box;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (getpixel(a, x, y) != getpixel(b, x, y)) box.add(x, y);
    return box;
  }
  static int lineTop(int index) { return 100 + 32 * index; }

  std::vector<std::string> entries;
  std::vector<BITMAP *> pictures;
};

TEST_F(LevelMenu, UnsolvedLevelsLookAsWithoutAnyRecord) {
  const std::vector<int> none(10, -1), shorter = {-1, -1};
  for (int selected : {0, 4, 11}) {
    SCOPED_TRACE(selected);
    BITMAP *plain = drawn(selected, nullptr);
    EXPECT_TRUE(differences(plain, drawn(selected, &none)).empty());
    EXPECT_TRUE(differences(plain, drawn(selected, &shorter)).empty());
  }
}

TEST_F(LevelMenu, ASolvedLevelsTickAndCountStandRightOfTheBarOnItsLine) {
  const int th = text_height(futuraFont);
  const int yellow = makecol(255, 255, 0);
  for (int solved : {0, 3, 9}) {
    for (int selected : {solved, 11}) {
      SCOPED_TRACE("level " + std::to_string(solved + 1) + " solved, entry " + std::to_string(selected) + " lit");
      std::vector<int> bests(10, -1);
      bests[solved] = 137;
      BITMAP *note = drawn(selected, &bests);
      const Box d = differences(drawn(selected, nullptr), note);
      ASSERT_FALSE(d.empty()) << "the solved level shows nothing";
      EXPECT_GE(d.x0, 459) << "the note runs into the bar, which ends at x 450";
      EXPECT_GE(d.y0, lineTop(solved) - 1);
      EXPECT_LE(d.y1, lineTop(solved) + th + 2);
      // The tick first, then the count in the entries' yellow.
      int tick = 0, count = 0;
      for (int y = d.y0; y <= d.y1; y++)
        for (int x = d.x0; x <= d.x1; x++)
          if (getpixel(note, x, y) == yellow) (x < 478 ? tick : count)++;
      EXPECT_GT(tick, 20);
      EXPECT_GT(count, 20);
      EXPECT_LT(d.x1, 560);
    }
  }
}

// With the fewest moves known, a solved level's count reads "12/9": the
// best's digits as before, then the fewest after a slash; an unsolved
// level with a fewest known still looks as ever.
TEST_F(LevelMenu, ASolvedLevelShowsItsBestBesideTheFewestMovesKnown) {
  const int th = text_height(futuraFont);
  std::vector<int> bests(10, -1), fewest(10, -1);
  bests[2] = 12;
  fewest[2] = 9;
  fewest[5] = 30;
  BITMAP *bestAlone = drawn(0, &bests), *both = drawn(0, &bests, true, &fewest);
  const Box d = differences(bestAlone, both);
  ASSERT_FALSE(d.empty()) << "the fewest moves are not shown";
  // Right of where "12" ends, on level 3's line only.
  const int twelveEnds = 460 + 22 + text_length(futuraFont, "12");
  EXPECT_GE(d.x0, twelveEnds - 1);
  EXPECT_LE(d.x0, twelveEnds + 2);
  EXPECT_GE(d.y0, lineTop(2) - 1);
  EXPECT_LE(d.y1, lineTop(2) + th + 2);
  EXPECT_NEAR(d.x1 - d.x0, text_length(futuraFont, "/9"), 3);
  // "9/9" is as wide as "12/9" less the one digit.
  bests[2] = 9;
  const Box same = differences(drawn(0, &bests), drawn(0, &bests, true, &fewest));
  EXPECT_NEAR(same.x1 - same.x0, text_length(futuraFont, "/9"), 3);
  EXPECT_LT(same.x1, d.x1);
  // Nothing for the unsolved level 6 whose fewest is known.
  bests[2] = -1;
  EXPECT_TRUE(differences(drawn(0, nullptr), drawn(0, &bests, true, &fewest)).empty());
}

// After a win the highlight goes on to the next level not yet solved,
// round from the last to the first, and stays when all are solved.
TEST(NextLevel, IsTheNextUnsolvedOneRoundTheEnd) {
  const struct {
    std::vector<int> bests;
    int played, next;
  } rows[] = {
      {{5, -1, -1}, 0, 1},       {{5, 7, -1, -1}, 1, 2},   {{5, 7, 3, -1}, 0, 3},
      {{-1, 7, 3, 4}, 3, 0},     {{-1, -1, 3, 4}, 3, 0},   {{6, -1, 3, 4}, 3, 1},
      {{5, 7, 3}, 1, 1},         {{5}, 0, 0},              {{-1, 7}, 1, 0},
  };
  for (const auto &r : rows) EXPECT_EQ(nextUnsolved(r.bests, r.played), r.next) << "after " << r.played;
}

TEST_F(LevelMenu, TheFooterSitsInTheCornerClearOfEveryEntry) {
  // Every level solved in as many moves as a note can show, "Exit" lit.
  const std::vector<int> bests(10, 999999999);
  BITMAP *with = drawn(11, &bests), *without = drawn(11, &bests, false);
  const Box d = differences(without, with);
  ASSERT_FALSE(d.empty()) << "no footer";
  EXPECT_GE(d.x0, 560);
  EXPECT_GE(d.y0, 460);
  EXPECT_LE(d.x1, 639);
  EXPECT_LE(d.y1, 479);
  // Nothing of the menu itself lies in the footer's corner.
  for (int y = d.y0 - 2; y <= d.y1; y++)
    for (int x = d.x0 - 2; x <= d.x1; x++) EXPECT_EQ(getpixel(without, x, y), 0) << x << ", " << y;
  int yellow = 0;
  for (int y = d.y0; y <= d.y1; y++)
    for (int x = d.x0; x <= d.x1; x++) yellow += getpixel(with, x, y) == makecol(255, 255, 0);
  EXPECT_GT(yellow, 30) << "the footer is not in the entries' yellow";
}

// A level name of the standard pack, centred at 320 with its outline and
// shadow, ends left of the note of a solved level.
TEST_F(LevelMenu, TheStandardPacksNamesStayClearOfTheNote) {
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck"), 0);
  for (const std::string &name : pack.levelNames) {
    const int w = text_length(futuraFont, name.c_str());
    EXPECT_LT(320 - w / 2 + w + 2, 459) << "\"" << name << "\" is " << w << " pixels wide";
  }
}

// Which entries a redraw drew, and on which line: what the menu's notes
// are called with.
struct Drawn {
  std::vector<int> indices, ys;
};

// A pack of 155 levels: the title stays, eleven entries are shown from the
// one the window starts at, an arrow above while entries lie above, one
// below while more lie below, the notes and the footer where they belong.
TEST_F(LevelMenu, ManyLevelsShowAWindowThatFollowsTheHighlight) {
  entries.clear();
  for (int i = 0; i < 155; i++) entries.push_back("Level " + std::to_string(i + 1));
  entries.push_back("");
  entries.push_back("Exit");
  const int exitEntry = 156;
  std::vector<int> bests(155, -1);
  bests[20] = 33;
  BITMAP *b = create_bitmap(640, 480);
  pictures.push_back(b);
  Menu m;
  setupLevelMenu(m, entries.data(), static_cast<int>(entries.size()), 320, nullptr, &bests);
  m.target = b;
  ASSERT_EQ(m.shownCount(), 11);
  const auto solvedNote = m.drawNote;
  Drawn drawn;
  m.drawNote = [&](BITMAP *target, int index, int y) {
    drawn.indices.push_back(index);
    drawn.ys.push_back(y);
    solvedNote(target, index, y);
  };
  // Pixels of a colour in the rows y0..y1 between x0 and x1.
  auto count = [&](int colour, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) n += getpixel(b, x, y) == colour;
    return n;
  };
  const int yellow = makecol(255, 255, 0), white = makecol(255, 255, 255);
  auto yellowIn = [&](int y0, int y1) { return count(yellow, 300, 340, y0, y1); };
  struct Step {
    int selected, first;
  } steps[] = {{0, 0},  {10, 0},  {11, 1},   {20, 10}, {15, 10},         {154, 144},
               {exitEntry, 146}, {0, 0}, {exitEntry, 146}, {154, 146}, {145, 145}};
  const int th = text_height(futuraFont);
  for (const Step &st : steps) {
    SCOPED_TRACE("entry " + std::to_string(st.selected) + " lit");
    m.selected = st.selected;
    drawn = Drawn();
    m.redrawMenu();
    EXPECT_EQ(m.firstShown, st.first);
    std::vector<int> indices, ys;
    for (int i = 0; i < 11; i++) indices.push_back(st.first + i), ys.push_back(lineTop(i));
    EXPECT_EQ(drawn.indices, indices);
    EXPECT_EQ(drawn.ys, ys);
    // The bar on the highlight's line of the window: its brown at the
    // bar's left end.
    const int line = lineTop(st.selected - st.first);
    EXPECT_EQ(getpixel(b, 191, line + th / 2), makecol(110, 60, 0));
    // The title where it always is; the arrows between it and the first
    // bar, and under the last bar (which ends at y 442).
    EXPECT_GT(count(white, 240, 400, 55, 55 + th), 100) << "no title";
    EXPECT_EQ(count(white, 0, 639, 76, 479), 0) << "the title has moved";
    EXPECT_EQ(yellowIn(83, 94) > 20, st.first > 0) << "the arrow above";
    EXPECT_EQ(yellowIn(445, 456) > 20, st.first + 11 < 157) << "the arrow below";
    // The solved level's tick and count beside its own line while shown,
    // and nowhere else.
    const bool solvedShown = st.first <= 20 && 20 < st.first + 11;
    const int noteTop = lineTop(20 - st.first) - 1, noteBottom = noteTop + th + 3;
    const int notes = count(yellow, 455, 600, 80, 450);
    EXPECT_EQ(notes > 20, solvedShown);
    if (solvedShown) {
      EXPECT_EQ(count(yellow, 455, 600, noteTop, noteBottom), notes);
    }
  }
  // "F1: help" stays in its corner, clear of the arrow below.
  int footer = 0;
  for (int y = 460; y < 480; y++)
    for (int x = 560; x < 640; x++) footer += getpixel(b, x, y) == makecol(255, 255, 0);
  EXPECT_GT(footer, 30);
}

// Twelve entries (ten levels, the spacer and "Exit") still fit: all are
// drawn at 100 + 32 x index without arrows; one more level makes a window.
TEST_F(LevelMenu, TenLevelsFitAndElevenMakeAWindow) {
  Menu m;
  setupLevelMenu(m, entries.data(), static_cast<int>(entries.size()), 320, nullptr);
  EXPECT_EQ(m.shownCount(), 12);
  std::vector<int> ys;
  m.drawNote = [&](BITMAP *, int, int y) { ys.push_back(y); };
  m.selected = 11;
  m.redrawMenu();
  EXPECT_EQ(m.firstShown, 0);
  ASSERT_EQ(ys.size(), 12u);
  EXPECT_EQ(ys.back(), 452);
  entries.insert(entries.begin() + 10, "Level number 11");
  setupLevelMenu(m, entries.data(), static_cast<int>(entries.size()), 320, nullptr);
  EXPECT_EQ(m.shownCount(), 11);
}

}  // namespace
