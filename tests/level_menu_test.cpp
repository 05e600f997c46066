// The level menu's look with the game's own font and colours: an unsolved
// level's entry as it always was, a solved level's tick and fewest moves to
// the right of the highlight bar, and "F1: help" in the bottom right corner
// clear of every entry.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levelio/levelio.h"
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
  BITMAP *drawn(int selected, const std::vector<int> *bests, bool footer = true) {
    BITMAP *b = create_bitmap(640, 480);
    pictures.push_back(b);
    Menu m;
    setupLevelMenu(m, entries.data(), static_cast<int>(entries.size()), 320, nullptr, bests);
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

}  // namespace
