// What the game finds where it expects one of its files: a FIFO (which
// blocked the start for good when it was opened as a file), a device that
// never ends or is always empty, or a socket. Every reader refuses each of
// them with one line that names the file, without waiting on it, and
// leaves it where it is; a regular file beside it still reads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/readfile.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "shell/datacheck.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using lvbytes::TempDir;

// Something that is no regular file, made at a path.
struct Stand {
  const char *what;
  const char *kind;  // as the refusal names it
  std::function<bool(const std::string &path)> make;
};

bool makeSocket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at = {};
  at.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof at.sun_path) return false;
  path.copy(at.sun_path, path.size());
  const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
  close(fd);  // the socket file stays
  return bound;
}

const std::vector<Stand> &stands() {
  static const std::vector<Stand> all = {
      {"a FIFO without a writer", "a FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644) == 0; }},
      {"a link to /dev/zero", "a character device",
       [](const std::string &p) { return symlink("/dev/zero", p.c_str()) == 0; }},
      {"a link to /dev/null", "a character device",
       [](const std::string &p) { return symlink("/dev/null", p.c_str()) == 0; }},
      {"a socket", "a socket", makeSocket},
  };
  return all;
}

class InputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    lvbytes::startHeadless();
    // A reader that waits on a FIFO would wait for ever: the alarm ends the
    // test instead, as a failure.
    alarm(60);
  }
  void TearDown() override { alarm(0); }

  TempDir dir;
};

TEST_F(InputFiles, EveryReaderOfTheGameRefusesWhatIsNoRegularFile) {
  const std::string record = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  const std::string packBytes = lvbytes::pack("Two", {{"Push", record}, {"Again", record}});
  struct Reader {
    const char *what;
    // Reads what stands at `path` and returns the line of its refusal.
    std::function<std::string(const std::string &path)> read;
    // The line, for the thing at `path` that is `kind`.
    std::function<std::string(const std::string &path, const std::string &kind)> says;
  };
  const std::vector<Reader> readers = {
      {"the progress file",
       [](const std::string &path) {
         Progress p;
         std::string line;
         p.say = [&](const std::string &l) { line += l + "\n"; };
         p.load(path);
         int before = 0;
         p.solved(LevelKey{"Two", 1, 1}, 3, &before);
         // Nothing is written over it either.
         if (p.save() || p.keepsOnDisk()) line += "saved over it\n";
         return line;
       },
       [](const std::string &path, const std::string &kind) {
         return "isobox: cannot read the progress file " + path + ": it is " + kind +
                ", not a regular file; what is solved is kept for this run only\n";
       }},
      {"the hints beside the pack",
       [&](const std::string &) {
         // The index of the pack "spot.pck" is "spot.hints".
         const std::string packPath = dir.write("spot.pck", packBytes);
         LevelManager pack;
         if (pack.attachToLevelPack(packPath) != 0) return std::string("the pack did not attach");
         LevelSentences sentences;
         std::string problem;
         const bool loaded = sentences.load(packPath, pack, &problem);
         return (loaded ? std::string("loaded: ") : std::string()) + problem;
       },
       [](const std::string &path, const std::string &kind) {
         return "cannot read the hints " + path + ": it is " + kind + ", not a regular file";
       }},
      {"the level pack",
       [](const std::string &path) {
         LevelManager pack;
         std::string why;
         const int attached = pack.attachToLevelPack(path, &why);
         return std::to_string(attached) + " " + why + (pack.packStream.is_open() ? " (left open)" : "");
       },
       [](const std::string &, const std::string &kind) { return "2 it is " + kind + ", not a regular file"; }},
      {"a level file",
       [](const std::string &path) {
         LevelReadReport report;
         std::unique_ptr<LevelMap> map(loadLevelFromDisk(path.c_str(), nullptr, &report));
         return map ? std::string("read") : levelProblemText(report);
       },
       [](const std::string &, const std::string &) { return std::string("cannot be opened"); }},
      {"a data file",
       [](const std::string &path) {
         std::string fault;
         DATAFILE *df = loadCheckedDatafile(path.c_str(), fault);
         if (df) unload_datafile(df);
         return df ? std::string("loaded") : fault;
       },
       [](const std::string &, const std::string &kind) { return "it is " + kind + ", not a regular file"; }},
  };
  for (const Reader &r : readers) {
    for (const Stand &s : stands()) {
      SCOPED_TRACE(std::string(r.what) + " is " + s.what);
      const std::string path = dir.path("spot.hints");
      std::remove(path.c_str());
      ASSERT_TRUE(s.make(path)) << "cannot make " << s.what;
      EXPECT_EQ(r.read(path), r.says(path, s.kind));
      struct stat st;
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << "what stood there is gone";
      EXPECT_FALSE(S_ISREG(st.st_mode)) << "it was replaced by a file";
    }
  }
}

// The one function every reader opens through: a regular file reads, and
// the tool's kinds also take a pipe and its own standard input.
TEST_F(InputFiles, TheKindsOfFileEachReaderTakes) {
  const std::string file = dir.write("file", "bytes");
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Row {
    std::string path;
    bool game, tool;
  } rows[] = {
      {file, true, true},
      {"/dev/zero", false, false},
      {dir.path(""), false, false},
      {dir.path("none"), false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path);
    InputProblem problem;
    for (InputKinds kinds : {regularFilesOnly, filesPipesAndStandardInput}) {
      const int fd = openInputFile(r.path, kinds, &problem);
      EXPECT_EQ(fd >= 0, kinds == regularFilesOnly ? r.game : r.tool) << problem.text();
      if (fd >= 0) close(fd);
    }
  }
  InputProblem problem;
  EXPECT_EQ(openInputFile(fifo, regularFilesOnly, &problem), -1);
  EXPECT_EQ(problem.text(), "it is a FIFO, not a regular file");
  EXPECT_EQ(openInputFile(dir.path(""), regularFilesOnly, &problem), -1);
  EXPECT_EQ(problem.text(), "Is a directory");
  // Standard input is the tool's whatever it is: here a FIFO with a
  // writer, named by /dev/stdin.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedIn = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
  ASSERT_EQ(write(pipeEnds[1], "piped", 5), 5);
  close(pipeEnds[1]);
  std::string bytes;
  EXPECT_FALSE(readFileUpTo("/dev/stdin", regularFilesOnly, 100, &bytes, &problem));
  EXPECT_EQ(problem.text(), "it is a FIFO, not a regular file");
  EXPECT_TRUE(readFileUpTo("/dev/stdin", filesPipesAndStandardInput, 100, &bytes, &problem)) << problem.text();
  EXPECT_EQ(bytes, "piped");
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(pipeEnds[0]);
}

}  // namespace
