// What the level editor opens and saves, without a window: the files
// --edit takes and refuses (in the one line the game says), a saved level
// opened again as it was saved, a failed save that leaves the old file, a
// copy from the menu that never takes another file's name.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/editfile.h"
#include "edit/model.h"
#include "levelio/textlevel.h"
#include "objects/keys.h"
#include "support/level_bytes.h"
#include "support/unwritable.h"
#include "world/level.h"

namespace {

// Every kind of object once, a stack of two and of three, a layer left
// empty at the top, a quoted name.
const char *const everything = R"(title Editing
name "A \"full\" level"
hint Every object once, and one more layer than they need.
height 5
layer 0
  #  #  #  #
  #  #  #  #
  #  #  #  #
layer 1
  n  e  s  w
 MB  .  #  M
  P  .  B  #
layer 2
  .  .  .  ##M
  .  .  .  .
  .  .  .  .
)";

// Level 2 of the standard pack, with its solution.
const std::string roundTheBox = lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/levels/src/02-round-the-box.lvl");

std::unique_ptr<EditModel> opened(const std::string &file, EditSource *source = nullptr) {
  lvbytes::startHeadless();
  EditSource s;
  std::string why;
  EditRequest request;
  request.file = file;
  if (!prepareEdit(request, &s, &why)) {
    ADD_FAILURE() << why;
    return nullptr;
  }
  if (source) *source = s;
  return modelOf(s);
}

// The same level: sizes and every cell's objects.
void expectSameLevel(const EditModel &a, const EditModel &b) {
  const LevelMap &m = a.level(), &n = b.level();
  ASSERT_EQ(m.sizeX, n.sizeX);
  ASSERT_EQ(m.sizeY, n.sizeY);
  ASSERT_EQ(m.sizeZ, n.sizeZ);
  for (int z = 0; z < m.sizeZ; z++)
    for (int y = 0; y < m.sizeY; y++)
      for (int x = 0; x < m.sizeX; x++)
        EXPECT_TRUE(a.codesAt(x, y, z) == b.codesAt(x, y, z)) << cellName(x, y, z);
}

// Saved, in either format, and opened again: the same level, and as a
// text the same name, hint and title.
TEST(EditFiles, ASavedLevelOpensAgainAsItWasSaved) {
  lvbytes::TempDir dir;
  for (EditFormat format : {EditFormat::text, EditFormat::record}) {
    const bool text = format == EditFormat::text;
    SCOPED_TRACE(text ? "level text" : "level file");
    EditSource source;
    std::unique_ptr<EditModel> model = opened(dir.write("everything.lvl", everything), &source);
    ASSERT_TRUE(model);
    EXPECT_EQ(source.target.title, "Editing");
    model->takePiece(Piece::box);
    EXPECT_TRUE(model->placeAt(GridPoint{1, 2, 1}).done);
    model->resize(Axis::width, 1);
    if (text) model->setName("Saved \\ once");
    EditTarget target = source.target;
    target.path = dir.path(text ? "saved.lvl" : "saved.record");
    target.format = format;
    target.create = true;
    std::string why;
    ASSERT_TRUE(saveLevel(*model, &target, {}, &why)) << why;
    EXPECT_FALSE(target.create);
    EditSource again;
    std::unique_ptr<EditModel> back = opened(target.path, &again);
    ASSERT_TRUE(back);
    expectSameLevel(*model, *back);
    EXPECT_EQ(again.target.format, format);
    EXPECT_EQ(back->name(), text ? "Saved \\ once" : "saved");
    EXPECT_EQ(back->hint(), text ? "Every object once, and one more layer than they need." : "");
    EXPECT_EQ(again.target.title, text ? "Editing" : "");
  }
}

// A solution goes into the saved text as long as it solves the level:
// the solver's for the level as it stands, else the one it came with while
// the level is unchanged.
TEST(EditFiles, TheSavedSolutionIsOneThatSolvesTheLevelAsSaved) {
  lvbytes::TempDir dir;
  EditSource source;
  std::unique_ptr<EditModel> model = opened(dir.write("round.lvl", roundTheBox), &source);
  ASSERT_TRUE(model);
  ASSERT_EQ(source.solution.size(), 13u);
  EXPECT_EQ(source.solution[0], KEY_LEFT);
  EXPECT_EQ(solutionFor(source, *model, nullptr), source.solution);
  const std::vector<int> proved = {KEY_UP};
  EXPECT_EQ(solutionFor(source, *model, &proved), proved);
  model->takePiece(Piece::wall);
  model->placeAt(GridPoint{3, 0, 1});
  EXPECT_TRUE(solutionFor(source, *model, nullptr).empty());
  // Taken back, it is the level the solution solves again.
  model->undo();
  EXPECT_EQ(solutionFor(source, *model, nullptr), source.solution);

  EditTarget target = source.target;
  std::string why, text;
  ASSERT_TRUE(saveLevel(*model, &target, source.solution, &why)) << why;
  TextLevels got;
  std::vector<TextProblem> problems;
  ASSERT_TRUE(readTextLevels("round.lvl", lvbytes::readFile(target.path), &got, &problems));
  std::vector<int> keys;
  for (const TextKey &k : got.levels.at(0).solution) keys.push_back(k.scancode);
  EXPECT_EQ(keys, source.solution);
}

struct Refusal {
  const char *what;
  EditRequest request;
  std::string line;
};

// Each file --edit cannot edit as asked is refused in one line, before
// anything opens.
TEST(EditFiles, WhatCannotBeEditedSoIsRefusedInOneLine) {
  lvbytes::startHeadless();
  lvbytes::TempDir dir;
  const std::string record = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  const std::string pack = dir.write("two.pck", lvbytes::pack("Two", {{"One", record}, {"Two", record}}));
  const std::string one = dir.write("one.lvl", roundTheBox);
  const std::string two = dir.write("two.lvl", roundTheBox + "name Again\nlayer 0\n  P\n");
  const std::string faulty = dir.write("faulty.lvl", "name Faulty\nlayer 0\n  P  X\n");
  const std::string junk = dir.write("junk.bin", std::string("\x01\x02\x00\x03", 4));
  auto request = [](const std::string &file, int level = 0, const std::string &saveAs = "") {
    EditRequest r;
    r.file = file;
    r.level = level;
    r.saveAs = saveAs;
    return r;
  };
  EditRequest sized = request(one);
  sized.sizeGiven = true;
  const Refusal refusals[] = {
      {"a pack", request(pack),
       pack + " is a pack: edit one of its levels with --level N, saved as a new file with --save-as NEW"},
      {"a text of two levels", request(two),
       two + " is a level text of several levels: edit one of them with --level N, saved as a new file with "
             "--save-as NEW"},
      {"a level of a pack saved over the pack", request(pack, 2),
       "--level 2 needs --save-as NEW: the level is saved as a new file"},
      {"a level the pack does not have", request(pack, 3, dir.path("new.lvl")), pack + " has 2 levels, not a level 3"},
      {"a new file that is there", request(pack, 1, one),
       one + " exists: --save-as makes a new file and never writes over one"},
      {"a level of a file that is not there", request(dir.path("gone.pck"), 1, dir.path("new.lvl")),
       dir.path("gone.pck") + ": there is no such file to take a level from"},
      {"a size for a level that is there", sized, one + " exists: --size is for a new level"},
      {"a new level in no directory", request(dir.path("no/such/new.lvl")),
       dir.path("no/such/new.lvl") + ": there is no directory " + dir.path("no/such")},
      {"a text with a fault", request(faulty),
       faulty + ": a level text with a fault at line 3, column 6: cell 'X': unknown object 'X' (known: # wall, "
                "M mark, B box, P figure, n e s w stairs, . empty)"},
      {"no file of levels at all", request(junk),
       junk + ": not a level pack, a level file, a level text or a 2D Sokoban collection"},
  };
  for (const Refusal &r : refusals) {
    EditSource source;
    std::string why;
    EXPECT_FALSE(prepareEdit(r.request, &source, &why)) << r.what;
    EXPECT_EQ(why, r.line) << r.what;
  }
}

// What --edit opens, and where it saves: a new file as a text of the size
// asked for, a level file as a level file, a level of a pack, with the
// sentence of the hints index beside it, into the new file named.
TEST(EditFiles, EachFileOpensForEditingAndSavesToWhereItShould) {
  lvbytes::startHeadless();
  lvbytes::TempDir dir;
  EditRequest r;
  r.file = dir.path("fresh.lvl");
  r.sizeGiven = true;
  r.sizeX = 5;
  r.sizeY = 4;
  r.sizeZ = 2;
  EditSource fresh;
  std::string why;
  ASSERT_TRUE(prepareEdit(r, &fresh, &why)) << why;
  EXPECT_TRUE(fresh.target.create);
  EXPECT_EQ(fresh.target.format, EditFormat::text);
  std::unique_ptr<EditModel> m = modelOf(fresh);
  EXPECT_EQ(m->name(), "fresh");
  EXPECT_EQ(m->level().sizeX, 5);
  EXPECT_EQ(m->level().sizeY, 4);
  EXPECT_EQ(m->level().sizeZ, 2);
  EXPECT_EQ(m->cursor(), (GridPoint{0, 3, 1}));

  const std::string record = lvbytes::recordFromText(lvbytes::pushLevel).bytes();
  EditSource file;
  r = EditRequest();
  r.file = dir.write("push.lvl", record);
  ASSERT_TRUE(prepareEdit(r, &file, &why)) << why;
  EXPECT_EQ(file.target.format, EditFormat::record);
  EXPECT_FALSE(file.target.create);
  EXPECT_EQ(file.record, record);
  EXPECT_EQ(file.name, "push");

  const lvbytes::ProgramRun built = lvbytes::runProgram(
      ISOBOX_TOOL_PATH, {"build", dir.write("a.txt", everything), dir.write("b.txt", roundTheBox), "-o",
                         dir.path("p.pck"), "--title", "P", "--no-fewest"},
      dir);
  ASSERT_EQ(built.status, 0) << built.err;
  r = EditRequest();
  r.file = dir.path("p.pck");
  r.level = 2;
  r.saveAs = dir.path("copy.lvl");
  EditSource copy;
  ASSERT_TRUE(prepareEdit(r, &copy, &why)) << why;
  EXPECT_EQ(copy.name, "Round the box");
  EXPECT_EQ(copy.hint, "A box moves only the way it is pushed, so walk round it to push it another way.");
  EXPECT_EQ(copy.target.path, dir.path("copy.lvl"));
  EXPECT_TRUE(copy.target.create);
  EXPECT_EQ(copy.target.title, "");
}

// A save that cannot be made leaves the old file as it was and says why;
// a new file is never written over one that has come meanwhile.
TEST(EditFiles, AFailedSaveLeavesTheOldFileAsItWas) {
  lvbytes::TempDir dir;
  EditSource source;
  std::unique_ptr<EditModel> model = opened(dir.write("round.lvl", roundTheBox), &source);
  ASSERT_TRUE(model);
  model->takePiece(Piece::wall);
  model->placeAt(GridPoint{3, 0, 1});
  std::string why;
  {
    lvbytes::UnwritableDirectory locked(dir.path(""));
    if (!locked.ok()) GTEST_SKIP() << locked.why();
    EXPECT_FALSE(saveLevel(*model, &source.target, {}, &why));
  }
  EXPECT_EQ(why.rfind("Not saved: round.lvl: ", 0), 0u) << why;
  EXPECT_EQ(lvbytes::readFile(dir.path("round.lvl")), roundTheBox);
  EXPECT_EQ(lvbytes::filesIn(dir.path("")), std::vector<std::string>{"round.lvl"});

  EditTarget fresh;
  fresh.path = dir.path("fresh.lvl");
  fresh.create = true;
  dir.write("fresh.lvl", "someone else's\n");
  EXPECT_FALSE(saveLevel(*model, &fresh, {}, &why));
  EXPECT_EQ(why, "Not saved: fresh.lvl: a file of that name has come there.");
  EXPECT_EQ(lvbytes::readFile(dir.path("fresh.lvl")), "someone else's\n");
  EXPECT_TRUE(fresh.create);
}

// A saved level gets a new file's permissions, or keeps the old file's.
TEST(EditFiles, ASavedFileHasTheModeOfANewFileOrKeepsItsOwn) {
  lvbytes::TempDir dir;
  EditSource source;
  std::unique_ptr<EditModel> model = opened(dir.write("round.lvl", roundTheBox), &source);
  ASSERT_TRUE(model);
  chmod(source.target.path.c_str(), 0640);
  std::string why;
  ASSERT_TRUE(saveLevel(*model, &source.target, {}, &why)) << why;
  struct stat st;
  ASSERT_EQ(stat(source.target.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const mode_t mask = umask(022);
  EditTarget fresh;
  fresh.path = dir.path("fresh.lvl");
  fresh.create = true;
  ASSERT_TRUE(saveLevel(*model, &fresh, {}, &why)) << why;
  umask(mask);
  ASSERT_EQ(stat(fresh.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A copy from the menu is named after its level, and the next free name
// takes the place of one that is there, also of one that comes after the
// copy was opened.
TEST(EditFiles, ACopyNeverTakesTheNameOfAnotherFile) {
  const struct {
    const char *level, *file;
  } names[] = {
      {"Round the box", "Round-the-box"}, {"  A \"quoted\" name!  ", "A-quoted-name"}, {"...", "level"},
      {"Caf\xC3\xA9 / bar", "Caf-bar"},   {"../up", "up"},
  };
  for (const auto &n : names) EXPECT_EQ(safeFileName(n.level), n.file) << n.level;

  lvbytes::TempDir dir;
  EditSource source;
  std::unique_ptr<EditModel> model = opened(dir.write("round.lvl", roundTheBox), &source);
  ASSERT_TRUE(model);
  const std::string mine = dir.path("my-levels");
  EditTarget copy;
  copy.path = freeLevelPath(mine, model->name());
  EXPECT_EQ(copy.path, mine + "/Round-the-box.lvl");
  copy.create = copy.freeName = true;
  std::string why;
  ASSERT_TRUE(saveLevel(*model, &copy, {}, &why)) << why;
  EXPECT_EQ(copy.path, mine + "/Round-the-box.lvl");
  // A second copy, whose name another file takes before it is saved.
  EditTarget second;
  second.path = freeLevelPath(mine, model->name());
  EXPECT_EQ(second.path, mine + "/Round-the-box-2.lvl");
  second.create = second.freeName = true;
  dir.write("my-levels/Round-the-box-2.lvl", "taken\n");
  ASSERT_TRUE(saveLevel(*model, &second, {}, &why)) << why;
  EXPECT_EQ(second.path, mine + "/Round-the-box-3.lvl");
  EXPECT_EQ(lvbytes::readFile(mine + "/Round-the-box-2.lvl"), "taken\n");
  EXPECT_EQ(lvbytes::filesIn(mine),
            (std::vector<std::string>{"Round-the-box-2.lvl", "Round-the-box-3.lvl", "Round-the-box.lvl"}));
}

}  // namespace
