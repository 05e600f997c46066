// 2D Sokoban boards imported as levels: the reader's features and faults,
// the level's layout, and the solver held against a plain 2D Sokoban search
// on boards made up for these tests.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "levelTool/xsbimport.h"
#include "levelio/pack.h"
#include "levelio/record.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/level_bytes.h"
#include "support/solution_replay.h"
#include "world/level.h"

namespace {

// Ends every row with a newline, the last one too, so text put straight after it starts a line of
// its own. Two joined boards still need a blank line or a title between them, which the callers
// add.
std::string join(const std::vector<std::string> &rows) {
  std::string s;
  for (const std::string &r : rows) s += r + "\n";
  return s;
}

// The fewest moves (steps and pushes, one each) of a 2D Sokoban board, or
// -1 when it cannot be solved: a breadth-first search over the player's
// square and the set of box squares. Squares off the board count as walls.
int sokobanOptimum(const std::vector<std::string> &rows) {
  const int h = static_cast<int>(rows.size());
  int w = 0;
  // The widest row sets w, so that y * w + x is a different number for each square even on a
  // ragged board. In the last board of the table w is 5, which puts the player at 1, the box at 2
  // and the goal at 4.
  for (const std::string &r : rows) w = std::max(w, static_cast<int>(r.size()));
  auto at = [&](int x, int y) -> char {
    // The row number is tested before rows[y] is touched. What lies past the end of a short row is
    // a wall too, so neither player nor box can leave the board, and the search stays finite
    // without walls around it.
    if (y < 0 || y >= h || x < 0 || x >= static_cast<int>(rows[y].size())) return '#';
    return rows[y][x];
  };
  int player = -1;
  std::vector<int> boxes, goals;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      char c = at(x, y);
      // Three separate tests rather than an else chain, because one character can stand for two
      // things: '+' is a player and a goal, '*' a box and a goal.
      if (c == '@' || c == '+') player = y * w + x;
      if (c == '$' || c == '*') boxes.push_back(y * w + x);
      if (c == '.' || c == '*' || c == '+') goals.push_back(y * w + x);
    }
  // Box lists are kept sorted throughout the search. The binary searches need it, and two states
  // with the same set of boxes compare equal only in one fixed order.
  std::sort(boxes.begin(), boxes.end());
  // Solved means that every goal has a box; boxes left over do not matter. A board without goals
  // would count as solved in 0 moves.
  auto solved = [&](const std::vector<int> &b) {
    for (int g : goals)
      if (!std::binary_search(b.begin(), b.end(), g)) return false;
    return true;
  };
  using State = std::pair<int, std::vector<int>>;
  // A state goes in here when it is queued, not when it is taken out, so it is never queued twice.
  // Its first entry already has the smallest depth.
  std::set<State> seen;
  std::deque<std::pair<State, int>> todo;
  seen.insert({player, boxes});
  todo.push_back({{player, boxes}, 0});
  const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  while (!todo.empty()) {
    // Copies the front entry: a reference into the queue would dangle after the pop_front below.
    auto [state, depth] = todo.front();
    todo.pop_front();
    // Steps and pushes both cost one move, so states leave the queue in order of depth and the
    // first solved one has the fewest moves. A board solved from the start gives 0.
    if (solved(state.second)) return depth;
    const int px = state.first % w, py = state.first / w;
    for (int d = 0; d < 4; d++) {
      int nx = px + dx[d], ny = py + dy[d];
      if (at(nx, ny) == '#') continue;
      // A fresh copy for each direction, since a push changes the list and the next direction must
      // start from the state as it was.
      std::vector<int> b = state.second;
      auto hit = std::find(b.begin(), b.end(), ny * w + nx);
      if (hit != b.end()) {
        int bx = nx + dx[d], by = ny + dy[d];
        // A box is pushed only onto a free square, never into a wall or a second box. The lookup
        // has to come before the box is moved, while the list is still in order.
        if (at(bx, by) == '#' || std::binary_search(b.begin(), b.end(), by * w + bx)) continue;
        *hit = by * w + bx;
        // The moved box may now belong elsewhere in the list. Unsorted, the same position would
        // enter the seen set more than once and later lookups could miss a box.
        std::sort(b.begin(), b.end());
      }
      State next{ny * w + nx, b};
      if (seen.insert(next).second) todo.push_back({next, depth + 1});
    }
  }
  // The queue ran dry: every position that can be reached was looked at and none was solved.
  return -1;
}

// Gives each test the headless library, a directory of its own and two helpers: one goes from
// board text to the bytes of a level record, the other stops at the board as read.
class XsbImport : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }

  // The level record of board `number` of `text`, as the game's writer
  // wrote it.
  std::string importRecord(const std::string &text, int number = 1) {
    // The checks here are EXPECT, not ASSERT, because a fatal assertion of googletest can only
    // stand in a function that returns void. After a failure the helper therefore runs on and
    // returns what it has.
    XsbBoard board;
    std::string why;
    EXPECT_TRUE(readXsbBoard(text, number, &board, &why)) << why;
    // Each call writes the same board.lvl again, so only the returned bytes last from one call to
    // the next.
    const std::string file = dir.path("board.lvl");
    EXPECT_TRUE(levelTool::writeXsbLevel(board, file, &why)) << why;
    return lvbytes::readFile(file);
  }

  XsbBoard read(const std::string &text, int number = 1) {
    XsbBoard board;
    std::string why;
    EXPECT_TRUE(readXsbBoard(text, number, &board, &why)) << why;
    return board;
  }

  // googletest builds a new fixture for each test, so files of the same name in two tests do not
  // meet.
  lvbytes::TempDir dir;
};

// One row of the table below. Tests pick rows 0, 1 and 2 by their index and expect a certain board
// there, so new boards belong at the end.
struct Board {
  const char *what;
  std::vector<std::string> rows;
  bool solvable;
};

// Made up for these tests.
const Board boards[] = {
    {"one push", {"#####", "#@$.#", "#####"}, true},
    {"walk, then two pushes", {"#######", "#@ $ .#", "#######"}, true},
    {"two pushes apart: a shove saves the steps back",
     {"#######", "#.$@$.#", "#######"}, true},
    {"around a pillar", {"######", "#    #", "# #$ #", "# .  #", "#  @ #", "######"}, true},
    {"two boxes", {"#######", "#.    #", "# $#$ #", "#  @ .#", "#######"}, true},
    {"two boxes, the first one walls the player off the second",
     {"#######", "#.  $ #", "# ##  #", "# $@ .#", "#######"}, false},
    {"player and a box already on goals", {"######", "#+$  #", "#*   #", "#    #", "######"}, true},
    {"box in a corner", {"#####", "#$  #", "# @.#", "#####"}, false},
    {"two boxes in a row in a corridor", {"#######", "#@$$..#", "#######"}, false},
    {"box against a wall, goal off that wall", {"######", "#    #", "#$ @ #", "#  . #", "######"}, false},
    {"no wall around, ragged rows", {" @$ .", "  #"}, true},
};

}  // namespace

// Two independent searches judge each board: the plain 2D one gives an upper bound on the moves,
// the game's solver has to match its verdict, and the solver's keys are then replayed on the very
// record it was given.
TEST_F(XsbImport, SolvableExactlyWhenThe2DBoardIsAndNeverWithMoreMoves) {
  for (const Board &b : boards) {
    SCOPED_TRACE(b.what);
    const int optimum = sokobanOptimum(b.rows);
    // Holds the reference search to the hand-written verdict before the solver is judged by it.
    // Being an ASSERT, it ends the whole test, not just this board.
    ASSERT_EQ(optimum >= 0, b.solvable) << "the 2D search disagrees with the table";
    const std::string rec = importRecord(join(b.rows));
    solver::SolveResult r = solver::solveLevel(rec, solver::SolveOptions());
    if (!b.solvable) {
      EXPECT_EQ(r.status, solver::SolveResult::NO_SOLUTION);
      continue;
    }
    ASSERT_EQ(r.status, solver::SolveResult::SOLVED) << r.why;
    // Not an equality, since a shove can save moves that 2D Sokoban needs. On "#.$@$.#" the 2D
    // player pushes left, steps back and pushes right, 3 moves; the level takes 2.
    EXPECT_LE(r.moves, optimum);
    replay::Outcome o = replay::play(rec, r.keys);
    EXPECT_EQ(o.end, COMPLETED);
    // All keys must be used up: a replay that completes the level early would mean that the
    // solution carries keys it does not need.
    EXPECT_EQ(o.keysPlayed, r.keys.size());
    EXPECT_EQ(o.moves, r.moves);
  }
  // The shoves show: 3 moves in 2D, 2 here.
  EXPECT_EQ(sokobanOptimum(boards[2].rows), 3);
  EXPECT_EQ(solver::solveLevel(importRecord(join(boards[2].rows)), solver::SolveOptions()).moves, 2);
}

// Columns become x, rows y, and the two layers z: ground at 0, and at 1 whatever stands on it.
// Walls fill both layers. Four rows with a widest of 6 squares give 6x4x2.
TEST_F(XsbImport, TheLevelStandsOnTwoLayers) {
  // Column 0 of row 1 is outside the walls: no ground there.
  const std::string rec = importRecord(join({"  ####", " ##@.#", " #$* #", " #####"}));
  const std::string file = dir.write("check.lvl", rec);
  // The loader takes a path, hence the detour through a file. The map belongs to the test, which
  // deletes it at the end; the ASSERT below keeps a null map from being read.
  LevelMap *m = loadLevelFromDisk(file.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->sizeX, 6);
  EXPECT_EQ(m->sizeY, 4);
  EXPECT_EQ(m->sizeZ, 2);
  auto cell = [&](int x, int y, int z) { return lvbytes::cellText(m, x, y, z); };
  EXPECT_EQ(cell(2, 0, 0), "#");
  EXPECT_EQ(cell(2, 0, 1), "#");
  EXPECT_EQ(cell(3, 1, 0), "#");  // ground under the player
  EXPECT_EQ(cell(3, 1, 1), "P");
  EXPECT_EQ(cell(4, 1, 1), "M");
  EXPECT_EQ(cell(2, 2, 1), "B");
  EXPECT_EQ(cell(3, 2, 1), "MB");
  EXPECT_EQ(cell(4, 2, 0), "#");  // reachable floor
  EXPECT_EQ(cell(4, 2, 1), "");
  // The same blank character as at (4, 2), but outside the walls, where the player cannot get; so
  // neither layer holds anything.
  EXPECT_EQ(cell(0, 1, 0), "");  // outside
  EXPECT_EQ(cell(0, 1, 1), "");
  EXPECT_EQ(cell(0, 0, 0), "");
  delete m;
}

// Three spellings of one board: a count repeats the square after it, '|' ends a row as a newline
// does, and '-' and '_' are floor. "#2-*-#" unrolls to a wall, two floors, a box on its goal, a
// floor and a wall, the same as "#  * #".
TEST_F(XsbImport, RunLengthsRowSeparatorsAndFloorSpellings) {
  const XsbBoard plain = read(join({"######", "#@ $.#", "#  * #", "######"}));
  for (const char *text : {"6#|#@-$.#|#2-*-#|6#", "6#\n#@_$.#|#__*_#\n6#|", "6#\n#@ $.#\n#2 * #\n6#"}) {
    SCOPED_TRACE(text);
    XsbBoard b = read(text);
    EXPECT_EQ(b.rows, plain.rows);
    EXPECT_EQ(b.playerX, 1);
    EXPECT_EQ(b.playerY, 1);
  }
  // Short rows are padded with floor to the widest.
  XsbBoard ragged = read("####\n#@.$#\n###\n");
  // The rows are 4, 5 and 3 squares wide, so the width is 5 and the last row gets two squares of
  // floor.
  EXPECT_EQ(ragged.width, 5);
  EXPECT_EQ(ragged.rows[2], "###  ");
}

TEST_F(XsbImport, TitlesCommentsAndNumbersSeparateBoards) {
  const std::string text =
      "; made up for the import test\n"
      "1\n"
      "#####\n"
      "#@$.#\n"
      "#####\n"
      "Title: First\n"
      "\n"
      "2\n"
      "######\n"
      "#.$ @#\n"
      "######\n"
      "Author: nobody\n"
      "   \n"
      "   #####\n"
      "   #+  #\n"
      "   #####\n";
  // The lines "1" and "2" hold nothing but a digit, yet they count as numbers of boards and not as
  // run lengths of a row.
  EXPECT_EQ(countXsbBoards(text), 3);
  EXPECT_EQ(read(text, 1).rows[1], "#@$.#");
  XsbBoard second = read(text, 2);
  EXPECT_EQ(second.rows[1], "#.$ @#");
  // Lines are counted from 1 over the whole text, titles and blank lines included; the first row
  // of the second board is the ninth.
  EXPECT_EQ(second.line, 9);
  // Leading blanks belong to the row and are kept. The line of blanks before this board is no row
  // of it, or else index 1 would hold the top wall.
  EXPECT_EQ(read(text, 3).rows[1], "   #+  #");
  XsbBoard b;
  std::string why;
  EXPECT_FALSE(readXsbBoard(text, 4, &b, &why));
  EXPECT_EQ(why, "no board 4 (the file holds 3)");
  EXPECT_FALSE(readXsbBoard("Title: nothing here\n", 1, &b, &why));
  // rfind with position 0 asks whether the text starts with the phrase; the rest of the message is
  // left open.
  EXPECT_EQ(why.rfind("no board found", 0), 0u);
}

TEST_F(XsbImport, FaultsNameTheirLineAndColumn) {
  // One square more than the widest row allowed. The tall board likewise has 128 rows, with a
  // player in its second, so that its height is the only thing wrong with it.
  const std::string wide = std::string(128, '#');
  std::string tall;
  for (int i = 0; i < 128; i++) tall += i == 1 ? "#@#\n" : "###\n";
  // Each text is paired with the whole message, LINE:COLUMN first, both from 1. A fault in a run
  // length is placed at the first digit of its count: in "#2@#" the second player is reported at
  // column 2. The text with the zero byte passes its length, 12, since a plain literal would end
  // at that byte.
  struct Case {
    std::string text;
    const char *why;
  } cases[] = {
      {"; c\n#####\n#@x.#\n#####\n", "3:3: 'x' is not a board character"},
      {"#####\n#@\t.#\n", "2:3: '\\x09' is not a board character"},
      {std::string("#####\n#@\0.#\n", 12), "2:3: '\\x00' is not a board character"},
      {"#####\n#$ .#\n#####\n", "1:1: the board has no player (@ or +)"},
      {"#######\n#@ $+.#\n", "2:5: a second player (@ or +)"},
      {"#2@#\n", "1:2: a second player (@ or +)"},
      {"#@$.#" + wide.substr(5) + "#\n", "1:128: row wider than 127 squares"},
      {"#@" + std::string("126#") + "\n", "1:3: row wider than 127 squares"},
      {tall, "128:1: more than 127 rows"},
      {"#@$.3|#\n", "1:5: a run-length count must be followed by a square"},
      {"#@$.#3\n", "1:6: a run-length count must be followed by a square"},
      {"#@0$.#\n", "1:3: run-length count 0"},
      {"#@999$#\n", "1:3: run-length count above 127"},
  };
  for (const Case &c : cases) {
    XsbBoard b;
    std::string why;
    EXPECT_FALSE(readXsbBoard(c.text, 1, &b, &why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

// The same path as a user takes, through the program itself: board 2 of a file becomes a level,
// solve prints its keys, and play is fed those keys and has to complete the level.
TEST_F(XsbImport, TheToolImportsSolvesAndPlays) {
  const std::string xsb = dir.write("two.xsb", "Title: one\n#####\n#@$.#\n#####\n\n#######\n#.$@$.#\n#######\n");
  const std::string out = dir.path("second.lvl");
  lvbytes::ProgramRun r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", xsb, "--level", "2", "-o", out}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Board 2 of the file is boards[2] of the table, so the tool and the library calls must produce
  // the same bytes.
  EXPECT_EQ(lvbytes::readFile(out), importRecord(join(boards[2].rows)));

  lvbytes::ProgramRun s = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", out}, dir);
  ASSERT_EQ(s.status, 0) << s.err;
  const std::string keysLine = s.out.substr(0, s.out.find('\n'));
  ASSERT_EQ(keysLine.rfind("keys: ", 0), 0u);
  std::vector<std::string> args = {"play", out};
  // Skips the 6 characters of "keys: ". The names after it are split at blanks, each becoming an
  // argument of its own.
  std::istringstream keys(keysLine.substr(6));
  for (std::string k; keys >> k;) args.push_back(k);
  lvbytes::ProgramRun p = lvbytes::runProgram(ISOBOX_TOOL_PATH, args, dir);
  // The newline in front ties the match to the start of a line; the "start: end=..." line cannot
  // satisfy it.
  EXPECT_NE(p.out.find("\nend=COMPLETED moves=2 marks=2/2\n"), std::string::npos) << p.out;

  const std::string bad = dir.write("bad.xsb", "#####\n#@?.#\n");
  r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", bad, "-o", out}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, bad + ":2:3: '?' is not a board character\n");
  r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", xsb, "--level", "3", "-o", out}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, xsb + ": no board 3 (the file holds 2)\n");
  r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", xsb}, dir);
  EXPECT_EQ(r.status, 1);
}

namespace {

// ---- a whole collection --------------------------------------------------------

// The titles of a collection: the file's from a Title: line or its first
// line of text before the first board, each board's from the Title: line
// after it or the last line of text before it; numbers and fields such as
// Author: are no titles, and the line that titled the file titles no board.
TEST_F(XsbImport, ACollectionsTitleAndEachBoardsName) {
  // Ends in a newline, so whatever a case appends starts on a fresh line.
  const std::string b = "#####\n#@$.#\n#####\n";
  // The length of `names` is also the number of boards expected; an empty name stands for a board
  // without a title.
  struct Case {
    const char *what;
    std::string text, title;
    std::vector<std::string> names;
  } cases[] = {
      {"titles after their boards", "Title: All of them\nAuthor: me\n\n" + b + "Title: One\nAuthor: x\n\n" + b +
                                        "title:   Two  \n" + b + "Comment: none\n",
       "All of them", {"One", "Two", ""}},
      {"comments before their boards", "; Invented boards\n; for the test\n\n; The first\n" + b + "\n; 2\n" + b +
                                           "\nThe third\n" + b,
       "Invented boards", {"The first", "", "The third"}},
      {"the one line before the first board titles the file", "Just a title\n" + b + "\n" + b, "Just a title", {"", ""}},
      {"a Title: line after a board wins over the text before it", "Before\n" + b + "Title: After\n", "Before",
       {"After"}},
      {"nothing but boards", b + "\n" + b, "", {"", ""}},
      {"numbers alone and an empty Title:", "1\n" + b + "Title:\n2\n" + b, "", {"", ""}},
      {"a title with a colon in it", "Level 5: the tower\n" + b, "Level 5: the tower", {""}},
      // Microban's "; 154 'Take the long way home.'" is the board's title
      // without its number and quotes; a number before a bare title stays.
      {"titles wrapped in a number and quotes", "; 1\n\n" + b + "\n; 154 'Take the long way home.'\n\n" + b +
                                                    "\n; 3 \"Double\"\n" + b + "\n'Only quoted'\n" + b +
                                                    "\n; 12 Monkeys\n" + b + "\n'Half\n" + b + "Title: '7'\n",
       "", {"", "Take the long way home.", "Double", "Only quoted", "12 Monkeys", "7"}},
      {"a quoted title of the collection", "Title: \"All\"\n" + b, "All", {""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XsbCollection got;
    std::string why;
    ASSERT_TRUE(readXsbCollection(c.text, &got, &why)) << why;
    EXPECT_EQ(got.title, c.title);
    EXPECT_EQ(got.names, c.names);
    ASSERT_EQ(got.boards.size(), c.names.size());
    // Every board is the same one, so a title or number mistaken for a row would shift its middle
    // row away from index 1.
    for (const XsbBoard &board : got.boards) EXPECT_EQ(board.rows[1], "#@$.#");
  }
  XsbCollection got;
  std::string why;
  EXPECT_FALSE(readXsbCollection("Title: nothing\n", &got, &why));
  EXPECT_EQ(why.rfind("no board found", 0), 0u) << why;
  EXPECT_FALSE(readXsbCollection(b + "\n#####\n#@$?#\n", &got, &why));
  EXPECT_EQ(why, "6:4: '?' is not a board character");
}

// The limit is 39 bytes, not characters. A cut that leaves a blank at the end loses the blank too:
// 38 letters, a blank and "bc" come out as the 38 letters.
TEST_F(XsbImport, TitlesAreCutToWhatAPackHolds) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"  plain  ", "plain"},
      {"tab\there", "tab here"},
      {std::string(39, 'a') + "b", std::string(39, 'a')},
      {std::string(38, 'a') + " bc", std::string(38, 'a')},
      // An e with an acute accent, two bytes, would be split at 39.
      {std::string(38, 'a') + "\xc3\xa9", std::string(38, 'a')},
      {std::string(37, 'a') + "\xc3\xa9", std::string(37, 'a') + "\xc3\xa9"},
      {"\x01\x02", ""},
  };
  for (const auto &r : rows) EXPECT_EQ(levelTool::packText(r.in), r.out) << r.in;
}

TEST_F(XsbImport, AllTheBoardsOfAFileBecomeOnePack) {
  // Covers the three sources of a level name: a title too long for a pack, no title at all, and a
  // mere number. The last two fall back to "Level N".
  const std::string xsb = dir.write("my boards.xsb", "; Boards of mine\n\n" + join(boards[0].rows) +
                                                         "Title: " + std::string(45, 'x') + "\n\n" +
                                                         join(boards[1].rows) + "\n; 3\n" + join(boards[2].rows));
  const std::string out = dir.path("mine.pck");
  lvbytes::ProgramRun r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", xsb, "--all", "-o", out}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported 3 boards of " + xsb + " into " + out + ", titled \"Boards of mine\"\n");
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(out), 0);
  EXPECT_EQ(pack.packTitle, "Boards of mine");
  EXPECT_EQ(pack.levelNames, (std::vector<std::string>{std::string(39, 'x'), "Level 2", "Level 3"}));
  // A record in the pack has the same bytes as the level file that the board gives when imported
  // alone.
  for (int n = 1; n <= 3; n++) EXPECT_EQ(levelRecordBytes(pack, n), importRecord(join(boards[n - 1].rows))) << n;

  // Without a title the file's name is the pack's.
  const std::string bare = dir.write("bare.xsb", join(boards[0].rows));
  r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", bare, "--all", "-o", out}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  LevelManager one;
  ASSERT_EQ(one.attachToLevelPack(out), 0);
  EXPECT_EQ(one.packTitle, "bare");
  EXPECT_EQ(one.levelNames, std::vector<std::string>{"Level 1"});

  // A fault in any board, too many boards, or --level beside --all: the
  // old pack stays as it was.
  const std::string before = lvbytes::readFile(out);
  std::string many;
  // The bound is inclusive, so this makes 65536 boards, one above the limit. Each is a single
  // player square and a blank line that parts it from the next.
  for (int i = 0; i <= 65535; i++) many += "@\n\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } bad[] = {
      {{"import-xsb", dir.write("bad.xsb", join(boards[0].rows) + "\n#@?#\n"), "--all", "-o", out},
       dir.path("bad.xsb") + ":5:3: '?' is not a board character\n"},
      {{"import-xsb", dir.write("many.xsb", many), "--all", "-o", out},
       dir.path("many.xsb") + ": 65536 boards; a pack holds at most 65535\n"},
      {{"import-xsb", bare, "--all", "--level", "1", "-o", out},
       "isobox-tool: import-xsb: --all takes every board; --level chooses one\n"},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.err);
    lvbytes::ProgramRun f = lvbytes::runProgram(ISOBOX_TOOL_PATH, c.args, dir);
    EXPECT_EQ(f.status, 1);
    // Compares only the beginning, so that anything the tool prints after the message does not
    // matter.
    EXPECT_EQ(f.err.substr(0, c.err.size()), c.err);
    // A plain truth test instead of EXPECT_EQ, which on a failure would print the bytes of both
    // packs.
    EXPECT_TRUE(lvbytes::readFile(out) == before);
  }
  // The largest pack there is: 65535 one-square boards.
  many.resize(many.size() - 3);
  // The resize above took off three bytes, which is one "@" with its two newlines, and leaves
  // exactly 65535 boards.
  const std::string most = dir.write("most.xsb", many);
  r = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", most, "--all", "-o", out}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  LevelManager full;
  ASSERT_EQ(full.attachToLevelPack(out), 0);
  EXPECT_EQ(full.levelCount, 65535);
  EXPECT_EQ(full.levelNames.back(), "Level 65535");
}

}  // namespace
