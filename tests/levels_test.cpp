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

#include "levelTool/levelfile.h"
#include "levelTool/solver.h"
#include "levelio/levelio.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "support/game_state.h"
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

using lvbytes::filesIn;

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

// The levels that teach a danger really have it: in "Mind your head" a
// step after a box, where the recorded solution shoves it through a gate,
// kills the figure; and in "Sideways" a step where it shoves is refused.
// Each shove of the solution is tried as one more step the same way.
struct Variant {
  int8_t end;
  std::string reason;
  int moves;
};

std::vector<Variant> stepInsteadOfEachShove(const Source &src, int number, const std::string &pack) {
  std::vector<Variant> out;
  for (size_t i = 1; i < src.keys.size(); i++) {
    if (src.keys[i] != "SPACE" || src.keys[i - 1] == "SPACE") continue;
    std::vector<std::string> keys(src.keys.begin(), src.keys.begin() + static_cast<long>(i) + 1);
    keys.back() = keys[i - 1];
    LevelManager manager;
    if (manager.attachToLevelPack(pack) != 0) return out;
    Game game;
    game.loadLevel(&manager, number);
    if (!game.player) return out;
    int movesBefore = 0;
    for (size_t k = 0; k < keys.size() && game.beginTurn(); k++) {
      if (k + 1 == keys.size()) movesBefore = game.player->moves;
      game.handleKey(scancode(keys[k]));
    }
    game.beginTurn();
    out.push_back(Variant{game.endState, game.endReason, game.player->moves - movesBefore});
  }
  return out;
}

TEST_F(StandardLevels, WhereTheSolutionsShoveAStepWouldKillOrBeRefused) {
  const std::vector<Source> sources = readSources();
  auto numberOf = [&](const std::string &name) {
    auto it = std::find_if(sources.begin(), sources.end(), [&](const Source &s) { return s.name == name; });
    return it == sources.end() ? 0 : static_cast<int>(it - sources.begin()) + 1;
  };
  const int head = numberOf("Mind your head"), sideways = numberOf("Sideways");
  ASSERT_GT(head, 0);
  ASSERT_GT(sideways, 0);

  int deaths = 0;
  for (const Variant &v : stepInsteadOfEachShove(sources[head - 1], head, committedPack))
    if (v.end == DIED) {
      deaths++;
      EXPECT_EQ(v.reason, "Something has fallen on his head.");
    }
  EXPECT_GE(deaths, 2) << "both gates of Mind your head should be deadly to walk through";

  // On the stairs the first shoves are the only way: a step sideways off
  // them is refused and not counted.
  const std::vector<Variant> side = stepInsteadOfEachShove(sources[sideways - 1], sideways, committedPack);
  ASSERT_GE(side.size(), 2u);
  EXPECT_EQ(side[0].end, PLAYING);
  EXPECT_EQ(side[0].moves, 0);
  EXPECT_EQ(side[1].end, PLAYING);
  EXPECT_EQ(side[1].moves, 0);
}

// ---- (c) the solver's fewest moves --------------------------------------------

// The fewest moves of every level, as docs/levels.md lists them: the table
// rows "| N | Name | teaches | moves | ..." in level order.
std::vector<int> documentedMoves() {
  std::istringstream in(lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/docs/levels.md"));
  std::vector<int> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    if (cells.size() < 4 || cells[0] != std::to_string(out.size() + 1)) continue;
    out.push_back(std::atoi(cells[3].c_str()));
  }
  return out;
}

TEST_F(StandardLevels, TheSolverSolvesEveryLevelAndEachIsHarderThanTheOneBefore) {
  const std::vector<int> documented = documentedMoves();
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  ASSERT_EQ(static_cast<int>(documented.size()), pack.levelCount)
      << "docs/levels.md lists every level with its fewest moves";
  int before = 0;
  for (int n = 1; n <= pack.levelCount; n++) {
    SCOPED_TRACE("level " + std::to_string(n) + " " + pack.levelNames[n - 1]);
    levelTool::ChosenLevel level;
    std::string why;
    ASSERT_TRUE(levelTool::chooseLevel(committedPack, n, &level, &why)) << why;
    levelTool::SolveOptions options;
    options.maxStates = 5000000;
    const levelTool::SolveResult r = levelTool::solveLevel(level.record, options);
    ASSERT_EQ(r.status, levelTool::SolveResult::SOLVED) << r.why;
    EXPECT_EQ(r.moves, documented[n - 1]);
    EXPECT_GT(r.moves, before) << "a level needs more moves than the one before it";
    before = r.moves;

    // The solution, replayed in the play loop's order, completes the level
    // on its last key with the moves the solver counted.
    Game game;
    game.loadLevel(&pack, n);
    ASSERT_NE(game.player, nullptr);
    game.endState = PLAYING;
    for (size_t k = 0; k < r.keys.size(); k++) {
      ASSERT_TRUE(game.beginTurn()) << "ended before key " << (k + 1);
      game.handleKey(r.keys[k]);
    }
    game.beginTurn();
    EXPECT_EQ(game.endState, COMPLETED);
    EXPECT_EQ(game.player->moves, r.moves);
    // No recorded solution does better than the solver.
    const std::vector<Source> sources = readSources();
    Game recorded;
    recorded.loadLevel(&pack, n);
    for (const std::string &k : sources[n - 1].keys) {
      recorded.beginTurn();
      recorded.handleKey(scancode(k));
    }
    recorded.beginTurn();
    EXPECT_GE(recorded.player->moves, r.moves);
  }
}

// ---- (d) the level tool plays the same game ----------------------------------

TEST_F(StandardLevels, TheLevelToolAgreesWithTheInProcessTurn) {
  const std::vector<Source> sources = readSources();
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  // First steps; the shoves from the stairs; the lift; the ditch; and the
  // last level.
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

// ---- (e) every move of every solution can be taken back and made again ------

TEST_F(StandardLevels, EverySolutionIsTakenBackToTheStartAndMadeAgainToTheEnd) {
  const std::vector<Source> sources = readSources();
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(committedPack), 0);
  for (int n = 1; n <= pack.levelCount; n++) {
    SCOPED_TRACE("level " + std::to_string(n) + " " + sources[n - 1].file);
    Game game;
    game.loadLevel(&pack, n);
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    std::vector<gamestate::State> way = {gamestate::of(game)};
    for (const std::string &k : sources[n - 1].keys)
      if (attempt.press(scancode(k)) == Attempt::MOVED) way.push_back(gamestate::of(game));
    ASSERT_EQ(game.endState, COMPLETED);
    ASSERT_EQ(attempt.movesDone() + 1, way.size());

    for (size_t i = way.size() - 1; i > 0; i--) {
      ASSERT_EQ(attempt.press(KEY_U), Attempt::UNDONE) << "move " << i;
      ASSERT_EQ(gamestate::of(game), way[i - 1]) << "after taking back move " << i;
    }
    EXPECT_EQ(attempt.press(KEY_U), Attempt::NOTHING);
    for (size_t i = 1; i < way.size(); i++) {
      ASSERT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::REDONE) << "move " << i;
      ASSERT_EQ(gamestate::of(game), way[i]) << "after making move " << i << " again";
    }
    EXPECT_EQ(game.endState, COMPLETED) << "the last redo completes the level";

    // Taken back to the start, the world plays the solution again as it
    // did from a fresh read.
    while (attempt.press(KEY_BACKSPACE) == Attempt::UNDONE) {
    }
    size_t step = 1;
    for (const std::string &k : sources[n - 1].keys) {
      if (attempt.press(scancode(k)) != Attempt::MOVED) continue;
      EXPECT_EQ(gamestate::of(game), way[step++]);
    }
    EXPECT_EQ(game.endState, COMPLETED);
  }
}

}  // namespace
