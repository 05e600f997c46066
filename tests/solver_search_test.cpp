// The solver's pruning and lower bound held against the plain search (the
// same fewest moves on the standard levels and on random small boards, flat
// and with layers, stairs and ledges), boxes that are dead and boxes that
// need another's help, the memory cap, the quick search, the same answer on
// any number of threads, and the calls the game makes: from a position, a
// hint, a dead-end check, cancelling.
#include <gtest/gtest.h>

#include <allegro.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "levelTool/keys.h"
#include "levelTool/levelfile.h"
#include "levelTool/xsbimport.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "solver/solver.h"
#include "solver/corral.h"
#include "solver/facts.h"
#include "solver/walk.h"
#include "solver/world.h"
#include "support/level_bytes.h"
#include "support/solution_replay.h"
#include "support/solver_checks.h"
#include "world/level.h"

using solver::SolveOptions;
using solver::SolveResult;
using solver::solveLevel;

using solverChecks::expectReplays;
using solverChecks::names;
using solverChecks::solvePlain;

namespace {

std::string record(const lvbytes::TextLevel &layers) { return lvbytes::recordFromText(layers).bytes(); }

std::string packLevel(int n) {
  levelTool::ChosenLevel chosen;
  std::string why;
  const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  EXPECT_TRUE(levelTool::chooseLevel(pack, n, &chosen, &why)) << why;
  return chosen.record;
}

// A level record played through an attempt, as the game plays it.
struct Played {
  Game game;
  std::unique_ptr<Attempt> attempt;
  explicit Played(const std::string &rec) {
    std::istringstream in(rec);
    game.levelMap = loadLevelFromStream(in, &game);
    if (!game.levelMap || !game.player) return;
    attempt = std::make_unique<Attempt>(game);
    attempt->begin();
  }
  bool ok() const { return attempt != nullptr; }
  solver::StartPosition here() const {
    solver::StartPosition p;
    EXPECT_TRUE(solver::currentPosition(*game.levelMap, &p));
    return p;
  }
};

std::string xsbRecord(const char *text) {
  XsbBoard board;
  std::string why;
  EXPECT_TRUE(readXsbBoard(text, 1, &board, &why)) << why;
  lvbytes::TempDir dir;
  EXPECT_TRUE(levelTool::writeXsbLevel(board, dir.path("board.lvl"), &why)) << why;
  return lvbytes::readFile(dir.path("board.lvl"));
}

// The settled start of a record and the facts the solver learns there.
struct Learnt {
  solver::World world;
  solver::World helper;  // a second world of the level, for the deadlock tests
  solver::Position start;
  solver::LevelFacts facts;
  explicit Learnt(const std::string &rec) {
    std::string why;
    EXPECT_TRUE(world.load(rec, &why)) << why;
    EXPECT_TRUE(helper.load(rec, &why)) << why;
    world.settle();
    world.read(&start);
    facts.learn(rec, start, [] { return false; });
  }
  uint32_t cell(int x, int y, int z) const {
    return static_cast<uint32_t>(x + world.map->sizeX * (y + world.map->sizeY * z));
  }
};

// The quick search (with `o`'s other options) solves the level, and its
// keys replay; the result in `*out` when asked for.
void expectQuickSolves(const std::string &rec, SolveOptions o = SolveOptions(), SolveResult *out = nullptr) {
  o.fast = true;
  const SolveResult f = solveLevel(rec, o);
  if (out) *out = f;
  ASSERT_EQ(f.status, SolveResult::SOLVED) << f.why;
  expectReplays(rec, f);
}

// The pruned search against the plain one on one level: the same outcome,
// the same fewest moves and keys, never more states, and the bound at the
// start never above the fewest moves.
void expectSameAsPlain(const std::string &rec, long maxStates, bool *solved = nullptr, bool quickToo = true) {
  SolveOptions plain, pruned;
  plain.maxStates = pruned.maxStates = maxStates;
  const SolveResult a = solvePlain(rec, plain);
  if (solved) *solved = a.status == SolveResult::SOLVED;
  if (a.status == SolveResult::LIMIT_REACHED) return;
  const SolveResult b = solveLevel(rec, pruned);
  ASSERT_EQ(b.status, a.status) << a.why << b.why;
  EXPECT_LE(b.statesExplored, a.statesExplored);
  if (a.status != SolveResult::SOLVED) return;
  EXPECT_EQ(b.moves, a.moves);
  EXPECT_EQ(b.keys.size(), a.keys.size());
  expectReplays(rec, b);
  Learnt l(rec);
  EXPECT_LE(l.facts.bound(l.start), static_cast<uint32_t>(a.moves));
  if (!quickToo) return;
  // Any solution at all: the quick search finds one too, and it replays.
  SolveResult f;
  expectQuickSolves(rec, SolveOptions(), &f);
  EXPECT_GE(f.moves, a.moves);
}

class SolverSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
};

}  // namespace

// One test per level of the pack, so that they run side by side.
class StandardLevel : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
};

TEST_P(StandardLevel, PrunedSearchFindsThePlainFewestMoves) {
  bool solved = false;
  // (The quick search on the pack is tested with the tool below.)
  expectSameAsPlain(packLevel(GetParam()), 5000000, &solved, false);
  EXPECT_TRUE(solved);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, StandardLevel, ::testing::Range(1, 11));

TEST_F(SolverSearch, ThePackHasTenLevels) {
  levelTool::ChosenLevel chosen;
  std::string why;
  const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  EXPECT_TRUE(levelTool::chooseLevel(pack, 10, &chosen, &why)) << why;
  EXPECT_FALSE(levelTool::chooseLevel(pack, 11, &chosen, &why)) << "a level more: add it to the range above";
}

// Random boards with a fixed seed: flat ones as the xsb import lays them
// out (ground walls, the play on the layer above), and ones with ledges a
// layer high, stairs, and a free layer on top, so that lifts, falls and
// standing on boxes all happen.
lvbytes::TextLevel randomBoard(std::mt19937 &rng, bool layered) {
  const int w = 4 + static_cast<int>(rng() % 2), h = 3;
  const int boxes = 1 + static_cast<int>(rng() % 2);
  const int layers = layered ? 4 : 2;
  lvbytes::TextLevel level(static_cast<size_t>(layers));
  std::vector<std::vector<std::vector<std::string>>> cells(
      static_cast<size_t>(layers), std::vector<std::vector<std::string>>(static_cast<size_t>(h),
                                                                         std::vector<std::string>(static_cast<size_t>(w), ".")));
  std::vector<int> top(static_cast<size_t>(w * h), 1);  // the layer the play stands on
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      cells[0][static_cast<size_t>(y)][static_cast<size_t>(x)] = "#";
      const unsigned roll = rng() % 100;
      if (roll < 12) {
        cells[1][static_cast<size_t>(y)][static_cast<size_t>(x)] = "#";
        top[static_cast<size_t>(y * w + x)] = -1;  // a wall
        if (layered) top[static_cast<size_t>(y * w + x)] = 2;  // a ledge to stand on
      } else if (layered && roll < 20) {
        cells[1][static_cast<size_t>(y)][static_cast<size_t>(x)] = std::string(1, "nesw"[rng() % 4]);
        top[static_cast<size_t>(y * w + x)] = -1;
      }
    }
  // Boxes start off the edge of the grid, where most would be stuck.
  std::vector<int> free;
  for (int i = 0; i < w * h; i++)
    if (top[static_cast<size_t>(i)] > 0) free.push_back(i);
  std::shuffle(free.begin(), free.end(), rng);
  std::stable_partition(free.begin(), free.end(), [&](int i) {
    const int x = i % w, y = i / w;
    return x == 0 || y == 0 || x == w - 1 || y == h - 1;
  });
  if (free.size() > static_cast<size_t>(boxes)) std::rotate(free.begin(), free.end() - boxes, free.end());
  if (static_cast<int>(free.size()) < 1 + 2 * boxes) return {};
  auto put = [&](int i, const std::string &what) {
    std::string &c = cells[static_cast<size_t>(top[static_cast<size_t>(i)])][static_cast<size_t>(i / w)]
                          [static_cast<size_t>(i % w)];
    c = c == "." ? what : c + what;
  };
  // The boxes from the back (inner cells), the figure and marks from the
  // front.
  for (int b = 0; b < boxes; b++) {
    put(free[static_cast<size_t>(b)], "B");
    put(free[static_cast<size_t>(boxes + 1 + b)], "M");
  }
  put(free[static_cast<size_t>(boxes)], "P");
  for (int z = 0; z < layers; z++)
    for (int y = 0; y < h; y++) {
      std::string row;
      for (int x = 0; x < w; x++) row += (x ? " " : "") + cells[static_cast<size_t>(z)][static_cast<size_t>(y)][static_cast<size_t>(x)];
      level[static_cast<size_t>(z)].push_back(row);
    }
  return level;
}

TEST_F(SolverSearch, PrunedSearchFindsThePlainFewestMovesOnRandomBoards) {
  std::mt19937 rng(20261221);
  int solvedFlat = 0, solvedLayered = 0, tried = 0;
  for (int i = 0; i < 100; i++) {
    const bool layered = i % 2 == 1;
    const lvbytes::TextLevel level = randomBoard(rng, layered);
    if (level.empty()) continue;
    std::ostringstream what;
    for (const auto &layer : level) {
      what << "layer:";
      for (const auto &row : layer) what << " [" << row << "]";
    }
    SCOPED_TRACE(what.str());
    bool solved = false;
    expectSameAsPlain(record(level), 100000, &solved);
    tried++;
    if (solved) (layered ? solvedLayered : solvedFlat)++;
  }
  // The boards are not all trivial or all impossible.
  EXPECT_GE(solvedFlat, 10);
  EXPECT_GE(solvedLayered, 10);
  EXPECT_GE(tried, 80);
}

TEST_F(SolverSearch, APushIntoACornerIsADeadEnd) {
  // A push north puts the box against the top wall, and on into the
  // corner: from there no box reaches the mark.
  const std::string rec = xsbRecord(
      "######\n"
      "#    #\n"
      "# $ .#\n"
      "#@   #\n"
      "######\n");
  Learnt l(rec);
  ASSERT_TRUE(l.facts.boxesOnlyObstruct());
  EXPECT_FALSE(l.facts.boxCanReachMark(l.cell(1, 1, 1)));  // the corner
  EXPECT_FALSE(l.facts.boxCanReachMark(l.cell(2, 1, 1)));  // along the top wall
  EXPECT_TRUE(l.facts.boxCanReachMark(l.cell(2, 2, 1)));
  EXPECT_TRUE(l.facts.boxCanReachMark(l.cell(4, 2, 1)));
  expectSameAsPlain(rec, 100000);

  // The box already in the corner: proved without a search; the plain
  // search has to try every place the figure can walk to.
  const std::string stuck = xsbRecord(
      "######\n"
      "#$   #\n"
      "# @ .#\n"
      "######\n");
  const SolveResult a = solvePlain(stuck, SolveOptions()), b = solveLevel(stuck, SolveOptions());
  EXPECT_EQ(a.status, SolveResult::NO_SOLUTION);
  EXPECT_GT(a.statesExplored, 10);
  EXPECT_EQ(b.status, SolveResult::NO_SOLUTION);
  EXPECT_EQ(b.statesExplored, 1);
}

TEST_F(SolverSearch, TwoBoxesStuckSideBySideAreADeadEnd) {
  // Either box alone could be pushed along the top wall onto a mark; side
  // by side there, neither can ever move again.
  const std::string rec = xsbRecord(
      "#######\n"
      "#  ..##\n"
      "#     #\n"
      "# $$  #\n"
      "#  @  #\n"
      "#######\n");
  Learnt l(rec);
  ASSERT_TRUE(l.facts.deadlocksMatter());
  EXPECT_TRUE(l.facts.boxCanReachMark(l.cell(2, 1, 1)));
  solver::World &helper = l.helper;
  solver::Position before = l.start, after = l.start;
  before.boxes = {l.cell(3, 1, 1), l.cell(2, 2, 1)};
  after.boxes = {l.cell(2, 1, 1), l.cell(3, 1, 1)};
  EXPECT_NE(l.facts.bound(after), solver::deadBound);
  EXPECT_TRUE(l.facts.deadlocked(&helper, before, after));
  // Side by side in the open they are not.
  before.boxes = {l.cell(3, 2, 1), l.cell(2, 3, 1)};
  after.boxes = {l.cell(2, 2, 1), l.cell(3, 2, 1)};
  EXPECT_FALSE(l.facts.deadlocked(&helper, before, after));
  expectSameAsPlain(rec, 300000);
}

TEST_F(SolverSearch, ABoxFixedOnAMarkThatShutsOthersOutIsADeadEnd) {
  // The marks fill a blind corridor; a box enters it at its mouth, (1, 3),
  // and is pushed on up from the corner below, (1, 4), itself a mark. A
  // box pushed into that corner can never move again, and then no box can
  // be pushed up the corridor: each box alone could still reach every
  // mark, so the bound does not see it.
  const std::string rec = xsbRecord(
      "########\n"
      "#.######\n"
      "#.######\n"
      "#.     #\n"
      "#. $$  #\n"
      "##  $$@#\n"
      "#      #\n"
      "########\n");
  Learnt l(rec);
  ASSERT_TRUE(l.facts.deadlocksMatter());
  solver::World &helper = l.helper;
  auto at = [&](std::vector<uint32_t> boxes) {
    solver::Position p = l.start;
    p.boxes = boxes;
    std::sort(p.boxes.begin(), p.boxes.end());
    return p;
  };
  const uint32_t a = l.cell(3, 4, 1), b = l.cell(4, 5, 1), c = l.cell(5, 5, 1);
  solver::Position before = at({a, l.cell(2, 4, 1), b, c}), after = at({a, l.cell(1, 4, 1), b, c});
  EXPECT_NE(l.facts.bound(after), solver::deadBound);
  EXPECT_TRUE(l.facts.deadlocked(&helper, before, after));
  // A box fixed for good at the corridor's far end shuts nobody out.
  before = at({l.cell(1, 2, 1), a, b, c});
  after = at({l.cell(1, 1, 1), a, b, c});
  EXPECT_FALSE(l.facts.deadlocked(&helper, before, after));
  // Nor one on the mouth, which can still be pushed on up.
  before = at({l.cell(2, 3, 1), a, b, c});
  after = at({l.cell(1, 3, 1), a, b, c});
  EXPECT_FALSE(l.facts.deadlocked(&helper, before, after));
  bool solved = false;
  expectSameAsPlain(rec, 3000000, &solved);
  EXPECT_TRUE(solved);
  expectQuickSolves(rec);
}

TEST_F(SolverSearch, BoxesTheFigureCanNeverGetBetweenAreADeadEnd) {
  // Two boxes in a corridor with the figure between them: it pushes one out
  // to the left, walks round and pushes the other out from the right. From
  // anywhere outside, it can only push them together. Each box alone could
  // still go anywhere and they do not touch, so only the few boxes played
  // on their own see it.
  const std::string rec = xsbRecord(
      "###########\n"
      "#. ########\n"
      "#. $@$    #\n"
      "#  ###### #\n"
      "#         #\n"
      "#     $.  #\n"
      "#         #\n"
      "###########\n");
  Learnt l(rec);
  ASSERT_TRUE(l.facts.deadlocksMatter());
  solver::World &helper = l.helper;
  solver::LocalLearnt learnt;
  solver::LocalCheck check;
  check.learnt = &learnt;
  solver::Position outside = l.start, before = l.start;
  outside.figure = l.cell(1, 4, 1);
  before.figure = l.cell(1, 2, 1);
  before.boxes = {l.cell(2, 2, 1), l.cell(5, 2, 1), l.cell(6, 5, 1)};
  const uint32_t moved = l.cell(3, 2, 1);
  EXPECT_NE(l.facts.bound(outside), solver::deadBound);
  EXPECT_FALSE(l.facts.deadlocked(&helper, before, outside));
  EXPECT_TRUE(check.dead(helper, l.facts, outside, moved));
  EXPECT_TRUE(check.dead(helper, l.facts, outside, moved));  // as learnt
  EXPECT_FALSE(check.dead(helper, l.facts, l.start, moved));
  // The box far from the corridor is not part of it.
  EXPECT_FALSE(check.dead(helper, l.facts, outside, l.cell(6, 5, 1)));
  expectQuickSolves(rec);
  bool solved = false;
  expectSameAsPlain(rec, 3000000, &solved);
  EXPECT_TRUE(solved);
}

// The figure's reach in a position, as the quick search finds it.
std::vector<uint32_t> reachOf(Learnt &l, const solver::Position &p) {
  solver::Walker walker;
  EXPECT_TRUE(walker.walk(l.world, p, [](uint32_t, uint8_t, const solver::Outcome &) { return true; }, &l.facts));
  return walker.order;
}

TEST_F(SolverSearch, OnlyTheMovesIntoACorralWhoseBoxesCanGoNowhereElse) {
  solver::CorralCut cut;
  std::vector<uint32_t> boxes;
  {
    // The row of three seals the marks above; their only moves go up into
    // it, so the box on the right, outside, can wait.
    Learnt l(xsbRecord("########\n"
                       "#..  . #\n"
                       "##$$$###\n"
                       "#  @   #\n"
                       "#    $.#\n"
                       "########\n"));
    ASSERT_TRUE(l.facts.flat());
    EXPECT_TRUE(cut.restrict(l.facts, l.start, reachOf(l, l.start), &boxes));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{l.cell(2, 2, 1), l.cell(3, 2, 1), l.cell(4, 2, 1)}));
  }
  {
    // The box above the pocket can go left or right, out of it: every move
    // stays.
    Learnt l(xsbRecord("#######\n"
                       "#     #\n"
                       "# @$  #\n"
                       "###.###\n"
                       "#######\n"));
    EXPECT_FALSE(cut.restrict(l.facts, l.start, reachOf(l, l.start), &boxes));
  }
  {
    // Two boxes in the way of one mark at the end of a corridor: nothing
    // opens it, a dead end.
    Learnt l(xsbRecord("#####\n"
                       "##.##\n"
                       "##$##\n"
                       "##$##\n"
                       "# @ #\n"
                       "#####\n"));
    EXPECT_TRUE(cut.restrict(l.facts, l.start, reachOf(l, l.start), &boxes));
    EXPECT_TRUE(boxes.empty());
  }
  {
    // Every box of the sealed part on a mark and no mark bare: nothing to
    // do there, so it holds nothing back.
    Learnt l(xsbRecord("#######\n"
                       "#     #\n"
                       "##***##\n"
                       "#  @  #\n"
                       "#  $. #\n"
                       "#######\n"));
    EXPECT_FALSE(cut.restrict(l.facts, l.start, reachOf(l, l.start), &boxes));
  }
}

// The figure starts inside a wall and, once out, can never step back in:
// the box beside the start can only be moved from there, so first. The
// other box's moves all go into its corral, but a cut to them alone would
// leave only the order that strands the first box.
TEST_F(SolverSearch, TheCorralsGiveWayWhereTheFigureCannotWalkBack) {
  const std::string rec = record({{"# # # # #", "# # # # #", ". . # . ."}, {"#P B M . s", ". . . B M", "# # # # #"}});
  SolveOptions oneThread;
  oneThread.threads = 1;
  expectQuickSolves(rec, oneThread);
  EXPECT_EQ(solveLevel(rec, SolveOptions()).moves, 4);
}

// A double row of boxes on marks runs down a diagonal between two
// corridors; the box at its top is off its mark, a bare mark two cells to
// its right. The figure gets behind that box only by squeezing up the
// middle of the row from its bottom end, pushing each pair apart. Boxes
// moved at the top first can be shuffled in far more ways than a small
// search holds, and every such position looks nearer the goal than the
// first move at the bottom.
std::string diagonalBoard(int n) {
  std::string b;
  auto row = [&](int lead, const char *s) { b += std::string(static_cast<size_t>(lead), ' ') + s + "\n"; };
  row(n, "####");
  row(n - 1, "##  ###");
  row(n - 2, "##  @  #");
  row(n - 3, "##  *$ .#");
  for (int r = 4; r <= n; r++) row(n - r, "##  **  ##");
  row(0, "#  **  ##");
  row(0, "# **  ##");
  row(0, "#  ####");
  row(0, "####");
  return b;
}

TEST_F(SolverSearch, ABoxWaitsWhileAnotherStandsWhereItMustBePushedFrom) {
  // The box off the marks can get nearer the bare mark on the left only
  // from the cell of the box on the right mark.
  Learnt l(xsbRecord("#######\n"
                     "#. $* #\n"
                     "#  @  #\n"
                     "#######\n"));
  ASSERT_TRUE(l.facts.boxesOnlyObstruct());
  std::vector<uint32_t> scratch;
  EXPECT_EQ(l.facts.boxesWaiting(l.start, &scratch), 1u);
  // With that box a cell further right, the first can go onto its mark,
  // and the second, off the marks, has no move nearer one at all.
  solver::Position apart = l.start;
  apart.boxes = {l.cell(3, 1, 1), l.cell(5, 1, 1)};
  EXPECT_EQ(l.facts.boxesWaiting(apart, &scratch), 0u);
}

TEST_F(SolverSearch, TheQuickSearchTriesEveryFirstMoveInTurn) {
  const std::string board = diagonalBoard(8);
  SCOPED_TRACE(board);
  SolveOptions few;
  few.maxStates = 100000;
  expectQuickSolves(xsbRecord(board.c_str()), few);
}

// The quick search with its corrals says whether a board has a solution
// as the plain search does, on random boards with rooms and doors.
// A random 7 x 6 board of walls round the edge and here and there, with 2
// or 3 boxes and as many marks; empty when there is too little room.
std::string randomXsbBoard(std::mt19937 &rng) {
  const int w = 7, h = 6;
  std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), ' '));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || rng() % 100 < 10) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  std::vector<std::pair<int, int>> free;
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++)
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == ' ') free.emplace_back(x, y);
  std::shuffle(free.begin(), free.end(), rng);
  const size_t boxes = 2 + rng() % 2;
  if (free.size() < 2 * boxes + 1) return {};
  auto at = [&](size_t k) -> char & { return rows[static_cast<size_t>(free[k].second)][static_cast<size_t>(free[k].first)]; };
  for (size_t b = 0; b < boxes; b++) {
    at(b) = '$';
    at(boxes + b) = '.';
  }
  at(2 * boxes) = '@';
  std::string board;
  for (const std::string &r : rows) board += r + "\n";
  return board;
}

TEST_F(SolverSearch, TheQuickSearchWithCorralsSolvesWhatThePlainOneSolves) {
  std::mt19937 rng(4711);
  int solved = 0, unsolvable = 0;
  for (int i = 0; i < 150; i++) {
    const std::string board = randomXsbBoard(rng);
    if (board.empty()) continue;
    SCOPED_TRACE(board);
    const std::string rec = xsbRecord(board.c_str());
    SolveOptions plain, fast;
    plain.maxStates = 400000;
    fast.fast = true;
    const SolveResult a = solvePlain(rec, plain);
    if (a.status == SolveResult::LIMIT_REACHED) continue;
    const SolveResult f = solveLevel(rec, fast);
    ASSERT_EQ(f.status, a.status) << f.why;
    if (a.status == SolveResult::SOLVED) {
      solved++;
      expectReplays(rec, f);
    } else {
      unsolvable++;
    }
  }
  EXPECT_GE(solved, 10) << unsolvable;
  EXPECT_GE(unsolvable, 10) << solved;
}

// On a board the fewest-moves search steps from box move to box move, each
// after the figure's cheapest walk: the same fewest moves and keys as the
// plain search through every key, and the keys replay.
TEST_F(SolverSearch, TheFewestMovesFromBoxMoveToBoxMoveAreThoseOfEveryKey) {
  std::mt19937 rng(1221);
  int solved = 0, unsolvable = 0;
  for (int i = 0; i < 300; i++) {
    const std::string board = randomXsbBoard(rng);
    if (board.empty()) continue;
    SCOPED_TRACE(board);
    const std::string rec = xsbRecord(board.c_str());
    SolveOptions plain, pruned;
    plain.maxStates = 400000;
    pruned.threads = 1 + i % 3;
    const SolveResult a = solvePlain(rec, plain);
    if (a.status == SolveResult::LIMIT_REACHED) continue;
    const SolveResult b = solveLevel(rec, pruned);
    ASSERT_EQ(b.status, a.status) << b.why;
    if (a.status != SolveResult::SOLVED) {
      unsolvable++;
      continue;
    }
    solved++;
    EXPECT_EQ(b.moves, a.moves);
    EXPECT_EQ(b.keys.size(), a.keys.size());
    expectReplays(rec, b);
  }
  EXPECT_GE(solved, 30) << unsolvable;
  EXPECT_GE(unsolvable, 30) << solved;
}

TEST_F(SolverSearch, ABoxThatNeedsAnothersHelpIsStillSolved) {
  // The mark lies beyond a ditch a layer deep. A box pushed into the ditch
  // stays there for good; the second box crosses on top of the first.
  const lvbytes::TextLevel level = {
      {"# # # # # # #", "# # # # # # #", "# # # # # # #"},
      {"# # # . # # #", "# # # # # # #", "# # # # # # #"},
      {"P B . . . M .", ". # B # # # #", ". . . . . . ."},
      {". . . . . . .", ". . . . . . .", ". . . . . . ."},
  };
  const std::string rec = record(level);
  Learnt l(rec);
  EXPECT_FALSE(l.facts.boxesOnlyObstruct());
  SolveResult r = solveLevel(rec, SolveOptions());
  ASSERT_EQ(r.status, SolveResult::SOLVED) << r.why;
  expectReplays(rec, r);
  expectSameAsPlain(rec, 300000);
  // Without the helper there is no way.
  lvbytes::TextLevel alone = level;
  alone[2][0] = "P . . . . M .";
  r = solveLevel(record(alone), SolveOptions());
  EXPECT_EQ(r.status, SolveResult::NO_SOLUTION);
}

namespace {

// A level of a table, and the fewest moves that complete it.
struct LevelAndMoves {
  const char *what;
  lvbytes::TextLevel level;
  int moves;
};

}  // namespace

TEST_F(SolverSearch, ABoxThatAloneHoldsItsColumnOpensItToTheFigure) {
  // A step into a column that holds nothing is refused, so a box hanging in
  // an otherwise empty column lets the figure walk in under it and carry it
  // along: with the box the figure reaches cells that it never reaches
  // without, and a box alone looks as if it could never move.
  const LevelAndMoves cases[] = {
      {"carried onto a mark in the air", {{"# P . . #"}, {". . B M #"}}, 2},
      // Carried back over the mark, the box falls on the figure standing on
      // it: the figure dies in the turn that covers the last mark.
      {"carried, then falling onto the mark", {{"# M . #"}, {"P . B ."}}, 3},
  };
  for (const LevelAndMoves &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rec = record(c.level);
    Learnt l(rec);
    EXPECT_FALSE(l.facts.boxesOnlyObstruct());
    const SolveResult r = solveLevel(rec, SolveOptions());
    EXPECT_EQ(r.status, SolveResult::SOLVED);
    EXPECT_EQ(r.moves, c.moves);
    expectSameAsPlain(rec, 10000);
  }
}

TEST_F(SolverSearch, LevelsWhereThePruningOnceCutASolution) {
  // Each level as the fuzzer found it, with the fewest moves of the plain
  // search through single keys; the pruned searches must find the same, and
  // the bound at the start must not be above them.
  const LevelAndMoves cases[] = {
      // The box hangs over the stairs, two layers above the figure's first
      // cell on them; climbing, the figure rises under it and carries it
      // onto the mark. Learnt with the figure no more than a layer below it,
      // the box could never move and the start was dead.
      {"a box carried by the climb up the stairs", {{"# # #P e #"}, {"# # . . ."}, {"B . . B M"}}, 2},
      // Two boxes in a row shut the mark off from the figure (the column
      // south of it holds nothing, so no step goes there), and the one mark
      // needs only one of them. The first is pushed aside onto the edge,
      // where it never reaches a mark; the quick search's corrals left that
      // move out, as if every box had to end on a mark, and found the start
      // dead.
      {"a box to spare parked for good to open the way",
       {{"# # # # #", "# # # # #", "# # # # ."}, {". . . . #", ". P B B M", ". . . . ."}},
       4},
  };
  for (const LevelAndMoves &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rec = record(c.level);
    SolveOptions o;
    o.maxStates = 100000;
    solver::TestSwitches plain, prunedByKeys;
    plain.prune = false;
    plain.boxSteps = false;
    prunedByKeys.boxSteps = false;
    const SolveResult a = solver::solveLevelWith(rec, o, plain);
    ASSERT_EQ(a.status, SolveResult::SOLVED) << a.why;
    EXPECT_EQ(a.moves, c.moves);
    for (const SolveResult &b : {solver::solveLevelWith(rec, o, prunedByKeys), solveLevel(rec, o)}) {
      ASSERT_EQ(b.status, SolveResult::SOLVED) << b.why;
      EXPECT_EQ(b.moves, a.moves);
      EXPECT_EQ(b.keys.size(), a.keys.size()) << names(b.keys);
      expectReplays(rec, b);
    }
    Learnt l(rec);
    EXPECT_LE(l.facts.bound(l.start), static_cast<uint32_t>(a.moves));
    SolveOptions quick = o;
    quick.fast = true;
    const SolveResult q = solveLevel(rec, quick);
    EXPECT_EQ(q.status, SolveResult::SOLVED) << q.why;
  }
}

TEST_F(SolverSearch, TheBoundNeverOvertakesTheMovesLeftNorFallsFasterThanTheyDo) {
  // Every position a level reaches, every key from each, and the fewest
  // moves left from each found backwards over that whole graph: the bound
  // is never above them (dead only where no key sequence completes the
  // level), and a key lowers it by at most its own counted moves, so that
  // A* never finds a cheaper way to a state it has expanded (its buckets
  // are taken in rising order; a state queued below the one being
  // expanded was read past the end of it).
  const lvbytes::TextLevel levels[] = {
      // Nothing holds the figure at the start: a step the box refuses lets
      // it fall into the pit at no counted move, which the figure alone,
      // stepping off onto the floor, never does.
      {{"# # # #", "# . # #", "# # # #"}, {". . . .", ". P B #", ". . M ."}},
      // The same on a level of six boxes and four marks, as first found
      // (without a solution: the keys must each hold the bound).
      {{"# # # # #", "# # # . #", "# # # # .", "# . # # #"},
       {". MB . MB .", ". . B P .", ". . M B #", ". MB # . B"}},
      // The box carried by the climb up the stairs.
      {{"# # #P e #"}, {"# # . . ."}, {"B . . B M"}},
      // A board where the bound holds: boxes only in each other's way.
      {{"# # # # #", "# # # # #", "# # # # ."}, {". . . . #", ". P B B M", ". . . . ."}},
  };
  const int keys[] = {solver::stepKey(0), solver::stepKey(1), solver::stepKey(2), solver::stepKey(3),
                      solver::actionKey};
  // Each level on its own, so that a fault on one still lets the others be
  // checked.
  auto check = [&](const lvbytes::TextLevel &level) {
    Learnt l(record(level));
    struct Edge {
      size_t to;  // positions.size() for a key that completes the level
      int moves;
    };
    std::vector<solver::Position> positions = {l.start};
    std::vector<std::vector<Edge>> edges(1);
    std::map<std::tuple<uint32_t, int, std::vector<uint32_t>>, size_t> seen = {
        {{l.start.figure, l.start.facing, l.start.boxes}, 0}};
    const size_t completed = SIZE_MAX;
    for (size_t i = 0; i < positions.size(); i++) {
      ASSERT_LT(positions.size(), 100000u) << "too many positions to see them all";
      for (int key : keys) {
        ASSERT_TRUE(l.world.place(positions[i]));
        solver::Outcome o;
        l.world.play(key, &o);
        if (o.end == COMPLETED) edges[i].push_back({completed, o.moves});
        if (o.end != PLAYING) continue;
        auto found = seen.emplace(std::make_tuple(o.after.figure, o.after.facing, o.after.boxes), positions.size());
        if (found.second) {
          positions.push_back(o.after);
          edges.emplace_back();
        }
        edges[i].push_back({found.first->second, o.moves});
      }
    }
    // The fewest moves left, by rounds until nothing changes.
    const long never = LONG_MAX;
    std::vector<long> left(positions.size(), never);
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < positions.size(); i++)
        for (const Edge &e : edges[i]) {
          const long via = e.to == completed ? e.moves : (left[e.to] == never ? never : left[e.to] + e.moves);
          if (via < left[i]) left[i] = via, changed = true;
        }
    }
    for (size_t i = 0; i < positions.size(); i++) {
      const uint32_t b = l.facts.bound(positions[i]);
      if (left[i] != never) {
        ASSERT_LE(b, static_cast<uint64_t>(left[i])) << "position " << i;
      }
      if (b == solver::deadBound) continue;
      for (const Edge &e : edges[i]) {
        const uint32_t after = e.to == completed ? 0 : l.facts.bound(positions[e.to]);
        if (after != solver::deadBound) {
          ASSERT_LE(b, after + static_cast<uint32_t>(e.moves)) << "position " << i;
        }
      }
    }
  };
  for (const lvbytes::TextLevel &level : levels) {
    SCOPED_TRACE(level[1][0]);
    check(level);
  }
}

TEST_F(SolverSearch, TheAssignmentAfterABoxMoveIsTheOneFoundAfresh) {
  // Random walks of single box moves over every cell a lone box reaches,
  // dead cells too, on a board with as many boxes as marks and on one with
  // a box to spare.
  const char *boards[] = {
      "########\n"
      "#  .   #\n"
      "# $$ $ #\n"
      "#. @ . #\n"
      "#  $   #\n"
      "#.     #\n"
      "########\n",
      "#######\n"
      "# .   #\n"
      "# $$$ #\n"
      "#  @ .#\n"
      "#######\n",
  };
  std::mt19937 rng(17);
  for (const char *board : boards) {
    SCOPED_TRACE(board);
    Learnt l(xsbRecord(board));
    ASSERT_TRUE(l.facts.boxesOnlyObstruct());
    const std::vector<uint32_t> &cells = l.facts.boxCells();
    ASSERT_GT(cells.size(), 10u);
    solver::Position p = l.start;
    solver::LevelFacts::Assignment before, after;
    int compared = 0, dead = 0;
    for (int step = 0; step < 400; step++) {
      l.facts.assign(p, &before);
      const size_t which = rng() % p.boxes.size();
      const uint32_t to = cells[rng() % cells.size()];
      if (std::find(p.boxes.begin(), p.boxes.end(), to) != p.boxes.end()) continue;
      solver::Position q = p;
      q.boxes[which] = to;
      std::sort(q.boxes.begin(), q.boxes.end());
      const uint32_t fresh = l.facts.boxPart(q);
      ASSERT_EQ(l.facts.boxPartAfter(before, q, &after), fresh) << step;
      compared++;
      if (fresh == solver::deadBound) {
        dead++;
        continue;  // walk on from a live position
      }
      p = q;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(dead, 10);
  }
}

// The figure's walk takes what it knows of steps far from the boxes from
// the figure alone; along random chains of live box moves on open boards
// it must reach the same cells and find the same box moves as a walk that
// plays every key.
TEST_F(SolverSearch, TheWalkWithTheFactsIsTheWalkThroughEveryKey) {
  const char *boards[] = {
      "  #####\n"
      "###   #\n"
      "#.@$  #\n"
      "### $.#\n"
      "#.##$ #\n"
      "# # . ##\n"
      "#$ *$$.#\n"
      "#   .  #\n"
      "########\n",
      "##########\n"
      "#        #\n"
      "# $  $ . #\n"
      "#   ##   #\n"
      "# .  @ $ #\n"
      "#    .   #\n"
      "##########\n",
      "#########\n"
      "#   #   #\n"
      "# $   $ #\n"
      "#  #.#  #\n"
      "#. $@  .#\n"
      "#########\n",
  };
  using Visit = std::tuple<uint32_t, uint8_t, int, uint32_t, std::vector<uint32_t>, int, int>;
  std::mt19937 rng(2112);
  int compared = 0;
  for (const char *board : boards) {
    SCOPED_TRACE(board);
    Learnt l(xsbRecord(board));
    ASSERT_TRUE(l.facts.boxesOnlyObstruct());
    solver::Walker knowing, playing;
    solver::Position p = l.start;
    for (int step = 0; step < 80; step++) {
      std::vector<Visit> seen[2];
      std::vector<uint32_t> reached[2];
      solver::Walker *walkers[2] = {&knowing, &playing};
      for (int k = 0; k < 2; k++) {
        ASSERT_TRUE(walkers[k]->walk(l.world, p, [&](uint32_t from, uint8_t how, const solver::Outcome &o) {
          const bool on = o.end == PLAYING || o.end == COMPLETED;
          seen[k].emplace_back(from, how, o.end, on ? o.after.figure : 0, on ? o.after.boxes : std::vector<uint32_t>(),
                               on ? o.after.facing : 0, o.moves);
          return true;
        }, k == 0 ? &l.facts : nullptr));
        reached[k] = walkers[k]->order;
        std::sort(reached[k].begin(), reached[k].end());
        std::sort(seen[k].begin(), seen[k].end());
      }
      ASSERT_EQ(reached[0], reached[1]) << "step " << step;
      ASSERT_EQ(seen[0], seen[1]) << "step " << step;
      compared++;
      // On to a random box move that leaves the level solvable as far as
      // the bound knows, or back to the start.
      std::vector<solver::Position> next;
      for (const Visit &v : seen[0]) {
        if (std::get<2>(v) != PLAYING) continue;
        solver::Position q;
        q.figure = std::get<3>(v);
        q.boxes = std::get<4>(v);
        q.facing = std::get<1>(v) & 3;
        if (l.facts.bound(q) != solver::deadBound) next.push_back(q);
      }
      p = next.empty() ? l.start : next[rng() % next.size()];
    }
  }
  EXPECT_EQ(compared, 240);
}

TEST_F(SolverSearch, TheAnswerIsTheSameOnAnyNumberOfThreads) {
  const std::vector<std::string> records = {
      packLevel(3),
      xsbRecord("  #######\n"
                "###  .  #\n"
                "#  $ #  #\n"
                "# #. $  #\n"
                "#  @ #  #\n"
                "#########\n")};
  for (const std::string &rec : records) {
    for (bool fast : {false, true}) {
      SolveOptions o;
      o.fast = fast;
      o.threads = 1;
      const SolveResult one = solveLevel(rec, o);
      ASSERT_EQ(one.status, SolveResult::SOLVED) << one.why;
      for (int threads : {2, 6}) {
        o.threads = threads;
        const SolveResult more = solveLevel(rec, o);
        EXPECT_EQ(names(more.keys), names(one.keys)) << threads << " threads, fast " << fast;
        EXPECT_EQ(more.statesExplored, one.statesExplored);
      }
    }
  }
}

// Boards whose quick search takes many rounds, with states of one round
// that share their boxes and the figure's reach: whichever thread walks
// such a reach first, the round's first state with it is the one kept.
TEST_F(SolverSearch, TheQuickSearchOverManyRoundsIsTheSameOnAnyNumberOfThreads) {
  const std::vector<std::string> boards = {"#########\n"
                                           "#.  #  .#\n"
                                           "# $ $ $ #\n"
                                           "#  # #  #\n"
                                           "# $ @ $ #\n"
                                           "#. # #  #\n"
                                           "#.  $  .#\n"
                                           "#########\n",
                                           "########\n"
                                           "#.  #  #\n"
                                           "# $ $  #\n"
                                           "#.## $.#\n"
                                           "#  @ $ #\n"
                                           "#. $  .#\n"
                                           "########\n"};
  for (const std::string &board : boards) {
    const std::string rec = xsbRecord(board.c_str());
    SolveOptions o;
    o.fast = true;
    o.threads = 1;
    const SolveResult one = solveLevel(rec, o);
    ASSERT_EQ(one.status, SolveResult::SOLVED) << one.why;
    EXPECT_GT(one.statesExplored, 10000) << board;
    for (int threads : {3, 8}) {
      o.threads = threads;
      const SolveResult more = solveLevel(rec, o);
      EXPECT_EQ(names(more.keys), names(one.keys)) << threads << " threads\n" << board;
      EXPECT_EQ(more.statesExplored, one.statesExplored) << threads << " threads\n" << board;
    }
  }
}

TEST_F(SolverSearch, TheMemoryCapEndsTheSearchWithAMessage) {
  SolveOptions o;
  o.maxMemory = 1 << 20;
  const SolveResult r = solveLevel(packLevel(10), o);
  EXPECT_EQ(r.status, SolveResult::MEMORY_LIMIT);
  EXPECT_LE(r.peakBytes, o.maxMemory);
  EXPECT_GT(r.statesExplored, 1000);

  lvbytes::TempDir dir;
  const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  lvbytes::ProgramRun run =
      lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", pack, "--level", "10", "--max-memory", "1M"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("solve: the search reached its memory cap of 1 MiB after "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" states; raise --max-memory\n"), std::string::npos) << run.err;
  for (const char *bad : {"0", "12X", "-5", "G"}) {
    run = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", pack, "--max-memory", bad}, dir);
    EXPECT_EQ(run.status, 1) << bad;
  }
  run = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", pack, "--level", "3", "--max-memory", "512m", "--threads", "2"},
                            dir);
  EXPECT_EQ(run.status, 0) << run.err;
}

// A grid as wide and deep as a level gets, 40 layers high: far beyond what
// the facts are learnt for, each of its worlds tens of megabytes to read.
// The set-up of many threads looks at the stop flag and the time limit
// before each world, and reads no more of them than the cap holds.
TEST_F(SolverSearch, TheSetUpStopsAtTheFlagTheTimeLimitAndTheCap) {
  auto row = [](const char *token, std::vector<std::pair<int, const char *>> others = {}) {
    std::vector<std::string> cells(127, token);
    for (const auto &o : others) cells[static_cast<size_t>(o.first)] = o.second;
    std::string text;
    for (const std::string &c : cells) text += (text.empty() ? "" : " ") + c;
    return text;
  };
  lvbytes::TextLevel level(40);
  level[0].assign(127, row("#"));
  for (size_t z = 1; z < 40; z++) level[z].assign(127, row("."));
  level[1][60] = row(".", {{60, "P"}, {62, "B"}, {126, "M"}});
  const std::string rec = record(level);
  const size_t world = solver::worldBytes(rec);

  std::atomic<bool> cancel{true};
  SolveOptions o;
  o.threads = 64;
  o.cancel = &cancel;
  SolveResult r = solveLevel(rec, o);
  EXPECT_EQ(r.status, SolveResult::CANCELLED);
  EXPECT_EQ(r.threads, 0);
  // Not even the first world was read.
  EXPECT_EQ(r.peakBytes, 0u);

  o.cancel = nullptr;
  o.timeLimit = 1e-9;
  r = solveLevel(rec, o);
  EXPECT_EQ(r.status, SolveResult::TIME_LIMIT);
  EXPECT_EQ(r.peakBytes, 0u);

  // An eighth of the cap holds the worlds of two threads more.
  o.timeLimit = 0;
  o.maxStates = 20;
  o.maxMemory = 24 * world;
  for (bool fast : {false, true}) {
    o.fast = fast;
    r = solveLevel(rec, o);
    EXPECT_EQ(r.status, SolveResult::LIMIT_REACHED) << fast;
    EXPECT_EQ(r.threads, 3) << fast;
    EXPECT_LE(r.peakBytes, o.maxMemory) << fast;
  }
}

TEST_F(SolverSearch, QuickSolutionsReplayWithTheToolsPlay) {
  lvbytes::TempDir dir;
  struct Sample {
    std::string file;
    std::vector<std::string> extra;
  };
  std::vector<Sample> samples = {
      {std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck", {"--level", "9"}},
      {std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck", {"--level", "6"}},
  };
  const char *boards[] = {
      "  #######\n###  .  #\n#  $ #  #\n# #. $  #\n# $  # ##\n#.@  $. #\n#########\n",
      "#######\n#.  $ #\n# #$# #\n#  @  #\n#.    #\n#######\n",
  };
  for (size_t i = 0; i < 2; i++) {
    const std::string file = dir.write("board" + std::to_string(i) + ".lvl", xsbRecord(boards[i]));
    samples.push_back({file, {}});
  }
  for (const Sample &s : samples) {
    std::vector<std::string> args = {"solve", s.file, "--fast"};
    args.insert(args.end(), s.extra.begin(), s.extra.end());
    lvbytes::ProgramRun solved = lvbytes::runProgram(ISOBOX_TOOL_PATH, args, dir);
    ASSERT_EQ(solved.status, 0) << solved.err;
    std::istringstream out(solved.out);
    std::string keysLine, countLine;
    std::getline(out, keysLine);
    std::getline(out, countLine);
    ASSERT_EQ(keysLine.rfind("keys: ", 0), 0u) << solved.out;
    std::vector<std::string> play = {"play", s.file};
    play.insert(play.end(), s.extra.begin(), s.extra.end());
    std::istringstream keys(keysLine.substr(6));
    for (std::string k; keys >> k;) play.push_back(k);
    lvbytes::ProgramRun played = lvbytes::runProgram(ISOBOX_TOOL_PATH, play, dir);
    EXPECT_EQ(played.status, 0) << played.err;
    const std::string moves = countLine.substr(0, countLine.find(' '));
    EXPECT_NE(played.out.find("\nend=COMPLETED " + moves + " "), std::string::npos) << countLine << "\n" << played.out;
  }
}

TEST_F(SolverSearch, FromAPositionOfTheGame) {
  const std::string rec = packLevel(4);
  const SolveResult whole = solveLevel(rec, SolveOptions());
  ASSERT_EQ(whole.status, SolveResult::SOLVED);
  ASSERT_GT(whole.keys.size(), 6u);
  // Play the first keys of the solution in a game, then ask from there.
  Played played(rec);
  ASSERT_TRUE(played.ok());
  for (size_t k = 0; k < 6; k++) played.attempt->press(whole.keys[k]);
  const solver::StartPosition here = played.here();
  SolveOptions from;
  from.from = here;
  const SolveResult rest = solveLevel(rec, from);
  ASSERT_EQ(rest.status, SolveResult::SOLVED);
  EXPECT_EQ(rest.moves + played.game.player->moves, whole.moves);
  EXPECT_EQ(rest.keys.size() + 6, whole.keys.size());

  // The hint is the next key, turned to the camera the player has.
  SolveResult::Status status;
  EXPECT_EQ(solver::hintKey(rec, here, 0, SolveOptions(), &status), rest.keys[0]);
  EXPECT_EQ(status, SolveResult::SOLVED);
  // Pressed under any camera, the hint does what the solution's next key
  // does under the starting one.
  auto after = [&](int camera, int key) {
    Played again(rec);
    for (size_t k = 0; k < 6; k++) again.attempt->press(whole.keys[k]);
    for (int c = 0; c < camera; c++) again.attempt->press(KEY_Z);
    again.attempt->press(key);
    const solver::StartPosition p = again.here();
    return std::make_tuple(p.figure, p.facing, p.boxes, again.game.player->moves);
  };
  for (int camera = 0; camera < 4; camera++) {
    const int key = solver::hintKey(rec, here, camera, SolveOptions(), &status);
    EXPECT_EQ(after(camera, key), after(0, rest.keys[0])) << camera;
  }
  EXPECT_EQ(solver::keyUnderCamera(KEY_LEFT, 1), KEY_DOWN);  // NORTH under camera 1
  EXPECT_EQ(solver::keyUnderCamera(KEY_SPACE, 3), KEY_SPACE);
  EXPECT_EQ(solver::canFinish(rec, here, SolveOptions()), solver::Finishable::YES);

  // A box pushed into a corner: no way to finish, proved; no hint.
  const std::string corner = xsbRecord(
      "######\n"
      "#    #\n"
      "# $ .#\n"
      "#@   #\n"
      "######\n");
  Learnt l(corner);
  solver::StartPosition stuck = l.start;
  stuck.boxes = {l.cell(1, 1, 1)};
  stuck.figure = l.cell(3, 2, 1);
  EXPECT_EQ(solver::canFinish(corner, stuck, SolveOptions()), solver::Finishable::NO);
  EXPECT_EQ(solver::hintKey(corner, stuck, 0, SolveOptions(), &status), -1);
  EXPECT_EQ(status, SolveResult::NO_SOLUTION);
  // A position that does not fit the level.
  stuck.boxes.push_back(l.cell(2, 1, 1));
  EXPECT_EQ(solveLevel(corner, [&] {
              SolveOptions o;
              o.from = stuck;
              return o;
            }()).status,
            SolveResult::UNPLAYABLE);
}

// The positions along a solution are those the game passes through when
// it plays the keys, one a key, the last complete; keys that stop short of
// the end, or end the attempt another way, give none.
TEST_F(SolverSearch, ThePositionsAlongASolutionAreThoseTheGamePasses) {
  const std::string rec = packLevel(4);
  const SolveResult whole = solveLevel(rec, SolveOptions());
  ASSERT_EQ(whole.status, SolveResult::SOLVED);
  Played played(rec);
  ASSERT_TRUE(played.ok());
  const solver::StartPosition start = played.here();
  const std::vector<solver::StartPosition> along = solver::positionsAlong(rec, start, whole.keys);
  ASSERT_EQ(along.size(), whole.keys.size() + 1);
  auto same = [](solver::StartPosition a, solver::StartPosition b) {
    std::sort(a.boxes.begin(), a.boxes.end());
    std::sort(b.boxes.begin(), b.boxes.end());
    return std::tie(a.figure, a.facing, a.boxes) == std::tie(b.figure, b.facing, b.boxes);
  };
  for (size_t k = 0;; k++) {
    EXPECT_TRUE(same(along[k], played.here())) << "after key " << k;
    if (k == whole.keys.size()) break;
    played.attempt->press(whole.keys[k]);
  }
  EXPECT_EQ(played.game.endState, COMPLETED);

  std::vector<int> short_ = whole.keys;
  short_.pop_back();
  EXPECT_TRUE(solver::positionsAlong(rec, start, short_).empty());
  // From the middle of the way, the rest of it.
  const std::vector<int> rest(whole.keys.begin() + 5, whole.keys.end());
  const std::vector<solver::StartPosition> later = solver::positionsAlong(rec, along[5], rest);
  ASSERT_EQ(later.size(), rest.size() + 1);
  EXPECT_TRUE(same(later.back(), along.back()));
  // The deadly step north: the figure dies under the box it carried.
  const std::string deadly = record({{"#", "#", "#"}, {".", "MP", "."}, {".", "B", "#"}});
  Played deadlyPlayed(deadly);
  ASSERT_TRUE(deadlyPlayed.ok());
  EXPECT_TRUE(solver::positionsAlong(deadly, deadlyPlayed.here(), {KEY_LEFT}).empty());
}

// A search with no number of threads given takes one per core that the
// process may run on: a process held to two cores searches on two.
TEST_F(SolverSearch, TheThreadsAreTheCoresTheProcessMayRunOn) {
  cpu_set_t before, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 3) GTEST_SKIP() << "fewer than three cores to choose two of";
  CPU_ZERO(&two);
  for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; cpu++)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &two);
      chosen++;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const SolveResult held = solveLevel(packLevel(10), SolveOptions());
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  const SolveResult free = solveLevel(packLevel(10), SolveOptions());
  EXPECT_EQ(held.status, SolveResult::SOLVED);
  EXPECT_EQ(held.threads, 2);
  EXPECT_EQ(free.threads, CPU_COUNT(&before));
}

TEST_F(SolverSearch, CancelAndTimeLimitEndTheSearchSoon) {
  // An open floor with three boxes and a mark out of reach for the plain
  // search: far more positions than it can try in the time.
  lvbytes::TextLevel level(2);
  for (int y = 0; y < 9; y++) level[0].push_back("# # # # # # # # #");
  level[1] = {". . . . . . . . .", ". . . B . . . . .", ". . . . . . . . .", ". . B . P . B . .",
              ". . . . . . . . .", ". . . . . . . . .", ". . . . . . . . .", ". . . . . . . # #",
              ". . . . . . . # M"};
  const std::string rec = record(level);
  SolveOptions o;
  o.maxStates = 100000000;
  o.timeLimit = 0.2;
  SolveResult r = solvePlain(rec, o);
  EXPECT_EQ(r.status, SolveResult::TIME_LIMIT);
  EXPECT_LT(r.seconds, 2.0);

  std::atomic<bool> cancel{false};
  o.timeLimit = 0;
  o.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  for (bool fast : {false, true}) {
    o.fast = fast;
    r = solvePlain(rec, o);
    EXPECT_EQ(r.status, SolveResult::CANCELLED);
    EXPECT_LT(r.seconds, 2.0);
  }
  stopper.join();
}
