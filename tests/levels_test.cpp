// The game's level packs, the standard one and the challenges: rebuilt from
// their sources they give the committed bytes, every level is completed by
// its recorded solution in the game's own turn, the solver finds every
// level's fewest moves as docs/levels.md lists them, and the level tool
// agrees with the in-process turn.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "levelTool/levelfile.h"
#include "levelio/pack.h"
#include "levelio/sentences.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/game_state.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

// One committed pack and what it is built from and documented by.
struct PackCase {
  const char *label;    // for the test names
  std::string sources;  // the folder of its text sources
  std::string pack;     // the committed pack
  std::string title;    // the --title of its build command
  std::string heading;  // the docs/levels.md section with its table
  long maxStates;       // enough for the solver on its hardest level
};

// gtest shows the parameter in test lists and failures: its label.
void PrintTo(const PackCase &p, std::ostream *os) { *os << p.label; }

const std::string top = ISOBOX_SOURCE_DIR;
const PackCase standardPack = {"Standard", top + "/levels/src", top + "/levels/standard.pck",
                               "isobox standard levels", "## The standard levels", 5000000};
const PackCase challengePack = {"Challenge", top + "/levels/challenge", top + "/levels/challenge.pck",
                                "isobox challenges", "## The challenge levels", 40000000};

using lvbytes::ProgramRun;
using lvbytes::runProgram;

using lvbytes::filesIn;

// What the tests need of a source, read here on its own so that the
// builder's reader is not checked against itself: the name, the hint (its
// 'hint' line, written bare) and the keys.
struct Source {
  std::string file, name, hint;
  std::vector<std::string> keys;
};

std::vector<Source> readSources(const std::string &sourceDir) {
  std::vector<Source> out;
  for (const std::string &f : filesIn(sourceDir)) {
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".lvl") != 0) continue;
    Source s;
    s.file = f;
    std::istringstream in(lvbytes::readFile(sourceDir + "/" + f));
    std::string line;
    const std::string hintMark = "hint ";
    while (std::getline(in, line)) {
      if (line.rfind(hintMark, 0) == 0) {
        s.hint = line.substr(hintMark.size());
        s.hint.erase(s.hint.find_last_not_of(" \r") + 1);
        continue;
      }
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

// The checks that hold for every committed pack.
class LevelPacks : public ::testing::TestWithParam<PackCase> {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
  lvbytes::TempDir dir;
};

// ---- (a) the committed pack is what the sources give ------------------------

// The command of docs/levels.md, with the sources in file name order.
std::vector<std::string> buildArgs(const PackCase &p, const std::string &out) {
  std::vector<std::string> args = {"build"};
  for (const std::string &f : filesIn(p.sources))
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".lvl") == 0) args.push_back(p.sources + "/" + f);
  args.insert(args.end(), {"-o", out, "--title", p.title});
  return args;
}

TEST_P(LevelPacks, RebuildingFromTheSourcesGivesTheCommittedBytes) {
  const PackCase &p = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The build proves every level's fewest moves: for the challenges that is
  // millions of states a level, many minutes under AddressSanitizer; the
  // plain build rebuilds the same pack.
  if (std::string(p.label) == challengePack.label)
    GTEST_SKIP() << "too slow under AddressSanitizer; the plain build covers it";
#endif
  const std::string committed = lvbytes::readFile(p.pack);
  ASSERT_FALSE(committed.empty()) << p.pack;
  const std::string index = p.pack.substr(0, p.pack.size() - 4) + ".hints";
  const std::string committedHints = lvbytes::readFile(index);
  ASSERT_FALSE(committedHints.empty()) << index;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH, buildArgs(p, dir.path("out.pck")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // No warning either: every level fits the screen and has work to do.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(lvbytes::readFile(dir.path("out.pck")) == committed)
        << p.pack << " is not what " << p.sources << " gives: rebuild it as docs/levels.md says";
    EXPECT_EQ(lvbytes::readFile(dir.path("out.hints")), committedHints)
        << index << " is not what " << p.sources << " gives: rebuild the pack as docs/levels.md says";
    // Nothing but the pack and its hints is left behind: no scratch
    // record, no half pack.
    EXPECT_EQ(filesIn(dir.path("")), (std::vector<std::string>{"out.hints", "out.pck"}));
  }
  // The game finds every level's sentence beside the committed pack.
  const std::vector<Source> sources = readSources(p.sources);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(p.pack), 0);
  LevelSentences hints;
  std::string problem;
  ASSERT_TRUE(hints.load(p.pack, pack, &problem)) << problem;
  ASSERT_EQ(static_cast<int>(sources.size()), pack.levelCount);
  for (int n = 1; n <= pack.levelCount; n++) EXPECT_EQ(hints.of(n), sources[n - 1].hint) << "level " << n;
}

TEST_P(LevelPacks, TheRecordOfOneLevelIsTheOneInThePack) {
  const PackCase &p = GetParam();
  const std::vector<Source> sources = readSources(p.sources);
  ASSERT_FALSE(sources.empty());
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(p.pack), 0);
  const std::string bytes = lvbytes::readFile(p.pack);
  for (size_t i = 0; i < sources.size(); i++) {
    SCOPED_TRACE(sources[i].file);
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH,
                              {"build", p.sources + "/" + sources[i].file, "--record", "-o", dir.path("one")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = lvbytes::readFile(dir.path("one"));
    const size_t at = static_cast<size_t>(pack.levelOffsets[i]);
    ASSERT_LE(at + record.size(), bytes.size());
    EXPECT_TRUE(bytes.compare(at, record.size(), record) == 0);
  }
}

// ---- (b) every level is completed by its solution, on its last key ----------

TEST_P(LevelPacks, EveryLevelIsCompletedByItsSolutionOnTheLastKey) {
  const PackCase &p = GetParam();
  const std::vector<Source> sources = readSources(p.sources);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(p.pack), 0);
  EXPECT_EQ(pack.packTitle, p.title);
  ASSERT_EQ(pack.levelCount, static_cast<int>(sources.size()));
  // Ten levels each: the whole pack, "Exit" included, on the menu's one
  // screen without scrolling.
  EXPECT_EQ(pack.levelCount, 10);

  for (int n = 1; n <= pack.levelCount; n++) {
    const Source &src = sources[n - 1];
    SCOPED_TRACE("level " + std::to_string(n) + " " + src.file);
    EXPECT_EQ(pack.levelNames[n - 1], src.name);
    EXPECT_LE(src.name.size(), 39u);
    // One sentence of hint, short enough for the help screen.
    EXPECT_FALSE(src.hint.empty()) << "no 'hint' line";
    EXPECT_LE(src.hint.size(), maxHintLength);
    EXPECT_EQ(src.hint.back(), '.') << src.hint;
    EXPECT_EQ(src.hint.find(". "), std::string::npos) << "one sentence: " << src.hint;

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
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    for (size_t k = 0; k < src.keys.size(); k++) {
      const int code = scancode(src.keys[k]);
      ASSERT_GE(code, 0) << src.keys[k];
      // The attempt must still be on before every key.
      ASSERT_TRUE(attempt.playing()) << "the attempt ended before key " << (k + 1) << " of "
                                     << src.keys.size() << ": end state " << int(game.endState);
      attempt.press(code);
    }
    EXPECT_EQ(game.endState, COMPLETED) << map->satisfiedCount << " of " << map->requirementCount;
    EXPECT_EQ(game.endReason, "Level completed.");
    EXPECT_EQ(game.levelMap->satisfiedCount, counts.marks);
  }
}

// The levels that teach a rule really have it: in "Mind your head" a step
// after a box, where the recorded solution shoves it through a gate, kills
// the figure; in "Sideways" a step where it shoves is refused; and in "Step
// down" the figure, once down, cannot step back up where it came from.
// Each shove of the solution is tried as one more step the same way.
struct Variant {
  int8_t end;
  std::string reason;
  int moves;
};

// Plays keys on level `number` of `pack` as the play loop does and returns
// the game, settled after the last key; `movesBefore` gets the move count
// before the last key.
struct Played {
  std::unique_ptr<LevelManager> manager;
  std::unique_ptr<Game> game;
  int movesBefore = 0;
};

Played play(const std::string &pack, int number, const std::vector<std::string> &keys) {
  Played p;
  p.manager = std::make_unique<LevelManager>();
  p.game = std::make_unique<Game>();
  if (p.manager->attachToLevelPack(pack) != 0) return p;
  p.game->loadLevel(p.manager.get(), number);
  if (!p.game->player) return p;
  Attempt attempt(*p.game);
  bool going = attempt.begin();
  for (size_t k = 0; k < keys.size() && going; k++) {
    if (k + 1 == keys.size()) p.movesBefore = p.game->player->moves;
    going = attempt.play(scancode(keys[k]));
  }
  return p;
}

std::vector<Variant> stepInsteadOfEachShove(const Source &src, int number, const std::string &pack) {
  std::vector<Variant> out;
  for (size_t i = 1; i < src.keys.size(); i++) {
    if (src.keys[i] != "SPACE" || src.keys[i - 1] == "SPACE") continue;
    std::vector<std::string> keys(src.keys.begin(), src.keys.begin() + static_cast<long>(i) + 1);
    keys.back() = keys[i - 1];
    Played p = play(pack, number, keys);
    if (!p.game->player) return out;
    out.push_back(Variant{p.game->endState, p.game->endReason, p.game->player->moves - p.movesBefore});
  }
  return out;
}

int numberOf(const std::vector<Source> &sources, const std::string &name) {
  auto it = std::find_if(sources.begin(), sources.end(), [&](const Source &s) { return s.name == name; });
  return it == sources.end() ? 0 : static_cast<int>(it - sources.begin()) + 1;
}

TEST_F(StandardLevels, WhereTheSolutionsShoveAStepWouldKillOrBeRefused) {
  const std::vector<Source> sources = readSources(standardPack.sources);
  const int head = numberOf(sources, "Mind your head"), sideways = numberOf(sources, "Sideways");
  ASSERT_GT(head, 0);
  ASSERT_GT(sideways, 0);

  int deaths = 0;
  for (const Variant &v : stepInsteadOfEachShove(sources[head - 1], head, standardPack.pack))
    if (v.end == DIED) {
      deaths++;
      EXPECT_EQ(v.reason, "Something has fallen on his head.");
    }
  EXPECT_GE(deaths, 1) << "the gate of Mind your head should be deadly to walk through";

  // On the stairs the first shoves are the only way: a step sideways off
  // them is refused and not counted.
  const std::vector<Variant> side = stepInsteadOfEachShove(sources[sideways - 1], sideways, standardPack.pack);
  ASSERT_GE(side.size(), 2u);
  EXPECT_EQ(side[0].end, PLAYING);
  EXPECT_EQ(side[0].moves, 0);
  EXPECT_EQ(side[1].end, PLAYING);
  EXPECT_EQ(side[1].moves, 0);
}

TEST_F(StandardLevels, OnceDownTheFigureCannotStepBackUp) {
  const std::vector<Source> sources = readSources(standardPack.sources);
  const int n = numberOf(sources, "Step down");
  ASSERT_GT(n, 0);
  const std::vector<std::string> &keys = sources[n - 1].keys;
  static const std::map<std::string, std::string> back = {
      {"LEFT", "RIGHT"}, {"RIGHT", "LEFT"}, {"UP", "DOWN"}, {"DOWN", "UP"}};
  // The first key of the solution after which the figure stands lower.
  for (size_t i = 1; i <= keys.size(); i++) {
    const std::vector<std::string> upTo(keys.begin(), keys.begin() + static_cast<long>(i));
    Played before = play(standardPack.pack, n, std::vector<std::string>(upTo.begin(), upTo.end() - 1));
    Played after = play(standardPack.pack, n, upTo);
    ASSERT_NE(after.game->player, nullptr);
    const Cell *was = before.game->player->cell, *now = after.game->player->cell;
    if (now->z >= was->z) continue;
    SCOPED_TRACE("key " + std::to_string(i) + " " + keys[i - 1]);
    EXPECT_EQ(now->z, was->z - 2) << "two layers down, in one step off the platform";
    EXPECT_EQ(after.game->endState, PLAYING) << "and alive";
    ASSERT_TRUE(back.count(keys[i - 1]));
    // Turn round (the first press) and step back (the second): refused.
    std::vector<std::string> tried = upTo;
    tried.insert(tried.end(), 2, back.at(keys[i - 1]));
    Played again = play(standardPack.pack, n, tried);
    EXPECT_EQ(again.game->endState, PLAYING);
    EXPECT_EQ(again.game->player->moves, after.game->player->moves);
    const Cell *stays = again.game->player->cell;
    EXPECT_EQ(std::vector<int>({stays->x, stays->y, stays->z}), std::vector<int>({now->x, now->y, now->z}));
    return;
  }
  FAIL() << "the solution of Step down never steps down";
}

// The keys of a recorded solution after which the figure, on the same
// layer as before and above the ground, stands on a box, while one box
// fewer is on that layer and one more on the layer below: a stack's top box
// pushed off from a terrace at its height, the box under it staying.
int terracePushes(const std::string &pack, int number, const std::vector<std::string> &keys) {
  auto boxesOn = [](const LevelMap *map, int z) {
    int count = 0;
    for (int x = 0; x < map->sizeX; x++)
      for (int y = 0; y < map->sizeY; y++) {
        const Cell *c = map->cells[x][y][z];
        count += c->count > 0 && c->topObj()->ofClass("Box");
      }
    return count;
  };
  int pushes = 0;
  for (size_t i = 1; i <= keys.size(); i++) {
    Played before = play(pack, number, std::vector<std::string>(keys.begin(), keys.begin() + long(i) - 1));
    Played after = play(pack, number, std::vector<std::string>(keys.begin(), keys.begin() + long(i)));
    const Player *was = before.game->player, *now = after.game->player;
    if (!was || !now || after.game->endState == DIED) continue;
    const int z = now->cell->z;
    if (was->cell->z != z || z < 2 || !now->standingOn || !now->standingOn->ofClass("Box")) continue;
    if (boxesOn(after.game->levelMap, z) == boxesOn(before.game->levelMap, z) - 1 &&
        boxesOn(after.game->levelMap, z - 1) == boxesOn(before.game->levelMap, z - 1) + 1)
      pushes++;
  }
  return pushes;
}

// "Mind your head" teaches it for the stack that no gate is left for, and
// "Portcullis", whose hint tells it, splits both its stacks that way.
TEST_F(StandardLevels, FromATerraceOnlyTheTopBoxOfAStackIsPushedOff) {
  const std::vector<Source> standard = readSources(standardPack.sources), challenges = readSources(challengePack.sources);
  const struct {
    const PackCase &pack;
    const std::vector<Source> &sources;
    const char *level;
    int pushes;
  } cases[] = {{standardPack, standard, "Mind your head", 1}, {challengePack, challenges, "Portcullis", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level);
    const int n = numberOf(c.sources, c.level);
    ASSERT_GT(n, 0);
    EXPECT_EQ(terracePushes(c.pack.pack, n, c.sources[n - 1].keys), c.pushes);
  }
}

// The traps that docs/levels.md describes for the challenge levels: after
// the wrong early moves the attempt is still on, nothing looks lost, and yet
// no solution is left (the level tool saves the position the keys leave).
TEST_F(StandardLevels, EveryChallengeTrapLeavesNoSolution) {
  const std::vector<Source> sources = readSources(challengePack.sources);
  struct Trap {
    std::string level, what;
    std::vector<std::string> keys;
  };
  const std::vector<Trap> traps = {
      {"Point of no return", "stepping down at once",
       {"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT"}},
      {"The pillar", "lifting the first box at the left-hand place",
       {"UP", "UP", "UP", "UP", "LEFT", "LEFT", "DOWN", "DOWN", "RIGHT", "RIGHT", "DOWN", "DOWN", "LEFT", "LEFT",
        "SPACE"}},
      {"Over the edge", "a bridge over the ditch", {"UP", "UP", "LEFT", "LEFT", "LEFT", "LEFT", "LEFT", "UP", "UP", "UP", "UP"}},
      {"Two pillars", "lifting a box between the pillars",
       {"UP", "UP", "UP", "LEFT", "LEFT", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "DOWN", "DOWN", "LEFT", "LEFT",
        "SPACE"}},
      {"Colonnade", "lifting a box between the pillars",
       {"UP", "UP", "UP", "LEFT", "LEFT", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "DOWN", "DOWN", "LEFT", "LEFT",
        "SPACE"}},
  };
  for (const Trap &t : traps) {
    SCOPED_TRACE(t.level + ": " + t.what);
    const int n = numberOf(sources, t.level);
    ASSERT_GT(n, 0);
    std::vector<std::string> args = {"play", challengePack.pack, "--level", std::to_string(n), "--save", dir.path("trap")};
    args.insert(args.end(), t.keys.begin(), t.keys.end());
    ProgramRun r = runProgram(ISOBOX_TOOL_PATH, args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The attempt goes on: nothing has ended it.
    EXPECT_NE(r.out.find("end=PLAYING"), std::string::npos) << r.out;
    solver::SolveOptions options;
    options.maxStates = 3000000;
    const solver::SolveResult after = solver::solveLevel(lvbytes::readFile(dir.path("trap")), options);
    EXPECT_EQ(after.status, solver::SolveResult::NO_SOLUTION) << after.moves << " moves still solve it";
  }
}

// ---- (c) the solver's fewest moves --------------------------------------------

// The fewest moves of every level, as docs/levels.md lists them: the table
// rows "| N | Name | what | moves | ..." in level order, in the section that
// starts with `heading` (up to the next heading of the same depth).
std::vector<int> documentedMoves(const std::string &heading) {
  std::istringstream in(lvbytes::readFile(top + "/docs/levels.md"));
  std::vector<int> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inside = line == heading;
    if (!inside || line.rfind("| ", 0) != 0) continue;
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

TEST_P(LevelPacks, TheSolverSolvesEveryLevelAndEachIsHarderThanTheOneBefore) {
  const PackCase &p = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // Its hardest levels take the plain search millions of states, many
  // minutes under AddressSanitizer; the plain build solves the same pack.
  if (std::string(p.label) == challengePack.label)
    GTEST_SKIP() << "too slow under AddressSanitizer; the plain build covers it";
#endif
  const std::vector<int> documented = documentedMoves(p.heading);
  const std::vector<Source> sources = readSources(p.sources);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(p.pack), 0);
  ASSERT_EQ(static_cast<int>(documented.size()), pack.levelCount)
      << "docs/levels.md lists every level with its fewest moves under " << p.heading;
  ASSERT_EQ(static_cast<int>(sources.size()), pack.levelCount);
  LevelSentences index;
  std::string problem;
  ASSERT_TRUE(index.load(p.pack, pack, &problem)) << problem;
  int before = 0;
  for (int n = 1; n <= pack.levelCount; n++) {
    SCOPED_TRACE("level " + std::to_string(n) + " " + pack.levelNames[n - 1]);
    levelTool::ChosenLevel level;
    std::string why;
    ASSERT_TRUE(levelTool::chooseLevel(p.pack, n, &level, &why)) << why;
    solver::SolveOptions options;
    options.maxStates = p.maxStates;
    const solver::SolveResult r = solver::solveLevel(level.record, options);
    ASSERT_EQ(r.status, solver::SolveResult::SOLVED) << r.why;
    EXPECT_EQ(r.moves, documented[n - 1]);
    // The index beside the pack carries the same figure for the menu.
    EXPECT_EQ(index.fewest(n), r.moves);
    EXPECT_GT(r.moves, before) << "a level needs more moves than the one before it";
    before = r.moves;

    // The solution, replayed in the play loop's order, completes the level
    // on its last key with the moves the solver counted.
    Game game;
    game.loadLevel(&pack, n);
    ASSERT_NE(game.player, nullptr);
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    for (size_t k = 0; k < r.keys.size(); k++) {
      ASSERT_TRUE(attempt.playing()) << "ended before key " << (k + 1);
      attempt.press(r.keys[k]);
    }
    EXPECT_EQ(game.endState, COMPLETED);
    EXPECT_EQ(game.player->moves, r.moves);
    // No recorded solution does better than the solver.
    Played recorded = play(p.pack, n, sources[n - 1].keys);
    ASSERT_NE(recorded.game->player, nullptr);
    EXPECT_GE(recorded.game->player->moves, r.moves);
  }
}


// ---- (d) the level tool plays the same game ----------------------------------

TEST_F(StandardLevels, TheLevelToolAgreesWithTheInProcessTurn) {
  const std::vector<Source> sources = readSources(standardPack.sources);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(standardPack.pack), 0);
  // First steps; the shoves from the stairs; the lift; the ditch; and the
  // last level.
  const std::vector<int> levels = {1, numberOf(sources, "Sideways"), numberOf(sources, "Heave"),
                                   numberOf(sources, "Box bridge"), static_cast<int>(sources.size())};
  for (int n : levels) {
    ASSERT_GT(n, 0);
    ASSERT_LE(n, pack.levelCount);
    const Source &src = sources[n - 1];
    SCOPED_TRACE(src.file);
    Played played = play(standardPack.pack, n, src.keys);
    ASSERT_NE(played.game->player, nullptr);
    const Game &game = *played.game;
    ASSERT_EQ(game.endState, COMPLETED);
    const std::string expected = "end=COMPLETED moves=" + std::to_string(game.player->moves) +
                                 " marks=" + std::to_string(game.levelMap->satisfiedCount) + "/" +
                                 std::to_string(game.levelMap->requirementCount);

    std::vector<std::string> args = {"play", standardPack.pack, "--level", std::to_string(n)};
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

TEST_P(LevelPacks, EverySolutionIsTakenBackToTheStartAndMadeAgainToTheEnd) {
  const PackCase &p = GetParam();
  const std::vector<Source> sources = readSources(p.sources);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(p.pack), 0);
  for (int n = 1; n <= pack.levelCount; n++) {
    SCOPED_TRACE("level " + std::to_string(n) + " " + sources[n - 1].file);
    Game game;
    game.loadLevel(&pack, n);
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    // Undo goes from one counted move to the one before it: the states
    // right after each counted move are the steps of the way.
    std::vector<gamestate::State> way = {gamestate::of(game)};
    for (const std::string &k : sources[n - 1].keys) {
      const int moves = game.player->moves;
      attempt.press(scancode(k));
      if (game.player->moves != moves) way.push_back(gamestate::of(game));
    }
    ASSERT_EQ(game.endState, COMPLETED);
    ASSERT_EQ(static_cast<size_t>(game.player->moves) + 1, way.size());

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
      const int moves = game.player->moves;
      attempt.press(scancode(k));
      if (game.player->moves == moves) continue;
      ASSERT_LT(step, way.size());
      EXPECT_EQ(gamestate::of(game), way[step++]);
    }
    EXPECT_EQ(game.endState, COMPLETED);
  }
}

INSTANTIATE_TEST_SUITE_P(Packs, LevelPacks, ::testing::Values(standardPack, challengePack),
                         [](const ::testing::TestParamInfo<PackCase> &info) { return info.param.label; });

}  // namespace
