// The level solver on small levels whose best solution is known by hand,
// on levels without one, at its limit, and on the standard pack; every
// solution is replayed through the game's own turn.
#include <gtest/gtest.h>

#include <allegro.h>

#include <fstream>
#include <sstream>

#include "levelTool/keys.h"
#include "levelTool/levelfile.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/level_bytes.h"
#include "support/solution_replay.h"
#include "support/solver_checks.h"

using solver::SolveOptions;
using solver::SolveResult;
using solver::solveLevel;
using lvbytes::recordFromText;

using solverChecks::expectReplays;
using solverChecks::names;
using solverChecks::solvePlain;

namespace {

std::string record(const lvbytes::TextLevel &layers) { return recordFromText(layers).bytes(); }

class Solver : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }
};

struct Known {
  const char *what;
  lvbytes::TextLevel level;
  int moves;        // fewest counted moves
  size_t keys;      // fewest keys among those
  const char *solution;  // the one solution with those counts, or "" when several
};

// Ground walls on layer 0, the play on the layers above. Under camera 0
// LEFT is NORTH, UP EAST, RIGHT SOUTH, DOWN WEST; the figure starts facing
// NORTH.
const Known known[] = {
    {"a step north needs no turn",
     {{"#", "#", "#"}, {"M", "B", "P"}},
     1, 1, "LEFT"},
    {"the first key only turns the figure east",
     {{"# # # #"}, {"P B M ."}},
     1, 2, ""},
    {"a shove saves the step back between two pushes",
     {{"# # # # #"}, {"M B P B M"}},
     2, 4, ""},
    {"onto the stairs, up them, and a push on the upper floor",
     {{"# # # # #"}, {"P e # # #"}, {". . . B M"}},
     3, 4, ""},
    {"the action key lifts the box over a one-layer step",
     {{"# # #"}, {"P B #"}, {". . M"}},
     1, 2, "UP SPACE"},
    {"a step north would carry the box on his head along and kill him",
     {{"#", "#", "#"}, {".", "MP", "."}, {".", "B", "#"}},
     1, 2, "RIGHT RIGHT"},
};

}  // namespace

TEST_F(Solver, FewestMovesThenFewestKeysOnLevelsSolvedByHand) {
  for (const Known &k : known) {
    SCOPED_TRACE(k.what);
    const std::string rec = record(k.level);
    SolveResult r = solveLevel(rec, SolveOptions());
    ASSERT_EQ(r.status, SolveResult::SOLVED) << r.why;
    EXPECT_EQ(r.moves, k.moves) << names(r.keys);
    EXPECT_EQ(r.keys.size(), k.keys) << names(r.keys);
    if (*k.solution) {
      EXPECT_EQ(names(r.keys), k.solution);
    }
    EXPECT_GT(r.statesExplored, 0);
    expectReplays(rec, r);
  }
}

TEST_F(Solver, TheDeadlyWayIsADeadEnd) {
  // The shortest key sequence, one step north, kills the figure: the
  // solver must not count it as a way out.
  const std::string rec = record(known[5].level);
  replay::Outcome deadly = replay::play(rec, {KEY_LEFT});
  EXPECT_EQ(deadly.end, DIED);
}

TEST_F(Solver, ALevelCompletedBeforeAnyKeyNeedsNoKeys) {
  SolveResult r = solveLevel(record({{"# #"}, {"P ."}}), SolveOptions());
  EXPECT_EQ(r.status, SolveResult::SOLVED);
  EXPECT_TRUE(r.keys.empty());
  EXPECT_EQ(r.moves, 0);
}

TEST_F(Solver, NoSolutionWhenEveryPositionWasTried) {
  const lvbytes::TextLevel cases[] = {
      // The box sits in a corner of the grid and there is no layer to lift it to.
      {{"# # #", "# # #"}, {"B . .", "P . M"}},
      // Two boxes in a row cannot be pushed, and the grid has no room above them.
      {{"# # # # #"}, {"P B B M M"}},
  };
  for (const auto &level : cases) {
    SolveResult r = solvePlain(record(level), SolveOptions());
    EXPECT_EQ(r.status, SolveResult::NO_SOLUTION);
    EXPECT_TRUE(r.keys.empty());
    // (In the second the figure can only turn: there is one position.)
    EXPECT_GT(r.statesExplored, &level == &cases[0] ? 1 : 0);
    // The pruned searches prove it too, the box in the corner from the
    // start without a search.
    for (bool fast : {false, true}) {
      SolveOptions o;
      o.fast = fast;
      const SolveResult p = solveLevel(record(level), o);
      EXPECT_EQ(p.status, SolveResult::NO_SOLUTION) << fast;
      EXPECT_LE(p.statesExplored, r.statesExplored) << fast;
    }
    if (&level == &cases[0]) {
      EXPECT_EQ(solveLevel(record(level), SolveOptions()).statesExplored, 1);
    }
  }
}

TEST_F(Solver, GivesUpAtTheStateLimitAndReportsProgress) {
  // An open floor with three boxes and a mark no box can reach: far more
  // positions than the limit.
  lvbytes::TextLevel level(2);
  for (int y = 0; y < 11; y++) level[0].push_back("# # # # # # # # # #");
  level[1] = {
      ". . . . . . . . . .",  //
      ". . . . . . . . . .",  //
      ". . . B . . . . . .",  //
      ". . . . . . . . . .",  //
      ". . . . . . . . . .",  //
      ". . B . P . B . . .",  //
      ". . . . . . . . . .",  //
      ". . . . . . . . . .",  //
      ". . . . . . . . . .",  //
      ". . . . . . . . # #",  //
      ". . . . . . . . # M",  // walled in
  };
  long calls = 0, lastExplored = 0;
  SolveOptions o;
  // The mark is out of every box's reach: the pruned search proves that at
  // once, the plain one searches on.
  EXPECT_EQ(solveLevel(record(level), o).status, SolveResult::NO_SOLUTION);
  o.maxStates = 150000;
  o.progress = [&](long explored, int moves) {
    calls++;
    EXPECT_GT(explored, lastExplored);
    EXPECT_GE(moves, 0);
    lastExplored = explored;
  };
  SolveResult r = solvePlain(record(level), o);
  EXPECT_EQ(r.status, SolveResult::LIMIT_REACHED);
  EXPECT_EQ(r.statesExplored, 150000);
  EXPECT_TRUE(r.keys.empty());
  EXPECT_EQ(calls, 1);

  // A limit too small for a level that has a solution.
  o.maxStates = 3;
  o.progress = nullptr;
  r = solvePlain(record(known[3].level), o);
  EXPECT_EQ(r.status, SolveResult::LIMIT_REACHED);
}

TEST_F(Solver, UnplayableLevelsSayWhy) {
  struct Case {
    std::string record;
    const char *inWhy;
  } cases[] = {
      {record({{"# #"}, {"B M"}}), "no figure"},
      {record({{"# # #"}, {"P B P"}, {". . M"}}), "2 figures"},
      {std::string("MORVFILX\x01\x01\x01\x01\x01", 13) + std::string(3, '\0'), "cannot be read"},
      {"", "cannot be read"},
  };
  for (const Case &c : cases) {
    SolveResult r = solveLevel(c.record, SolveOptions());
    EXPECT_EQ(r.status, SolveResult::UNPLAYABLE);
    EXPECT_NE(r.why.find(c.inWhy), std::string::npos) << r.why;
  }
}

// The fast search moves the objects of one world back into place before
// each key; reading every position anew from record bytes must give the
// very same search.
TEST_F(Solver, ReusedWorldSearchesAsAFreshlyReadOne) {
  std::vector<std::string> records;
  for (const Known &k : known) records.push_back(record(k.level));
  records.push_back(record({{"# # # # #"}, {"P B B M M"}}));
  levelTool::ChosenLevel chosen;
  std::string why;
  const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  for (int n = 1; levelTool::chooseLevel(pack, n, &chosen, &why); n++) {
    SolveOptions probe;
    probe.maxStates = 5000;
    if (solveLevel(chosen.record, probe).status != SolveResult::LIMIT_REACHED) records.push_back(chosen.record);
  }
  for (const std::string &rec : records) {
    solver::TestSwitches fresh;
    fresh.freshWorldEachKey = true;
    SolveResult a = solveLevel(rec, SolveOptions()), b = solver::solveLevelWith(rec, SolveOptions(), fresh);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(names(a.keys), names(b.keys));
    EXPECT_EQ(a.moves, b.moves);
    EXPECT_EQ(a.statesExplored, b.statesExplored);
    if (a.status == SolveResult::SOLVED) expectReplays(rec, a);
  }
}

TEST_F(Solver, TheToolsKeysReplayWithPlay) {
  lvbytes::TempDir dir;
  const std::string file = dir.write("shove.lvl", record(known[2].level));
  lvbytes::ProgramRun s = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", file}, dir);
  ASSERT_EQ(s.status, 0) << s.err;
  std::istringstream out(s.out);
  std::string keysLine, countLine, statesLine;
  std::getline(out, keysLine);
  std::getline(out, countLine);
  std::getline(out, statesLine);
  EXPECT_EQ(keysLine, "keys: " + names(solveLevel(record(known[2].level), SolveOptions()).keys));
  EXPECT_EQ(countLine, "moves=2 keys=4");
  EXPECT_EQ(statesLine.rfind("states=", 0), 0u);

  std::vector<std::string> args = {"play", file};
  std::istringstream keys(keysLine.substr(5));
  for (std::string k; keys >> k;) args.push_back(k);
  lvbytes::ProgramRun p = lvbytes::runProgram(ISOBOX_TOOL_PATH, args, dir);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.out.find("\nend=COMPLETED moves=2 marks=2/2\n"), std::string::npos) << p.out;

  // No solution, and bad input, have their own exit status.
  const std::string stuck = dir.write("stuck.lvl", record({{"# # # # #"}, {"P B B M M"}}));
  lvbytes::ProgramRun n = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", stuck}, dir);
  EXPECT_EQ(n.status, 2);
  EXPECT_EQ(n.out.rfind("no solution: ", 0), 0u) << n.out;
  n = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", file, "--max-states", "2"}, dir);
  EXPECT_EQ(n.status, 2);
  EXPECT_EQ(n.out.rfind("no solution within 2 states", 0), 0u) << n.out;
  const std::string nobody = dir.write("nobody.lvl", record({{"# #"}, {"B M"}}));
  n = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", nobody}, dir);
  EXPECT_EQ(n.status, 1);
  EXPECT_EQ(n.err.rfind(nobody + ": ", 0), 0u) << n.err;
  n = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", file, "--max-states", "0"}, dir);
  EXPECT_EQ(n.status, 1);
}
