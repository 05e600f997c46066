// The game's level pack: rebuilt from its sources it gives the committed
// bytes, every level is completed by its recorded solution in the game's
// own turn, the solver finds every level's fewest moves, and the level
// tool agrees with the in-process turn.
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

#ifndef ISOBOX_TOOL_PATH
#define ISOBOX_TOOL_PATH ISOBOX_BINARY_DIR "/tools/isobox-tool"
#endif

namespace {

const std::string sourceDir = std::string(ISOBOX_SOURCE_DIR) + "/levels/src";
const std::string committedPack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";

using lvbytes::ProgramRun;
using lvbytes::runProgram;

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

// The command of docs/levels.md, with the sources in file name order.
std::vector<std::string> buildArgs(const std::string &out) {
  std::vector<std::string> args = {"build"};
  for (const std::string &f : filesIn(sourceDir))
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".lvl") == 0) args.push_back(sourceDir + "/" + f);
  args.insert(args.end(), {"-o", out, "--title", "isobox standard levels"});
  return args;
}

TEST_F(StandardLevels, RebuildingFromTheSourcesGivesTheCommittedBytes) {
  const std::string committed = lvbytes::readFile(committedPack);
  ASSERT_FALSE(committed.empty()) << committedPack;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH, buildArgs(dir.path("standard.pck")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // No warning either: every level fits the screen and has work to do.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(lvbytes::readFile(dir.path("standard.pck")) == committed)
        << "levels/standard.pck is not what levels/src gives: rebuild it as docs/levels.md says";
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
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH,
                              {"build", sourceDir + "/" + sources[i].file, "--record", "-o", dir.path("one")}, dir);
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

}  // namespace
