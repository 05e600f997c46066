// The checks that stop the start before anything is shown: every missing
// data file, data file without an object the game needs, data file cut
// short, and level pack that is missing or no pack, run headless through
// the very functions the start calls (loadCatalogue and openLevelPack),
// each from a scratch working directory laid out as the game expects.
// The words are those the start says on stderr and in its message box;
// two of these starts are also run end to end in the real window
// (game_window_test.cpp).
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "shell/prepare.h"
#include "support/level_bytes.h"

namespace {

using lvbytes::recordFromText;

const char *const kDataFiles[6] = {"maintiles.dat", "player.dat", "fonts.dat",
                                   "backs.dat",     "marked.dat", "sounds.dat"};

std::string committed(const std::string &name) {
  return lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/data/" + name);
}

std::string standardPack() {
  return lvbytes::pack("Start checks", {{"Push", recordFromText(lvbytes::pushLevel).bytes()},
                                        {"Death", recordFromText(lvbytes::deathLevel).bytes()}});
}

// A working directory with the committed data files and a pack of two
// levels in levels/standard.pck.
class Scratch {
 public:
  Scratch() {
    mkdir(dir.path("data").c_str(), 0755);
    mkdir(dir.path("levels").c_str(), 0755);
    for (const char *f : kDataFiles) write(std::string("data/") + f, committed(f));
    write("levels/standard.pck", standardPack());
  }
  void write(const std::string &name, const std::string &bytes) const { dir.write(name, bytes); }
  void remove(const std::string &name) const { std::remove(dir.path(name).c_str()); }
  void fifo(const std::string &name) const {
    remove(name);
    EXPECT_EQ(mkfifo(dir.path(name).c_str(), 0644), 0) << name;
  }
  void link(const std::string &name, const std::string &target) const {
    remove(name);
    EXPECT_EQ(symlink(target.c_str(), dir.path(name).c_str()), 0) << name;
  }
  std::string path() const { return dir.path(""); }

 private:
  lvbytes::TempDir dir;
};

// Runs `check` with `scratch` as the working directory.
std::string inDirectory(const Scratch &scratch, const std::function<std::string()> &check) {
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(scratch.path().c_str()) != 0) return "(cannot enter the scratch directory)";
  const std::string said = check();
  if (chdir(old) != 0) return "(cannot leave the scratch directory)";
  return said;
}

// The catalogue loaded from the scratch directory: the problem, and
// whether the catalogue came whole; everything unloaded again.
struct Loaded {
  std::string problem;
  bool whole = false;
};
Loaded loadFrom(const Scratch &scratch) {
  Loaded l;
  l.problem = inDirectory(scratch, [] { return loadCatalogue(); });
  l.whole = futuraFont && mouseSprite && gameBackground && tile[tile_Floor] && tile[tile_EditMark] &&
            player_sprite[3] && buttonSprite[7] && boxOnMarkTile;
  game_done_all();
  return l;
}

class StartCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    lvbytes::startHeadless();
    set_color_depth(32);
  }
};

TEST_F(StartCheck, TheCommittedDataFilesLoadWhole) {
  Scratch scratch;
  const Loaded l = loadFrom(scratch);
  EXPECT_EQ(l.problem, "");
  EXPECT_TRUE(l.whole);
  EXPECT_EQ(tiles_df, nullptr) << "game_done_all left the tiles loaded";
}

// A data file missing, or one that lacks the first object the start takes
// from it (each replaced by another of the game's files), is named with
// the file and the object.
TEST_F(StartCheck, AMissingDataFileOrObjectIsNamed) {
  struct Case {
    const char *what;
    std::function<void(const Scratch &)> spoil;
    std::string says;
  } cases[] = {
      {"no player data file", [](const Scratch &s) { s.remove("data/player.dat"); },
       "Unable to load the data file \"data/player.dat\": the file cannot be opened."},
      {"no tiles data file", [](const Scratch &s) { s.remove("data/maintiles.dat"); },
       "Unable to load the data file \"data/maintiles.dat\": the file cannot be opened."},
      {"no fonts data file", [](const Scratch &s) { s.remove("data/fonts.dat"); },
       "Unable to load the data file \"data/fonts.dat\": the file cannot be opened."},
      {"no background data file", [](const Scratch &s) { s.remove("data/backs.dat"); },
       "Unable to load the data file \"data/backs.dat\": the file cannot be opened."},
      {"player data without the figure", [](const Scratch &s) { s.write("data/player.dat", committed("maintiles.dat")); },
       "The object \"stand_north\" is missing from \"data/player.dat\" or is not of the right kind."},
      {"tiles data without the floor", [](const Scratch &s) { s.write("data/maintiles.dat", committed("player.dat")); },
       "The object \"floor\" is missing from \"data/maintiles.dat\" or is not of the right kind."},
      {"fonts data without the font", [](const Scratch &s) { s.write("data/fonts.dat", committed("player.dat")); },
       "The object \"futura\" is missing from \"data/fonts.dat\" or is not of the right kind."},
      {"background data without the picture", [](const Scratch &s) { s.write("data/backs.dat", committed("player.dat")); },
       "The object \"gameback\" is missing from \"data/backs.dat\" or is not of the right kind."},
      {"no data file of a box on a mark", [](const Scratch &s) { s.remove("data/marked.dat"); },
       "Unable to load the data file \"data/marked.dat\": the file cannot be opened."},
      {"no sounds data file", [](const Scratch &s) { s.remove("data/sounds.dat"); },
       "Unable to load the data file \"data/sounds.dat\": the file cannot be opened."},
      {"sounds data without its samples", [](const Scratch &s) { s.write("data/sounds.dat", committed("marked.dat")); },
       "The object \"step\" is missing from \"data/sounds.dat\" or is not of the right kind."},
      // Opened as a file, a FIFO held the start up for good.
      {"a data file that is a FIFO", [](const Scratch &s) { s.fifo("data/fonts.dat"); },
       "Unable to load the data file \"data/fonts.dat\": it is a FIFO, not a regular file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    c.spoil(scratch);
    EXPECT_EQ(loadFrom(scratch).problem, c.says);
  }
}

// A data file cut short anywhere is refused before the library sees it,
// in one line that names the file and the byte: the two cuts of the
// reports (a datafile that promises one object and ends, the background's
// object cut after 622 of its bytes), and each file cut after its head, a
// third, two thirds and all but its last byte.
TEST_F(StartCheck, ACutDataFileIsNamedWithThePlace) {
  struct Cut {
    std::string file, bytes;
  };
  std::vector<Cut> cuts = {{"maintiles.dat", std::string("slh.ALL.\0\0\0\1", 12)},
                           {"backs.dat", committed("backs.dat").substr(0, 666)}};
  for (const char *f : kDataFiles) {
    const std::string all = committed(f);
    for (size_t keep : {size_t(12), all.size() / 3, all.size() * 2 / 3, all.size() - 1})
      cuts.push_back({f, all.substr(0, keep)});
  }
  for (const Cut &c : cuts) {
    SCOPED_TRACE(c.file + " cut to " + std::to_string(c.bytes.size()) + " bytes");
    Scratch scratch;
    scratch.write("data/" + c.file, c.bytes);
    const Loaded l = loadFrom(scratch);
    EXPECT_EQ(l.problem.rfind("Unable to load the data file \"data/" + c.file + "\": ", 0), 0u) << l.problem;
    EXPECT_NE(l.problem.find(" at byte "), std::string::npos) << l.problem;
    EXPECT_EQ(l.problem.find('\n'), std::string::npos) << "one line: " << l.problem;
  }
}

// The pack the start opens, as the command line names it or the standard
// one, is named as it was given when it is missing or no pack.
TEST_F(StartCheck, AMissingOrBadLevelPackIsNamedAsGiven) {
  struct Case {
    const char *what;
    std::function<void(const Scratch &)> spoil;
    std::string path;
    std::vector<std::string> says;
  } cases[] = {
      {"no level pack", [](const Scratch &s) { s.remove("levels/standard.pck"); }, "levels/standard.pck",
       {"Unable to open the level pack \"levels/standard.pck\": the file cannot be opened."}},
      {"no level pack where the command line says", [](const Scratch &) {}, "no such dir/x.pck",
       {"Unable to open the level pack \"no such dir/x.pck\": the file cannot be opened."}},
      {"the command line's pack is no pack", [](const Scratch &s) { s.write("junk.pck", "not a pack"); }, "junk.pck",
       {"Unable to open the level pack \"junk.pck\": not a level pack, a level file, a level text or a 2D Sokoban "
        "collection"}},
      {"a level pack that is no pack",
       [](const Scratch &s) { s.write("levels/standard.pck", "this is not a level pack at all"); },
       "levels/standard.pck",
       {"\"levels/standard.pck\": not a level pack, a level file, a level text or a 2D Sokoban collection"}},
      {"a level pack cut short",
       [](const Scratch &s) { s.write("levels/standard.pck", standardPack().substr(0, 80)); },
       "levels/standard.pck", {"\"levels/standard.pck\": truncated catalogue"}},
      // Opened as files, these held the start up for good or fed it
      // without end.
      {"a level pack that is a FIFO", [](const Scratch &s) { s.fifo("levels/standard.pck"); }, "levels/standard.pck",
       {"Unable to open the level pack \"levels/standard.pck\": it is a FIFO, not a regular file"}},
      {"a level pack that is /dev/zero", [](const Scratch &s) { s.link("levels/standard.pck", "/dev/zero"); },
       "levels/standard.pck",
       {"Unable to open the level pack \"levels/standard.pck\": it is a character device, not a regular file"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    c.spoil(scratch);
    LevelManager levels;
    OpenedLevels opened;
    const std::string said = inDirectory(scratch, [&] { return openLevelPack(levels, c.path, &opened); });
    EXPECT_EQ(said.rfind("Unable to open the level pack \"" + c.path + "\": ", 0), 0u) << said;
    for (const std::string &s : c.says) EXPECT_NE(said.find(s), std::string::npos) << said;
  }
  // The pack as laid out opens, with nothing said.
  Scratch scratch;
  LevelManager levels;
  OpenedLevels opened;
  EXPECT_EQ(inDirectory(scratch, [&] { return openLevelPack(levels, "levels/standard.pck", &opened); }), "");
  EXPECT_EQ(levels.levelCount, 2);
}

}  // namespace
