// The level tool, run as the built program on byte-built level files and
// packs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "levelio/record.h"
#include "support/level_bytes.h"
#include "world/level.h"

using lvbytes::recordFromText;

namespace {

using lvbytes::deathLevel;
using lvbytes::pushLevel;

using ToolRun = lvbytes::ProgramRun;

// Each test writes its input into dir, runs the built program on it as a separate process and
// compares the exit status and the text of both output streams. Nearly everything is therefore
// checked as a user would see it, so a change to the wording of a message breaks tests here.
class LevelTool : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }

  // The arguments leave out the program's own name; the run comes back with its exit status,
  // standard output and standard error kept apart.
  ToolRun tool(const std::vector<std::string> &args) { return lvbytes::runProgram(ISOBOX_TOOL_PATH, args, dir); }
  // The outer list holds the layers from the bottom up, the inner one the rows of a layer, and
  // blanks part the cells of a row. {{"# M"}, {"B ."}} is thus 2 wide, 1 deep and 2 high, with the
  // box above the wall. Returns the path to hand to the tool.
  std::string level(const std::string &name, const std::vector<std::vector<std::string>> &layers) {
    return dir.write(name, recordFromText(layers).bytes());
  }
  // Level 1 is completed and level 2 ends in death by the same two keys, UP UP, so one pack serves
  // the tests of either end. The quotes in the title are there because info has to escape them.
  std::string twoLevelPack() {
    return dir.write("two.pck", lvbytes::pack("Tool \"test\" pack",
                                              {{"Push", recordFromText(pushLevel).bytes()},
                                               {"Death", recordFromText(deathLevel).bytes()}}));
  }
  // GoogleTest builds a new fixture object for each test, so files of the same name in two tests
  // do not meet.
  lvbytes::TempDir dir;
};

// Counts line ends, not lines: a last line without its newline is not counted. A check for one
// line therefore also proves that the message ends in a newline.
int lines(const std::string &s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

TEST_F(LevelTool, HelpForTheToolAndEachCommand) {
  // The commands are listed by hand, so a new one has no help check until its name is added here.
  const std::vector<std::string> commands = {"info", "play", "build", "export", "render", "solve", "import-xsb"};
  for (const std::string &c : commands) {
    SCOPED_TRACE(c);
    ToolRun help = tool({c, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can only match at the very start, which makes this a "starts with"
    // test; the same form is used further down for messages whose tail is left open.
    EXPECT_EQ(help.out.rfind("usage: isobox-tool " + c + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // The same text for -h, for "help COMMAND", and after other arguments.
    EXPECT_EQ(tool({c, "-h"}).out, help.out);
    EXPECT_EQ(tool({"help", c}).out, help.out);
    // No such file exists, yet the output is the same help: --help has to win before the operand
    // is opened.
    EXPECT_EQ(tool({c, "some-file", "--help"}).out, help.out);
    // The general help must list the command at the start of a line, indented by two blanks; the
    // newline in the search text keeps a mention inside a sentence from counting.
    EXPECT_NE(tool({"--help"}).out.find("\n  " + c + " "), std::string::npos);
  }
  for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}, {"help", "--help"}, {"help", "-h"}}) {
    ToolRun r = tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: isobox-tool COMMAND", 0), 0u);
  }
  EXPECT_NE(tool({"play", "--help"}).out.find("8_PAD 9_PAD 6_PAD 5_PAD 0_PAD"), std::string::npos);
  EXPECT_NE(tool({"--help"}).out.find("play FILE [--level N] [--save OUT] KEY..."), std::string::npos);
}

TEST_F(LevelTool, EveryCommandReadsItsOptionsTheSameWay) {
  // A valid level, so that a complaint can only come from the arguments and not from the file.
  std::string lvl = level("push.lvl", pushLevel);
  // The level numbers tried, 0 and 65536, lie just outside the accepted range of 1 to 65535. "-3"
  // after --max-states is taken as that option's value and refused as a number, not as an unknown
  // option. The last row shows the cut: of 64 bytes given, 40 are kept, counted before escaping:
  // two dashes, two unprintable bytes and 36 letters, with the dots after the closing quote.
  const struct {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
  } cases[] = {
      {{}, "isobox-tool: no command given"},
      {{"frobnicate"}, "isobox-tool: unknown command 'frobnicate'"},
      {{"info"}, "isobox-tool: info: no FILE given"},
      {{"info", lvl, lvl}, "isobox-tool: info: one FILE only, not also '" + lvl + "'"},
      {{"info", "--verbose", lvl}, "isobox-tool: info: unknown option '--verbose'"},
      {{"play"}, "isobox-tool: play: no FILE given"},
      {{"play", lvl, "LEFT", "JUMP"}, "isobox-tool: play: unknown key name 'JUMP'"},
      {{"play", lvl, "--level"}, "isobox-tool: play: --level needs a value"},
      {{"play", lvl, "--level", "zero"},
       "isobox-tool: play: --level needs a level number from 1 to 65535, not 'zero'"},
      {{"play", lvl, "--level", "0"}, "isobox-tool: play: --level needs a level number from 1 to 65535, not '0'"},
      {{"play", lvl, "--fast", "LEFT"}, "isobox-tool: play: unknown option '--fast'"},
      {{"play", lvl, "-x"}, "isobox-tool: play: unknown option '-x'"},
      {{"build", "-o"}, "isobox-tool: build: -o needs a value"},
      {{"build", lvl}, "isobox-tool: build: no output given (-o FILE)"},
      {{"build", "-o", "x.pck"}, "isobox-tool: build: no SOURCE given"},
      {{"build", lvl, "--record", "--title", "T", "-o", "x"},
       "isobox-tool: build: a level file has no title (--title with --record)"},
      {{"export", lvl, lvl}, "isobox-tool: export: one FILE only, not also '" + lvl + "'"},
      {{"export", lvl, "--level", "65536"},
       "isobox-tool: export: --level needs a level number from 1 to 65535, not '65536'"},
      {{"render", lvl}, "isobox-tool: render: no picture given (-o FILE.png)"},
      {{"render", lvl, "--camera", "4", "-o", "x.png"}, "isobox-tool: render: --camera needs 0, 1, 2 or 3, not '4'"},
      {{"solve"}, "isobox-tool: solve: no LEVEL or PACK given"},
      {{"solve", lvl, "--max-states", "-3"}, "isobox-tool: solve: --max-states needs a positive number, not '-3'"},
      {{"import-xsb", "a.xsb"}, "isobox-tool: import-xsb: no output given (-o OUT)"},
      {{"import-xsb", "a.xsb", "-o", "b", "--level", "x"},
       "isobox-tool: import-xsb: --level needs a board number from 1 to 65535, not 'x'"},
      {{"play", lvl, "\x01LEFT"}, "isobox-tool: play: unknown key name '\\x01LEFT'"},
      // What an argument holds is quoted with unprintable bytes escaped, and
      // a long one cut.
      {{"info", std::string("--\x01\xff") + std::string(60, 'v')},
       "isobox-tool: info: unknown option '--\\x01\\xFF" + std::string(36, 'v') + "'..."},
  };
  for (const auto &c : cases) {
    std::string shown;
    for (auto &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    ToolRun r = tool(c.args);
    // A wrong command line leaves standard output empty, so a script reading it never takes a
    // message for a result. Standard error holds exactly two lines, the message and a pointer to
    // the help.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_EQ(lines(r.err), 2);
    EXPECT_NE(r.err.find("\nRun 'isobox-tool "), std::string::npos);
  }
  // After "--" everything is an operand: here a file that is not there.
  ToolRun dashed = tool({"info", "--", "--help"});
  // With the arguments themselves in order, only the file fails, so the error is the one-line
  // "path: problem" form without the pointer to the help.
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.err, "--help: cannot be opened\n");
}

TEST_F(LevelTool, InfoOnALevelFile) {
  // One of each kind of object the summary counts, with the four stair directions n, e, s and w
  // adding up to stairs=4. The third layer is empty, which lets it be left out of the stored
  // record below.
  lvbytes::Record r = recordFromText({{"# # #", "n e M"}, {"P B .", "s w ."}, {". . .", ". . ."}});
  r.layers = 2;  // the top layer is not stored
  // A cell takes three codes, so two stored layers of 3 by 2 cells need 3 * 3 * 2 * 2 = 36. The
  // count must agree with the layers field set above, or the record would have the wrong length.
  r.codes.resize(3 * 3 * 2 * 2);
  std::string path = dir.write("info.lvl", r.bytes());
  ToolRun run = tool({"info", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "level: " + path +
                         "\nsize=3x2x3 layers=2 walls=3 figures=1 boxes=1 marks=1 stairs=4\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(LevelTool, InfoOnAPackListsEveryLevelAndFlagsABadOne) {
  // The full record is 13 bytes of head and 5 * 3 * 2 cells of 3 codes, 103 bytes in all. Without
  // its last byte it ends at offset 102, where the last code of the last cell (4, 2, 1) would
  // stand, and that is the place the message names.
  std::string bad = recordFromText(pushLevel).bytes();
  bad.pop_back();
  std::string path = dir.write(
      "three.pck", lvbytes::pack("Tool \"test\" pack", {{"Push", recordFromText(pushLevel).bytes()},
                                                        {"Death", recordFromText(deathLevel).bytes()},
                                                        {"Cut short", bad}}));
  ToolRun run = tool({"info", path});
  // One bad level makes the whole run fail, but the listing still covers all three, so the good
  // levels can be read from it.
  EXPECT_EQ(run.status, 1);
  // Where the third record starts: 59 bytes of pack head, three catalogue entries of 44, then the
  // first two records. The first is one byte longer than the cut copy, hence the + 1. With the
  // numbers: 59 + 132 + 103 + 67 = 361.
  const long badAt = 59 + 3 * 44 + static_cast<long>(bad.size() + 1 + recordFromText(deathLevel).bytes().size());
  EXPECT_EQ(run.out,
            "pack: " + path + "\n" +
                "title=\"Tool \\\"test\\\" pack\" levels=3\n"
                "level 1 \"Push\": size=5x3x2 layers=2 walls=15 figures=1 boxes=1 marks=1 stairs=0\n"
                "level 2 \"Death\": size=3x2x3 layers=3 walls=5 figures=2 boxes=1 marks=1 stairs=0\n"
                "level 3 \"Cut short\": invalid: truncated record (ends at byte 102, cell (4, 2, 1), "
                "codes missing) (record at byte " +
                std::to_string(badAt) + ")\n");
  // The bad level is reported twice: within the listing on standard output, and as a single line
  // with the file's path on standard error.
  EXPECT_EQ(lines(run.err), 1);
  EXPECT_EQ(run.err.rfind(path + ": level 3 \"Cut short\": truncated record", 0), 0u);

  ToolRun good = tool({"info", twoLevelPack()});
  EXPECT_EQ(good.status, 0);
  // Four lines are the path, the title and one for each of the two levels.
  EXPECT_EQ(lines(good.out), 4);
  EXPECT_EQ(good.err, "");
}

TEST_F(LevelTool, InvalidFilesGetOneLineNamingFileAndProblem) {
  // A cell's codes run from the bottom up. Code 0 is the box, and filling code 1 puts something on
  // top of it in the same cell, which the reader refuses. The head takes 13 bytes, so code 1 is
  // byte 14 of the file, as the message says.
  lvbytes::Record buried = recordFromText({{"B"}});
  buried.codes[1] = 0x10;
  lvbytes::Record v2 = recordFromText({{"#"}});
  v2.version = 2;
  struct Case {
    std::string name, bytes, problem;
  };
  // Each file has one fault only, so the message cannot come from another check. The layers.lvl
  // row carries 6 code bytes, right for its two claimed layers of one cell, which leaves the layer
  // count as the only thing wrong. Rows with zero bytes give their length to std::string, since a
  // plain literal would end at the first zero.
  const std::vector<Case> cases = {
      {"short.lvl", "MORV", "neither a level file nor a level pack"},
      {"text.lvl", "hello, world\n", "neither a level file nor a level pack"},
      {"v2.lvl", v2.bytes(), "unsupported format version 2"},
      {"head.lvl", "MORVFILE\x01\x02\x02", "truncated record (ends at byte 11, inside the head)"},
      {"size.lvl", std::string("MORVFILE\x01\x02\x00\x02\x00", 13), "bad grid size 2x0x2"},
      {"layers.lvl", std::string("MORVFILE\x01\x01\x01\x01\x02", 13) + std::string(6, '\0'),
       "2 stored layers but only 1 in the grid"},
      {"ff.lvl", std::string("MORVFILE\x01\x01\x01\x01\x01\x10\xFF\x00", 16), "code 0xFF at byte 14"},
      {"buried.lvl", buried.bytes(), "object above a box or the figure at byte 14, cell (0, 0, 0)"},
      {"title.pck", lvbytes::packHead("", 0), "the pack title is empty or truncated"},
      {"name.pck", lvbytes::packHead("T", 1) + lvbytes::catalogueEntry(0, ""),
       "level 1 has an empty or truncated name"},
      {"cat.pck", lvbytes::packHead("T", 2) + lvbytes::catalogueEntry(0, "A"), "truncated catalogue"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write(c.name, c.bytes);
    // Both commands must give the same message for the same file. For a broken pack this also
    // means that play reports the damage rather than asking for --level.
    for (auto args : std::vector<std::vector<std::string>>{{"info", path}, {"play", path, "LEFT"}}) {
      ToolRun r = tool(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(lines(r.err), 1);
      // Only the start of the line is compared, so detail after the problem may change without
      // breaking this test.
      EXPECT_EQ(r.err.rfind(path + ": " + c.problem, 0), 0u) << r.err;
    }
  }
  ToolRun missing = tool({"info", dir.path("missing.lvl")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, dir.path("missing.lvl") + ": cannot be opened\n");
}

TEST_F(LevelTool, ACatalogueOffsetBeyondTheEndPointsOutsideTheFile) {
  const std::string rec = recordFromText(pushLevel).bytes();
  // Three entries with only one record behind them. The first offset is merely past the end, the
  // second is the largest signed 32-bit value, where adding a length to it in 32 bits would
  // overflow. The third, 59 + 3 * 44 = 191, is the first byte after the catalogue, where the
  // record really starts.
  const std::string path = dir.write(
      "far.pck", lvbytes::packHead("Far", 3) + lvbytes::catalogueEntry(1000000, "Million") +
                     lvbytes::catalogueEntry(0x7fffffff, "Most") + lvbytes::catalogueEntry(59 + 3 * 44, "Ok") + rec);
  ToolRun info = tool({"info", path});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.out.find("level 1 \"Million\": invalid: the catalogue points outside the file (record at byte "
                          "1000000)\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("level 2 \"Most\": invalid: the catalogue points outside the file (record at byte "
                          "2147483647)\n"),
            std::string::npos)
      << info.out;
  // The commands that pick out a single level must refuse the offset too, in one shared wording
  // that gives the level's number but not its name.
  for (const char *n : {"1", "2"}) {
    for (const char *command : {"play", "export", "solve"}) {
      SCOPED_TRACE(std::string(command) + " " + n);
      ToolRun r = tool({command, path, "--level", n});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, path + ": level " + n + ": the catalogue points outside the file\n");
    }
  }
  // Bad neighbours in the catalogue do not spoil a good level: the third one still plays.
  EXPECT_EQ(tool({"play", path, "--level", "3", "UP", "UP"}).status, 0);
}

TEST_F(LevelTool, PlayPrintsEachChangeAndTheEnd) {
  std::string path = level("push.lvl", pushLevel);
  // Mixes the spellings a key may have: small letters and the KEY_ prefix. The figure starts
  // facing north with the box to its east, so the first UP only turns it, which is not a counted
  // move, and the second pushes the box onto the mark. The output names just the fields a key
  // changed, and the keys left over come back under their plain names.
  ToolRun r = tool({"play", path, "SPACE", "UP", "up", "KEY_LEFT", "ESC"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "1 SPACE: no change\n"  // nothing in front of the figure
            "2 UP: facing=EAST\n"
            "3 UP: end=COMPLETED moves=1 marks=1/1 figure=2,1,1\n"
            "ignored 2 keys after the attempt ended: LEFT ESC\n"
            "end=COMPLETED moves=1 marks=1/1\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(LevelTool, PlayCameraReloadAndEscape) {
  std::string path = level("push.lvl", pushLevel);
  // Turning the camera changes which way a key points: after Z it is LEFT that faces east, where
  // UP did so under camera 0. 8_PAD then has to act as LEFT does for the figure to step east and
  // push the box.
  ToolRun r = tool({"play", path, "Z", "LEFT", "8_PAD", "X", "R", "DOWN", "ESC", "UP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "1 Z: camera=1\n"
            "2 LEFT: facing=EAST\n"
            "3 8_PAD: end=COMPLETED moves=1 marks=1/1 figure=2,1,1\n"
            "ignored 5 keys after the attempt ended: X R DOWN ESC UP\n"
            "end=COMPLETED moves=1 marks=1/1\n");

  // Walk away from the box, reload, give up.
  r = tool({"play", path, "RIGHT", "RIGHT", "X", "R", "DOWN", "ESC", "UP"});
  // Giving up is a normal end of an attempt, so the status is still 0. X counts the camera down
  // and wraps from 0 to 3; the reload puts the camera and the move count back along with the
  // figure.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "1 RIGHT: facing=SOUTH\n"
            "2 RIGHT: moves=1 figure=1,2,1\n"
            "3 X: camera=3\n"
            "4 R: moves=0 camera=0 figure=1,1,1 facing=NORTH (reloaded)\n"
            "5 DOWN: facing=WEST\n"
            "6 ESC: end=ABORTED\n"
            "ignored 1 key after the attempt ended: UP\n"
            "end=ABORTED moves=0 marks=0/1\n");
}

// Every name the help of play lists is a key the tool plays, in small
// letters or capitals, with SHIFT+ or without, and writes back under its
// own name: the list, the reader and the writer of names agree.
TEST_F(LevelTool, PlayTakesEveryKeyItsHelpNamesAndWritesItsName) {
  // The key names are cut out of the help text itself, between the heading and the remark that
  // follows the list. Rewording either of these two markers means changing them here as well.
  const std::string help = tool({"play", "--help"}).out;
  const std::string head = "keys (case does not matter, a KEY_ prefix is allowed):\n  ";
  const size_t from = help.find(head);
  ASSERT_NE(from, std::string::npos) << help;
  const size_t to = help.find(" (each also", from);
  ASSERT_NE(to, std::string::npos) << help;
  const std::vector<std::string> names = lvbytes::tokens(help.substr(from + head.size(), to - from - head.size()));
  ASSERT_FALSE(names.empty());
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The figure cannot reach the box beyond the wall, so no key ends the
  // attempt but Escape, which comes last.
  std::vector<std::string> args = {"play", level("keys.lvl", {{"# # # # #"}, {"P . # B M"}})};
  std::vector<std::string> written;
  for (const std::string &n : names) {
    // Escape would end the attempt, and the keys after it would be reported as ignored instead of
    // each getting a line; it is added once, after the loop.
    if (n == "ESC") continue;
    // Each name gives two arguments and two expected names in the same order, which is what lets
    // the loop over the output pair line i with written[i].
    args.push_back(lower(n));
    written.push_back(n);
    args.push_back("Shift+" + n);
    written.push_back("SHIFT+" + n);
  }
  // The long spelling with its prefix must come back as the short name in the help, ESC.
  args.push_back("KEY_ESCAPE");
  written.push_back("ESC");
  ToolRun r = tool(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  std::string line;
  std::getline(out, line);  // the start
  for (size_t i = 0; i < written.size(); i++) {
    ASSERT_TRUE(std::getline(out, line));
    // A line reads "number name: changes". Only the part before the first colon is compared, as
    // what a key does to the figure depends on the keys before it.
    EXPECT_EQ(line.substr(0, line.find(':')), std::to_string(i + 1) + " " + written[i]);
  }
  ASSERT_TRUE(std::getline(out, line));
  EXPECT_EQ(line.rfind("end=ABORTED ", 0), 0u) << line;
}

TEST_F(LevelTool, PlayALevelOfAPack) {
  std::string path = twoLevelPack();
  // The first UP turns the figure east and the second is the fatal step. A death is a result of
  // play and not an error of the tool, so the status stays 0.
  ToolRun r = tool({"play", path, "--level", "2", "UP", "UP", "LEFT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=0,0,2 facing=NORTH\n"
            "1 UP: facing=EAST\n"
            "2 UP: end=DIED moves=1 figure=1,0,2\n"
            "ignored 1 key after the attempt ended: LEFT\n"
            "end=DIED moves=1 marks=0/1\n");

  // The three refusals that follow are about choosing a level: a pack of several without --level,
  // a number past the last one, and --level given for a file that holds a single level.
  ToolRun none = tool({"play", path, "UP"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, path + ": is a level pack of 2 levels: choose one with --level N\n");
  ToolRun beyond = tool({"play", path, "--level", "3"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err, path + ": no level 3 (the pack has 2)\n");
  ToolRun onFile = tool({"play", level("push.lvl", pushLevel), "--level", "1"});
  EXPECT_EQ(onFile.status, 1);
  EXPECT_EQ(onFile.err, dir.path("push.lvl") + ": is a level file: --level only applies to a pack\n");
  // As for every command, a pack of one level needs no --level.
  const std::string one = dir.write("one.pck", lvbytes::pack("One", {{"Push", recordFromText(pushLevel).bytes()}}));
  // With just one level there is nothing to choose, so the same call without --level that failed
  // for two levels plays here.
  ToolRun only = tool({"play", one, "UP", "UP"});
  EXPECT_EQ(only.status, 0) << only.err;
  EXPECT_NE(only.out.find("end=COMPLETED moves=1 marks=1/1\n"), std::string::npos) << only.out;
}

TEST_F(LevelTool, PlayTakesMovesBackAndMakesThemAgain) {
  const std::string path = twoLevelPack();
  // A completed level takes no key back, as the game leaves it at once.
  ToolRun r = tool({"play", path, "--level", "1", "UP", "UP", "U", "Z", "SHIFT+U", "BACKSPACE", "BACKSPACE", "U",
                    "RIGHT", "R", "key_u", "SHIFT+U"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "1 UP: facing=EAST\n"
            "2 UP: end=COMPLETED moves=1 marks=1/1 figure=2,1,1\n"
            "ignored 10 keys after the attempt ended: U Z SHIFT+U BACKSPACE BACKSPACE U RIGHT R U SHIFT+U\n"
            "end=COMPLETED moves=1 marks=1/1\n");
  // Undo and redo of turns, steps and a restart: turns with no counted
  // move are one step, a counted move takes the turns before it along, a
  // restart is a step of its own; a key that is no move keeps what can be
  // made again; nothing more to take back or make again.
  r = tool({"play", path, "--level", "1", "UP", "RIGHT", "U", "Z", "SHIFT+U", "BACKSPACE", "U", "RIGHT", "RIGHT",
            "R", "key_u", "U", "SHIFT+U", "SHIFT+U", "SHIFT+U"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "1 UP: facing=EAST\n"
            "2 RIGHT: facing=SOUTH\n"
            "3 U: facing=NORTH (undone)\n"
            "4 Z: camera=1\n"
            "5 SHIFT+U: facing=SOUTH (redone)\n"
            "6 BACKSPACE: facing=NORTH (undone)\n"
            "7 U: no change\n"
            "8 RIGHT: facing=WEST\n"  // under camera 1
            "9 RIGHT: moves=1 figure=0,1,1\n"
            "10 R: moves=0 camera=0 figure=1,1,1 facing=NORTH (reloaded)\n"
            "11 U: moves=1 figure=0,1,1 facing=WEST (undone)\n"
            "12 U: moves=0 figure=1,1,1 facing=NORTH (undone)\n"
            "13 SHIFT+U: moves=1 figure=0,1,1 facing=WEST (redone)\n"
            "14 SHIFT+U: moves=0 figure=1,1,1 facing=NORTH (redone)\n"
            "15 SHIFT+U: no change\n"
            "end=PLAYING moves=0 marks=0/1\n");

  // After a death U takes the fatal move back, with the turn before it,
  // and the attempt goes on, as on the game's outcome screen; any other
  // key ends it.
  r = tool({"play", path, "--level", "2", "UP", "UP", "U", "UP", "UP", "LEFT", "U"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=0,0,2 facing=NORTH\n"
            "1 UP: facing=EAST\n"
            "2 UP: end=DIED moves=1 figure=1,0,2\n"
            "3 U: end=PLAYING moves=0 figure=0,0,2 facing=NORTH (undone)\n"
            "4 UP: facing=EAST\n"
            "5 UP: end=DIED moves=1 figure=1,0,2\n"
            "ignored 2 keys after the attempt ended: LEFT U\n"
            "end=DIED moves=1 marks=0/1\n");
}

TEST_F(LevelTool, PlayWithoutKeysShowsTheSettledStart) {
  // The figure stands in the air; it does not fall until it is moved, so a
  // turn without a key changes nothing. A level with no mark is completed
  // at once.
  ToolRun r = tool({"play", level("free.lvl", {{"# #"}, {"P ."}}), "LEFT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "start: end=COMPLETED moves=0 marks=0/0 camera=0 figure=0,0,1 facing=NORTH\n"
            "ignored 1 key after the attempt ended: LEFT\n"
            "end=COMPLETED moves=0 marks=0/0\n");
  // Running play without a key is allowed and prints just the start and the closing line, a quick
  // way to see where a level begins.
  r = tool({"play", level("push.lvl", pushLevel)});
  EXPECT_EQ(r.out,
            "start: end=PLAYING moves=0 marks=0/1 camera=0 figure=1,1,1 facing=NORTH\n"
            "end=PLAYING moves=0 marks=0/1\n");
}

TEST_F(LevelTool, ALevelWithoutAFigureCannotBePlayed) {
  // A missing figure does not make a file invalid: info describes it and succeeds, and only play
  // refuses, before it has printed a start line.
  std::string path = level("nobody.lvl", {{"# M"}, {"B ."}});
  ToolRun info = tool({"info", path});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("figures=0"), std::string::npos);
  ToolRun r = tool({"play", path, "LEFT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, path + ": has no figure, so it cannot be played\n");
}

TEST_F(LevelTool, SaveWritesTheResultingMap) {
  std::string path = level("push.lvl", pushLevel);
  std::string out = dir.path("after.lvl");
  // Options may stand between the file and the keys. The "saved:" line comes just before the
  // closing line, after the last key has been played.
  ToolRun r = tool({"play", path, "--save", out, "UP", "UP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nsaved: " + out + "\nend=COMPLETED moves=1 marks=1/1\n"), std::string::npos);
  // The saved file is read back with the level loader in the test's own process, so this checks
  // the written bytes and not the tool's report of them. The unique_ptr owns the loaded map.
  std::unique_ptr<LevelMap> map(loadLevelFromDisk(out.c_str(), nullptr));
  ASSERT_TRUE(map);
  // A cell's text runs bottom first: the box now lies on the mark at x 3, the figure has taken the
  // box's old place at x 2, and its own at x 1 is empty.
  EXPECT_EQ(lvbytes::cellText(map.get(), 3, 1, 1), "MB");
  EXPECT_EQ(lvbytes::cellText(map.get(), 2, 1, 1), "P");
  EXPECT_EQ(lvbytes::cellText(map.get(), 1, 1, 1), "");

  // The directory is not there, so writing must fail. The reason after the last colon is left out
  // of the comparison, and one UP only turns the figure, so the attempt is still open at the end.
  ToolRun bad = tool({"play", path, "--save", dir.path("no/such/dir.lvl"), "UP"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind(dir.path("no/such/dir.lvl") + ": cannot be written: ", 0), 0u) << bad.err;
  EXPECT_EQ(lines(bad.err), 1);
  // Although the save failed and the status is 1, the result of the play is still printed.
  EXPECT_NE(bad.out.find("end=PLAYING moves=0 marks=0/1\n"), std::string::npos);
}
