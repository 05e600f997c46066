// What the level editor says about a level, without a window: the checker's
// verdict on its own thread (proved, no solution, not proven within the
// caps, not playable), an answer for a level that changed meanwhile never
// given, and the build's warnings as the level tool gives them.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "edit/editfile.h"
#include "edit/model.h"
#include "edit/verdict.h"
#include "levelio/textlevel.h"
#include "play/game.h"
#include "support/level_bytes.h"
#include "support/solution_replay.h"

namespace {

using namespace std::chrono_literals;

std::string source(const std::string &name) { return lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/" + name); }

// The record of the only level of a text.
std::string recordOf(const std::string &text) {
  TextLevels got;
  std::vector<TextProblem> problems;
  std::string record;
  if (!readTextLevels("t", text, &got, &problems) || !recordOfText(got.levels.at(0), &record, &problems))
    ADD_FAILURE() << text;
  return record;
}

// Waits, bounded, for the checker's verdict on `contents`; every report
// taken on the way must be about it.
LevelChecker::Report verdictOn(LevelChecker &checker, uint64_t contents, std::chrono::seconds limit = 120s) {
  LevelChecker::Report r;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (checker.take(&r)) {
      EXPECT_EQ(r.contents, contents);
      EXPECT_TRUE(r.warningsKnown);
      if (r.verdict.state != Verdict::checking) return r;
    }
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "no verdict on " << contents;
  return r;
}

// A box against the back wall, its mark in the front row: pushed there, it
// never comes off the wall again.
const char *const stuck = R"(name Stuck
layer 0
  #  #  #  #  #
  #  #  #  #  #
  #  #  #  #  #
  #  #  #  #  #
layer 1
  #  #  #  #  #
  #  B  .  .  #
  #  .  .  .  #
  #  P  .  M  #
)";

TEST(EditCheck, EachVerdictAsTheSolverFindsIt) {
  lvbytes::startHeadless();
  const std::string round = source("levels/src/02-round-the-box.lvl");
  const std::string hardest = source("levels/challenge/10-twice-to-the-top.lvl");
  const std::string nobody = "name Nobody\nlayer 0\n  #  #\nlayer 1\n  B  M\n";
  struct Case {
    const char *what;
    std::string text;
    Coach::Limits limits;
    std::string line;
  } cases[] = {
      {"a level of the pack", round, Coach::hintLimits(), "Solvable in 9 moves"},
      {"a box that never comes off the wall", stuck, Coach::hintLimits(), "No solution"},
      {"a level without a figure", nobody, Coach::hintLimits(),
       "Not playable: the level has no figure, so it cannot be played"},
      {"the hardest challenge in a twentieth of a second", hardest, Coach::Limits{0.05, size_t(512) << 20, 2},
       "Not proven: time limit (0.05 s)"},
      {"the hardest challenge in one MiB", hardest, Coach::Limits{60, size_t(1) << 20, 2},
       "Not proven: memory cap (1 MiB)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LevelChecker checker(c.limits);
    const std::string record = recordOf(c.text);
    checker.check(7, c.text, record);
    const LevelChecker::Report r = verdictOn(checker, 7);
    EXPECT_EQ(verdictLine(r.verdict), c.line);
    if (r.verdict.state != Verdict::solvable) continue;
    // The keys it found solve the level on their last key.
    const replay::Outcome played = replay::play(record, r.verdict.keys);
    EXPECT_EQ(played.end, COMPLETED);
    EXPECT_EQ(played.keysPlayed, r.verdict.keys.size());
    EXPECT_EQ(played.moves, r.verdict.moves);
  }
}

// The next level asked about takes the place of the one being searched:
// what is said is about it alone, the warnings first.
TEST(EditCheck, TheNextEditCancelsTheSearchAndOnlyItsLevelIsAnswered) {
  lvbytes::startHeadless();
  const std::string hardest = source("levels/challenge/10-twice-to-the-top.lvl");
  const std::string round = source("levels/src/02-round-the-box.lvl");
  LevelChecker checker(Coach::Limits{3600, size_t(512) << 20, 2});
  checker.check(1, hardest, recordOf(hardest));
  checker.check(2, stuck, recordOf(stuck));
  checker.check(3, round, recordOf(round));
  const LevelChecker::Report r = verdictOn(checker, 3);
  EXPECT_EQ(verdictLine(r.verdict), "Solvable in 9 moves");
  EXPECT_TRUE(r.warnings.empty());
  LevelChecker::Report more;
  EXPECT_FALSE(checker.take(&more));
}

// The tool's build says of the saved text what the editor said of it:
// every warning and error, no more, no fewer.
TEST(EditCheck, TheBuildWarnsOfNothingTheEditorDidNotShow) {
  lvbytes::startHeadless();
  lvbytes::TempDir dir;
  struct Case {
    const char *what;
    std::function<void(EditModel &)> edits;
  } cases[] = {
      {"a level as new", [](EditModel &) {}},
      {"a box and a mark", [](EditModel &m) {
         m.takePiece(Piece::box);
         m.placeAt(GridPoint{2, 2, 1});
         m.takePiece(Piece::mark);
         m.placeAt(GridPoint{4, 2, 1});
       }},
      {"a box in the air and Bob under it", [](EditModel &m) {
         m.takePiece(Piece::mark);
         m.placeAt(GridPoint{4, 2, 1});
         m.takePiece(Piece::box);
         m.placeAt(GridPoint{0, 7, 2});
         m.placeAt(GridPoint{3, 3, 2});
       }},
      {"Bob in the air", [](EditModel &m) {
         m.takePiece(Piece::mark);
         m.placeAt(GridPoint{4, 2, 1});
         m.takePiece(Piece::figure);
         m.placeAt(GridPoint{5, 5, 2});
       }},
      {"too wide and too high for the screen", [](EditModel &m) {
         for (int i = 0; i < 17; i++) m.resize(Axis::width, 1);
         for (int i = 0; i < 4; i++) m.resize(Axis::height, 1);
       }},
      {"no Bob", [](EditModel &m) { m.removeAt(GridPoint{0, 7, 1}); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<EditModel> m = EditModel::newLevel(8, 8, 3, "Warned");
    c.edits(*m);
    std::string text;
    ASSERT_TRUE(levelText(*m, "", {}, &text));
    const std::string file = dir.write("warned.lvl", text);
    const lvbytes::ProgramRun built =
        lvbytes::runProgram(ISOBOX_TOOL_PATH, {"build", file, "--record", "-o", dir.path("warned.record")}, dir);
    // Each line of the tool's is "FILE:LINE:COLUMN: [warning: ]message",
    // but for its last one when it stops.
    std::multiset<std::string> tool, editor;
    std::istringstream lines(built.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(file, 0) != 0) continue;
      std::string message = line.substr(line.find(": ", file.size()) + 2);
      if (message.rfind("warning: ", 0) == 0) message = message.substr(9);
      if (!message.empty() && message.back() == '.') message.pop_back();
      tool.insert(message);
    }
    for (std::string w : buildWarnings(text)) {
      w[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[0])));
      if (!w.empty() && w.back() == '.') w.pop_back();
      editor.insert(w);
    }
    EXPECT_EQ(editor, tool) << built.err;
    GridPoint bob;
    EXPECT_EQ(built.status, m->figureAt(&bob) ? 0 : 1) << built.err;
  }
}

}  // namespace
