// The file the game is given, told by what it holds: a pack, a level file,
// a level text or a 2D Sokoban collection, each attached as a pack. What the
// game opens in memory is held to what the level tool writes for the same
// file (import-xsb --all, build): one conversion, the same titles, names and
// records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "play/game.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

const std::string oneBoard = "#####\n#@$.#\n#####\n";
const std::string otherBoard = "######\n#@ $.#\n######\n";

// Titles and comments as collections write them: a header, a number alone,
// a title wrapped in a number and quotes, a Title: line after its board.
const std::string collection = "; Boards of mine\n\n; 1\n" + oneBoard +
                               "\n; 2 'The second one'\n" + otherBoard + "\n" + oneBoard +
                               "Title: Third\nAuthor: me\n";

const char *const oneText = "name Push\nlayer 0\n# # # # #\n# # # # #\n# # # # #\n"
                            "layer 1\n. . . . .\n. P B M .\n. . . . .\nsolution UP UP\n";
const char *const manyText = "title Two of them\n"
                             "name First\nhint Push it.\nlayer 0\n# # #\nlayer 1\nP B M\n"
                             "name Second\nlayer 0\n# # # #\nlayer 1\nP . B M\n";

struct Opened {
  int status = -1;
  std::string why;
  OpenedLevels levels;
  std::unique_ptr<LevelManager> pack = std::make_unique<LevelManager>();
};

class LevelsFile : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }

  Opened open(const std::string &path) {
    Opened o;
    o.status = openLevelsFile(path, *o.pack, &o.levels, &o.why);
    return o;
  }
  // The pack the level tool writes of the same file.
  std::unique_ptr<LevelManager> toolPack(const std::vector<std::string> &args) {
    const std::string out = dir.path("tool-" + std::to_string(++tools) + ".pck");
    std::vector<std::string> all = args;
    all.push_back("-o");
    all.push_back(out);
    const lvbytes::ProgramRun r = lvbytes::runProgram(ISOBOX_TOOL_PATH, all, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    auto pack = std::make_unique<LevelManager>();
    EXPECT_EQ(pack->attachToLevelPack(out), 0);
    return pack;
  }
  static void expectSamePack(LevelManager &got, LevelManager &want) {
    EXPECT_EQ(got.packTitle, want.packTitle);
    EXPECT_EQ(got.levelNames, want.levelNames);
    ASSERT_EQ(got.levelCount, want.levelCount);
    for (int n = 1; n <= want.levelCount; n++) {
      EXPECT_EQ(levelRecordBytes(got, n), levelRecordBytes(want, n)) << "level " << n;
      EXPECT_FALSE(levelRecordBytes(got, n).empty()) << "level " << n;
    }
  }

  lvbytes::TempDir dir;
  int tools = 0;
};

// Each file under its own name and under a name that says another kind:
// what opens is the same.
TEST_F(LevelsFile, EveryKindOpensByWhatItHoldsWhateverItIsCalled) {
  const std::string record = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  const std::string packBytes = lvbytes::pack("A pack", {{"Alpha", record}, {"Beta", record}});
  struct Case {
    const char *what;
    std::string bytes;
    LevelsFileKind kind;
    std::vector<std::string> names;  // the stem of the file's name stands for "*"
    std::string title;               // the same
    std::vector<std::string> tool;   // the level tool's command for the same pack, FILE for the file
  } cases[] = {
      {"a pack", packBytes, LEVELS_PACK, {"Alpha", "Beta"}, "A pack", {}},
      {"a level file", record, LEVELS_RECORD, {"*"}, "*", {}},
      {"a level text of one level", oneText, LEVELS_TEXT, {"Push"}, "*", {"build", "FILE", "--title", "*"}},
      {"a level text of two", manyText, LEVELS_TEXT, {"First", "Second"}, "Two of them", {"build", "FILE"}},
      {"one board", oneBoard, LEVELS_COLLECTION, {"Level 1"}, "*", {"import-xsb", "FILE", "--all"}},
      {"a collection with titles and comments", collection, LEVELS_COLLECTION,
       {"Level 1", "The second one", "Third"}, "Boards of mine", {"import-xsb", "FILE", "--all"}},
      {"a collection in CRLF lines behind a byte order mark", "\xEF\xBB\xBF; Windows\r\n#####\r\n#@$.#\r\n#####\r\n",
       LEVELS_COLLECTION,
       {"Level 1"}, "Windows", {}},
  };
  const char *names[] = {"levels.pck", "levels.xsb", "board.lvl", "notes.txt", "noextension"};
  for (const Case &c : cases) {
    for (const char *name : names) {
      SCOPED_TRACE(std::string(c.what) + " as " + name);
      const std::string path = dir.write(name, c.bytes);
      const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
      auto starred = [&](const std::string &s) { return s == "*" ? stem : s; };
      Opened o = open(path);
      ASSERT_EQ(o.status, 0) << o.why;
      EXPECT_EQ(o.levels.kind, c.kind);
      EXPECT_EQ(o.pack->packTitle, starred(c.title));
      std::vector<std::string> want;
      for (const std::string &n : c.names) want.push_back(starred(n));
      EXPECT_EQ(o.pack->levelNames, want);
      for (int n = 1; n <= o.pack->levelCount; n++) {
        Game game;
        game.loadLevel(o.pack.get(), n);
        EXPECT_TRUE(game.levelMap && game.player) << "level " << n << " does not load";
        // Progress and the coach find the level by its record.
        EXPECT_NE(levelKey(*o.pack, n).record, 0u) << "level " << n;
      }
      if (c.kind == LEVELS_RECORD) EXPECT_EQ(levelRecordBytes(*o.pack, 1), record);
      if (c.kind == LEVELS_PACK) EXPECT_EQ(levelRecordBytes(*o.pack, 2), record);
      if (!c.tool.empty()) {
        std::vector<std::string> args;
        for (const std::string &a : c.tool) args.push_back(a == "FILE" ? path : starred(a));
        std::unique_ptr<LevelManager> tool = toolPack(args);
        expectSamePack(*o.pack, *tool);
      }
    }
  }
}

// A level text's own hints serve the help screen.
TEST_F(LevelsFile, ALevelTextGivesItsOwnHints) {
  Opened o = open(dir.write("levels.pck", manyText));
  ASSERT_EQ(o.status, 0) << o.why;
  LevelSentences sentences;
  EXPECT_EQ(sentences.take(o.levels.hints, *o.pack), 0);
  EXPECT_EQ(sentences.of(1), "Push it.");
  EXPECT_EQ(sentences.of(2), "");
}

// A board with a fault, or a level file whose record is broken, opens with
// that level refused when it is chosen, saying why; the other levels play.
TEST_F(LevelsFile, ABrokenLevelOpensAndIsRefusedWhenChosen) {
  const std::string text = "; Mixed\n" + oneBoard + "\n; Two players\n#####\n#@@.#\n#####\n\n; Unknown\n#####\n#@$?#\n#####\n" +
                           "\n; Good again\n" + otherBoard;
  Opened o = open(dir.write("mixed.txt", text));
  ASSERT_EQ(o.status, 0) << o.why;
  EXPECT_EQ(o.levels.kind, LEVELS_COLLECTION);
  EXPECT_EQ(o.pack->levelNames, (std::vector<std::string>{"Level 1", "Two players", "Unknown", "Good again"}));
  EXPECT_EQ(o.pack->levelFaults, (std::vector<std::string>{"", "Line 8, column 3: a second player (@ or +).",
                                                           "Line 13, column 4: '?' is not a board character.", ""}));
  for (int n = 1; n <= 4; n++) {
    Game game;
    game.loadLevel(o.pack.get(), n);
    const bool playable = n == 1 || n == 4;
    EXPECT_EQ(game.levelMap != nullptr && game.player != nullptr, playable) << "level " << n;
  }
  // The tool refuses the same file whole, at the first fault.
  const lvbytes::ProgramRun r =
      lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", dir.path("mixed.txt"), "--all", "-o", dir.path("x.pck")}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mixed.txt:8:3: a second player"), std::string::npos) << r.err;

  std::string cut = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  cut.resize(cut.size() - 1);
  Opened level = open(dir.write("cut.lvl", cut));
  ASSERT_EQ(level.status, 0) << level.why;
  EXPECT_EQ(level.pack->levelNames, std::vector<std::string>{"cut"});
  ASSERT_EQ(level.pack->levelFaults.size(), 1u);
  EXPECT_EQ(level.pack->levelFaults[0].rfind("Its level data cannot be read: ", 0), 0u) << level.pack->levelFaults[0];
  Game game;
  game.loadLevel(level.pack.get(), 1);
  EXPECT_EQ(game.levelMap, nullptr);
}

TEST_F(LevelsFile, WhatIsNoFileOfLevelsIsRefusedInOneLine) {
  const std::string none = "not a level pack, a level file, a level text or a 2D Sokoban collection";
  std::string binary = "\x7f" "ELF";
  binary += std::string(64, '\0') + "more";
  struct Case {
    const char *what;
    std::string bytes;
    int status;
    std::string why;  // the start of it
  } cases[] = {
      {"an empty file", "", 2, none},
      {"words", "Hello, this is a letter.\nNothing in it is a board.\n", 2, none},
      {"a binary", binary, 2, none},
      {"a script, whose first line looks like a board's", "#!/bin/sh\necho hi\n", 2,
       none + " (its first board, at line 1, column 2: '!' is not a board character)"},
      {"boards none of which reads", "; two players\n#@@#\n", 2, none + " (its first board, at line 2, column 3"},
      {"a level text with a fault", "name Broken\nlayer 0\n# Q #\n", 2,
       "a level text with a fault at line 3, column 3: "},
      {"a level text without its grid", "title Only a title\n", 2, "a level text that holds no level"},
      {"a pack cut short", lvbytes::packHead("Cut", 3), 2, "truncated catalogue"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Opened o = open(dir.write("file.pck", c.bytes));
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.why.substr(0, c.why.size()), c.why) << o.why;
    EXPECT_EQ(o.why.find('\n'), std::string::npos) << o.why;
    EXPECT_FALSE(o.pack->attached);
  }
  Opened missing = open(dir.path("no such file"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.why, "the file cannot be opened.");
  mkdir(dir.path("a directory").c_str(), 0755);
  Opened directory = open(dir.path("a directory"));
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.why, "Is a directory");
}

// A collection is read up to 16 MiB: one that just fits opens, one byte
// more is refused.
TEST_F(LevelsFile, ATextIsReadUpToSixteenMiB) {
  std::string fits = oneBoard;
  const std::string comment = "; " + std::string(1021, 'x') + "\n";
  while (fits.size() + comment.size() <= largestLevelsText) fits += comment;
  fits += std::string(largestLevelsText - fits.size() - 1, ';') + "\n";
  ASSERT_EQ(fits.size(), largestLevelsText);
  Opened o = open(dir.write("fits.xsb", fits));
  EXPECT_EQ(o.status, 0) << o.why;
  EXPECT_EQ(o.pack->levelCount, 1);
  fits += "\n";
  o = open(dir.write("over.xsb", fits));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.why, "a text of 16 MiB; a level text or a Sokoban collection is read up to 16 MiB");
}

// Alone in its process, so that its peak of memory is its own.
TEST_F(LevelsFile, AFileOf100MiBIsRefusedWithoutBeingReadWhole) {
  // The files lie sparse on the disk: text first, then a hole, or a hole
  // at once (NUL bytes).
  const std::string huge = dir.write("huge.txt", oneBoard + std::string(levelsHeadSize, ';'));
  ASSERT_EQ(truncate(huge.c_str(), off_t(100) << 20), 0);
  const std::string zeros = dir.write("zeros.txt", "");
  ASSERT_EQ(truncate(zeros.c_str(), off_t(100) << 20), 0);
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  Opened o = open(huge);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.why, "a text of 100 MiB; a level text or a Sokoban collection is read up to 16 MiB");
  Opened z = open(zeros);
  EXPECT_EQ(z.status, 2);
  EXPECT_EQ(z.why, "not a level pack, a level file, a level text or a 2D Sokoban collection");
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  // Reading either file whole would have raised the peak by 100 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8L << 10) << "kB";
}

}  // namespace
