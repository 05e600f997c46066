// The progress file: what is solved survives a restart, is keyed so that
// another pack's level or a changed level does not inherit a best, and a
// file that cannot be read, is damaged or cannot be written never stops the
// game: one line is said and the record goes on in memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using lvbytes::readFile;
using lvbytes::recordFromText;

const lvbytes::TextLevel walk = {
    {"# # # #", "# # # #"},
    {". P B M", ". . . ."},
};
// One cell wider than the level above, with the figure one step further from the box, so the
// record bytes and their hash differ.
const lvbytes::TextLevel walkFurther = {
    {"# # # # #", "# # # # #"},
    {". P . B M", ". . . . ."},
};

// Gives each test its own temporary directory and gathers in one list what any Progress made by
// loaded() says. A test that loads several times clears the list itself when it wants to count
// afresh.
class ProgressFile : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }

  // A Progress whose lines are caught, loaded from `path`.
  Progress loaded(const std::string &path) {
    Progress p;
    // Set before load(), which may already have something to say. The lambda holds the fixture and
    // not p, so it stays valid when p is returned by value.
    p.say = [this](const std::string &line) { said.push_back(line); };
    p.load(path);
    return p;
  }
  // The isobox directory does not exist at the start of a test, so a first save has to make it.
  std::string file() const { return dir.path("isobox/progress"); }

  lvbytes::TempDir dir;
  std::vector<std::string> said;
};

// Builds a key by hand, with no pack to read. The last part is the hash of a level's record, not
// the record itself.
LevelKey key(const std::string &pack, int number, uint64_t record) {
  LevelKey k;
  k.pack = pack;
  k.number = number;
  k.record = record;
  return k;
}

// The hash is written into the progress file as part of each level's key, so a function giving
// other values would no longer find the bests already saved. The empty string shows the starting
// value, before any byte is mixed in.
TEST(ProgressHash, IsFnv1aOf64Bits) {
  EXPECT_EQ(recordHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(recordHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(recordHash("foobar"), 0x85944171f73967e8ULL);
  // Every byte counts, a NUL among them.
  EXPECT_NE(recordHash(std::string("ab\0", 3)), recordHash("ab"));
}

// The last argument is the best before this win, -1 for none. A win that is no better names that
// old best and not its own count: 15 moves against 9 gives "Best: 9 moves." One move takes the
// singular, zero the plural.
TEST(ProgressLine, SaysWhatTheWinMeantForTheBest) {
  EXPECT_EQ(solvedLine(Progress::FIRST, 12, -1), "First solved in 12 moves.");
  EXPECT_EQ(solvedLine(Progress::NEW_BEST, 9, 12), "New best: 9 moves.");
  EXPECT_EQ(solvedLine(Progress::NO_BETTER, 15, 9), "Best: 9 moves.");
  EXPECT_EQ(solvedLine(Progress::NO_BETTER, 1, 1), "Best: 1 move.");
  EXPECT_EQ(solvedLine(Progress::FIRST, 0, -1), "First solved in 0 moves.");
}

TEST_F(ProgressFile, BestsSurviveARestartAndOnlyFewerMovesBeatThem) {
  Progress p = loaded(file());
  EXPECT_TRUE(said.empty()) << "a missing file is a fresh start, nothing to say: " << said[0];
  EXPECT_TRUE(p.keepsOnDisk());
  // Titles with every character the format has to write around.
  const LevelKey a = key("isobox standard levels", 1, 0x0123456789abcdefULL);
  const LevelKey b = key("tab\there, back\\slash", 2, 42);
  const LevelKey c = key("line\nbreak\r\x01\x7f \xc3\xa9", 65535, ~0ULL);
  int before = 0;
  EXPECT_EQ(p.solved(a, 20, &before), Progress::FIRST);
  EXPECT_EQ(before, -1);
  EXPECT_EQ(p.solved(a, 25, &before), Progress::NO_BETTER);
  EXPECT_EQ(before, 20);
  EXPECT_EQ(p.solved(a, 20, &before), Progress::NO_BETTER) << "as many moves is no new best";
  EXPECT_EQ(p.solved(a, 14, &before), Progress::NEW_BEST);
  EXPECT_EQ(before, 20);
  EXPECT_EQ(p.solved(b, 7, &before), Progress::FIRST);
  EXPECT_EQ(p.solved(c, 0, &before), Progress::FIRST);
  ASSERT_TRUE(p.save());

  EXPECT_EQ(readFile(file()),
            "isobox progress 1\n"
            "isobox standard levels\t1\t0123456789abcdef\t14\n"
            "line\\nbreak\\r\\x01\\x7f \xc3\xa9\t65535\tffffffffffffffff\t0\n"
            "tab\\there, back\\\\slash\t2\t000000000000002a\t7\n");
  struct stat st;
  ASSERT_EQ(stat(dir.path("isobox").c_str(), &st), 0) << "the directory was not made";

  Progress again = loaded(file());
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(again.size(), 3u);
  EXPECT_EQ(again.best(a), 14);
  EXPECT_EQ(again.best(b), 7);
  EXPECT_EQ(again.best(c), 0);
  EXPECT_EQ(again.best(key("isobox standard levels", 2, 0x0123456789abcdefULL)), -1);
  // No stray temporary file is left beside it, only the lock that saves
  // take.
  EXPECT_EQ(lvbytes::filesIn(dir.path("isobox")), (std::vector<std::string>{"progress", "progress.lock"}));
}

TEST_F(ProgressFile, LevelsOfTheSameNameInTwoPacksAndAChangedLevelKeepApart) {
  // Both packs hold the same level bytes under the same level name, so the pack's title is all
  // that can tell the two keys apart.
  const std::string one = dir.write("one.pck", lvbytes::pack("Pack one", {{"Walk", recordFromText(walk).bytes()}}));
  const std::string two = dir.write("two.pck", lvbytes::pack("Pack two", {{"Walk", recordFromText(walk).bytes()}}));
  LevelManager first, second;
  ASSERT_EQ(first.attachToLevelPack(one), 0);
  ASSERT_EQ(second.attachToLevelPack(two), 0);
  const LevelKey inOne = levelKey(first, 1), inTwo = levelKey(second, 1);
  EXPECT_EQ(inOne.record, recordHash(recordFromText(walk).bytes()));
  EXPECT_EQ(inOne.record, inTwo.record);
  EXPECT_NE(inOne.pack, inTwo.pack);

  Progress p = loaded(file());
  int before = 0;
  p.solved(inOne, 5, &before);
  EXPECT_EQ(p.best(inTwo), -1) << "a level of another pack inherited a best";
  EXPECT_EQ(p.solved(inTwo, 9, &before), Progress::FIRST);
  ASSERT_TRUE(p.save());

  // The same pack with its first level changed: the changed level starts
  // afresh, the old best stays in the file for the old level.
  dir.write("one.pck", lvbytes::pack("Pack one", {{"Walk", recordFromText(walkFurther).bytes()}}));
  // A new manager is attached to the same path to read the rewritten pack. Title and level number
  // are as before, so the hash alone makes the new key.
  LevelManager changed;
  ASSERT_EQ(changed.attachToLevelPack(one), 0);
  const LevelKey now = levelKey(changed, 1);
  EXPECT_NE(now.record, inOne.record);
  Progress later = loaded(file());
  EXPECT_EQ(later.best(now), -1) << "a changed level inherited the old best";
  EXPECT_EQ(later.best(inOne), 5);
  EXPECT_EQ(later.best(inTwo), 9);
  EXPECT_EQ(later.solved(now, 8, &before), Progress::FIRST);
  ASSERT_TRUE(later.save());
  // Three entries: the old level and the changed one from the first pack, and the level of the
  // second.
  EXPECT_EQ(loaded(file()).size(), 3u);
}

// A revised level keeps the solves of its earlier versions: a best under
// any of their hashes (at whatever number the level then had) counts, the
// smallest of them wins, and it is carried over to the level's own key,
// which the next save writes beside the old lines; another pack's line
// with the same hash does not count.
TEST_F(ProgressFile, ASolveOfAnEarlierVersionCountsForTheRevisedLevel) {
  mkdir(dir.path("isobox").c_str(), 0755);
  dir.write("isobox/progress",
            "isobox progress 1\n"
            "Pack\t3\t00000000000000a1\t12\n"
            "Pack\t4\t00000000000000a2\t9\n"
            "Pack\t5\t00000000000000a3\t4\n"
            "Other\t2\t00000000000000a4\t1\n");
  Progress p = loaded(file());
  const LevelKey revised = key("Pack", 3, 0xb1), untouched = key("Pack", 9, 0xb9);
  const std::vector<uint64_t> earlier = {0xa1, 0xa2, 0xa4};
  EXPECT_EQ(p.best(revised), -1);
  EXPECT_EQ(p.best(revised, earlier), 9) << "the smaller of the two earlier bests of this pack";
  EXPECT_EQ(p.best(untouched, {}), -1);
  EXPECT_EQ(p.best(key("Pack", 5, 0xa3), {}), 4) << "a level's own line counts without earlier versions";
  EXPECT_FALSE(p.unsaved());
  EXPECT_FALSE(p.carryOver(untouched, {0xa9}));
  EXPECT_TRUE(p.carryOver(revised, earlier));
  EXPECT_TRUE(p.unsaved());
  EXPECT_EQ(p.best(revised), 9);
  EXPECT_FALSE(p.carryOver(revised, earlier)) << "carried over once";
  // The win measured against the carried-over best.
  int before = 0;
  EXPECT_EQ(p.solved(revised, 10, &before), Progress::NO_BETTER);
  EXPECT_EQ(before, 9);
  ASSERT_TRUE(p.save());
  EXPECT_EQ(readFile(file()),
            "isobox progress 1\n"
            "Other\t2\t00000000000000a4\t1\n"
            "Pack\t3\t00000000000000a1\t12\n"
            "Pack\t3\t00000000000000b1\t9\n"
            "Pack\t4\t00000000000000a2\t9\n"
            "Pack\t5\t00000000000000a3\t4\n");
  // A best of its own that is already better is kept.
  EXPECT_EQ(p.solved(revised, 2, &before), Progress::NEW_BEST);
  EXPECT_FALSE(p.carryOver(revised, earlier));
  EXPECT_EQ(p.best(revised, earlier), 2);
}

TEST_F(ProgressFile, TheRecordBytesAreThePacksOwn) {
  const std::string walkBytes = recordFromText(walk).bytes();
  const std::string furtherBytes = recordFromText(walkFurther).bytes();
  std::string broken = walkBytes;
  broken[8] = 2;  // a version the reader does not know
  const std::string path = dir.write(
      "p.pck", lvbytes::pack("P", {{"a", walkBytes}, {"b", furtherBytes}, {"c", broken}, {"d", walkBytes}}));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(path), 0);
  EXPECT_EQ(levelRecordBytes(pack, 1), walkBytes);
  EXPECT_EQ(levelRecordBytes(pack, 2), furtherBytes);
  EXPECT_EQ(levelRecordBytes(pack, 3), "");
  // An unreadable level gets the hash 0, which differs from the hash of an empty string, although
  // its bytes come back as an empty string.
  EXPECT_EQ(levelKey(pack, 3).record, 0u);
  EXPECT_EQ(levelRecordBytes(pack, 4), walkBytes) << "an unreadable level before spoils the next";
  // Levels are numbered from 1, so 0 and 5 lie just outside this pack of four and give no bytes.
  EXPECT_EQ(levelRecordBytes(pack, 0), "");
  EXPECT_EQ(levelRecordBytes(pack, 5), "");
  // The pack still plays after the look at its bytes.
  std::unique_ptr<LevelMap> map(pack.loadLevel(2, nullptr));
  EXPECT_NE(map, nullptr);
}

TEST_F(ProgressFile, ADamagedFileIsSetAsideAndTheGameStartsAfresh) {
  const std::string good = "isobox progress 1\nP\t1\t0000000000000001\t5\n";
  struct Case {
    const char *what;
    std::string text;
  } cases[] = {
      {"an empty file", ""},
      {"another first line", "isobox progress 2\n"},
      {"no first line", "P\t1\t0000000000000001\t5\n"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"windows line ends", "isobox progress 1\r\nP\t1\t0000000000000001\t5\r\n"},
      {"an empty line", good + "\n"},
      {"three fields", "isobox progress 1\nP\t1\t5\n"},
      {"five fields", "isobox progress 1\nP\t1\t0000000000000001\t5\t5\n"},
      {"an empty title", "isobox progress 1\n\t1\t0000000000000001\t5\n"},
      {"an unknown escape", "isobox progress 1\nP\\q\t1\t0000000000000001\t5\n"},
      {"a cut escape", "isobox progress 1\nP\\x4\t1\t0000000000000001\t5\n"},
      {"a raw control character", "isobox progress 1\nP\x01\t1\t0000000000000001\t5\n"},
      {"level 0", "isobox progress 1\nP\t0\t0000000000000001\t5\n"},
      {"level 65536", "isobox progress 1\nP\t65536\t0000000000000001\t5\n"},
      {"a signed level", "isobox progress 1\nP\t+1\t0000000000000001\t5\n"},
      {"a short hash", "isobox progress 1\nP\t1\t1\t5\n"},
      {"a hash that is no hex", "isobox progress 1\nP\t1\t000000000000000g\t5\n"},
      {"negative moves", "isobox progress 1\nP\t1\t0000000000000001\t-5\n"},
      {"no moves", "isobox progress 1\nP\t1\t0000000000000001\t\n"},
      {"moves past any count", "isobox progress 1\nP\t1\t0000000000000001\t99999999999\n"},
      {"the same level twice", good + "P\t1\t0000000000000001\t4\n"},
      {"far too large", good + std::string(5 << 20, 'x') + "\n"},
  };
  // Each damaged file goes to a name of its own: none set aside before is
  // written over.
  std::vector<std::pair<std::string, std::string>> aside;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    mkdir(dir.path("isobox").c_str(), 0755);
    dir.write("isobox/progress", c.text);
    const std::string keptAs = file() + ".bad" + (aside.empty() ? "" : "." + std::to_string(aside.size() + 1));
    Progress p = loaded(file());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("isobox: the progress file " + file() + " is damaged (", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("; it is kept as " + keptAs + " and progress"), std::string::npos) << said[0];
    EXPECT_EQ(p.size(), 0u) << "a damaged file was read in part";
    EXPECT_EQ(readFile(keptAs), c.text) << "the damaged file was not kept whole";
    EXPECT_NE(access(file().c_str(), F_OK), 0) << "the damaged file is still in its place";
    aside.emplace_back(keptAs, c.text);
    // The game plays on, and the next win starts a good file.
    int before = 0;
    EXPECT_EQ(p.solved(key("P", 1, 1), 6, &before), Progress::FIRST);
    EXPECT_TRUE(p.save());
    EXPECT_EQ(readFile(file()), "isobox progress 1\nP\t1\t0000000000000001\t6\n");
    EXPECT_EQ(said.size(), 1u);
  }
  for (const auto &[name, text] : aside) EXPECT_EQ(readFile(name), text) << name << " was written over";
  // A good file with only its first line is an empty record, not a damage.
  said.clear();
  dir.write("isobox/progress", "isobox progress 1\n");
  EXPECT_EQ(loaded(file()).size(), 0u);
  EXPECT_TRUE(said.empty());
}

// Nowhere to read or write: one line, and the run remembers in memory.
TEST_F(ProgressFile, NoPlaceAnUnreadableFileAndAnUnwritableDirectoryOnlySayOneLine) {
  const LevelKey k = key("P", 1, 1);
  int before = 0;
  struct Case {
    const char *what;
    std::string path;
    const char *says;
    bool saysOnSave;  // the line comes from the first save, not from the load
  } cases[] = {
      {"no HOME and no XDG_DATA_HOME", "", "isobox: neither XDG_DATA_HOME nor HOME is set", false},
      {"a directory where the file belongs", dir.path("isdir/isobox/progress"),
       "isobox: cannot read the progress file", false},
      {"the data directory lies under a file", dir.path("afile/isobox/progress"),
       "isobox: cannot read the progress file", false},
      // Nobody, root included, makes a directory in /proc.
      {"a data directory nobody can write", "/proc/isobox/progress", "isobox: cannot save the progress file", true},
  };
  // mkdir makes one level at a time. The last call puts a directory at the very path where the
  // file should be, and afile below makes a path that runs through a plain file.
  mkdir(dir.path("isdir").c_str(), 0755);
  mkdir(dir.path("isdir/isobox").c_str(), 0755);
  mkdir(dir.path("isdir/isobox/progress").c_str(), 0755);
  dir.write("afile", "not a directory");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    Progress p = loaded(c.path);
    // A file that is merely missing loads in silence, so the /proc case has nothing to say until
    // its first save.
    EXPECT_EQ(said.size(), c.saysOnSave ? 0u : 1u);
    EXPECT_EQ(p.solved(k, 6, &before), Progress::FIRST);
    EXPECT_FALSE(p.save());
    // Only a remembered 6 can make 4 a new best, so the failed save must not have dropped the
    // entry.
    EXPECT_EQ(p.solved(k, 4, &before), Progress::NEW_BEST) << "the run forgot what it was told";
    EXPECT_FALSE(p.save());
    ASSERT_EQ(said.size(), 1u) << "more than one line for one problem";
    EXPECT_EQ(said[0].rfind(c.says, 0), 0u) << said[0];
    EXPECT_NE(said[0].find("kept for this run only"), std::string::npos) << said[0];
  }
  // The directory that could not be read is left as it was.
  struct stat st;
  ASSERT_EQ(stat(dir.path("isdir/isobox/progress").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(readFile(dir.path("afile")), "not a directory");
}

// Without root's rights a locked directory cannot be written.
TEST_F(ProgressFile, ALockedDirectoryIsSaidOnceAndTheOldFileStays) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a locked directory all the same";
  mkdir(dir.path("isobox").c_str(), 0755);
  dir.write("isobox/progress", "isobox progress 1\nP\t1\t0000000000000001\t5\n");
  // With 0555 the directory can be entered and read but no file can be made in it, so the load
  // works and the save does not.
  ASSERT_EQ(chmod(dir.path("isobox").c_str(), 0555), 0);
  Progress p = loaded(file());
  int before = 0;
  // NEW_BEST and not FIRST shows that the saved 5 was read from the locked directory.
  EXPECT_EQ(p.solved(key("P", 1, 1), 3, &before), Progress::NEW_BEST);
  EXPECT_FALSE(p.save());
  EXPECT_FALSE(p.save());
  // Unlocked before the checks, since a failing ASSERT leaves the test at once and would leave the
  // directory locked.
  chmod(dir.path("isobox").c_str(), 0755);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("isobox: cannot save the progress file", 0), 0u) << said[0];
  // The file keeps its 5 although the run now remembers 3: a failed save must not cut short or
  // remove what was there.
  EXPECT_EQ(readFile(file()), "isobox progress 1\nP\t1\t0000000000000001\t5\n");
}

// A name taken by anything at all, a directory among them, is passed over
// for the next free one.
TEST_F(ProgressFile, ADamagedFileTakesTheFirstFreeNameAndLeavesTheOthersAlone) {
  mkdir(dir.path("isobox").c_str(), 0755);
  dir.write("isobox/progress.bad", "first");
  mkdir(dir.path("isobox/progress.bad.2").c_str(), 0755);
  dir.write("isobox/progress.bad.4", "fourth");
  dir.write("isobox/progress", "isobox progress 1\nbroken\n");
  Progress p = loaded(file());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("kept as " + file() + ".bad.3 and"), std::string::npos) << said[0];
  EXPECT_EQ(readFile(file() + ".bad.3"), "isobox progress 1\nbroken\n");
  EXPECT_EQ(readFile(file() + ".bad"), "first");
  EXPECT_EQ(readFile(file() + ".bad.4"), "fourth");
  EXPECT_EQ(lvbytes::filesIn(dir.path("isobox/progress.bad.2")), std::vector<std::string>{});
}

// Real games, each a process of its own, solve levels and save at the same
// moment, again and again: the file ends up with every level any of them
// solved, and a level that several solved has the fewest moves of all.
TEST_F(ProgressFile, GamesSavingAtOnceKeepEveryLevelAnyOfThemSolved) {
  constexpr int levelsEach = 4;
  const int shared = 60000;  // a level every game solves, game g in 50 + g moves
  for (int games : {2, 3, 10}) {
    SCOPED_TRACE(std::to_string(games) + " games");
    std::remove(file().c_str());
    // Every game waits at the gate until all have been started.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> started;
    for (int g = 0; g < games; g++) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        char c;
        if (read(gate[0], &c, 1) != 0) _exit(3);
        Progress game;
        game.say = [](const std::string &) {};
        // The test is of merging, not of patience on a loaded machine.
        game.lockWait = std::chrono::seconds(30);
        game.load(file());
        bool saved = true;
        int before = 0;
        for (int k = 0; k < levelsEach; k++) {
          game.solved(key("Pack", 1 + g * levelsEach + k, 7), 10 + k, &before);
          saved = game.save() && saved;
          game.solved(key("Pack", shared, 7), 50 + g, &before);
          saved = game.save() && saved;
        }
        _exit(saved ? 0 : 1);
      }
      started.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : started) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a game's save failed: " << status;
    }
    Progress after = loaded(file());
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(after.size(), static_cast<size_t>(games * levelsEach + 1));
    for (int g = 0; g < games; g++)
      for (int k = 0; k < levelsEach; k++)
        EXPECT_EQ(after.best(key("Pack", 1 + g * levelsEach + k, 7)), 10 + k) << "game " << g << " lost level " << k;
    EXPECT_EQ(after.best(key("Pack", shared, 7)), 50);
  }
}

// While another game holds the lock, a save waits for it a while and then
// says so in one line; the solve stays and the next save brings it in.
TEST_F(ProgressFile, ASaveThatCannotHaveTheLockKeepsTheSolveForTheNextSave) {
  mkdir(dir.path("isobox").c_str(), 0755);
  dir.write("isobox/progress", "isobox progress 1\nP\t1\t0000000000000001\t5\n");
  Progress p = loaded(file());
  p.lockWait = std::chrono::milliseconds(100);
  const int held = open((file() + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  int before = 0;
  p.solved(key("P", 2, 2), 9, &before);
  EXPECT_FALSE(p.save());
  EXPECT_FALSE(p.save());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "isobox: cannot save the progress file " + file() + ": another game has held its lock " + file() +
                         ".lock for 100 ms; what is solved is kept and goes in with the next save");
  EXPECT_EQ(readFile(file()), "isobox progress 1\nP\t1\t0000000000000001\t5\n");
  EXPECT_TRUE(p.unsaved());
  close(held);
  EXPECT_TRUE(p.save());
  EXPECT_FALSE(p.unsaved());
  EXPECT_EQ(readFile(file()),
            "isobox progress 1\nP\t1\t0000000000000001\t5\nP\t2\t0000000000000002\t9\n");
}

// Two games on one file, one after the other as a player would switch
// between their windows.
TEST_F(ProgressFile, AReloadTakesInWhatAnotherGameSavedAndKeepsItsOwn) {
  Progress a = loaded(file()), b = loaded(file());
  int before = 0;
  EXPECT_EQ(a.solved(key("P", 1, 1), 5, &before), Progress::FIRST);
  ASSERT_TRUE(a.save());
  EXPECT_EQ(b.best(key("P", 1, 1)), -1);
  EXPECT_TRUE(b.reload());
  EXPECT_EQ(b.best(key("P", 1, 1)), 5) << "the other game's solve does not show";
  // A solve measures itself against the best as the file has it now.
  EXPECT_EQ(a.solved(key("P", 2, 1), 4, &before), Progress::FIRST);
  ASSERT_TRUE(a.save());
  EXPECT_EQ(b.solved(key("P", 2, 1), 6, &before), Progress::NO_BETTER);
  EXPECT_EQ(before, 4);
  EXPECT_EQ(b.solved(key("P", 3, 1), 8, &before), Progress::FIRST);
  // The file loses a level (another game's damage, or a hand): b keeps its
  // own and writes it back with the next save.
  dir.write("isobox/progress", "isobox progress 1\nP\t1\t0000000000000001\t5\n");
  EXPECT_TRUE(b.reload());
  EXPECT_EQ(b.best(key("P", 3, 1)), 8);
  ASSERT_TRUE(b.save());
  Progress c = loaded(file());
  EXPECT_EQ(c.best(key("P", 1, 1)), 5);
  EXPECT_EQ(c.best(key("P", 2, 1)), 4);
  EXPECT_EQ(c.best(key("P", 3, 1)), 8);
  EXPECT_TRUE(said.empty()) << said[0];
}

// The menu reads the file each time it comes up: a problem that stays is
// said once, a new one as it shows.
TEST_F(ProgressFile, AProblemThatStaysIsSaidOnceOverManyReloads) {
  mkdir(dir.path("isobox").c_str(), 0755);
  mkdir(dir.path("isobox/progress").c_str(), 0755);
  Progress p = loaded(file());
  for (int i = 0; i < 3; i++) EXPECT_FALSE(p.reload());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "isobox: cannot read the progress file " + file() +
                         ": Is a directory; what is solved is kept for this run only");
  rmdir(file().c_str());
  EXPECT_TRUE(p.reload());
  dir.write("isobox/progress", "isobox progress 1\nbroken\n");
  EXPECT_TRUE(p.reload());
  EXPECT_TRUE(p.reload());
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[1].find("is damaged (line 2: 1 fields where 4 belong); it is kept as " + file() + ".bad and"),
            std::string::npos)
      << said[1];
  EXPECT_EQ(access(file().c_str(), F_OK), -1);
}

}  // namespace
