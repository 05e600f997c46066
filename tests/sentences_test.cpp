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
  const std::vector<LevelHint> hints = {
      {1, 0x0123456789abcdefULL, "Plain words; and a \"quote\"."},
      {7, 0, "A tab\there, a backslash \\, a newline\nand \x01\x7f\xc3\xa9."},
      {65535, ~0ULL, std::string(maxHintLength, 'x')},
  };
  std::string text;
  ASSERT_TRUE(hintsText(hints, &text));
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "isobox hints 1\n1\t0123456789abcdef\tPlain words; and a \"quote\".\n");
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
  EXPECT_TRUE(back.empty());
}

TEST(Hints, ADamagedIndexIsRefusedWithWhereAndWhy) {
  const std::string head = "isobox hints 1\n";
  const std::string good = "2\t00000000000000ff\tPush.\n";
  const std::string tooLong(maxHintLength + 1, 'x');
  struct Row {
    std::string text, why;
  } rows[] = {
      {"", "it is empty"},
      {"isobox hints 2\n", "line 1: not \"isobox hints 1\""},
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
  const std::vector<std::string> badHints = {"", "A\\q.", "A\\", "A\\x4", "A\\x00.", std::string("A\x01."),
                                             "A\r.", tooLong};
  for (const Row &r : rows) {
    std::vector<LevelHint> hints = {{1, 2, "kept?"}};
    std::string why;
    EXPECT_FALSE(readHintsText(r.text, &hints, &why)) << r.text;
    EXPECT_EQ(why, r.why) << r.text;
    EXPECT_EQ(hints.size(), 1u) << "a refused index changed what was read before";
  }
  for (const std::string &hint : badHints) {
    std::vector<LevelHint> hints;
    std::string why;
    EXPECT_FALSE(readHintsText(head + "2\t00000000000000ff\t" + hint + "\n", &hints, &why)) << hint;
    EXPECT_EQ(why, badText) << hint;
  }
  EXPECT_TRUE(looksLikeHints("isobox hints 1\nbroken"));
  EXPECT_FALSE(looksLikeHints("isobox hint"));
  EXPECT_FALSE(looksLikeHints("my own notes"));
}

// ------------------------------------------------------------ beside a pack

class SentencesBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    lvbytes::startHeadless();
    records = {lvbytes::recordFromText(lvbytes::pushLevel).bytes(), lvbytes::recordFromText(lvbytes::deathLevel).bytes()};
    packPath = dir.write("two.pck", lvbytes::pack("Two", {{"Push", records[0]}, {"Death", records[1]}}));
    ASSERT_EQ(pack.attachToLevelPack(packPath), 0);
  }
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

TEST_F(SentencesBeside, SentencesForOtherLevelsAreNotShownAndSaidInOneLine) {
  // Level 1's sentence was written for the other record; level 3 is gone.
  writeIndex({{1, recordHash(records[1]), "For another level."},
              {2, recordHash(records[1]), "Still right."},
              {3, recordHash(records[0]), "Gone."}});
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "the hints " + dir.path("two.hints") +
                         " hold 2 sentences for levels that are not in the pack as they were; those levels show none");
  EXPECT_EQ(hints.of(1), "");
  EXPECT_EQ(hints.of(2), "Still right.");
  EXPECT_EQ(hints.of(3), "");
}

TEST_F(SentencesBeside, ADamagedOrUnreadableIndexGivesNoHintAndOneLine) {
  writeIndex({{1, recordHash(records[0]), "Push it."}});
  ASSERT_TRUE(hints.load(packPath, pack, &problem));
  ASSERT_EQ(hints.of(1), "Push it.");
  dir.write("two.hints", "isobox hints 1\n1\tbroken\n");
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "the hints " + dir.path("two.hints") +
                         " are damaged (line 2: 2 fields where 3 belong); no level shows one");
  EXPECT_EQ(hints.size(), 0u) << "the hints of the last load were kept";

  std::remove(dir.path("two.hints").c_str());
  ASSERT_EQ(mkdir(dir.path("two.hints").c_str(), 0755), 0);
  EXPECT_FALSE(hints.load(packPath, pack, &problem));
  EXPECT_EQ(problem, "cannot read the hints " + dir.path("two.hints") + ": Is a directory");
  EXPECT_EQ(hints.size(), 0u);
  rmdir(dir.path("two.hints").c_str());
}

}  // namespace
