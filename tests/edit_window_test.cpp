// The level editor in the real game's window, driven with xdotool through
// the game's ready lines: a new level built by clicks and keys, played to
// its end with Enter and back unchanged, saved, and then built and solved
// by the level tool from the saved file; E in the menu and the copies it
// saves among the player's levels; a save that fails and says so.
//
// A model of the editor (edit/model.h) in this process takes every edit the
// window is given, so the saved text and the window's picture can be held
// to it: the picture is drawn headless by the editor's own drawing, the
// text written by the editor's own writer, the solution found by the
// solver, which is what the game runs too.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edit/editfile.h"
#include "edit/editscreen.h"
#include "edit/model.h"
#include "edit/verdict.h"
#include "levelio/pack.h"
#include "levelio/textlevel.h"
#include "objects/keys.h"
#include "resources/catalogue.h"
#include "solver/solver.h"
#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "support/unwritable.h"
#include "window/gamedir.h"
#include "window/processes.h"
#include "window/screen.h"
#include "world/level.h"
#include "world/projection.h"

namespace {

using namespace std::chrono_literals;
using wintest::xdoing;
using Result = ::testing::AssertionResult;
using wintest::xscreen;
using wintest::Picture;
// Where the pointer waits lies beside every level of these tests, so that
// it moves no cursor.
using wintest::parkX;
using wintest::parkY;

// How xdotool names a key the solver plays.
std::string xdotoolName(int key) {
  switch (key) {
    case KEY_LEFT: return "Left";
    case KEY_UP: return "Up";
    case KEY_RIGHT: return "Right";
    case KEY_DOWN: return "Down";
    case KEY_SPACE: return "space";
  }
  return "?";
}

std::string source(const std::string &name) { return lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/" + name); }

class EditWindow : public wintest::GameDirTest {
 protected:
  // The game with these arguments, waiting on `screen` at its start.
  Result start(const std::vector<std::string> &args, const std::string &screen) {
    std::vector<std::string> argv = {"-w"};
    argv.insert(argv.end(), args.begin(), args.end());
    startGame(argv);
    Result r = game->awaitReady(screen);
    return r ? nudgePointer() : r;
  }

  // A key, after which the game waits on `screen`.
  Result key(const std::string &xkey, const std::string &screen = "editor") {
    Result r = xdoing("key " + xkey);
    return r ? game->awaitReady(screen) : r;
  }
  // The warnings, then the verdict of the level as it stands: the two
  // lines the editor's checker gives after every edit.
  Result checked() {
    Result r = game->awaitReady("notice", 30s);
    return r ? game->awaitReady("notice", 30s) : r;
  }

  // The centre of the top face of the model's cell (x, y) on its cursor's
  // layer, as the editor draws it.
  DrawPosition faceOf(const EditModel &m, int x, int y) {
    const LevelMap &map = m.level();
    const ScreenPoint o = m.origin();
    return faceCentrePixel(
        cellDrawPosition(map.camera, o.x + map.renderOffsetX, o.y + map.renderOffsetY, x, y, m.cursor().z), 0);
  }
  // A press of the left button on cell (x, y) of the cursor's layer, and
  // its release: the model places its piece there too.
  Result click(EditModel &m, int x, int y) {
    const DrawPosition at = faceOf(m, x, y);
    Result r = xdoing("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " mousedown 1");
    if (r) r = game->awaitReady("editor");
    if (r) r = xdoing("mouseup 1 mousemove " + std::to_string(parkX) + " " + std::to_string(parkY));
    if (r) r = game->awaitReady("editor");
    m.setCursor(x, y);
    m.beginStroke();
    m.place();
    m.endStroke();
    return r;
  }

  // What the window must show for the model and what the editor says of
  // it, with the pointer parked.
  Picture editor(EditModel &m, const EditorView &view) {
    drawEditor(sparescreen, m, view);
    draw_sprite(sparescreen, mouseSprite, parkX - 1, parkY - 1);
    return wintest::fromBitmap(sparescreen);
  }
  // The solver's answer for the model as it stands, as the editor's
  // checker gives it.
  Verdict verdictOf(const EditModel &m) {
    return ::verdictOf(solver::solveLevel(m.record(), searchOptions(Coach::hintLimits(), nullptr)),
                       Coach::hintLimits());
  }

};

// A level from nothing: the ground of a new level, a wall painted by a
// held button, a box and a mark by clicks, stairs and Bob moved with the
// keys; Enter plays it to the end and the editor comes back as it was;
// F2 saves it, and the level tool builds the saved file without a word and
// solves it in the moves the editor said.
TEST_F(EditWindow, ANewLevelIsBuiltPlayedSavedAndSolvedByTheTool) {
  const std::string file = dir.path("castle.lvl");
  ASSERT_TRUE(start({"--edit", file, "--size", "6x5x3"}, "editor"));
  std::unique_ptr<EditModel> m = EditModel::newLevel(6, 5, 3, "castle");
  ASSERT_TRUE(checked());

  // A wall painted along the back row: the button goes down on one cell
  // and is held over the next two.
  ASSERT_TRUE(key("1"));
  m->takePiece(Piece::wall);
  DrawPosition at = faceOf(*m, 1, 0);
  ASSERT_TRUE(xdoing("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " mousedown 1"));
  ASSERT_TRUE(game->awaitReady("editor"));
  m->beginStroke();
  m->placeAt(GridPoint{1, 0, 1});
  for (int x = 2; x <= 3; x++) {
    at = faceOf(*m, x, 0);
    ASSERT_TRUE(xdoing("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
    ASSERT_TRUE(game->awaitReady("editor"));
    m->placeAt(GridPoint{x, 0, 1});
  }
  ASSERT_TRUE(xdoing("mouseup 1 mousemove " + std::to_string(parkX) + " " + std::to_string(parkY)));
  ASSERT_TRUE(game->awaitReady("editor"));
  m->endStroke();
  m->setCursor(3, 0);
  ASSERT_TRUE(checked());

  ASSERT_TRUE(key("3"));
  m->takePiece(Piece::box);
  ASSERT_TRUE(click(*m, 2, 2));
  ASSERT_TRUE(checked());
  ASSERT_TRUE(key("2"));
  m->takePiece(Piece::mark);
  ASSERT_TRUE(click(*m, 4, 2));
  ASSERT_TRUE(checked());
  // Stairs climbed going east, two steps east of the cursor (Up walks up
  // and to the right: east under the first camera) and one row down.
  ASSERT_TRUE(key("4"));
  ASSERT_TRUE(key("4"));
  ASSERT_TRUE(key("Up"));
  ASSERT_TRUE(key("Right"));
  ASSERT_TRUE(key("space"));
  m->takePiece(Piece::stairs);
  m->takePiece(Piece::stairs);
  m->moveCursor(1);
  m->moveCursor(2);
  m->place();
  ASSERT_TRUE(checked());
  // Bob, placed again, moves.
  ASSERT_TRUE(key("5"));
  ASSERT_TRUE(key("Left"));
  ASSERT_TRUE(key("Left"));
  ASSERT_TRUE(key("space"));
  m->takePiece(Piece::figure);
  m->moveCursor(0);
  m->moveCursor(0);
  m->place();
  ASSERT_TRUE(checked());

  const Verdict verdict = verdictOf(*m);
  ASSERT_EQ(verdict.state, Verdict::solvable) << verdictLine(verdict);
  EditorView view;
  view.verdict = verdictLine(verdict);
  ASSERT_TRUE(shows(editor(*m, view), "the level built"));
  const Picture before = xscreen().grab();

  // Played to its end with the solver's keys, one at a time.
  ASSERT_TRUE(key("Return", "play"));
  for (size_t i = 0; i < verdict.keys.size(); i++) {
    ASSERT_TRUE(key(xdotoolName(verdict.keys[i]), i + 1 == verdict.keys.size() ? "outcome" : "play")) << "key " << i;
  }
  ASSERT_TRUE(key("space"));
  EXPECT_TRUE(shows(before, "the editor as it was before the level was played"));

  ASSERT_TRUE(key("F2"));
  std::string text;
  ASSERT_TRUE(levelText(*m, "", verdict.keys, &text));
  EXPECT_EQ(lvbytes::readFile(file), text);
  view.notice = "Saved as castle.lvl.";
  m->markSaved();
  EXPECT_TRUE(shows(editor(*m, view), "the level saved"));

  const lvbytes::ProgramRun built =
      lvbytes::runProgram(ISOBOX_TOOL_PATH, {"build", file, "--record", "-o", dir.path("castle.record")}, dir);
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const lvbytes::ProgramRun solved = lvbytes::runProgram(ISOBOX_TOOL_PATH, {"solve", dir.path("castle.record")}, dir);
  EXPECT_EQ(solved.status, 0) << solved.err;
  EXPECT_NE(solved.out.find("moves=" + std::to_string(verdict.moves) + " "), std::string::npos) << solved.out;

  // Nothing is unsaved: Escape ends the game at once.
  ASSERT_TRUE(xdoing("key Escape"));
  ASSERT_TRUE(game->ends(10s));
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
}

// E on a level of the menu edits a copy of it, saved under the player's
// data directory in my-levels, named after the level; a second copy of
// the same level takes the next name. Escape goes back to the menu. The
// copy played to its end from the editor is a test: the player's progress
// is not told of it, though it is the pack's level as it was.
TEST_F(EditWindow, EInTheMenuEditsACopySavedAmongThePlayersLevels) {
  const lvbytes::ProgramRun built = lvbytes::runProgram(
      ISOBOX_TOOL_PATH,
      {"build", dir.write("a.lvl", source("levels/src/01-first-steps.lvl")),
       dir.write("b.lvl", source("levels/src/02-round-the-box.lvl")), "-o", dir.path("levels/standard.pck"), "--title",
       "Editor tests", "--no-fewest"},
      dir);
  ASSERT_EQ(built.status, 0) << built.err;
  ASSERT_TRUE(start({}, "menu"));
  ASSERT_TRUE(key("Down", "menu"));

  EditSource copy;
  std::string why;
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.path("levels/standard.pck")), 0);
  const std::string mine = dir.path("share/isobox/my-levels");
  ASSERT_TRUE(prepareCopy(pack, 2, nullptr, mine, &copy, &why)) << why;
  std::unique_ptr<EditModel> m = modelOf(copy);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->setHint("A box moves only the way it is pushed, so walk round it to push it another way.").done);
  const Verdict verdict = verdictOf(*m);
  std::string text;
  ASSERT_TRUE(levelText(*m, "", verdict.keys, &text));

  for (const char *name : {"Round-the-box.lvl", "Round-the-box-2.lvl"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(key("e"));
    ASSERT_TRUE(checked());
    if (name == std::string("Round-the-box.lvl")) {
      ASSERT_TRUE(key("Return", "play"));
      for (size_t i = 0; i < verdict.keys.size(); i++)
        ASSERT_TRUE(key(xdotoolName(verdict.keys[i]), i + 1 == verdict.keys.size() ? "outcome" : "play")) << i;
      ASSERT_TRUE(key("space"));
      EXPECT_NE(access(dir.path("share/isobox/progress").c_str(), F_OK), 0) << "a test play was taken for a solve";
    }
    ASSERT_TRUE(key("F2"));
    EXPECT_EQ(lvbytes::readFile(mine + "/" + name), text);
    ASSERT_TRUE(key("Escape", "menu"));
  }
  EXPECT_EQ(lvbytes::filesIn(mine), (std::vector<std::string>{"Round-the-box-2.lvl", "Round-the-box.lvl"}));
  // The levels of the pack are as they were.
  EXPECT_EQ(lvbytes::filesIn(dir.path("levels")), (std::vector<std::string>{"standard.hints", "standard.pck"}));
}

// A save into a directory that cannot be written leaves the old file as it
// was and says so at the top of the screen; once the directory can be
// written again, the next save goes through.
TEST_F(EditWindow, AFailedSaveLeavesTheOldFileAndSaysSo) {
  mkdir(dir.path("mine").c_str(), 0755);
  const std::string old = source("levels/src/02-round-the-box.lvl");
  const std::string file = dir.write("mine/round.lvl", old);
  ASSERT_TRUE(start({"--edit", file}, "editor"));
  ASSERT_TRUE(checked());
  EditSource opened;
  std::string why;
  EditRequest request;
  request.file = file;
  ASSERT_TRUE(prepareEdit(request, &opened, &why)) << why;
  std::unique_ptr<EditModel> m = modelOf(opened);
  // A wall in the room, the cursor walked there from Bob.
  for (const char *k : {"1", "Up", "Up", "Up", "Left", "space"}) ASSERT_TRUE(key(k));
  m->takePiece(Piece::wall);
  for (int way : {1, 1, 1, 0}) m->moveCursor(way);
  ASSERT_TRUE(m->place().done);
  ASSERT_TRUE(checked());

  EditorView view;
  view.verdict = verdictLine(verdictOf(*m));
  {
    lvbytes::UnwritableDirectory locked(dir.path("mine"));
    if (!locked.ok()) GTEST_SKIP() << locked.why();
    EditTarget target = opened.target;
    EXPECT_FALSE(saveLevel(*m, &target, {}, &view.notice));
    ASSERT_TRUE(key("F2"));
    EXPECT_TRUE(shows(editor(*m, view), "the failed save's reason"));
    EXPECT_EQ(lvbytes::readFile(file), old);
  }
  EXPECT_EQ(view.notice.rfind("Not saved: round.lvl: ", 0), 0u) << view.notice;
  EXPECT_EQ(lvbytes::filesIn(dir.path("mine")), std::vector<std::string>{"round.lvl"});

  ASSERT_TRUE(key("F2"));
  std::string text;
  ASSERT_TRUE(levelText(*m, "", verdictOf(*m).keys, &text));
  EXPECT_EQ(lvbytes::readFile(file), text);
  ASSERT_TRUE(xdoing("key Escape"));
  ASSERT_TRUE(game->ends(10s));
  EXPECT_EQ(game->exitStatus(), 0) << game->err();
}

}  // namespace
