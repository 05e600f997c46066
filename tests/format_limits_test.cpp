// Each file format's writer against its reader at the format's limits:
// whatever a writer writes, its reader reads back as it was written, and
// what the reader would refuse the writer does not write (a best of
// 1,000,000,000 moves was written and then refused, and the whole progress
// file with it). One table per format, each row a value at or just past a
// limit.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "levelio/textlevel.h"
#include "objects/advobj.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

// Allegro is started headless before each test. The temporary directory serves the progress test;
// the other formats are checked through strings and streams in memory.
class FormatLimits : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }
  lvbytes::TempDir dir;
};

// A grid of the size with a wall in its far corner, so that every layer is
// stored.
std::unique_ptr<LevelMap> cornerMap(int sx, int sy, int sz) {
  // The level is built without a pack, and the caller owns it. The dereferenced code lookup below
  // relies on the wall having a code.
  auto map = std::make_unique<LevelMap>(nullptr, sx, sy, sz);
  placeObject(map.get(), map->cells[sx - 1][sy - 1][sz - 1], *objectCodeFor(codeWall), nullptr);
  return map;
}

TEST_F(FormatLimits, ARecordOfEveryLargestSizeReadsBackAsItWasWritten) {
  // 127 is tried on each axis alone and on two together. The last row has three different sizes,
  // so a reader that swapped two axes would give back the wrong grid.
  const struct {
    int sx, sy, sz;
  } sizes[] = {{1, 1, 1}, {127, 1, 1}, {1, 127, 1}, {1, 1, 127}, {127, 127, 1}, {2, 3, 127}};
  for (const auto &s : sizes) {
    SCOPED_TRACE(std::to_string(s.sx) + " x " + std::to_string(s.sy) + " x " + std::to_string(s.sz));
    std::unique_ptr<LevelMap> map = cornerMap(s.sx, s.sy, s.sz);
    std::stringstream bytes;
    ASSERT_TRUE(writeLevelRecord(bytes, *map));
    // The exact length shows a dropped layer or a stray byte before the reader is involved: 2 x 3
    // x 127 must give the head plus the codes of 762 cells. Taking str() does not move the read
    // position, so the same stream can be loaded next.
    EXPECT_EQ(bytes.str().size(), static_cast<size_t>(recordHeadSize + codesPerCell * s.sx * s.sy * s.sz));
    LevelReadReport report;
    std::unique_ptr<LevelMap> back(loadLevelFromStream(bytes, nullptr, &report));
    ASSERT_NE(back, nullptr) << levelProblemText(report);
    EXPECT_EQ(back->sizeX, s.sx);
    EXPECT_EQ(back->sizeY, s.sy);
    EXPECT_EQ(back->sizeZ, s.sz);
    EXPECT_EQ(lvbytes::mapText(back.get()), lvbytes::mapText(map.get()));
  }
  // An object without a code is not written as a level: the 0xFF in its
  // place makes the reader refuse what was written.
  LevelMap floor(nullptr, 2, 1, 1);
  floor.cells[1][0][0]->pushObj(new PlainFloor());
  std::stringstream bytes;
  // The return value is the signal here, for the stream may already hold bytes. The load below
  // checks that a caller who missed the signal still gets no level.
  EXPECT_FALSE(writeLevelRecord(bytes, floor));
  EXPECT_EQ(loadLevelFromStream(bytes, nullptr), nullptr);
}

TEST_F(FormatLimits, APackHoldsWhatItsCatalogueReaderReads) {
  // All levels in the table share this one valid record, so a refusal can come only from the
  // title, a name or the number of levels.
  const std::string record = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  const std::string at39(39, 't'), at40(40, 't');
  struct Row {
    const char *what;
    std::string title;
    std::vector<PackLevel> levels;
    bool written;
  };
  // Limits stand in pairs, the last value taken and the first refused. The strings with a NUL are
  // given their length, 3, because a plain literal would end at the NUL and become the acceptable
  // "a". A pack may have no levels, but not an empty title.
  std::vector<Row> rows = {
      {"a title of 39 bytes", at39, {{"a", record}}, true},
      {"a title of 40 bytes", at40, {{"a", record}}, false},
      {"an empty title", "", {{"a", record}}, false},
      {"a title with a NUL", std::string("a\0b", 3), {{"a", record}}, false},
      {"a name of 39 bytes", "T", {{at39, record}}, true},
      {"a name of 40 bytes", "T", {{at40, record}}, false},
      {"an empty name", "T", {{"", record}}, false},
      {"no level", "T", {}, true},
      {"65535 levels", "T", std::vector<PackLevel>(65535, PackLevel{"n", record}), true},
      {"65536 levels", "T", std::vector<PackLevel>(65536, PackLevel{"n", record}), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::ostringstream out;
    const bool written = writeLevelPack(out, r.title, r.levels);
    EXPECT_EQ(written, r.written);
    // Refusal is all or nothing: the writer has to judge title, names and count before its first
    // byte goes out.
    EXPECT_TRUE(written || out.str().empty()) << "a refused pack was written in part";
    if (!written) continue;
    LevelManager pack;
    std::string why;
    ASSERT_EQ(pack.attachToLevelPackData(out.str(), &why), 0) << why;
    EXPECT_EQ(pack.packTitle, r.title);
    ASSERT_EQ(pack.levelCount, static_cast<int>(r.levels.size()));
    // Without levels the loop below would take n = 0 and look at index -1.
    if (r.levels.empty()) continue;
    // Levels count from 1 and names from 0, so the last of 65535 levels is found at index 65534.
    // The two ends are enough to show a count or an offset that wrapped.
    for (int n : {1, pack.levelCount}) {
      EXPECT_EQ(pack.levelNames[n - 1], r.levels[n - 1].name);
      EXPECT_EQ(levelRecordBytes(pack, n), record) << "level " << n;
    }
  }
}

TEST_F(FormatLimits, TheTextFormatWritesNoNameTitleOrHintItsReaderRefuses) {
  std::unique_ptr<LevelMap> map = cornerMap(2, 2, 1);
  // An empty title or hint is acceptable here, unlike an empty name, so most rows leave them
  // empty. The quoted name is 1 + 37 + 1 = 39 bytes, which shows that the limit counts the name
  // itself and not its longer quoted form.
  struct Row {
    const char *what;
    std::string title, name, hint;
    bool written;
  } rows[] = {
      {"a name of 39 bytes", "", std::string(39, 'n'), "", true},
      {"a name of 39 bytes that must be quoted", "", "\x01" + std::string(37, 'n') + "\xff", "", true},
      {"a name of 40 bytes", "", std::string(40, 'n'), "", false},
      {"an empty name", "", "", "", false},
      {"a name with a NUL", "", std::string("a\0b", 3), "", false},
      {"a hint of 120 bytes", "", "N", std::string(120, 'h'), true},
      {"a hint of 121 bytes", "", "N", std::string(121, 'h'), false},
      {"a hint with a NUL", "", "N", std::string("a\0b", 3), false},
      {"a title of 39 bytes", std::string(39, 't'), "N", "", true},
      {"a title of 40 bytes", std::string(40, 't'), "N", "", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::string head, level;
    // Head and level come from separate writers, and a row counts as written when both accept.
    // After a refused title the level writer is not called at all.
    const bool written = textHead(r.title, &head) && writeTextLevel(r.name, *map, &level, r.hint);
    EXPECT_EQ(written, r.written);
    if (!written) continue;
    TextLevels read;
    std::vector<TextProblem> problems;
    // The message is built only when the read fails, so problems[0] is not touched after a
    // successful read, when the list may be empty.
    ASSERT_TRUE(readTextLevels("limits.txt", head + level, &read, &problems)) << problems[0].text();
    EXPECT_EQ(read.title, r.title);
    ASSERT_EQ(read.levels.size(), 1u);
    EXPECT_EQ(read.levels[0].name, r.name);
    EXPECT_EQ(read.levels[0].hint, r.hint);
  }
}

TEST_F(FormatLimits, TheHintsIndexWritesNoLineItsReaderRefuses) {
  // Level numbers must rise strictly from line to line, so 3 after 3 is refused as well as 3 after
  // 4. A line must also carry something: a sentence, a fewest count (0 is one) or earlier
  // versions.
  struct Row {
    const char *what;
    std::vector<LevelHint> hints;
    bool written;
  } rows[] = {
      {"level 1 and level 65535", {{1, 1, "a"}, {65535, 2, "b"}}, true},
      {"level 0", {{0, 1, "a"}}, false},
      {"level 65536", {{65536, 1, "a"}}, false},
      {"one level twice", {{3, 1, "a"}, {3, 1, "b"}}, false},
      {"numbers that fall", {{4, 1, "a"}, {3, 1, "b"}}, false},
      {"a sentence of 120 bytes", {{1, 1, std::string(120, 's')}}, true},
      {"a sentence of 121 bytes", {{1, 1, std::string(121, 's')}}, false},
      {"an empty sentence alone", {{1, 1, ""}}, false},
      {"no sentence, the fewest moves", {{1, 1, "", 0}}, true},
      {"999,999,999 fewest moves", {{1, 1, "a", 999999999}}, true},
      {"1,000,000,000 fewest moves", {{1, 1, "a", 1000000000}}, false},
      {"32 earlier versions", {{1, 1, "", -1, std::vector<uint64_t>(32, ~0ULL)}}, true},
      {"33 earlier versions", {{1, 1, "", -1, std::vector<uint64_t>(33, 1)}}, false},
      {"a sentence with a NUL", {{1, 1, std::string("a\0b", 3)}}, false},
      {"bytes of every kind but NUL", {{1, ~0ULL, [] {
                                         std::string odd;  // 1, 3, ... 239: control, plain and high
                                         for (int c = 1; odd.size() < maxHintLength; c += 2) odd += static_cast<char>(c);
                                         return odd;
                                       }()}},
       true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // A marker, not an empty string, so that a refused call that cleared or half filled its output
    // would be noticed.
    std::string text = "untouched";
    const bool written = hintsText(r.hints, &text);
    EXPECT_EQ(written, r.written);
    if (!written) {
      EXPECT_EQ(text, "untouched");
      continue;
    }
    std::vector<LevelHint> back;
    std::string why;
    ASSERT_TRUE(readHintsText(text, &back, &why)) << why;
    // The sizes must agree before the loop indexes both lists by the same i.
    ASSERT_EQ(back.size(), r.hints.size());
    for (size_t i = 0; i < back.size(); i++) {
      EXPECT_EQ(back[i].number, r.hints[i].number);
      EXPECT_EQ(back[i].record, r.hints[i].record);
      EXPECT_EQ(back[i].text, r.hints[i].text);
      EXPECT_EQ(back[i].fewest, r.hints[i].fewest);
      EXPECT_EQ(back[i].earlier, r.hints[i].earlier);
    }
  }
}

TEST_F(FormatLimits, TheProgressFileKeepsEveryBestItsReaderTakes) {
  // The keys all differ, so no row can better or hide another's best. A count above 999,999,999 is
  // kept in the file as 999,999,999, while a key the file cannot hold is left out.
  struct Row {
    const char *what;
    LevelKey key;
    int moves;
    int readBack;  // the best the file gives on the next start; -1: not in it
  } rows[] = {
      {"no moves", {"P", 1, 1}, 0, 0},
      {"999,999,999 moves", {"P", 2, 1}, 999999999, 999999999},
      {"1,000,000,000 moves", {"P", 3, 1}, 1000000000, 999999999},
      {"the most an int holds", {"P", 4, 1}, INT_MAX, 999999999},
      {"level 65535", {"P", 65535, 1}, 5, 5},
      {"level 65536", {"P", 65536, 1}, 5, -1},
      {"level 0", {"P", 0, 1}, 5, -1},
      {"a pack without a title", {"", 1, 1}, 5, -1},
      {"a title of every byte", {std::string("\0\t\n\\\x7f\xff", 6), 1, ~0ULL}, 7, 7},
  };
  std::vector<std::string> said;
  const std::string file = dir.path("isobox/progress");
  Progress p;
  p.say = [&](const std::string &line) { said.push_back(line); };
  // Loading also tells p where its file is, since save() is given no path.
  p.load(file);
  int before = 0;
  for (const Row &r : rows) {
    p.solved(r.key, r.moves, &before);
    // The run remembers it whether the file can hold it or not.
    EXPECT_NE(p.best(r.key), -1) << r.what;
  }
  // Saving succeeds although some entries cannot go in: one bad key must not cost the player the
  // rest.
  ASSERT_TRUE(p.save());
  // A second object stands for the next start of the game and knows just what the file tells it.
  // It shares the callback, so complaints from either one land in the same list.
  Progress next;
  next.say = p.say;
  EXPECT_TRUE(next.load(file));
  EXPECT_TRUE(said.empty()) << said[0];
  for (const Row &r : rows) EXPECT_EQ(next.best(r.key), r.readBack) << r.what;
}

}  // namespace
