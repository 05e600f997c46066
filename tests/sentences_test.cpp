// The hints kept beside a pack: where the index lies, what its reader takes
// and refuses, and which sentences the game gets from it for the pack it
// attached.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "support/level_bytes.h"

namespace {

// Only a lower-case ".pck" that ends the file name and has something before it gives way to
// ".hints"; otherwise ".hints" is added to the whole name. So "mine.PCK" and "boards.pck.bak" keep
// their endings, "levels/.pck" has no name left to stand on, and in "dir.pck/x" the directory's
// ending does not count.
TEST(Hints, TheIndexLiesBesideThePackNamedAfterIt) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"levels/standard.pck", "levels/standard.hints"},
      {"/a b/c.d/x.pck", "/a b/c.d/x.hints"},
      {"challenge.pck", "challenge.hints"},
      {"mine", "mine.hints"},
      {"mine.PCK", "mine.PCK.hints"},
      {"boards.pck.bak", "boards.pck.bak.hints"},
      {"dir.pck/x", "dir.pck/x.hints"},
      {"levels/.pck", "levels/.pck.hints"},
  };
  for (const auto &[pack, index] : rows) EXPECT_EQ(hintsPathFor(pack), index) << pack;
}

TEST(Hints, WhatIsWrittenReadsBackAsItWas) {
  // The rows sit at the edges of what a line can hold: the lowest and highest level number, a hash
  // of all zeros and one of all ones, bytes that need escaping, and a text of exactly the greatest
  // length.
  const std::vector<LevelHint> hints = {
      {1, 0x0123456789abcdefULL, "Plain words; and a \"quote\"."},
      {7, 0, "A tab\there, a backslash \\, a newline\nand \x01\x7f\xc3\xa9."},
      {65535, ~0ULL, std::string(maxHintLength, 'x')},
  };
  std::string text;
  ASSERT_TRUE(hintsText(hints, &text));
  // The inner find stops at the newline that ends the header, index 14, and the outer one starts
  // at 15 and stops at the end of the first hint's line. The final + 1 keeps that newline, so
  // exactly two lines are compared.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "isobox hints 1\n1\t0123456789abcdef\tPlain words; and a \"quote\".\n");
  // A raw tab or newline in the text would split the field or the line, so both are escaped, as
  // are the backslash itself and the control bytes 01 and 7f. The bytes c3 a9 go out as they are.
  // The newlines at both ends of the pattern make it match a whole line.
  EXPECT_NE(text.find("\n7\t0000000000000000\tA tab\\there, a backslash \\\\, a newline\\nand \\x01\\x7f\xc3\xa9.\n"),
            std::string::npos)
      << text;
  std::vector<LevelHint> back;
  std::string why;
  ASSERT_TRUE(readHintsText(text, &back, &why)) << why;
  ASSERT_EQ(back.size(), hints.size());
  for (size_t i = 0; i < hints.size(); i++) {
    EXPECT_EQ(back[i].number, hints[i].number);
    EXPECT_EQ(back[i].record, hints[i].record);
    EXPECT_EQ(back[i].text, hints[i].text);
  }
  // No hints at all is an index too.
  ASSERT_TRUE(readHintsText("isobox hints 1\n", &back, &why)) << why;
  // `back` still held the three hints of the read before, so this also shows that a successful
  // read replaces its output and does not add to it.
  EXPECT_TRUE(back.empty());
}

// The fewest moves and the earlier versions make the second version, in
// which a level may have them without a sentence; what is written reads
// back as it was, and an index of sentences alone stays the first version
// that older games read.
TEST(Hints, FewestMovesAndEarlierVersionsGoIntoTheSecondVersion) {
  // After the text come the fewest moves and the earlier hashes. A count of 0 is a real one and is
  // written "0", while -1 means none and is written "-", as an empty list of earlier versions is.
  const std::vector<LevelHint> hints = {
      {1, 0x11, "Walk.", 7},
      {2, 0x22, "", 0, {0x0123456789abcdefULL}},
      {3, 0x33, "Push, then \"lift\".", -1, {1, 2, 3}},
      {4, 0x44, "", 999999999},
      {9, 0x99, std::string(maxHintLength, 'x'), 12, std::vector<uint64_t>(maxEarlierVersions, ~0ULL)},
  };
  std::string text;
  ASSERT_TRUE(hintsText(hints, &text));
  // The cut falls just before the line of level 9, whose text and 32 hashes are too long to spell
  // out here; that line is checked by reading it back below.
  EXPECT_EQ(text.substr(0, text.find("\n9\t") + 1),
            "isobox hints 2\n"
            "1\t0000000000000011\t7\t-\tWalk.\n"
            "2\t0000000000000022\t0\t0123456789abcdef\t\n"
            "3\t0000000000000033\t-\t0000000000000001,0000000000000002,0000000000000003\tPush, then \"lift\".\n"
            "4\t0000000000000044\t999999999\t-\t\n");
  std::vector<LevelHint> back;
  std::string why;
  ASSERT_TRUE(readHintsText(text, &back, &why)) << why;
  ASSERT_EQ(back.size(), hints.size());
  for (size_t i = 0; i < hints.size(); i++) {
    SCOPED_TRACE(hints[i].number);
    EXPECT_EQ(back[i].number, hints[i].number);
    EXPECT_EQ(back[i].record, hints[i].record);
    EXPECT_EQ(back[i].text, hints[i].text);
    EXPECT_EQ(back[i].fewest, hints[i].fewest);
    EXPECT_EQ(back[i].earlier, hints[i].earlier);
  }
  ASSERT_TRUE(hintsText({{1, 0x11, "Walk."}, {5, 0x55, "Lift."}}, &text));
  EXPECT_EQ(text, "isobox hints 1\n1\t0000000000000011\tWalk.\n5\t0000000000000055\tLift.\n");

  // What neither version can hold is not written.
  const std::vector<std::vector<LevelHint>> refused = {
      {{1, 1, ""}},
      {{1, 1, "A.", -2}},
      {{1, 1, "A.", 1000000000}},
      {{1, 1, "A.", 3, std::vector<uint64_t>(maxEarlierVersions + 1, 1)}},
      {{2, 1, "", 3}, {2, 1, "", 4}},
  };
  // In turn: a line that says nothing, a count below -1, a count one above the greatest of
  // 999999999, one earlier version too many, and a level number given twice. The output string
  // must keep its old content when the call fails.
  for (const auto &r : refused) {
    std::string untouched = "untouched";
    EXPECT_FALSE(hintsText(r, &untouched));
    EXPECT_EQ(untouched, "untouched");
  }
}

TEST(Hints, ADamagedIndexIsRefusedWithWhereAndWhy) {
  const std::string head = "isobox hints 1\n";
  const std::string good = "2\t00000000000000ff\tPush.\n";
  const std::string tooLong(maxHintLength + 1, 'x');
  struct Row {
    std::string text, why;
  } rows[] = {
      {"", "it is empty"},
      {"isobox hints 3\n", "line 1: not \"isobox hints 1\""},
      {"isobox hints 2", "line 1: no end of line: the file was cut short"},
      {"isobox progress 1\n", "line 1: not \"isobox hints 1\""},
      {head + good.substr(0, good.size() - 1), "line 2: no end of line: the file was cut short"},
      {head + good + "3\t00000000000000ff\n", "line 3: 2 fields where 3 belong"},
      {head + "3\t00000000000000ff\tA.\tB.\n", "line 2: 4 fields where 3 belong"},
      {head + "\n", "line 2: 1 fields where 3 belong"},
      {head + "0\t00000000000000ff\tA.\n", "line 2: the level number is not 1 to 65535"},
      {head + "65536\t00000000000000ff\tA.\n", "line 2: the level number is not 1 to 65535"},
      {head + "+3\t00000000000000ff\tA.\n", "line 2: the level number is not 1 to 65535"},
      {head + good + good, "line 3: the level numbers do not rise"},
      {head + "5\t00000000000000ff\tA.\n" + good, "line 3: the level numbers do not rise"},
      {head + "2\t00000000000000f\tA.\n", "line 2: the record hash is not 16 hex digits"},
      {head + "2\t00000000000000fg\tA.\n", "line 2: the record hash is not 16 hex digits"},
  };
  const std::string badText = "line 2: the hint is badly written, empty, holds a NUL or is longer than 120 bytes";
  // One message serves all of these: no text, an unknown escape, a lone backslash at the end, an
  // escape with one hex digit, an escaped NUL, raw control bytes that should have been escaped,
  // and a text of 121 bytes.
  const std::vector<std::string> badHints = {"", "A\\q.", "A\\", "A\\x4", "A\\x00.", std::string("A\x01."),
                                             "A\r.", tooLong};
  // The output starts with one hint in it, so a reader that emptied the list or added to it before
  // finding the fault would change the size.
  auto refused = [](const Row &r) {
    std::vector<LevelHint> hints = {{1, 2, "kept?"}};
    std::string why;
    EXPECT_FALSE(readHintsText(r.text, &hints, &why)) << r.text;
    EXPECT_EQ(why, r.why) << r.text;
    EXPECT_EQ(hints.size(), 1u) << "a refused index changed what was read before";
  };
  for (const Row &r : rows) refused(r);
  for (const std::string &hint : badHints) {
    std::vector<LevelHint> hints;
    std::string why;
    EXPECT_FALSE(readHintsText(head + "2\t00000000000000ff\t" + hint + "\n", &hints, &why)) << hint;
    EXPECT_EQ(why, badText) << hint;
  }
  // The second version's lines have five fields.
  const std::string two = "isobox hints 2\n";
  const std::string earlierWrong =
      "line 2: the earlier versions are not \"-\" or 1 to 32 hashes of 16 hex digits between commas";
  // Both optional fields must be filled: an empty one is refused, and only "-" stands for nothing.
  // "-" cannot be mixed with hashes, and a comma must be followed by another hash.
  const Row second[] = {
      {two + good, "line 2: 3 fields where 5 belong"},
      {two + "2\t00000000000000ff\t-\t-\t\n", "line 2: the line says nothing of the level"},
      {two + "2\t00000000000000ff\t\t-\tA.\n", "line 2: the fewest moves are not a number or \"-\""},
      {two + "2\t00000000000000ff\t1000000000\t-\tA.\n", "line 2: the fewest moves are not a number or \"-\""},
      {two + "2\t00000000000000ff\t-1\t-\tA.\n", "line 2: the fewest moves are not a number or \"-\""},
      {two + "2\t00000000000000ff\t3\t\tA.\n", earlierWrong},
      {two + "2\t00000000000000ff\t3\t00000000000000ff,\tA.\n", earlierWrong},
      {two + "2\t00000000000000ff\t3\t00000000000000ff 0000000000000001\tA.\n", earlierWrong},
      {two + "2\t00000000000000ff\t3\t-,00000000000000ff\tA.\n", earlierWrong},
      {two + "2\t00000000000000ff\t3\t" + [] {
         // Starts with one hash and adds maxEarlierVersions more, which makes 33 where 32 are
         // allowed.
         std::string many = "00000000000000ff";
         for (size_t i = 0; i < maxEarlierVersions; i++) many += ",00000000000000ff";
         return many;
       }() + "\tA.\n",
       earlierWrong},
      {two + "2\t00000000000000ff\t3\t-\tA\\q.\n",
       "line 2: the hint is badly written, empty, holds a NUL or is longer than 120 bytes"},
      {two + "3\t00000000000000ff\t3\t-\tA.\n2\t00000000000000ff\t3\t-\tA.\n", "line 3: the level numbers do not rise"},
  };
  for (const Row &r : second) refused(r);
  // Only the beginning is looked at, so an index with a broken body is still recognised as one;
  // its faults are for readHintsText to report.
  EXPECT_TRUE(looksLikeHints("isobox hints 1\nbroken"));
  EXPECT_TRUE(looksLikeHints("isobox hints 2\nbroken"));
  EXPECT_FALSE(looksLikeHints("isobox hint"));
  EXPECT_FALSE(looksLikeHints("my own notes"));
}

// ------------------------------------------------------------ beside a pack

class SentencesBeside : public ::testing::Test {
 protected:
  // The records are kept as bytes because an index line counts for a level only if its hash is
  // that of the level's record: records[0] belongs to level 1 and records[1] to level 2.
  void SetUp() override {
    lvbytes::startHeadless();
    records = {lvbytes::recordFromText(lvbytes::pushLevel).bytes(), lvbytes::recordFromText(lvbytes::deathLevel).bytes()};
    packPath = dir.write("two.pck", lvbytes::pack("Two", {{"Push", records[0]}, {"Death", records[1]}}));
    ASSERT_EQ(pack.attachToLevelPack(packPath), 0);
  }
  // "two.hints" is the name hintsPathFor makes of "two.pck", so load finds this file from the
  // pack's path alone. A second call replaces the index of the first.
  std::string writeIndex(const std::vector<LevelHint> &hints) {
    std::string text;
    EXPECT_TRUE(hintsText(hints, &text));
    return dir.write("two.hints", text);
  }

  lvbytes::TempDir dir;
  std::vector<std::string> records;
  std::string packPath;
  LevelManager pack;
  LevelSentences hints;
  std::string problem;
};

TEST_F(SentencesBeside, EachLevelGetsItsOwnSentenceAndNoIndexIsNoHints) {
  // A missing index is not a fault: load succeeds and has nothing to report.
  EXPECT_TRUE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_EQ(hints.size(), 0u);
  EXPECT_EQ(hints.of(1), "");

  writeIndex({{2, recordHash(records[1]), "Mind the box above."}});
  ASSERT_TRUE(hints.load(packPath, pack, &problem)) << problem;
  EXPECT_EQ(hints.of(1), "");
  EXPECT_EQ(hints.of(2), "Mind the box above.");
  EXPECT_EQ(hints.of(3), "");
  EXPECT_EQ(hints.of(0), "");
}

// A level's fewest moves and earlier versions come with its line, and go
// with it when the line is for another record.
TEST_F(SentencesBeside, EachLevelGetsItsFewestMovesAndEarlierVersions) {
  // Level 2's line carries the hash of level 1's record, so its count and earlier versions are
  // dropped along with its sentence. The false from load does not mean that nothing was loaded:
  // level 1's line is kept.
  writeIndex({{1, recordHash(records[0]), "", 4, {7, 8}}, {2, recordHash(records[0]), "Other.", 9, {5}}});
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(hints.fewest(1), 4);
  EXPECT_EQ(hints.earlier(1), (std::vector<uint64_t>{7, 8}));
  EXPECT_EQ(hints.of(1), "");
  EXPECT_EQ(hints.fewest(2), -1);
  EXPECT_TRUE(hints.earlier(2).empty());
  EXPECT_EQ(hints.of(2), "");
  EXPECT_EQ(hints.fewest(3), -1);
}

TEST_F(SentencesBeside, SentencesForOtherLevelsAreNotShownAndSaidInOneLine) {
  // Level 1's sentence was written for the other record; level 3 is gone.
  writeIndex({{1, recordHash(records[1]), "For another level."},
              {2, recordHash(records[1]), "Still right."},
              {3, recordHash(records[0]), "Gone."}});
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  // The two lines counted are level 1's, whose hash does not match, and level 3's, which lies
  // beyond a pack of two levels.
  EXPECT_EQ(problem, "the hints " + dir.path("two.hints") +
                         " hold 2 lines for levels that are not in the pack as they were; those levels show none");
  EXPECT_EQ(hints.of(1), "");
  EXPECT_EQ(hints.of(2), "Still right.");
  EXPECT_EQ(hints.of(3), "");
}

TEST_F(SentencesBeside, ADamagedOrUnreadableIndexGivesNoHintAndOneLine) {
  // A good index is loaded first so that there is something to lose. Unlike readHintsText, which
  // leaves its output alone when it refuses a text, a failed load drops the sentences it held
  // before.
  writeIndex({{1, recordHash(records[0]), "Push it."}});
  ASSERT_TRUE(hints.load(packPath, pack, &problem));
  ASSERT_EQ(hints.of(1), "Push it.");
  dir.write("two.hints", "isobox hints 1\n1\tbroken\n");
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "the hints " + dir.path("two.hints") +
                         " are damaged (line 2: 2 fields where 3 belong); no level shows one");
  EXPECT_EQ(hints.size(), 0u) << "the hints of the last load were kept";

  // The file has to go first, since mkdir fails on a name that is taken. With a directory in its
  // place the index exists but cannot be read, which is reported, unlike an index that is missing.
  std::remove(dir.path("two.hints").c_str());
  ASSERT_EQ(mkdir(dir.path("two.hints").c_str(), 0755), 0);
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "cannot read the hints " + dir.path("two.hints") + ": Is a directory");
  EXPECT_EQ(hints.size(), 0u);
  rmdir(dir.path("two.hints").c_str());
}

}  // namespace
