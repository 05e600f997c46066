// Text levels: every spelling becomes the codes it stands for, text, record
// and pack round trips are exact, and the tool's build and export report
// every problem with its file, line and column while leaving old files
// alone.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/record.h"
#include "levelio/textlevel.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using lvbytes::ProgramRun;
using lvbytes::runProgram;
using lvbytes::TempDir;

// This pack must already be in the exact form the build writes, since one test expects its bytes
// back unchanged.
const std::string standardPack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";

// path("") gives the directory itself with a slash at the end.
std::vector<std::string> filesIn(const TempDir &d) { return lvbytes::filesIn(d.path("")); }

// Some tests compare the listing of d with an exact list after a run, so the files that catch the
// output must be gone again when runProgram returns.
ProgramRun tool(const std::vector<std::string> &args, const TempDir &d) {
  return runProgram(ISOBOX_TOOL_PATH, args, d);
}

// Without a line end find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string &s) { return s.substr(0, s.find('\n')); }

// The first UP turns the figure east and the second pushes the box from x = 1 onto the mark at x =
// 2. Other tests cut this text at its first line end or drop its last line, so the name must stay
// the first line and the solution the last.
const char *const goodLevel =
    "name Good\n"
    "layer 0\n"
    "  #  #  #  #\n"
    "layer 1\n"
    "  P  B  M  .\n"
    "solution UP UP\n";

// googletest makes a new fixture object for each test, so each gets an empty directory of its own.
// The fixture has the same name as the type that readTextLevels fills, hence ::TextLevels for that
// type in the tests.
class TextLevels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
  TempDir dir;
};

// ---- spellings ----------------------------------------------------------------

int codeOf(char c) {
  // The high digit is the kind of object and the low digit the facing of stairs, so 'w' is 0x53. A
  // wrong table in the reader or the writer shows up because the values are written out here and
  // not taken from there. A letter that stands for no object gives -1.
  switch (c) {
    case '#': return 0x10;
    case 'P': return 0x20;
    case 'M': return 0x30;
    case 'B': return 0x40;
    case 'n': return 0x50;
    case 'e': return 0x51;
    case 's': return 0x52;
    case 'w': return 0x53;
  }
  return -1;
}

// Every stack of one to three objects that the game's reader accepts: a box
// or the figure only at the top of its cell.
std::vector<std::string> everyStack() {
  // P and B are missing from under, which leaves 8 letters for the top place and 6 for a place
  // below it.
  const std::string all = "#PMBnesw", under = "#Mnesw";
  std::vector<std::string> out;
  for (char a : all) out.push_back(std::string(1, a));
  for (char a : under)
    for (char b : all) out.push_back(std::string{a, b});
  for (char a : under)
    for (char b : under)
      for (char c : all) out.push_back(std::string{a, b, c});
  return out;
}

TEST_F(TextLevels, EveryStackIsSpelledAndBecomesItsCodesAndComesBack) {
  const std::vector<std::string> stacks = everyStack();
  // 8 + 48 + 288 = 344 stacks. At 20 to a row they need (344 + 19) / 20 = 18 rows, whose last 16
  // cells stay empty.
  ASSERT_EQ(stacks.size(), 8u + 6 * 8 + 6 * 6 * 8);
  // One layer of stacks, 20 cells to a row, under a second layer with a
  // single wall so that more than one layer is stored.
  const int sx = 20, sy = static_cast<int>((stacks.size() + sx - 1) / sx);
  std::string text = "name Every stack\nheight 4\nlayer 0\n";
  // The head says 4 layers high but 2 are stored, as the text gives height 4 and just two layers.
  lvbytes::Record expected(sx, sy, 4, 2);
  for (int y = 0; y < sy; y++) {
    for (int x = 0; x < sx; x++) {
      const size_t i = static_cast<size_t>(y * sx + x);
      const std::string t = i < stacks.size() ? stacks[i] : ".";
      text += " " + t;
      std::vector<int> codes;
      if (t != ".")
        for (char c : t) codes.push_back(codeOf(c));
      // set takes an initializer list, whose length is fixed in the source, so each length has its
      // own call. A '.' gives no codes and its cell stays 0.
      if (codes.size() == 1) expected.set(x, y, 0, {codes[0]});
      if (codes.size() == 2) expected.set(x, y, 0, {codes[0], codes[1]});
      if (codes.size() == 3) expected.set(x, y, 0, {codes[0], codes[1], codes[2]});
    }
    text += "\n";
  }
  text += "layer 1\n";
  for (int y = 0; y < sy; y++) {
    // The one wall at (3, 2, 1) must match the cell set in expected after the loop.
    for (int x = 0; x < sx; x++) text += (x == 3 && y == 2) ? " #" : " .";
    text += "\n";
  }
  expected.set(3, 2, 1, {0x10});

  ::TextLevels read;
  std::vector<TextProblem> problems;
  ASSERT_TRUE(readTextLevels("every.txt", text, &read, &problems))
      << (problems.empty() ? "" : problems[0].text());
  ASSERT_EQ(read.levels.size(), 1u);
  std::unique_ptr<LevelMap> map(mapOfText(read.levels[0]));
  // Its marks are the map's requirements, as the game's reader makes them.
  size_t marks = 0;
  // One M in the single objects, 14 in the pairs and 132 in the triples make 147 marks. A stack
  // such as MMM counts three times, since each mark is a requirement of its own.
  for (const std::string &t : stacks) marks += static_cast<size_t>(std::count(t.begin(), t.end(), 'M'));
  EXPECT_EQ(map->requirements.size(), marks);
  const std::string record = dir.path("every.lvl");
  // saveLevelToDisk answers 1 for success, unlike attachToLevelPack, where the tests expect 0.
  ASSERT_EQ(saveLevelToDisk(record.c_str(), map.get()), 1);
  // Compared with == inside EXPECT_TRUE so that a failure does not print the 2173 bytes: a head of
  // 13 and three codes for each of 20 x 18 x 2 cells.
  EXPECT_TRUE(lvbytes::readFile(record) == expected.bytes());

  // And back: the record read by the game's reader gives the same text.
  std::unique_ptr<LevelMap> back(loadLevelFromDisk(record.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  std::string written;
  ASSERT_TRUE(writeTextLevel("Every stack", *back, &written));
  ::TextLevels again;
  // The new text may differ from the first in its blanks, so it is read again and the cells are
  // compared, not the texts.
  ASSERT_TRUE(readTextLevels("again.txt", written, &again, &problems));
  for (int y = 0; y < sy; y++)
    for (int x = 0; x < sx; x++)
      EXPECT_EQ(again.levels[0].cells[0][y][x], read.levels[0].cells[0][y][x]) << x << "," << y;
  // The height must survive although two layers are stored; taken from the layers it would come
  // back as 2.
  EXPECT_EQ(again.levels[0].sizeZ, 4);
}

// ---- round trips through the tool ----------------------------------------

TEST_F(TextLevels, PackTextPackAndTextPackTextAreExact) {
  // The standard pack, and one whose title and names need quoting.
  const std::string odd = lvbytes::pack(
      "Say \"hi\" \\ \x80 ", {{" lead", lvbytes::recordFromText(lvbytes::pushLevel).bytes()},
                             {"semi;colon", lvbytes::recordFromText(lvbytes::deathLevel).bytes()},
                             {std::string(39, 'n'), lvbytes::recordFromText(lvbytes::pushLevel).bytes()}});
  // The title holds quotes, a backslash, a byte above 0x7f and a blank at its end. The names hold
  // a leading blank, a semicolon, and 39 characters, the most that a name may have.
  const std::string oddFile = dir.write("odd.pck", odd);
  // The odd pack was not made by our builder; build it once so that its
  // layout is ours, then go round.
  for (const std::string &start : {standardPack, oddFile}) {
    // Each round goes from the start pack to a.txt, a.pck, b.txt and b.pck. The files of the
    // second round overwrite those of the first.
    SCOPED_TRACE(start);
    ProgramRun first = tool({"export", start, "-o", dir.path("a.txt")}, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    ProgramRun built = tool({"build", dir.path("a.txt"), "-o", dir.path("a.pck")}, dir);
    ASSERT_EQ(built.status, 0) << built.err;
    ProgramRun again = tool({"export", dir.path("a.pck"), "-o", dir.path("b.txt")}, dir);
    ASSERT_EQ(again.status, 0) << again.err;
    // The first export read the start pack and the second the rebuilt one, so equal texts show
    // that the build kept what the text says.
    EXPECT_EQ(lvbytes::readFile(dir.path("b.txt")), lvbytes::readFile(dir.path("a.txt")));
    ProgramRun rebuilt = tool({"build", dir.path("b.txt"), "-o", dir.path("b.pck")}, dir);
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_TRUE(lvbytes::readFile(dir.path("b.pck")) == lvbytes::readFile(dir.path("a.pck")));
    // A loss in the very first export would leave the later files equal to each other, so the
    // title and the names are also held against the start pack.
    LevelManager pack;
    ASSERT_EQ(pack.attachToLevelPack(dir.path("b.pck")), 0);
    LevelManager original;
    ASSERT_EQ(original.attachToLevelPack(start), 0);
    EXPECT_EQ(pack.packTitle, original.packTitle);
    EXPECT_EQ(pack.levelNames, original.levelNames);
  }
  // The standard pack is ours already: its own bytes come back.
  ProgramRun std1 = tool({"export", standardPack, "-o", dir.path("s.txt")}, dir);
  ASSERT_EQ(std1.status, 0);
  ProgramRun std2 = tool({"build", dir.path("s.txt"), "-o", dir.path("s.pck")}, dir);
  ASSERT_EQ(std2.status, 0) << std2.err;
  EXPECT_TRUE(lvbytes::readFile(dir.path("s.pck")) == lvbytes::readFile(standardPack));
}

TEST_F(TextLevels, RecordTextRecordIsExactAndAnOddRecordComesOutTheWayTheWriterWritesIt) {
  // A record as the writer writes it comes back byte for byte.
  const std::string plain = dir.write("plain.lvl", lvbytes::recordFromText(lvbytes::deathLevel).bytes());
  ProgramRun a = tool({"export", plain, "-o", dir.path("plain.txt")}, dir);
  ASSERT_EQ(a.status, 0) << a.err;
  // A record holds no name, so export takes it from the file name without its .lvl.
  EXPECT_NE(lvbytes::readFile(dir.path("plain.txt")).find("name plain\n"), std::string::npos);
  ProgramRun b = tool({"build", dir.path("plain.txt"), "--record", "-o", dir.path("again.lvl")}, dir);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(lvbytes::readFile(dir.path("again.lvl")) == lvbytes::readFile(plain));

  // Gaps in a cell, an unlisted code and empty layers above the last object
  // hold nothing the text could keep: the text is that of the map read,
  // and building it gives the writer's record of that map.
  lvbytes::Record odd(3, 1, 5, 4);
  // The head says 5 layers high with 4 stored, but objects lie in layers 0 and 1 alone, so the
  // rebuilt record stores 2.
  odd.set(0, 0, 0, {0x10});
  // The wall in the last slot is what remains of this cell: it comes out as a plain # and moves to
  // slot 0 in the rebuilt record.
  odd.set(1, 0, 0, {0x00, 0x54, 0x10});
  odd.set(2, 0, 0, {0x10});
  odd.set(1, 0, 1, {0x00, 0x30, 0x20});
  const std::string oddFile = dir.write("odd.lvl", odd.bytes());
  ProgramRun c = tool({"export", oddFile}, dir);
  ASSERT_EQ(c.status, 0) << c.err;
  // Without -o the text goes to standard output. The middle cell comes out as MP with the gap
  // before it closed, and the two empty layers on top are dropped while height 5 stays.
  EXPECT_EQ(c.out,
            "; isobox levels in text form (the format: docs/levels.md)\n"
            "\n"
            "name odd\n"
            "height 5\n"
            "layer 0\n"
            "  #  #  #\n"
            "layer 1\n"
            "  . MP  .\n");
  dir.write("odd.txt", c.out);
  ProgramRun d = tool({"build", dir.path("odd.txt"), "--record", "-o", dir.path("odd2.lvl")}, dir);
  ASSERT_EQ(d.status, 0) << d.err;
  // The height stays 5 and the stored layers go from 4 to 2; the codes of each cell now start at
  // slot 0.
  lvbytes::Record canonical(3, 1, 5, 2);
  canonical.set(0, 0, 0, {0x10});
  canonical.set(1, 0, 0, {0x10});
  canonical.set(2, 0, 0, {0x10});
  canonical.set(1, 0, 1, {0x30, 0x20});
  EXPECT_TRUE(lvbytes::readFile(dir.path("odd2.lvl")) == canonical.bytes());
}

TEST_F(TextLevels, ExportChoosesLevelsAndNamesThem) {
  ProgramRun one = tool({"export", standardPack, "--level", "2"}, dir);
  ASSERT_EQ(one.status, 0) << one.err;
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(standardPack), 0);
  EXPECT_NE(one.out.find("title " + pack.packTitle + "\n"), std::string::npos);
  // --level counts from 1 while levelNames counts from 0, so level 2 is levelNames[1]. The title
  // is written even when a single level is chosen.
  EXPECT_NE(one.out.find("name " + pack.levelNames[1] + "\n"), std::string::npos);
  EXPECT_EQ(one.out.find("name " + pack.levelNames[0] + "\n"), std::string::npos);

  // The files are written while the table is filled, so they are there before the first run. The
  // message is a part of the error text, not all of it.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } bad[] = {
      {{"export", standardPack, "--level", "99"}, standardPack + ": no level 99 (the pack has"},
      {{"export", dir.path("none.pck")}, dir.path("none.pck") + ": cannot be opened"},
      {{"export", dir.write("junk", "JUNKJUNKJUNK")}, "neither a level file nor a level pack"},
      {{"export", dir.write("lvl.lvl", lvbytes::recordFromText(lvbytes::pushLevel).bytes()), "--level", "1"},
       "--level only applies to a pack"},
      {{"export"}, "no FILE given"},
      {{"export", standardPack, "--level", "0"}, "--level needs a level number"},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.message);
    ProgramRun r = tool(c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused export must print no level text, or a redirected file would hold half a result.
    EXPECT_EQ(r.out, "");
  }
}

// ---- problems, warnings and the files left behind ----------------------------

struct BadText {
  // Lines and columns count from 1: in "  P  B  Q  ." the Q stands in column 9. The fragment is
  // looked for in the first line of the errors.
  const char *what;
  std::string text;
  int line, column;  // 0: not given
  std::string fragment;
};

TEST_F(TextLevels, EveryProblemNamesFileLineAndColumnAndTheOldPackStays) {
  const std::vector<BadText> cases = {
      {"unknown object", "name Bad\nlayer 0\n  #  #  #  #\nlayer 1\n  P  B  Q  .\n", 5, 9,
       "unknown object 'Q'"},
      {"unknown object inside a stack", "name Bad\nlayer 0\n  #  #\nlayer 1\n  P  MF\n", 5, 7,
       "unknown object 'F'"},
      {"lone dot in a stack", "name Bad\nlayer 0\n  #  #\nlayer 1\n  P  .M\n", 5, 6, "'.' stands alone"},
      {"four objects", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  MMMB  M\n", 5, 9, "at most three objects"},
      {"something on a box", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  BM  M\n", 5, 7,
       "nothing can lie on a box"},
      {"something on the figure", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  PM  B  M\n", 5, 4,
       "nothing can lie on the figure"},
      {"ragged rows", "name Bad\nlayer 0\n  #  #  #\n  #  #\nlayer 1\n  P  B  M\n  .  .  .\n", 4, 6,
       "this row has 2 cells, the first row has 3"},
      {"layers of different depth", "name Bad\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\n", 7, 0,
       "layer 1 has 1 rows, layer 0 has 2"},
      {"layers out of order", "name Bad\nlayer 1\n  #  #\n", 2, 7, "expected 'layer 0'"},
      {"no layer at all", "name Bad\nheight 3\n", 1, 0, "has no 'layer 0'"},
      {"missing name", "layer 0\n  #  #  #\n", 1, 1, "a level starts with its 'name' line"},
      {"empty name", "name   \nlayer 0\n  #\n", 1, 8, "the name is empty"},
      {"name too long", "name " + std::string(40, 'n') + "\nlayer 0\n  P\n", 1, 6, "the name has 40 characters"},
      {"unclosed quote", "name \"abc\nlayer 0\n  P\n", 1, 10, "no closing quote"},
      {"bad escape", "name \"a\\qb\"\nlayer 0\n  P\n", 1, 8, "unknown escape"},
      {"NUL in a name", "name \"a\\x00b\"\nlayer 0\n  P\n", 1, 6, "NUL byte"},
      {"second title", "title A\ntitle B\nname X\nlayer 0\n  P\n", 2, 1, "a second title"},
      {"hint before any level", "hint Push.\nname X\nlayer 0\n  P\n", 1, 1, "a level starts with its 'name' line"},
      {"second hint", "name Bad\nhint A.\nlayer 0\n  P\nhint B.\n", 5, 1,
       "a second hint for this level (the first is on line 2)"},
      {"empty hint", "name Bad\nhint \nlayer 0\n  P\n", 2, 6, "the hint is empty"},
      {"hint too long", "name Bad\nhint " + std::string(121, 'h') + "\nlayer 0\n  P\n", 2, 6,
       "the hint has 121 characters; a hint holds at most 120"},
      {"NUL in a hint", "name Bad\nhint \"a\\x00\"\nlayer 0\n  P\n", 2, 6, "the hint holds a NUL byte"},
      {"earlier without a hash", "name Bad\nearlier\nlayer 0\n  P\n", 2, 1,
       "earlier needs 1 to 32 record hashes of the level's earlier versions"},
      {"earlier with 33 hashes", "name Bad\nearlier" + [] {
         // 33 hashes, one more than the limit. The error is placed on the word earlier in column
         // 1, not on the surplus hash.
         std::string many;
         for (int i = 0; i < 33; i++) many += " 00000000000000a1";
         return many;
       }() + "\nlayer 0\n  P\n",
       2, 1, "earlier needs 1 to 32 record hashes"},
      {"earlier with a short hash", "name Bad\nearlier 00000000000000a1 a1\nlayer 0\n  P\n", 2, 26,
       "a record hash is 16 hex digits, not 'a1'"},
      {"second earlier", "name Bad\nearlier 00000000000000a1\nlayer 0\n  P\nearlier 00000000000000a2\n", 5, 1,
       "a second earlier line for this level (the first is on line 2)"},
      {"bad height", "name Bad\nheight 0\nlayer 0\n  P\n", 2, 8, "height needs one number from 1 to 127"},
      {"height below the layers", "name Bad\nheight 1\nlayer 0\n  #\nlayer 1\n  P\n", 2, 0,
       "height 1 is less than the 2 layers given"},
      {"stray line", "name Bad\nsize 3 3\n", 2, 1, "unexpected 'size'"},
      {"NUL before a name", std::string("\0zero\n", 6), 1, 1, "unexpected '\\x00zero': a level starts"},
      {"a 10 MB word", "name Bad\n" + std::string(10 << 20, 'w') + "\n", 2, 1,
       "unexpected '" + std::string(40, 'w') + "'...: a line is"},
      {"NUL as an object", "name Bad\nlayer 0\n  #  #\nlayer 1\n  P  M" + std::string(1, '\0') + "\n", 5, 7,
       "cell 'M\\x00': unknown object '\\x00'"},
      {"a long bad key", "name Bad\nlayer 0\n  #\nlayer 1\n  P\nsolution UP " + std::string(100, 'K') + "\n", 6, 13,
       "unknown key '" + std::string(40, 'K') + "'... (keys:"},
      {"unknown key", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP\nsolution UP ESC\n", 7, 13,
       "unknown key 'ESC'"},
      {"a keypad key", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP 8_PAD\n", 6, 13,
       "unknown key '8_PAD' (keys: LEFT UP RIGHT DOWN SPACE Z X)"},
      {"no figure", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  .  B  M\n", 1, 0, "has no figure"},
      {"solution falls short", "name Bad\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nsolution UP\n", 6, 10,
       "does not complete the level: after its 1 keys it is still playing, 0 of 1 marks"},
      {"solution goes on after the end",
       "name Bad\nlayer 0\n  #  #  #  #\nlayer 1\n  P  B  M  .\nsolution UP\nsolution UP UP\n", 7, 10,
       "ends after key 2 (UP) of 3: completed"},
      {"figure dies on the way",
       "name Bad\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\n  .  .  M\nlayer 2\n  .  B  #\n  .  .  .\n"
       "solution UP UP UP\n",
       11, 13, "the attempt ends after key 2 (UP) of 3: the figure died, 1 of 2 marks covered"},
  };
  for (const BadText &c : cases) {
    SCOPED_TRACE(c.what);
    // Sources and output have separate directories, so the listing of out shows just what the
    // build left there.
    TempDir src, out;
    // The good source comes first on the command line, so the build has a complete level in hand
    // when it meets the bad one and must still write nothing.
    const std::string good = src.write("good.txt", goodLevel);
    const std::string bad = src.write("bad.txt", c.text);
    out.write("p.pck", "old pack");
    // The title is given so that a missing one cannot be the error reported.
    ProgramRun r = tool({"build", good, bad, "-o", out.path("p.pck"), "--title", "T"}, out);
    EXPECT_EQ(r.status, 1) << r.err;
    // Builds a prefix such as "bad.txt:5:9: " piece by piece. With column 0 it ends as "bad.txt:7:
    // ", and the blank after the colon makes the comparison fail if the message gives a column
    // after all.
    std::string where = bad;
    if (c.line) where += ":" + std::to_string(c.line);
    if (c.line && c.column) where += ":" + std::to_string(c.column);
    where += ": ";
    const std::string first = firstLine(r.err);
    EXPECT_EQ(first.compare(0, where.size(), where), 0) << "expected '" << where << "...' in:\n" << r.err;
    EXPECT_NE(first.find(c.fragment), std::string::npos) << "expected '" << c.fragment << "' in:\n" << r.err;
    // One short line of plain text, whatever the input held.
    EXPECT_LT(first.size(), 300u);
    // Counts control characters other than tab. Where char is signed, bytes from 0x80 up are
    // negative and are counted as well.
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](char ch) { return ch < 0x20 && ch != '\t'; }), 0);
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
    // The old contents must be intact, and the listing after it shows that no temporary file stays
    // beside them.
    EXPECT_EQ(lvbytes::readFile(out.path("p.pck")), "old pack");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"p.pck"});
  }
}

// A solution holds any key a player solves with, in either case: the
// action key and the turns of the view as well as the steps. The build
// plays it and finds the level completed: under the view turned clockwise
// RIGHT walks east, onto the box.
TEST_F(TextLevels, ASolutionMayUseTheActionKeyAndTurnTheView) {
  // Takes goodLevel without its last line and adds another solution. There the first right turns
  // the figure east and the second pushes the box onto the mark, so the level is completed with
  // the last key, as the build demands.
  const std::string text = std::string(goodLevel, std::strlen(goodLevel) - std::strlen("solution UP UP\n")) +
                           "solution space X right Right\n";
  ProgramRun r = tool({"build", dir.write("turned.txt", text), "-o", dir.path("t.pck"), "--title", "T"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(TextLevels, WarningsDoNotStopTheBuild) {
  const struct {
    const char *what;
    std::string text;
    std::string fragment;
  } cases[] = {
      {"no mark", "name W\nlayer 0\n  #  #\nlayer 1\n  P  B\n", "has no mark (M)"},
      {"every mark covered", "name W\nlayer 0\n  #  #\nlayer 1\n  P MB\n", "has a box on every mark"},
      {"box that nothing holds", "name W\nlayer 0\n  #  .  #\nlayer 1\n  P  B  M\n",
       "w.txt:5:6: warning: nothing holds the box at (1, 0, 1)"},
      {"too wide", "name W\nlayer 0\n" + std::string(" #") + [] {
         // With the one before the loop this makes a row of 26 cells.
         std::string r;
         for (int i = 0; i < 25; i++) r += " #";
         return r;
       }() + "\nlayer 1\n P M" + [] {
         std::string r;
         // P and M take the first two cells, so 24 dots fill the row to the same 26 cells as the
         // wall layer. Another count would make the rows differ, which is an error and not a
         // warning.
         for (int i = 2; i < 26; i++) r += " .";
         return r;
       }() + "\n",
       "does not fit the play area"},
      {"two figures", "name W\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  B  M\n  .  P  .\n",
       "w.txt:7:6: warning: a second figure at (1, 1, 1): the game steers the last one read"},
      {"too high", "name W\nheight 9\nlayer 0\n  #  #\nlayer 1\n  P  M\n", "9 layers high"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.write("w.txt", c.text);
    ProgramRun r = tool({"build", file, "-o", dir.path("w.pck"), "--title", "T"}, dir);
    // A warning leaves the exit status at 0, and the pack must be there and readable afterwards.
    EXPECT_EQ(r.status, 0) << r.err;
    // The word is looked for apart from the fragment, as some fragments leave it out.
    EXPECT_NE(r.err.find(": warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    LevelManager pack;
    EXPECT_EQ(pack.attachToLevelPack(dir.path("w.pck")), 0);
  }
  // More levels than the menu shows at once: it scrolls, so nothing to
  // warn of.
  std::string many;
  // Eleven levels with the same name and the same record: the repeats are neither an error nor
  // worth a warning.
  for (int i = 0; i < 11; i++) many += goodLevel;
  const std::string file = dir.write("many.txt", many);
  ProgramRun r = tool({"build", file, "-o", dir.path("many.pck"), "--title", "Many"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.path("many.pck")), 0);
  EXPECT_EQ(pack.levelCount, 11);
}

// Every warning about what the game does at the start of an attempt, held
// against what isobox-tool play shows of the same level: a box or figure
// that nothing holds stays in the air until something tries to move it,
// and only then falls; what stairs or a box hold gets no warning.
TEST_F(TextLevels, WarningsAboutTheStartAreWhatPlayShows) {
  // The first two cases play one level twice. Without keys the box still hangs at (1, 0, 1). With
  // two keys the first UP turns the figure and the second pushes the box at the wall: it cannot go
  // east and ends one layer lower, at (1, 0, 0). Play prints "no change" for that key, so the fall
  // shows in the saved map and not in the printed line.
  const struct {
    const char *what;
    std::string text;
    std::string warning;  // empty: no warning about the start
    // With no keys, play shows the start, and the saved map is the one before any turn.
    std::vector<std::string> keys;
    std::string played;   // a line of play's output
    int x, y, z;          // a cell of the map that play saved, and its objects
    // Tokens as cellText writes them, bottom first; empty when the cell must hold nothing.
    std::string saved;
  } cases[] = {
      {"a box in mid-air falls once a push against the wall moves it",
       "name W\nlayer 0\n  #  .  #\n  #  #  #\nlayer 1\n  P  B  #\n  .  .  M\n",
       "w.txt:6:6: warning: nothing holds the box at (1, 0, 1): the game leaves it there until something "
       "tries to move it, and from there it would fall to (1, 0, 0)",
       {}, "start: end=PLAYING moves=0 marks=0/1", 1, 0, 1, "B"},
      {"the same box after the push", "", "", {"UP", "UP"}, "2 UP: no change", 1, 0, 0, "B"},
      {"a box on stairs stays, pushed or not",
       "name W\nlayer 0\n  #  #  #  #\n  #  #  #  #\nlayer 1\n  #  #  n  #\n  .  .  M  .\n"
       "layer 2\n  P  .  B  #\n  .  .  .  .\n",
       "", {"UP", "UP", "UP"}, "3 UP: no change", 2, 0, 2, "B"},
      {"a box on stairs in its own cell", "name W\nlayer 0\n  #  #  #\nlayer 1\n  P nB  M\n", "", {},
       "start: end=PLAYING", 1, 0, 1, "nB"},
      {"a box on a box and the figure on a wall",
       "name W\nlayer 0\n  #  #  #\nlayer 1\n  P  B  M\nlayer 2\n  .  B  .\n", "", {}, "start: end=PLAYING",
       1, 0, 2, "B"},
      {"a box on the figure's head falls on it at its first step",
       "name W\nlayer 0\n  #  #  #\n  #  #  #\nlayer 1\n  P  .  .\n  .  .  M\nlayer 2\n  B  .  .\n  .  .  .\n",
       "w.txt:9:3: warning: nothing holds the box at (0, 0, 2): the game leaves it there until something "
       "tries to move it, and from there it would fall on the figure",
       {"UP", "UP"}, "2 UP: end=DIED moves=1 figure=none", 1, 0, 2, ""},
      {"a figure in mid-air turns in place and falls when a step is refused",
       "name W\nlayer 0\n  #  .  #\n  #  #  #\nlayer 1\n  #  P  #\n  .  .  M\n",
       "w.txt:6:6: warning: nothing holds the figure at (1, 0, 1): the game leaves it there until it tries "
       "to move, and from there it would fall to (1, 0, 0)",
       {"UP", "UP"}, "1 UP: facing=EAST\n2 UP: figure=1,0,0\n", 1, 0, 0, "P"},
      {"two marks under one box", "name W\nlayer 0\n  #  #\nlayer 1\n  P MMB\n",
       "w.txt:1: warning: level \"W\" has a box on every mark: it is completed before it starts", {},
       "start: end=COMPLETED moves=0 marks=2/2", 1, 0, 1, "MMB"},
      {"no mark", "name W\nlayer 0\n  #  #\nlayer 1\n  P  B\n",
       "w.txt:1: warning: level \"W\" has no mark (M): it is completed before it starts", {},
       "start: end=COMPLETED moves=0 marks=0/0", 1, 0, 1, "B"},
  };
  std::string text;
  // The order of the table matters: a case without a text uses the w.lvl that the case before it
  // left in dir.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A case without a text plays the one before it again.
    if (!c.text.empty()) {
      text = c.text;
      const std::string file = dir.write("w.txt", text);
      // --record makes a single level file, which the play run further down takes as its input.
      ProgramRun built = tool({"build", file, "--record", "-o", dir.path("w.lvl")}, dir);
      ASSERT_EQ(built.status, 0) << built.err;
      if (c.warning.empty()) {
        EXPECT_EQ(built.err, "");
      } else {
        // The line end after the warning shows that nothing follows it on its line, and the count
        // of one shows that no other warning came with it.
        EXPECT_NE(built.err.find(c.warning + "\n"), std::string::npos) << built.err;
        EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << built.err;
      }
    }
    std::vector<std::string> args = {"play", dir.path("w.lvl"), "--save", dir.path("after.lvl")};
    // The keys come last on the command line; an empty list adds nothing.
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    ProgramRun played = tool(args, dir);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.out.find(c.played), std::string::npos) << played.out;
    // The game pointer is null because the saved map is looked at here and not played.
    std::unique_ptr<LevelMap> after(loadLevelFromDisk(dir.path("after.lvl").c_str(), nullptr));
    ASSERT_NE(after, nullptr);
    // A failure prints the whole map, which shows where the object went instead.
    EXPECT_EQ(lvbytes::cellText(after.get(), c.x, c.y, c.z), c.saved) << lvbytes::mapText(after.get());
  }
}

TEST_F(TextLevels, TheTitleComesFromTheOptionOrTheSources) {
  const std::string a = dir.write("a.txt", std::string("title From the text\n") + goodLevel);
  const std::string b = dir.write("b.txt", std::string("title Another\n") + goodLevel);
  const std::string none = dir.write("none.txt", goodLevel);
  // A pack that cannot be read gives a text that no case expects, so the comparison fails and says
  // why.
  auto titleOf = [&](const std::string &pack) {
    LevelManager m;
    return m.attachToLevelPack(pack) == 0 ? m.packTitle : std::string("(no pack)");
  };
  // One source with a title is enough; the other may have none.
  ProgramRun r1 = tool({"build", a, none, "-o", dir.path("1.pck")}, dir);
  ASSERT_EQ(r1.status, 0) << r1.err;
  EXPECT_EQ(titleOf(dir.path("1.pck")), "From the text");
  // The option wins over the sources, so their two different titles are no error here.
  ProgramRun r2 = tool({"build", a, b, "-o", dir.path("2.pck"), "--title", "Given"}, dir);
  ASSERT_EQ(r2.status, 0) << r2.err;
  EXPECT_EQ(titleOf(dir.path("2.pck")), "Given");
  // The same sources without the option: two different titles leave no choice, and the error names
  // the place of both.
  ProgramRun r3 = tool({"build", a, b, "-o", dir.path("3.pck")}, dir);
  EXPECT_EQ(r3.status, 1);
  EXPECT_NE(r3.err.find(b + ":1: a title other than the one of " + a + ":1"), std::string::npos) << r3.err;
  ProgramRun r4 = tool({"build", none, "-o", dir.path("4.pck")}, dir);
  EXPECT_EQ(r4.status, 1);
  EXPECT_NE(r4.err.find("the pack has no title"), std::string::npos) << r4.err;
  // 40 characters, one more than a title may have. At 39 the 40-byte field of the pack still has
  // room for a NUL.
  ProgramRun r5 = tool({"build", none, "-o", dir.path("5.pck"), "--title", std::string(40, 't')}, dir);
  EXPECT_EQ(r5.status, 1);
  EXPECT_NE(r5.err.find("the title must be 1 to 39 characters"), std::string::npos) << r5.err;
  // A level file holds one level and no title.
  ProgramRun r6 = tool({"build", a, none, "--record", "-o", dir.path("6.lvl")}, dir);
  // The source a carries a title too, but the complaint is about the number of levels, one from
  // each source.
  EXPECT_EQ(r6.status, 1);
  EXPECT_NE(r6.err.find("a level file holds one level; the sources hold 2"), std::string::npos) << r6.err;
  // Refused builds must not create their output file.
  EXPECT_FALSE(std::filesystem::exists(dir.path("3.pck")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("6.lvl")));
}

// ---- hints ------------------------------------------------------------------

// The hints of a pack's levels go into the index beside it, tied to each
// level's record; export writes them back, so the text goes round; a build
// without hints takes away an index of an earlier build, but no file of
// someone else's; a level file, or a pack that is no file, gets none.
TEST_F(TextLevels, HintsGoIntoTheIndexBesideThePackAndComeBackInTheText) {
  // Puts a new name line and a hint in front of the rest of goodLevel, which starts just after its
  // first line end. The hint has escaped quotes, a semicolon that must not start a comment inside
  // the quotes, and a tab spelled \x09.
  const std::string hinted = std::string("name Good\nhint \"Push \\\"it\\\"; then\\x09rest.\"\n") +
                             (goodLevel + std::string(goodLevel).find('\n') + 1);
  // Here the rest starts at the line end itself, so "name Plain" takes the place of "name Good",
  // and the two levels differ in name and hint alone.
  const std::string src = dir.write("two.txt", "title Two\n" + hinted + "name Plain" +
                                                   (goodLevel + std::string(goodLevel).find('\n')));
  ProgramRun r = tool({"build", src, "-o", dir.path("two.pck")}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.path("two.pck")), 0);
  ASSERT_EQ(pack.levelCount, 2);
  // Name and hint are no part of a record, so both levels have the same hash: 16 hex digits, which
  // fit into 24 bytes with their NUL. Tabs separate the fields of the index, so the tab of the
  // hint is written there as a backslash and a t. The level without a hint still gets a line for
  // its proved count of 1, with an empty last field.
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(recordHash(levelRecordBytes(pack, 1))));
  // Both levels are solved in one push, which the solver proves.
  EXPECT_EQ(lvbytes::readFile(dir.path("two.hints")), std::string("isobox hints 2\n1\t") + hash +
                                                          "\t1\t-\tPush \"it\"; then\\trest.\n2\t" + hash +
                                                          "\t1\t-\t\n");

  // Exported with the hint (quoted, for its tab), and built again to the
  // same pack and index.
  ProgramRun e = tool({"export", dir.path("two.pck"), "-o", dir.path("back.txt")}, dir);
  ASSERT_EQ(e.status, 0) << e.err;
  const std::string text = lvbytes::readFile(dir.path("back.txt"));
  // The hint must stand between the name and the height, with its tab spelled \x09 again.
  EXPECT_NE(text.find("name Good\nhint \"Push \\\"it\\\"; then\\x09rest.\"\nheight"), std::string::npos) << text;
  // The search starts at the second level, so the hint of the first is not found by mistake.
  EXPECT_EQ(text.find("\nhint", text.find("name Plain")), std::string::npos) << "a hint for the level without one";
  ProgramRun b = tool({"build", dir.path("back.txt"), "-o", dir.path("back.pck")}, dir);
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(lvbytes::readFile(dir.path("back.pck")) == lvbytes::readFile(dir.path("two.pck")));
  EXPECT_EQ(lvbytes::readFile(dir.path("back.hints")), lvbytes::readFile(dir.path("two.hints")));

  // Without the solver's proof the index holds the hint alone, in the
  // first version.
  ProgramRun quick = tool({"build", src, "-o", dir.path("quick.pck"), "--no-fewest"}, dir);
  ASSERT_EQ(quick.status, 0) << quick.err;
  // The first version has three fields: number, hash and hint. Plain gets no line, as it has no
  // hint and no count was proved.
  EXPECT_EQ(lvbytes::readFile(dir.path("quick.hints")),
            std::string("isobox hints 1\n1\t") + hash + "\tPush \"it\"; then\\trest.\n");

  // With nothing to say of any level (no hint, and the box cannot reach
  // the mark beyond the wall) the old index goes; a file that is no index
  // stays, whatever the build has to say.
  const std::string plain = dir.write("plain.txt", "title Two\nname Walled\nlayer 0\n  #  #  #  #\nlayer 1\n  P  B  #  M\n");
  // This overwrites two.pck, whose index is still there from the first build.
  ProgramRun p = tool({"build", plain, "-o", dir.path("two.pck")}, dir);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path("two.hints")));
  dir.write("back.hints", "my own notes\n");
  ProgramRun q = tool({"build", plain, "-o", dir.path("back.pck")}, dir);
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(lvbytes::readFile(dir.path("back.hints")), "my own notes\n");
  // The same foreign file, but now there are hints to write. The pack is still built with status
  // 0, and the warning alone tells that its hints went nowhere.
  ProgramRun q2 = tool({"build", src, "-o", dir.path("back.pck")}, dir);
  ASSERT_EQ(q2.status, 0) << q2.err;
  EXPECT_EQ(q2.err, dir.path("back.hints") + ": warning: no index of hints, so it stays and the hints are not written\n");
  EXPECT_EQ(lvbytes::readFile(dir.path("back.hints")), "my own notes\n");

  // A level file keeps no hint; a pack into /dev/null is told it has none.
  TempDir one;
  // A directory of its own, so that the listing after the build can be exact.
  const std::string single = one.write("one.txt", hinted);
  ProgramRun l = tool({"build", single, "--record", "-o", one.path("one.lvl")}, one);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(filesIn(one), (std::vector<std::string>{"one.lvl", "one.txt"}));
  // The title has to be given, as one.txt has none.
  ProgramRun n = tool({"build", single, "-o", "/dev/null", "--title", "T"}, one);
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(n.err, "/dev/null: warning: no regular file, so the hints are not written\n");
}

// Export of a pack whose index is damaged says so in one line and writes
// the levels without hints.
TEST_F(TextLevels, ExportOfAPackWithADamagedIndexSaysSoAndGoesOn) {
  const std::string src = dir.write("h.txt", std::string("title H\nname Good\nhint Push.\n") +
                                                 (goodLevel + std::string(goodLevel).find('\n') + 1));
  // The build makes a good h.hints first, which the next line replaces.
  ASSERT_EQ(tool({"build", src, "-o", dir.path("h.pck")}, dir).status, 0);
  // The second line has no tab, so it counts as one field where the first version needs three.
  dir.write("h.hints", "isobox hints 1\nnot a line\n");
  ProgramRun e = tool({"export", dir.path("h.pck")}, dir);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "isobox-tool: export: the hints " + dir.path("h.hints") +
                       " are damaged (line 2: 1 fields where 3 belong); no level shows one\n");
  // The height follows the name directly, so no hint line was written between them.
  EXPECT_NE(e.out.find("name Good\nheight"), std::string::npos) << e.out;
}

TEST_F(TextLevels, ABuildIntoAMissingDirectoryOrFromAMissingSourceSaysSo) {
  const std::string good = dir.write("good.txt", goodLevel);
  // The build does not create the directory gone; the error must name it.
  ProgramRun r1 = tool({"build", good, "-o", dir.path("gone/p.pck"), "--title", "T"}, dir);
  EXPECT_EQ(r1.status, 1);
  EXPECT_NE(r1.err.find(dir.path("gone")), std::string::npos) << r1.err;
  ProgramRun r2 = tool({"build", dir.path("nothing.txt"), "-o", dir.path("p.pck"), "--title", "T"}, dir);
  EXPECT_EQ(r2.status, 1);
  EXPECT_NE(r2.err.find(dir.path("nothing.txt") + ": cannot be opened"), std::string::npos) << r2.err;
  ProgramRun r3 = tool({"build", good, "--title", "T"}, dir);
  EXPECT_EQ(r3.status, 1);
  EXPECT_NE(r3.err.find("no output given"), std::string::npos) << r3.err;
  // After three refused builds the source is still the only file, so none of them left a pack or a
  // part of one.
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"good.txt"});
}

}  // namespace
