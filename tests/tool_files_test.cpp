// The files isobox-tool writes and reads, run as the built program: an
// output is replaced whole or not at all (a full disk, a stop by SIGINT or
// SIGTERM), an input may come through a pipe, a directory is named as one,
// and over-long input is refused before it costs more memory than the
// largest level needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/level_bytes.h"

namespace {

using lvbytes::ProgramRun;
using lvbytes::TempDir;

const std::string source = ISOBOX_SOURCE_DIR;
const std::string standardPack = source + "/levels/standard.pck";
const std::string sources = source + "/levels/src";
const std::string art = source + "/data";

using lvbytes::filesIn;

// How a started tool ended.
struct Ended {
  int status = -1;  // exit status, -1 when killed
  int signal = 0;   // the signal that killed it
  std::string out, err;
};

// How a started program runs.
struct Conditions {
  long fileSize = 0;      // bytes any file it writes may reach; 0: no limit
  long memory = 0;        // bytes of address space; 0: no limit
  const char *hold = nullptr;  // ISOBOX_TOOL_HOLD_OUTPUT
  // Its standard output: this file instead of the log, or none at all
  // (closed) for "".
  const char *standardOutput = nullptr;
  const char *program = ISOBOX_TOOL_PATH;
};

// Starts the tool (or another program) with its standard output and error
// in files of `logs`.
pid_t start(const std::vector<std::string> &args, const TempDir &logs, const Conditions &limits) {
  const std::string err = logs.path("run.err");
  const std::string out = limits.standardOutput ? limits.standardOutput : logs.path("run.out");
  std::remove(logs.path("run.out").c_str());
  std::remove(err.c_str());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: the tool's own signal dispositions, whatever ours are.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (limits.fileSize) {
    // A write beyond the limit then fails as on a full disk, instead of
    // killing the process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  if (limits.memory) {
    struct rlimit r = {static_cast<rlim_t>(limits.memory), static_cast<rlim_t>(limits.memory)};
    setrlimit(RLIMIT_AS, &r);
  }
  if (limits.hold) setenv("ISOBOX_TOOL_HOLD_OUTPUT", limits.hold, 1);
  if (!freopen(err.c_str(), "w", stderr)) _exit(127);
  if (out.empty())
    close(1);
  else if (!freopen(out.c_str(), "w", stdout))
    _exit(127);
  std::vector<char *> argv;
  std::string program = limits.program;
  argv.push_back(&program[0]);
  std::vector<std::string> copy = args;
  for (std::string &a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

Ended finish(pid_t pid, const TempDir &logs) {
  int raw = 0;
  Ended e;
  if (waitpid(pid, &raw, 0) != pid) return e;
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
  e.out = lvbytes::readFile(logs.path("run.out"));
  e.err = lvbytes::readFile(logs.path("run.err"));
  return e;
}

Ended run(const std::vector<std::string> &args, const TempDir &logs, const Conditions &limits = Conditions()) {
  return finish(start(args, logs, limits), logs);
}

// The tool with `file` fed through a pipe from `cat`: its standard input
// can then be read only once, from its start.
ProgramRun piped(const std::string &file, const std::vector<std::string> &args, const TempDir &logs) {
  std::vector<std::string> sh = {"-c", "cat \"$0\" | \"$@\"", file, ISOBOX_TOOL_PATH};
  sh.insert(sh.end(), args.begin(), args.end());
  return lvbytes::runProgram("/bin/sh", sh, logs);
}

// A 2D board of 20 x 12 squares, more than 512 bytes as a level.
std::string bigBoard() {
  std::string b = std::string(20, '#') + "\n";
  for (int y = 1; y < 11; y++) b += "#" + std::string(18, y == 5 ? '$' : ' ') + "#\n";
  b[21 + 2] = '@';
  b[21 * 3 + 2] = '.';
  return b + std::string(20, '#') + "\n";
}

// Every command, reading `input`; what one writes goes to `out`.
std::vector<std::vector<std::string>> commandsReading(const std::string &input, const TempDir &out) {
  return {
      {"info", input},
      {"play", input, "UP"},
      {"export", input},
      {"solve", input},
      {"render", input, "--data", art, "-o", out.path("x.png")},
      {"import-xsb", input, "-o", out.path("x.lvl")},
      {"build", input, "--record", "-o", out.path("x.lvl")},
  };
}

std::vector<std::string> sourceFiles() {
  std::vector<std::string> out;
  for (const std::string &f : filesIn(sources)) out.push_back(sources + "/" + f);
  return out;
}

// Every command that writes a file, writing OUT: each output is well above
// the size at which a full disk stops it. Render hands the game's data
// files to the library through a file of its own first, so its disk must
// take those (the largest is 34,584 bytes) and only its picture (over
// 100,000 bytes) runs out of room.
struct Writer {
  const char *what;
  std::vector<std::string> args;
  long fullAt = 512;
};

std::vector<Writer> writers(const TempDir &in, const std::string &out) {
  std::vector<std::string> build = {"build"};
  for (const std::string &f : sourceFiles()) build.push_back(f);
  build.insert(build.end(), {"-o", out, "--title", "T"});
  const std::string board = in.write("board.xsb", bigBoard());
  const std::string level = in.path("board.lvl");
  const ProgramRun imported = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", board, "-o", level}, in);
  EXPECT_EQ(imported.status, 0) << imported.err;
  return {
      {"build", build},
      {"build --record", {"build", sourceFiles()[9], "--record", "-o", out}},
      {"export", {"export", standardPack, "-o", out}},
      {"import-xsb", {"import-xsb", board, "-o", out}},
      {"play --save", {"play", level, "--save", out, "UP"}},
      {"render", {"render", standardPack, "--level", "1", "--camera", "0", "--data", art, "-o", out}, 65536},
  };
}

class ToolFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lvbytes::startHeadless(); }
  TempDir in, out, logs;
};

TEST_F(ToolFiles, AFullDiskLeavesTheOldFileAsItWasAndNoScratchFile) {
  const std::string target = out.path("target");
  for (const Writer &w : writers(in, target)) {
    SCOPED_TRACE(w.what);
    out.write("target", "the old contents");
    const Ended full = run(w.args, logs, Conditions{w.fullAt});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find(target + ": cannot be written: File too large\n"), std::string::npos) << full.err;
    EXPECT_EQ(lvbytes::readFile(target), "the old contents");
    EXPECT_EQ(filesIn(out.path("")), std::vector<std::string>{"target"});
    // Without the limit the same command writes the whole file.
    const Ended fine = run(w.args, logs);
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_GT(lvbytes::readFile(target).size(), static_cast<size_t>(w.fullAt));
    // The pack of the sources has their hints beside it.
    std::vector<std::string> written = {"target"};
    if (std::string(w.what) == "build") written.push_back("target.hints");
    EXPECT_EQ(filesIn(out.path("")), written);
    std::remove(out.path("target.hints").c_str());
  }
}

TEST_F(ToolFiles, AFullFileSystemLeavesTheOldFileAsItWas) {
  // A file system of one page, filled by the old file: every new byte
  // meets ENOSPC as on a real full disk. Only where we may mount one.
  const std::string mnt = out.path("mnt");
  std::filesystem::create_directory(mnt);
  if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{mnt};
  const std::string target = mnt + "/target";
  for (const Writer &w : writers(in, target)) {
    SCOPED_TRACE(w.what);
    std::ofstream(target) << "the old contents";
    const Ended full = run(w.args, logs);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find(target + ": cannot be written: No space left on device\n"), std::string::npos)
        << full.err;
    EXPECT_EQ(lvbytes::readFile(target), "the old contents");
    EXPECT_EQ(filesIn(mnt), std::vector<std::string>{"target"});
  }
}

TEST_F(ToolFiles, AStopBySignalRemovesTheUnfinishedFileAndKeepsTheOld) {
  const std::string target = out.path("target");
  const std::vector<Writer> all = writers(in, target);
  for (int sig : {SIGTERM, SIGINT}) {
    for (const Writer &w : {all[0], all[4]}) {
      SCOPED_TRACE(std::string(w.what) + (sig == SIGTERM ? " SIGTERM" : " SIGINT"));
      out.write("target", "the old contents");
      // The tool holds once its scratch file is complete, as a slow disk
      // would; it says where.
      const pid_t pid = start(w.args, logs, Conditions{0, 0, "60"});
      std::string scratch;
      for (int i = 0; i < 300 && scratch.empty(); i++) {
        const std::string err = lvbytes::readFile(logs.path("run.err"));
        const size_t at = err.find("isobox-tool: holding ");
        if (at != std::string::npos && err.find('\n', at) != std::string::npos)
          scratch = err.substr(at + 21, err.find('\n', at) - at - 21);
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_FALSE(scratch.empty()) << "the tool never reached its scratch file";
      EXPECT_EQ(scratch.rfind(target + ".", 0), 0u) << scratch;
      EXPECT_EQ(filesIn(out.path("")).size(), 2u);
      EXPECT_GT(std::filesystem::file_size(scratch), 512u);
      kill(pid, sig);
      const Ended e = finish(pid, logs);
      EXPECT_EQ(e.signal, sig) << "status " << e.status;
      EXPECT_EQ(lvbytes::readFile(target), "the old contents");
      EXPECT_EQ(filesIn(out.path("")), std::vector<std::string>{"target"});
    }
  }
}

TEST_F(ToolFiles, PermissionsLinksAndDevices) {
  const mode_t mask = umask(0);
  umask(mask);
  const std::string fresh = out.path("fresh.txt");
  ASSERT_EQ(run({"export", standardPack, "-o", fresh}, logs).status, 0);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(),
            static_cast<std::filesystem::perms>(0666 & ~mask));
  // A file replaced keeps its own permissions.
  const std::string kept = out.write("kept.txt", "old");
  chmod(kept.c_str(), 0640);
  ASSERT_EQ(run({"export", standardPack, "-o", kept}, logs).status, 0);
  EXPECT_EQ(std::filesystem::status(kept).permissions(), static_cast<std::filesystem::perms>(0640));
  // Through a link, the file it names is replaced and the link stays.
  const std::string real = out.write("real.txt", "old");
  const std::string link = out.path("link.txt");
  std::filesystem::create_symlink(real, link);
  ASSERT_EQ(run({"export", standardPack, "-o", link}, logs).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(lvbytes::readFile(real), lvbytes::readFile(fresh));
  // A link to nothing makes the file it names.
  const std::string dangling = out.path("dangling.txt");
  std::filesystem::create_symlink(out.path("made.txt"), dangling);
  ASSERT_EQ(run({"export", standardPack, "-o", dangling}, logs).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(lvbytes::readFile(out.path("made.txt")), lvbytes::readFile(fresh));
  // A device is written where it is, never replaced.
  const Ended null = run({"export", standardPack, "-o", "/dev/null"}, logs);
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  const Ended devFull = run({"export", standardPack, "-o", "/dev/full"}, logs);
  EXPECT_EQ(devFull.status, 1);
  EXPECT_EQ(devFull.err, "/dev/full: cannot be written: No space left on device\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Every command prints what it did or found; where standard output
// cannot take it, the command fails with one more line than it says
// otherwise. A whole pack exported is larger than the buffer the C library
// gives /dev/full, so its write fails in the middle and leaves nothing for
// the last flush to fail on.
TEST_F(ToolFiles, EveryCommandFailsWhenItsStandardOutputCannotBeWritten) {
  const std::string board = in.write("board.xsb", bigBoard());
  const std::string level = in.path("board.lvl");
  ASSERT_EQ(lvbytes::runProgram(ISOBOX_TOOL_PATH, {"import-xsb", board, "-o", level}, in).status, 0);
  std::vector<std::string> build = {"build"};
  for (const std::string &f : sourceFiles()) build.push_back(f);
  build.insert(build.end(), {"-o", out.path("built.pck"), "--title", "T"});
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"help"},
      {"help", "solve"},
      {"export", "--help"},
      {"info", level},
      {"info", standardPack},
      {"play", level, "UP", "LEFT", "DOWN"},
      {"play", level, "--save", out.path("saved.lvl"), "UP"},
      {"solve", standardPack, "--level", "1"},
      {"export", standardPack},
      {"export", standardPack, "--level", "2"},
      build,
      {"build", sourceFiles()[9], "--record", "-o", out.path("one.lvl")},
      {"import-xsb", board, "-o", out.path("imported.lvl")},
      {"import-xsb", board, "--all", "-o", out.path("imported.pck")},
      {"render", standardPack, "--level", "1", "--camera", "0", "--data", art, "-o", out.path("level.png")},
  };
  const std::string said = "isobox-tool: standard output: cannot be written: No space left on device\n";
  Conditions full;
  full.standardOutput = "/dev/full";
  for (const auto &args : commands) {
    std::string line;
    for (const std::string &a : args) line += " " + a;
    SCOPED_TRACE(line);
    const Ended fine = run(args, logs);
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_FALSE(fine.out.empty());
    const Ended failed = run(args, logs, full);
    EXPECT_EQ(failed.status, 1) << "signal " << failed.signal;
    ASSERT_GE(failed.err.size(), said.size()) << failed.err;
    EXPECT_EQ(failed.err.substr(failed.err.size() - said.size()), said) << failed.err;
    EXPECT_EQ(failed.err.find("standard output"), failed.err.size() - said.size() + 13) << failed.err;
  }
  struct stat device;
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_GT(run({"export", standardPack}, logs).out.size(), size_t(device.st_blksize));

  // A standard output closed from the start: what is printed fails as
  // well; a command that printed nothing had nothing to lose there.
  Conditions closed;
  closed.standardOutput = "";
  const Ended printed = run({"info", level}, logs, closed);
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.err, "isobox-tool: standard output: cannot be written: Bad file descriptor\n");
  const std::string missing = in.path("missing.lvl");
  const Ended nothing = run({"info", missing}, logs, closed);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, missing + ": cannot be opened\n");
}

// An output that is one of the command's inputs would be replaced before
// it was ever read again: every command that writes a file refuses it,
// named directly, through a symbolic link or through a hard link, with
// one line and before it writes anything.
TEST_F(ToolFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  using Args = std::function<std::vector<std::string>(const std::string &dir, const std::string &input,
                                                      const std::string &output)>;
  struct Case {
    const char *what;
    std::string input;  // the input that the output names, in the scratch directory
    Args args;
  };
  const std::string pack = lvbytes::readFile(standardPack);
  const std::string text = lvbytes::readFile(sourceFiles()[0]);
  const std::vector<Case> cases = {
      {"build, the second source", "b.txt",
       [&](const std::string &d, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"build", d + "/a.txt", i, "--title", "T", "-o", o};
       }},
      {"build --record", "a.txt",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"build", i, "--record", "-o", o};
       }},
      // The index of hints that is written beside the pack.
      {"build, the index beside the pack", "a.hints",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"build", i, "--title", "T", "-o",
                                         o.substr(0, o.size() - 6) + ".pck"};
       }},
      {"export", "p.pck",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"export", i, "-o", o};
       }},
      {"export, the pack's index", "p.hints",
       [](const std::string &d, const std::string &, const std::string &o) {
         return std::vector<std::string>{"export", d + "/p.pck", "-o", o};
       }},
      {"import-xsb", "board.xsb",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"import-xsb", i, "-o", o};
       }},
      {"import-xsb --all", "board.xsb",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"import-xsb", i, "--all", "-o", o};
       }},
      {"play --save", "p.pck",
       [](const std::string &, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"play", i, "--level", "1", "--save", o, "UP"};
       }},
      {"render, the level", "p.pck",
       [](const std::string &d, const std::string &i, const std::string &o) {
         return std::vector<std::string>{"render", i, "--level", "1", "--data", d + "/data", "-o", o};
       }},
      {"render, the art", "data/backs.dat",
       [](const std::string &d, const std::string &, const std::string &o) {
         return std::vector<std::string>{"render", d + "/p.pck", "--level", "1", "--data", d + "/data", "-o", o};
       }},
  };
  enum Way { DIRECT, SYMBOLIC, HARD };
  for (const Case &c : cases) {
    for (Way way : {DIRECT, SYMBOLIC, HARD}) {
      SCOPED_TRACE(std::string(c.what) + (way == DIRECT ? "" : way == SYMBOLIC ? ", symbolic link" : ", hard link"));
      // Each in a directory of its own, with copies: it is these that a
      // fault would destroy.
      TempDir d;
      const std::string dir = d.path("");
      const std::string base = dir.substr(0, dir.size() - 1);
      d.write("a.txt", text);
      d.write("b.txt", text);
      d.write("a.hints", text);
      d.write("p.pck", pack);
      d.write("p.hints", lvbytes::readFile(source + "/levels/standard.hints"));
      d.write("board.xsb", bigBoard());
      std::filesystem::create_directory(d.path("data"));
      for (const char *f : {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat"})
        std::filesystem::copy_file(art + "/" + f, d.path(std::string("data/") + f));
      const std::string input = d.path(c.input);
      const std::string before = lvbytes::readFile(input);
      // A link's name ends as the input's does, for the index beside a pack.
      const std::string ending = c.input.substr(c.input.find('.'));
      std::string output = input;
      if (way == SYMBOLIC) std::filesystem::create_symlink(input, output = d.path("link" + ending));
      if (way == HARD) std::filesystem::create_hard_link(input, output = d.path("link" + ending));
      const std::vector<std::string> listed = filesIn(base);
      const std::vector<std::string> artListed = filesIn(d.path("data"));

      const Ended e = run(c.args(base, input, output), logs);
      EXPECT_EQ(e.status, 1) << "signal " << e.signal;
      EXPECT_EQ(e.err, output + ": is the same file as the input " + input + "; nothing was written\n");
      EXPECT_EQ(e.out, "");
      EXPECT_EQ(lvbytes::readFile(input), before);
      EXPECT_EQ(filesIn(base), listed);
      EXPECT_EQ(filesIn(d.path("data")), artListed);
      if (way == SYMBOLIC) {
        EXPECT_TRUE(std::filesystem::is_symlink(output));
      }
    }
  }
  // Only the same file is refused: a copy of the input is replaced as any
  // other output is.
  const std::string copy = out.write("copy.xsb", bigBoard());
  const Ended overCopy = run({"import-xsb", in.write("board.xsb", bigBoard()), "-o", copy}, logs);
  EXPECT_EQ(overCopy.status, 0) << overCopy.err;
  EXPECT_EQ(lvbytes::readFile(copy).rfind("MORVFILE", 0), 0u);
}

TEST_F(ToolFiles, LevelsAndPacksThroughAPipeReadLikeTheirFiles) {
  const std::string level = in.write("push.lvl", lvbytes::recordFromText(lvbytes::pushLevel).bytes());
  const std::string xsb = in.write("board.xsb", bigBoard());
  const std::string text = sourceFiles()[1];
  struct Case {
    const char *what;
    std::string file;
    std::vector<std::string> args;  // FILE stands for the input
  };
  const std::vector<Case> cases = {
      {"info of a level", level, {"info", "FILE"}},
      {"info of a pack", standardPack, {"info", "FILE"}},
      {"play and reload a level", level, {"play", "FILE", "RIGHT", "RIGHT", "R", "UP", "UP"}},
      {"play a pack level", standardPack, {"play", "FILE", "--level", "2", "LEFT", "R", "LEFT"}},
      {"export a pack", standardPack, {"export", "FILE"}},
      {"export a level", level, {"export", "FILE"}},
      {"solve", standardPack, {"solve", "FILE", "--level", "1"}},
      {"render", standardPack, {"render", "FILE", "--level", "3", "--camera", "1", "--data", art, "-o", "PNG"}},
      {"build", text, {"build", "FILE", "--record", "-o", "LVL"}},
      {"import-xsb", xsb, {"import-xsb", "FILE", "-o", "LVL"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto with = [&](const std::string &file, const std::string &tag) {
      std::vector<std::string> a = c.args;
      for (std::string &s : a) {
        if (s == "FILE") s = file;
        if (s == "PNG" || s == "LVL") s = out.path(tag + "." + s);
      }
      return a;
    };
    const ProgramRun fromFile = lvbytes::runProgram(ISOBOX_TOOL_PATH, with(c.file, "file"), logs);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const ProgramRun fromPipe = piped(c.file, with("/dev/stdin", "pipe"), logs);
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.err, "");
    // The same output, but for the names of the files (and of a level
    // file's level, which is named after its file).
    std::string expected = fromFile.out;
    const std::pair<std::string, std::string> names[] = {{c.file, "/dev/stdin"},
                                                         {out.path("file."), out.path("pipe.")},
                                                         {"name push\n", "name stdin\n"}};
    for (const auto &n : names)
      for (size_t at = expected.find(n.first); at != std::string::npos; at = expected.find(n.first, at + n.second.size()))
        expected.replace(at, n.first.size(), n.second);
    // A pack through a pipe has nothing beside it: no index of hints, so
    // neither the hints nor the earlier versions it lists.
    for (const char *line : {"\nhint ", "\nearlier "})
      for (size_t at = expected.find(line); at != std::string::npos; at = expected.find(line, at))
        expected.erase(at + 1, expected.find('\n', at + 1) - at);
    EXPECT_EQ(fromPipe.out, expected);
    // And the same file written.
    for (const std::string ext : {"PNG", "LVL"}) {
      if (!std::filesystem::exists(out.path("file." + ext))) continue;
      EXPECT_TRUE(lvbytes::readFile(out.path("file." + ext)) == lvbytes::readFile(out.path("pipe." + ext)));
    }
  }
}

TEST_F(ToolFiles, ADirectoryIsNamedAsOneByEveryCommand) {
  const std::string dir = in.path("");
  const std::string d = dir.substr(0, dir.size() - 1);  // without the last '/'
  const std::string text = sourceFiles()[0];
  for (const auto &args : commandsReading(d, out)) {
    SCOPED_TRACE(args[0]);
    const Ended e = run(args, logs);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err.substr(0, e.err.find('\n') + 1), d + ": is a directory\n") << e.err;
  }
  const std::vector<std::vector<std::string>> asOutput = {
      {"export", standardPack, "-o", d},
      {"render", standardPack, "--level", "1", "--data", art, "-o", d},
      {"import-xsb", in.write("b.xsb", bigBoard()), "-o", d},
      {"play", standardPack, "--level", "1", "--save", d},
      {"build", text, "--record", "-o", d},
  };
  for (const auto &args : asOutput) {
    SCOPED_TRACE(args[0] + " -o");
    const Ended e = run(args, logs);
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find(d + ": is a directory\n"), std::string::npos) << e.err;
  }
  EXPECT_EQ(filesIn(out.path("")), std::vector<std::string>{});
}

// A device where an input belongs would be read for ever (/dev/zero) or as
// nothing, a socket cannot be read: every command names it in one line and
// stops before reading any of it. A named pipe is read as a pipe is.
TEST_F(ToolFiles, ADeviceOrASocketIsRefusedByEveryCommandAndANamedPipeIsRead) {
  alarm(300);  // a command that waits on its input ends the test as a failure
  const std::string socketPath = in.path("sock");
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    socketPath.copy(at.sun_path, sizeof at.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    close(fd);
  }
  // Not /dev/null: the tool reads whatever is its standard input, and the
  // tests often run with /dev/null there.
  const std::pair<std::string, std::string> inputs[] = {{"/dev/zero", "a character device"}, {socketPath, "a socket"}};
  for (const auto &[input, kind] : inputs) {
    for (const auto &args : commandsReading(input, out)) {
      SCOPED_TRACE(args[0] + " " + input);
      const Ended e = run(args, logs);
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err.substr(0, e.err.find('\n') + 1), input + ": is " + kind + ", not a file or a pipe\n") << e.err;
    }
  }
  // The game's data files for a picture, and the hints beside a pack.
  const std::string data = in.path("data");
  mkdir(data.c_str(), 0755);
  for (const char *f : {"player.dat", "fonts.dat", "backs.dat"})
    std::filesystem::copy_file(art + "/" + f, data + "/" + f);
  ASSERT_EQ(mkfifo((data + "/maintiles.dat").c_str(), 0644), 0);
  const Ended render = run({"render", standardPack, "--level", "1", "--data", data, "-o", out.path("x.png")}, logs);
  EXPECT_EQ(render.status, 1);
  EXPECT_NE(render.err.find(data + "/maintiles.dat: it is a FIFO, not a regular file"), std::string::npos)
      << render.err;
  std::filesystem::copy_file(standardPack, in.path("beside.pck"));
  ASSERT_EQ(mkfifo(in.path("beside.hints").c_str(), 0644), 0);
  const Ended exported = run({"export", in.path("beside.pck")}, logs);
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, "isobox-tool: export: cannot read the hints " + in.path("beside.hints") +
                              ": it is a FIFO, not a regular file\n");
  EXPECT_EQ(filesIn(out.path("")), std::vector<std::string>{});

  // A named pipe whose writer comes when the tool opens it.
  const std::string fifo = in.path("named.pck"), copy = in.path("plain.pck");
  std::filesystem::copy_file(standardPack, copy);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string bytes = lvbytes::readFile(standardPack);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    close(fd);
  });
  const Ended named = run({"info", fifo}, logs);
  // Should the tool not have opened it, this lets the writer go.
  const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) close(release);
  const Ended plain = run({"info", copy}, logs);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(named.status, 0) << named.err;
  std::string expected = plain.out;
  for (size_t at = expected.find(copy); at != std::string::npos; at = expected.find(copy, at + fifo.size()))
    expected.replace(at, copy.size(), fifo);
  EXPECT_EQ(named.out, expected);
  alarm(0);
}

TEST_F(ToolFiles, OverLongInputIsRefusedWithoutHoldingMoreThanALevelNeeds) {
  // Far more memory than the input and the largest level take, far less
  // than keeping every line or cell of these inputs did.
  Conditions small;
#if !defined(__SANITIZE_ADDRESS__)
  small.memory = 512L << 20;
#endif
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string newlines = in.write("newlines.xsb", std::string(50L << 20, '\n'));
  const std::string row = in.write("row.lvl", "name Row\nlayer 0\n" + [] {
    std::string r;
    r.reserve(20L << 20);
    for (long i = 0; i < (10L << 20); i++) r += " #";
    return r;
  }() + "\n");
  const std::string rows = in.write("rows.lvl", "name Rows\nlayer 0\n" + [] {
    std::string r;
    for (long i = 0; i < (2L << 20); i++) r += "#\n";
    return r;
  }());
  const std::string boardRow = in.write("row.xsb", "#@." + std::string(20L << 20, '#') + "\n");
  const std::vector<Case> cases = {
      {"50 MB of newlines", {"import-xsb", newlines, "-o", out.path("x.lvl")}, newlines + ": no board found"},
      {"one 20 MB row", {"build", row, "--record", "-o", out.path("x.lvl")},
       row + ":3:256: this row has 10485760 cells; a level has at most 127"},
      {"two million rows", {"build", rows, "--record", "-o", out.path("x.lvl")},
       rows + ":130: layer 0 has 2097152 rows; a level has at most 127"},
      {"one 20 MB board row", {"import-xsb", boardRow, "-o", out.path("x.lvl")},
       boardRow + ":1:128: row wider than 127 squares"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Ended e = run(c.args, logs, small);
    EXPECT_EQ(e.status, 1) << "signal " << e.signal;
    EXPECT_EQ(e.err.rfind(c.message, 0), 0u) << e.err;
  }
}

}  // namespace
