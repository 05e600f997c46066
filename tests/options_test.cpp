// The command line, read without starting anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/display.h"
#include "shell/options.h"
#include "support/level_bytes.h"

namespace {

Settings read(std::vector<std::string> args) {
  args.insert(args.begin(), "isobox");
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  return readArguments(int(argv.size()), argv.data());
}

TEST(Options, EachArgumentList) {
  const std::string values = "a whole number from 1 to 6 or auto";
  struct Row {
    std::vector<std::string> args;
    bool windowed;
    int scale;
    bool help;
    std::string error;
    std::string pack = "";
  } rows[] = {
      {{}, false, scaleNotGiven, false, ""},
      {{"-w"}, true, scaleNotGiven, false, ""},
      // -w in any position; what differs from it, and every other
      // argument that starts with '-', passes without a word.
      {{"x.pck", "-w", "-x"}, true, scaleNotGiven, false, "", "x.pck"},
      {{"-W", "-ww", "--w", "--scale2", "--sca", "-w ", "-", "--", ""}, false, scaleNotGiven, false, ""},
      {{"--scale", "2"}, false, 2, false, ""},
      {{"-w", "--scale", "3"}, true, 3, false, ""},
      {{"--scale", "1", "-w"}, true, 1, false, ""},
      {{"--scale", "6"}, false, 6, false, ""},
      {{"--scale=4", "-w"}, true, 4, false, ""},
      {{"--scale", "auto", "-w"}, true, scaleAuto, false, ""},
      {{"--scale=auto"}, false, scaleAuto, false, ""},
      // The last of two counts.
      {{"--scale", "2", "--scale=5"}, false, 5, false, ""},
      // The value after --scale is its own, even when it looks like -w.
      {{"--scale", "-w"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"-w\""},
      {{"--scale", "0"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"0\""},
      {{"--scale", "9"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"9\""},
      {{"--scale", "7"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"7\""},
      {{"--scale", "x"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"x\""},
      {{"--scale", "02"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"02\""},
      {{"--scale", "2.0"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"2.0\""},
      {{"--scale", "AUTO"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"AUTO\""},
      {{"--scale", ""}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"\""},
      {{"--scale="}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"\""},
      {{"-w", "--scale"}, true, scaleNotGiven, false, "--scale needs a value: " + values},
      // The first bad value is the one reported.
      {{"--scale", "0", "--scale", "9"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"0\""},
      {{"--help"}, false, scaleNotGiven, true, ""},
      {{"--scale", "x", "--help"}, false, scaleNotGiven, true, "--scale takes " + values + ", not \"x\""},
      {{"-help", "-h", "--HELP"}, false, scaleNotGiven, false, ""},
      // The first argument that is no option names the pack, wherever it
      // stands; the value of --scale is never one, a second pack is an
      // error.
      {{"my.pck"}, false, scaleNotGiven, false, "", "my.pck"},
      {{"-w", "../other dir/x.pck"}, true, scaleNotGiven, false, "", "../other dir/x.pck"},
      {{"/abs/boards", "-w", "--scale", "2"}, true, 2, false, "", "/abs/boards"},
      {{"--scale", "2", "p"}, false, 2, false, "", "p"},
      {{"--scale=2", "w", "-q"}, false, 2, false, "", "w"},
      {{"--scale", "levels.pck"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"levels.pck\""},
      {{"a.pck", "b.pck"}, false, scaleNotGiven, false, "one level pack at a time: \"a.pck\" and \"b.pck\" were given",
       "a.pck"},
      {{"a", "-w", "b", "c"}, true, scaleNotGiven, false, "one level pack at a time: \"a\" and \"b\" were given", "a"},
      {{"--scale", "0", "a", "b"}, false, scaleNotGiven, false, "--scale takes " + values + ", not \"0\"", "a"},
      {{"a", "--help"}, false, scaleNotGiven, true, "", "a"},
  };
  for (const Row &r : rows) {
    std::string line;
    for (const std::string &a : r.args) line += "[" + a + "]";
    SCOPED_TRACE(line);
    Settings s = read(r.args);
    EXPECT_EQ(s.windowed, r.windowed);
    EXPECT_EQ(s.scale, r.scale);
    EXPECT_EQ(s.help, r.help);
    EXPECT_EQ(s.error, r.error);
    EXPECT_EQ(s.pack, r.pack);
  }
}

// --mute is the run's own: it sets nothing else, and goes with anything.
TEST(Options, MuteStartsOneRunWithoutSound) {
  struct Row {
    std::vector<std::string> args;
    bool mute;
    std::string pack;
  } rows[] = {
      {{}, false, ""},
      {{"--mute"}, true, ""},
      {{"-w", "--mute", "p.pck"}, true, "p.pck"},
      {{"--mute", "--mute"}, true, ""},
      {{"-mute", "--Mute", "--mute=1"}, false, ""},
  };
  for (const Row &r : rows) {
    Settings s = read(r.args);
    EXPECT_EQ(s.mute, r.mute) << r.args.size();
    EXPECT_EQ(s.pack, r.pack);
    EXPECT_EQ(s.error, "");
  }
}

// --edit and its options, and what each says when it is wrong: the first
// bad value in one line, as for --scale.
TEST(Options, TheEditorsOptions) {
  const std::string size = "--size takes WxDxH, three whole numbers from 1 to 127 such as 8x8x3, not ";
  const std::string level = "--level takes a level number from 1 to 65535, not ";
  struct Row {
    std::vector<std::string> args;
    std::string error;
    std::string file = "";
    int sizeX = 8, sizeY = 8, sizeZ = 3, level = 0;
    std::string saveAs = "";
  } rows[] = {
      {{"--edit", "a.lvl"}, "", "a.lvl"},
      {{"--edit=dir/b.lvl", "-w"}, "", "dir/b.lvl"},
      // The value of --edit is its own, even when it looks like an option.
      {{"--edit", "-w"}, "", "-w"},
      {{"--edit", "n.lvl", "--size", "12x10x4"}, "", "n.lvl", 12, 10, 4},
      {{"--size=1X127x1", "--edit", "n.lvl"}, "", "n.lvl", 1, 127, 1},
      {{"--edit", "p.pck", "--level", "3", "--save-as", "new.lvl"}, "", "p.pck", 8, 8, 3, 3, "new.lvl"},
      {{"--edit", "p.pck", "--level=65535", "--save-as=n"}, "", "p.pck", 8, 8, 3, 65535, "n"},
      {{"--edit"}, "--edit needs a FILE"},
      {{"--edit", ""}, "--edit needs a FILE, not an empty name"},
      {{"--edit", "n", "--size", "8x8"}, size + "\"8x8\"", "n"},
      {{"--edit", "n", "--size", "8x8x0"}, size + "\"8x8x0\"", "n"},
      {{"--edit", "n", "--size", "128x8x3"}, size + "\"128x8x3\"", "n"},
      {{"--edit", "n", "--size", "8x8x3x"}, size + "\"8x8x3x\"", "n"},
      {{"--edit", "n", "--size", "x8x3"}, size + "\"x8x3\"", "n"},
      {{"--edit", "n", "--size"}, "--size needs a size WxDxH", "n"},
      {{"--edit", "p", "--level", "0"}, level + "\"0\"", "p"},
      {{"--edit", "p", "--level", "+2"}, level + "\"+2\"", "p"},
      {{"--edit", "p", "--level", "65536"}, level + "\"65536\"", "p"},
      {{"--edit", "p", "--level", "two"}, level + "\"two\"", "p"},
      {{"--edit", "p", "--save-as"}, "--save-as needs a file NEW", "p"},
      // Without --edit they have nothing to do; a pack to play beside
      // --edit is one file too many.
      {{"--size", "8x8x3"}, "--size, --level and --save-as go with --edit FILE", "", 8, 8, 3},
      {{"--level", "2", "p.pck"}, "--size, --level and --save-as go with --edit FILE", "", 8, 8, 3, 2},
      {{"--edit", "a.lvl", "b.pck"}, "--edit edits one file and plays none: \"b.pck\" was given beside it", "a.lvl"},
  };
  for (const Row &r : rows) {
    std::string line;
    for (const std::string &a : r.args) line += "[" + a + "]";
    SCOPED_TRACE(line);
    const Settings s = read(r.args);
    EXPECT_EQ(s.error, r.error);
    if (r.error.empty()) {
      EXPECT_EQ(s.edit, !r.file.empty());
    }
    EXPECT_EQ(s.editing.file, r.file);
    EXPECT_EQ(s.editing.sizeX, r.sizeX);
    EXPECT_EQ(s.editing.sizeY, r.sizeY);
    EXPECT_EQ(s.editing.sizeZ, r.sizeZ);
    EXPECT_EQ(s.editing.level, r.level);
    EXPECT_EQ(s.editing.saveAs, r.saveAs);
  }
}

// What --edit cannot open ends the game with one line and status 2 before
// any window: these runs have no display to open one on.
TEST(Options, AFileTheEditorCannotOpenSoEndsTheGameBeforeAnyWindow) {
  lvbytes::TempDir scratch;
  const std::string pack = scratch.write("two.pck", lvbytes::pack("Two", {{"A", lvbytes::recordFromText(lvbytes::pushLevel).bytes()},
                                                                         {"B", lvbytes::recordFromText(lvbytes::pushLevel).bytes()}}));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } runs[] = {
      {{"--edit", pack},
       "isobox: " + pack + " is a pack: edit one of its levels with --level N, saved as a new file with --save-as NEW\n"},
      {{"--edit", pack, "--level", "2", "--save-as", pack},
       "isobox: " + pack + " exists: --save-as makes a new file and never writes over one\n"},
      {{"--edit", scratch.path("new.lvl"), "--size", "0x1x1"},
       "isobox: --size takes WxDxH, three whole numbers from 1 to 127 such as 8x8x3, not \"0x1x1\"\n"},
  };
  for (const auto &r : runs) {
    std::vector<std::string> args = {"-u", "DISPLAY", ISOBOX_GAME_PATH};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const lvbytes::ProgramRun run = lvbytes::runProgram("/usr/bin/env", args, scratch);
    EXPECT_EQ(run.status, 2) << r.err;
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(lvbytes::filesIn(scratch.path("")), (std::vector<std::string>{"two.pck"}));
}

// docs/usage.md quotes the help as the game prints it, so the two cannot
// drift apart.
TEST(Options, TheUsageGuideShowsTheHelpAsTheGamePrintsIt) {
  const std::string guide = lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/docs/usage.md");
  ASSERT_FALSE(guide.empty());
  EXPECT_NE(guide.find("```text\n" + std::string(usageText) + "```\n"), std::string::npos)
      << "docs/usage.md lacks the help text:\n" << usageText;
}

// The help is the game's one output on standard output: where that cannot
// take it, the game says so and fails. Neither run needs a display: the
// help ends the game before any window.
TEST(Options, TheHelpFailsWhereStandardOutputCannotTakeIt) {
  lvbytes::TempDir scratch;
  const lvbytes::ProgramRun fine =
      lvbytes::runProgram("/usr/bin/env", {"-u", "DISPLAY", ISOBOX_GAME_PATH, "--help"}, scratch);
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, usageText);
  const lvbytes::ProgramRun full = lvbytes::runProgram(
      "/bin/sh", {"-c", "exec env -u DISPLAY \"$0\" --help > /dev/full", ISOBOX_GAME_PATH}, scratch);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "isobox: standard output: cannot be written: No space left on device\n");
}

}  // namespace
