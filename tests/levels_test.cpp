// The game's level pack: rebuilt from its sources it gives the committed
// bytes, every level is completed by its recorded solution in the game's
// own turn, the builder refuses bad sources, and the level tool agrees
// with the in-process turn.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/levelio.h"
#include "objects/player.h"
#include "play/game.h"
#include "support/level_bytes.h"
#include "world/level.h"

#ifndef ISOBOX_MKLEVELS
#define ISOBOX_MKLEVELS ISOBOX_BINARY_DIR "/tools/isobox-mklevels"
#endif
#ifndef ISOBOX_TOOL_PATH
#define ISOBOX_TOOL_PATH ISOBOX_BINARY_DIR "/tools/isobox-tool"
#endif

namespace {

const std::string sourceDir = std::string(ISOBOX_SOURCE_DIR) + "/levels/src";
const std::string committedPack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";

using lvbytes::ProgramRun;
using lvbytes::runProgram;

// The directory itself, without the trailing slash of path("").
std::string root(const lvbytes::TempDir &d) {
  std::string p = d.path("");
  p.pop_back();
  return p;
}

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What the tests need of a source, read here on its own so that the
// builder's reader is not checked against itself: the name and the keys.
struct Source {
  std::string file, name;
  std::vector<std::string> keys;
};

std::vector<Source> readSources() {
  std::vector<Source> out;
  for (const std::string &f : filesIn(sourceDir)) {
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".lvl") != 0) continue;
    Source s;
    s.file = f;
    std::istringstream in(lvbytes::readFile(sourceDir + "/" + f));
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find(';'));
      std::istringstream words(line);
      std::string first;
      if (!(words >> first)) continue;
      if (first == "name") {
        std::getline(words, s.name);
        s.name.erase(0, s.name.find_first_not_of(' '));
        s.name.erase(s.name.find_last_not_of(" \r") + 1);
      } else if (first == "solution") {
        std::string k;
        while (words >> k) s.keys.push_back(k);
      }
    }
    out.push_back(s);
  }
  return out;
}

int scancode(const std::string &key) {
  static const std::map<std::string, int> codes = {
      {"LEFT", KEY_LEFT}, {"UP", KEY_UP},       {"RIGHT", KEY_RIGHT}, {"DOWN", KEY_DOWN},
      {"SPACE", KEY_SPACE}, {"Z", KEY_Z}, {"X", KEY_X}};
  auto it = codes.find(key);
  return it == codes.end() ? -1 : it->second;
}

struct Counts {
  int figures = 0, marks = 0, boxes = 0;
};

Counts countObjects(const LevelMap *map) {
  Counts c;
  for (int x = 0; x < map->sizeX; x++)
    for (int y = 0; y < map->sizeY; y++)
      for (int z = 0; z < map->sizeZ; z++) {
        const Cell *cell = map->cells[x][y][z];
        for (int i = 0; i < cell->count; i++) {
          if (cell->objs[i]->ofClass("Player")) c.figures++;
          if (cell->objs[i]->ofClass("XMark")) c.marks++;
          if (cell->objs[i]->ofClass("Box")) c.boxes++;
        }
      }
  return c;
}

class StandardLevels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
  lvbytes::TempDir dir;
};

// ---- (a) the committed pack is what the sources give ------------------------

TEST_F(StandardLevels, RebuildingFromTheSourcesGivesTheCommittedBytes) {
  const std::string committed = lvbytes::readFile(committedPack);
  ASSERT_FALSE(committed.empty()) << committedPack;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ProgramRun r = runProgram(ISOBOX_MKLEVELS, {"--src", sourceDir, "--out", dir.path("standard.pck")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(lvbytes::readFile(dir.path("standard.pck")) == committed)
        << "levels/standard.pck is not what levels/src gives: rebuild it with isobox-mklevels";
    // Nothing but the pack is left behind: no scratch record, no half pack.
    EXPECT_EQ(filesIn(dir.path("")), std::vector<std::string>{"standard.pck"});
  }
}

TEST_F(StandardLevels, TheRecordOfOneLevelIsTheOneInThePack) {
  const std::vector<Source> sources = readSources();
  ASSERT_FALSE(sources.empty());
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  const std::string bytes = lvbytes::readFile(committedPack);
  for (size_t i = 0; i < sources.size(); i++) {
    SCOPED_TRACE(sources[i].file);
    ProgramRun r = runProgram(ISOBOX_MKLEVELS, {"--record", sourceDir + "/" + sources[i].file, dir.path("one")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = lvbytes::readFile(dir.path("one"));
    const size_t at = static_cast<size_t>(pack.levelOffsets[i]);
    ASSERT_LE(at + record.size(), bytes.size());
    EXPECT_TRUE(bytes.compare(at, record.size(), record) == 0);
  }
}

// ---- (b) every level is completed by its solution, on its last key ----------

TEST_F(StandardLevels, EveryLevelIsCompletedByItsSolutionOnTheLastKey) {
  const std::vector<Source> sources = readSources();
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  EXPECT_EQ(pack.packTitle, "isobox standard levels");
  ASSERT_EQ(pack.levelCount, static_cast<int>(sources.size()));
  // The menu shows 100 + 32 * index and does not scroll: with a spacer and
  // "Exit" after them, at most 10 levels keep "Exit" on the screen.
  EXPECT_GE(pack.levelCount, 8);
  EXPECT_LE(pack.levelCount, 10);

  for (int n = 1; n <= pack.levelCount; n++) {
    const Source &src = sources[n - 1];
    SCOPED_TRACE("level " + std::to_string(n) + " " + src.file);
    EXPECT_EQ(pack.levelNames[n - 1], src.name);
    EXPECT_LE(src.name.size(), 39u);

    Game game;
    game.loadLevel(&pack, n);
    ASSERT_NE(game.levelMap, nullptr);
    ASSERT_NE(game.player, nullptr);
    const LevelMap *map = game.levelMap;
    const Counts counts = countObjects(map);
    EXPECT_EQ(counts.figures, 1);
    EXPECT_GE(counts.marks, 1);
    EXPECT_GE(counts.boxes, counts.marks);
    // It fits the 640 x 410 play area.
    EXPECT_LE(map->sizeX + map->sizeY, 24);
    EXPECT_LE(map->sizeZ, 6);

    ASSERT_FALSE(src.keys.empty());
    game.endState = PLAYING;
    for (size_t k = 0; k < src.keys.size(); k++) {
      const int code = scancode(src.keys[k]);
      ASSERT_GE(code, 0) << src.keys[k];
      // As the play loop: the world settles and the end is tested before
      // every key; the attempt must still be on.
      ASSERT_TRUE(game.beginTurn()) << "the attempt ended before key " << (k + 1) << " of "
                                    << src.keys.size() << ": end state " << int(game.endState);
      ASSERT_TRUE(game.handleKey(code));
    }
    game.beginTurn();
    EXPECT_EQ(game.endState, COMPLETED) << map->satisfiedCount << " of " << map->requirementCount;
    EXPECT_EQ(game.endReason, "Level completed.");
    EXPECT_EQ(game.levelMap->satisfiedCount, counts.marks);
  }
}

// The levels that teach a danger really have it: walking after the stacked
// boxes through the low gate of "Mind your head" kills the figure, where
// the recorded solution shoves instead.
TEST_F(StandardLevels, FollowingTheStackThroughTheGateKills) {
  const std::vector<Source> sources = readSources();
  auto it = std::find_if(sources.begin(), sources.end(),
                         [](const Source &s) { return s.name == "Mind your head"; });
  ASSERT_NE(it, sources.end());
  const int number = static_cast<int>(it - sources.begin()) + 1;
  std::vector<std::string> keys = it->keys;
  auto shove = std::find(keys.begin(), keys.end(), "SPACE");
  ASSERT_NE(shove, keys.end());
  *shove = *(shove - 1);  // one more step the same way instead of the shove
  keys.erase(shove + 1, keys.end());

  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  Game game;
  game.loadLevel(&pack, number);
  ASSERT_NE(game.player, nullptr);
  for (const std::string &k : keys) {
    ASSERT_TRUE(game.beginTurn());
    game.handleKey(scancode(k));
  }
  game.beginTurn();
  EXPECT_EQ(game.endState, DIED);
  EXPECT_EQ(game.endReason, "Something has fallen on his head.");
}

// ---- (d) the level tool plays the same game ----------------------------------

TEST_F(StandardLevels, TheLevelToolAgreesWithTheInProcessTurn) {
  const std::vector<Source> sources = readSources();
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  // First steps; the camera turns of Up the stairs; the lift, the shove,
  // and the last level.
  std::vector<int> levels = {1, 5, 6, 7, static_cast<int>(sources.size())};
  for (int n : levels) {
    ASSERT_LE(n, pack.levelCount);
    const Source &src = sources[n - 1];
    SCOPED_TRACE(src.file);
    Game game;
    game.loadLevel(&pack, n);
    ASSERT_NE(game.player, nullptr);
    for (const std::string &k : src.keys) {
      game.beginTurn();
      game.handleKey(scancode(k));
    }
    game.beginTurn();
    ASSERT_EQ(game.endState, COMPLETED);
    const std::string expected = "end=COMPLETED moves=" + std::to_string(game.player->moves) +
                                 " marks=" + std::to_string(game.levelMap->satisfiedCount) + "/" +
                                 std::to_string(game.levelMap->requirementCount);

    std::vector<std::string> args = {"play", committedPack, "--level", std::to_string(n)};
    args.insert(args.end(), src.keys.begin(), src.keys.end());
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH, args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string last = r.out;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, expected) << r.out;
    // The tool would say so if keys were left over after the end.
    EXPECT_EQ(r.out.find("ignored"), std::string::npos) << r.out;
  }
}

// ---- (c) the builder refuses bad sources ------------------------------------

const char *const goodLevel =
    "name Good\n"
    "layer 0\n"
    "  #  #  #  #\n"
    "layer 1\n"
    "  P  B  M  .\n"
    "solution UP UP\n";

std::string numbered(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-good.lvl", i);
  return buf;
}

struct BadCase {
  const char *what;
  std::string source;     // the text of bad.lvl, written beside good levels
  std::string where;      // expected start of the message: "bad.lvl:LINE" or "bad.lvl"
  std::string fragment;   // expected part of the message
};

TEST_F(StandardLevels, TheBuilderRefusesBadSourcesAndKeepsTheOldPack) {
  const std::vector<BadCase> cases = {
      {"unknown object", "name Bad\nlayer 0\n  #  #  #  #\nlayer 1\n  P  B  Q  .\nsolution UP\n",
       "bad.lvl:5", "unknown object 'Q'"},
      {"plain floor", "name Bad\nlayer 0\n  F  F\nlayer 1\n  P  M\nsolution UP\n", "bad.lvl:3",
       "plain floor"},
      {"lone dot in a token", "name Bad\nlayer 0\n  #  #\nlayer 1\n  P  .M\nsolution UP\n", "bad.lvl:5",
       "'.' stands alone"},
      {"ragged rows", "name Bad\nlayer 0\n  #  #  #\n  #  #\nlayer 1\n  P  B  M\n  .  .  .\nsolution UP UP\n",
       "bad.lvl:4", "this row has 2 cells, the first row has 3"},
      {"layers of different depth",
       "name Bad\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP UP\n", "bad.lvl:7",
       "layer 1 has 1 rows, layer 0 has 2"},
      {"layers out of order", "name Bad\nlayer 1\n  #  #\nsolution UP\n", "bad.lvl:2", "expected 'layer 0'"},
      {"missing name", "layer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP UP\n", "bad.lvl",
       "no 'name' line"},
      {"empty name", "name   \nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP UP\n", "bad.lvl:1",
       "the name is empty"},
      {"name too long", "name " + std::string(40, 'n') + "\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP UP\n",
       "bad.lvl:1", "the name has 40 characters"},
      {"second name", "name A\nname B\nlayer 0\n  #\n", "bad.lvl:2", "a second name"},
      {"stray line", "name Bad\nsize 3 3\n", "bad.lvl:2", "unexpected 'size'"},
      {"no figure", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  .  B  M\nsolution UP\n", "bad.lvl", "no figure"},
      {"two figures", "name Bad\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\n  .  P  .\nsolution UP UP\n",
       "bad.lvl:7", "a second figure at (1, 1, 1)"},
      {"no mark", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  .\nsolution UP\n", "bad.lvl", "no mark"},
      {"every mark covered", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  MB  .\nsolution UP\n", "bad.lvl",
       "every mark already carries a box"},
      {"something on a box", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  BM  M\nsolution UP\n", "bad.lvl:5",
       "nothing can lie on a box"},
      {"something in a wall", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  #B  M\nsolution UP\n", "bad.lvl:5",
       "a wall fills its cell"},
      {"box on stairs", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  nB  M\nsolution UP\n", "bad.lvl:5",
       "only the figure can stand on stairs"},
      {"four objects", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  MMMB  M\nsolution UP\n", "bad.lvl:5",
       "at most three objects"},
      {"floating box", "name Bad\nlayer 0\n  #  .  #\nlayer 1\n  P  B  M\nsolution UP UP\n", "bad.lvl:5",
       "the box at (1, 0, 1) floats"},
      {"grid too wide", "name Bad\nlayer 0\n  " + [] { std::string r; for (int i = 0; i < 24; i++) r += "# "; return r; }() +
       "\nlayer 1\n  P  B  M" + [] { std::string r; for (int i = 3; i < 24; i++) r += " ."; return r; }() + "\nsolution UP UP\n",
       "bad.lvl:3", "width plus depth must be at most 24"},
      {"too many layers", "name Bad\nlayer 0\n #\nlayer 1\n #\nlayer 2\n #\nlayer 3\n #\nlayer 4\n #\nlayer 5\n P\n",
       "bad.lvl:13", "at most 6 fit"},
      {"unknown key", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP\nsolution UP ESC\n",
       "bad.lvl:7", "unknown key 'ESC'"},
      {"no solution", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\n", "bad.lvl", "no 'solution' line"},
      {"solution falls short", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP\n",
       "bad.lvl:6", "does not complete the level: after its 1 keys it is still playing, 0 of 1 marks"},
      {"solution goes on after the end",
       "name Bad\nlayer 0\n  #  #  #  #\nlayer 1\n  P  B  M  .\nsolution UP\nsolution UP UP\n", "bad.lvl:7",
       "ends after key 2 (UP) of 3: completed"},
      {"figure dies on the way",
       "name Bad\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\n  .  .  M\nlayer 2\n  .  B  #\n  .  .  .\n"
       "solution UP UP UP\n",
       "bad.lvl:11", "the attempt ends after key 2 (UP) of 3: the figure died, 1 of 2 marks covered"},
  };

  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    lvbytes::TempDir src, out;
    src.write("01-good.lvl", goodLevel);
    src.write("bad.lvl", c.source);
    // An older pack must survive a failed build untouched.
    out.write("standard.pck", "old pack");
    ProgramRun r = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("standard.pck")}, out);
    EXPECT_EQ(r.status, 1) << r.err;
    // The first line names the file and line, and says what is wrong.
    const std::string where = root(src) + "/" + c.where + ": ";
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.compare(0, where.size(), where), 0) << "expected '" << where << "...' in:\n" << r.err;
    EXPECT_NE(first.find(c.fragment), std::string::npos) << "expected '" << c.fragment << "' in:\n" << r.err;
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
    EXPECT_EQ(lvbytes::readFile(out.path("standard.pck")), "old pack");
    EXPECT_EQ(filesIn(out.path("")), std::vector<std::string>{"standard.pck"});
  }
}

TEST_F(StandardLevels, TheBuilderTakesAtMostTenLevels) {
  lvbytes::TempDir src, out;
  for (int i = 1; i <= 10; i++) src.write(numbered(i), goodLevel);
  ProgramRun ten = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("ten.pck")}, out);
  ASSERT_EQ(ten.status, 0) << ten.err;
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(out.path("ten.pck")), 0);
  EXPECT_EQ(pack.levelCount, 10);

  src.write(numbered(11), goodLevel);
  ProgramRun eleven = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("eleven.pck")}, out);
  EXPECT_EQ(eleven.status, 1);
  EXPECT_NE(eleven.err.find(root(src) + "/11-good.lvl: level 11; a pack holds at most 10 levels"),
            std::string::npos)
      << eleven.err;
  EXPECT_FALSE(std::filesystem::exists(out.path("eleven.pck")));
}

// Every problem of every file is reported in one run, each file with its
// first problem, so a designer sees them all at once.
TEST_F(StandardLevels, TheBuilderReportsEveryBrokenFile) {
  lvbytes::TempDir src, out;
  src.write("01-a.lvl", "name A\nlayer 0\n  #  #\nlayer 1\n  P  Q\n");
  src.write("02-b.lvl", goodLevel);
  src.write("03-c.lvl", "layer 0\n  #\n");
  ProgramRun r = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("p.pck")}, out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(root(src) + "/01-a.lvl:5: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(root(src) + "/03-c.lvl: no 'name' line"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("02-b.lvl"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 problems"), std::string::npos) << r.err;
}

TEST_F(StandardLevels, TheBuilderNeedsSomeSources) {
  lvbytes::TempDir src, out;
  ProgramRun none = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("p.pck")}, out);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("holds no level source"), std::string::npos) << none.err;
  ProgramRun missing = runProgram(ISOBOX_MKLEVELS, {"--src", src.path("nowhere"), "--out", out.path("p.pck")}, out);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere: cannot be read"), std::string::npos) << missing.err;
  src.write("01-good.lvl", goodLevel);
  ProgramRun noDir = runProgram(ISOBOX_MKLEVELS, {"--src", root(src), "--out", out.path("gone/p.pck")}, out);
  EXPECT_EQ(noDir.status, 1);
  EXPECT_NE(noDir.err.find("gone: no such directory"), std::string::npos) << noDir.err;
  ProgramRun badArg = runProgram(ISOBOX_MKLEVELS, {"--frobnicate"}, out);
  EXPECT_NE(badArg.status, 0);
  EXPECT_NE(badArg.err.find("--frobnicate"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out.path("p.pck")));
}

}  // namespace
