// Clicks on the scene, headless: the cell a click names, the walk there by
// the fewest moves and keys, the box chosen and pushed by two clicks, each
// played through the attempt as one step of undo, on the standard levels
// under every camera and at every enlargement of the picture.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "objects/advobj.h"
#include "objects/keys.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/clicks.h"
#include "play/game.h"
#include "shell/display.h"
#include "solver/solver.h"
#include "solver/walk.h"
#include "support/catalogue.h"
#include "support/clicking.h"
#include "support/game_state.h"
#include "support/level_bytes.h"
#include "world/level.h"
#include "world/projection.h"

namespace {

using gamestate::State;
using lvbytes::recordFromText;

const int ox = sceneOrigin.x, oy = sceneOrigin.y;

std::string cellName(const LevelMap &m, uint32_t cell) {
  const uint32_t sx = static_cast<uint32_t>(m.sizeX), sy = static_cast<uint32_t>(m.sizeY);
  return std::to_string(cell % sx) + "," + std::to_string(cell / sx % sy) + "," + std::to_string(cell / (sx * sy));
}

uint32_t figureCell(const Game &g) { return g.player->cell ? g.levelMap->cellIndex(*g.player->cell) : 0xFFFFFFFFu; }

std::vector<uint32_t> boxCells(const Game &g) {
  std::vector<uint32_t> cells;
  for (Obj *o : g.levelMap->objectsOf(class_Box)) cells.push_back(g.levelMap->cellIndex(*o->cell));
  return cells;
}

bool pixelNaming(const LevelMap &m, uint32_t cell, int *px, int *py) {
  return clicking::pixelNaming(m, cell, ox, oy, px, py);
}

// A game on a level record, its attempt begun, and the clicks on it.
struct Play {
  lvbytes::TempDir dir;
  Game game;
  std::unique_ptr<Attempt> attempt;
  std::unique_ptr<Clicks> clicks;
  std::string record;
  std::vector<int> played;

  explicit Play(const std::string &levelRecord) : record(levelRecord) {
    // The game's own art: a click names what the player sees.
    EXPECT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
    game.loadLevel(dir.write("level.lvl", record).c_str());
    attempt = std::make_unique<Attempt>(game);
    EXPECT_TRUE(attempt->begin());
    clicks = std::make_unique<Clicks>(game);
    clicks->useRecord(record);
  }
  explicit Play(const lvbytes::TextLevel &level) : Play(recordFromText(level).bytes()) {}
  // A click at a picture pixel, played as the play loop plays it.
  ClickPlan click(int px, int py) {
    const ClickPlan p = clicks->plan(px, py, ox, oy);
    clicks->play(
        *attempt, p,
        [&](int key) {
          played.push_back(key);
          return attempt->press(key);
        },
        [](Attempt::Effect) { return true; });
    return p;
  }
  // A click on the centre of the face at height h of cell (x, y, z).
  ClickPlan clickFace(int x, int y, int z, int h, PickedCell *picked) {
    int px = 0, py = 0;
    clicking::faceCentre(*game.levelMap, x, y, z, h, ox, oy, &px, &py);
    *picked = cellUnderPoint(*game.levelMap, ox, oy, px, py);
    return click(px, py);
  }
  // A click on the top face of cell (x, y, z), where a figure in that cell
  // would stand, where it shows.
  ClickPlan clickCell(int x, int y, int z) {
    const LevelMap &m = *game.levelMap;
    const uint32_t cell = m.cellIndex(*m.cells[x][y][z]);
    int px = 0, py = 0;
    if (!pixelNaming(m, cell, &px, &py)) {
      ADD_FAILURE() << "no pixel names " << cellName(m, cell);
      return ClickPlan();
    }
    return click(px, py);
  }
  // A click on the top of the box (or wall) in cell (x, y, z).
  ClickPlan clickBox(int x, int y, int z) {
    PickedCell picked;
    const ClickPlan p = clickFace(x, y, z, 20, &picked);
    EXPECT_TRUE(picked.found && picked.x == x && picked.y == y && picked.z == z) << "the click names another cell";
    return p;
  }
  std::string figure() const { return cellName(*game.levelMap, figureCell(game)); }
};

const char *kindName(ClickPlan::Kind k) {
  switch (k) {
    case ClickPlan::NOTHING: return "nothing";
    case ClickPlan::WALK: return "walk";
    case ClickPlan::PUSH: return "push";
    case ClickPlan::CHOOSE: return "choose";
    case ClickPlan::LET_GO: return "let go";
  }
  return "?";
}

// Every level of the standard pack, under every camera and at every
// enlargement of the picture: each cell the figure can reach from the start
// without moving a box (found by the solver's walker, step by real step)
// whose top face shows is walked to by a click on it, by as few moves as
// the walker needs, no box moving; U takes the whole walk back at once.
// (Walls in front hide some cells, such as the middle of a ditch one cell
// wide, under every camera; a click on a box chooses the box.)
TEST(Clicks, AClickOnEveryReachableCellWalksThereByTheFewestMoves) {
  ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(ISOBOX_SOURCE_DIR "/levels/standard.pck"), 0);
  int walked = 0;
  for (int n = 1; n <= pack.levelCount; n++) {
    const std::string record = levelRecordBytes(pack, n);
    solver::World oracle;
    std::string why;
    ASSERT_TRUE(oracle.load(record, &why)) << why;
    oracle.settle();
    solver::Position start;
    oracle.read(&start);
    solver::Walker walker;
    ASSERT_TRUE(walker.walk(oracle, start, [](uint32_t, uint8_t, const solver::Outcome &) { return true; }, nullptr));
    const std::vector<uint32_t> reachable = walker.order;
    for (int cam = 0; cam < 4; cam++)
      for (int scale = 1; scale <= 3; scale++) {
        SCOPED_TRACE(testing::Message() << "level " << n << " camera " << cam << " scale " << scale);
        Play play(record);
        while (play.game.levelMap->camera != cam) play.attempt->press(KEY_Z);
        const State before = gamestate::of(play.game);
        // The picture enlarged and centred on a screen of its size times
        // the scale, as a full screen shows it; the click lands in the
        // middle of the pixel's square.
        const Placement placed = centred(gameWidth * scale + 6, gameHeight * scale + 4, scale);
        for (uint32_t cell : reachable) {
          if (cell == start.figure) continue;
          int px = 0, py = 0;
          if (!pixelNaming(*play.game.levelMap, cell, &px, &py)) continue;
          const int gx = toGameX(placed, placed.x + px * scale + scale / 2);
          const int gy = toGameY(placed, placed.y + py * scale + scale / 2);
          ASSERT_EQ(gx, px);
          ASSERT_EQ(gy, py);
          const ClickPlan p = play.click(gx, gy);
          ASSERT_EQ(kindName(p.kind), std::string("walk")) << "to " << cellName(*play.game.levelMap, cell);
          EXPECT_EQ(play.figure(), cellName(*play.game.levelMap, cell));
          EXPECT_EQ(static_cast<size_t>(play.game.player->moves), walker.stepsTo(start.figure, cell).size())
              << "to " << cellName(*play.game.levelMap, cell);
          EXPECT_EQ(boxCells(play.game), start.boxes);
          EXPECT_EQ(play.game.endState, PLAYING);
          EXPECT_EQ(play.attempt->press(KEY_U), Attempt::UNDONE);
          ASSERT_EQ(gamestate::of(play.game), before) << "after the walk to " << cellName(*play.game.levelMap, cell);
          walked++;
        }
      }
  }
  EXPECT_GT(walked, 1000);
}

// Walks of the fewest moves and, among those, the fewest keys: a turn is a
// key, not a move. The figure starts at 1,1,1 facing north; under camera 0
// LEFT walks north, UP east, RIGHT south, DOWN west.
TEST(Clicks, AWalkTakesTheFewestMovesAndThenTheFewestKeys) {
  // Layer 1 is where he walks; a wall there is in his way.
  const lvbytes::TextLevel open = {
      {"# # # # #", "# # # # #", "# # # # #", "# # # # #"},
      {". . . . .", ". P # . .", ". . . . .", ". . . . M"},
  };
  const lvbytes::TextLevel withBox = {
      {"# # # # #", "# # # # #", "# # # # #", "# # # # #"},
      {". . . . .", ". P B . .", ". . . . .", ". . . . M"},
  };
  // A staircase of eight moves with a turn before each, and round it a way
  // of twelve moves with three turns: the fewest moves win over the fewest
  // keys.
  const lvbytes::TextLevel stairway = {
      {"# # # # # # #", "# # # # # # #", "# # # # # # #", "# # # # # # #", "# # # # # # #", "# # # # # # #"},
      {"# . . . . . .", "# P . # # # .", "# # . . # # .", "# # # . . # .", "# # # # . . .", "# # # # # M ."},
  };
  const struct {
    const char *what;
    const lvbytes::TextLevel *level;
    int x, y, z;
    const char *keys;  // the keys of the walk, by their first letters
    int moves;
  } cases[] = {
      {"the staircase, not the way round it", &stairway, 5, 5, 1, "UURRUURRUURRUURR", 8},
      {"straight on, no turn", &open, 1, 0, 1, "L", 1},
      {"a turn first", &open, 0, 1, 1, "DD", 1},
      {"round the wall, the turns where they are fewest", &open, 3, 1, 1, "LUUURR", 4},
      {"the far corner, one turn", &open, 4, 3, 1, "RRRUUUU", 5},
      {"round the box, which stays", &withBox, 3, 1, 1, "LUUURR", 4},
  };
  const auto letters = [](const std::vector<int> &keys) {
    std::string s;
    for (int k : keys) s += k == KEY_LEFT ? 'L' : k == KEY_UP ? 'U' : k == KEY_RIGHT ? 'R' : k == KEY_DOWN ? 'D' : '?';
    return s;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Play play(*c.level);
    const std::vector<uint32_t> boxes = boxCells(play.game);
    const ClickPlan p = play.clickCell(c.x, c.y, c.z);
    EXPECT_EQ(kindName(p.kind), std::string("walk"));
    EXPECT_EQ(letters(p.keys), c.keys);
    EXPECT_EQ(play.played, p.keys);
    EXPECT_EQ(play.game.player->moves, c.moves);
    EXPECT_EQ(play.figure(), std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
    EXPECT_EQ(boxCells(play.game), boxes);
  }
}

// Stairs up and a ledge down: the walk climbs the stairs and steps off a
// ledge of two layers, and the keys it played, played again from the
// start in a game of their own, leave the same game.
TEST(Clicks, AWalkClimbsAndDropsAndItsKeysReplayedLeaveTheSameGame) {
  // The figure on an upper terrace at 0,1,3; east of x = 2 the ground lies
  // two layers lower.
  const lvbytes::TextLevel terrace = {
      {"# # # # # #", "# # # # # #", "# # # # # #"},
      {"# # # . . .", "# # # . . .", "# # # . . M"},
      {"# # # . . .", "# # # . . .", "# # # . . ."},
      {". . . . . .", "P . . . . .", ". . . . . ."},
  };
  // The figure at 0,1,1; stairs facing east at 1,1,1 lead up onto the
  // walls of layer 1.
  const lvbytes::TextLevel climb = {
      {"# # # # # #", "# # # # # #", "# # # # # #"},
      {". . # # # #", "P e # # # #", ". . # # # M"},
      {". . . . . .", ". . . . . .", ". . . . . ."},
  };
  {
    SCOPED_TRACE("down two layers");
    Play play(terrace);
    ASSERT_EQ(play.figure(), "0,1,3");
    const ClickPlan p = play.clickCell(5, 1, 1);  // the ground east, below the ledge
    ASSERT_EQ(kindName(p.kind), std::string("walk"));
    EXPECT_EQ(play.figure(), "5,1,1");
    // Turn east, two steps, the step off the ledge, two steps.
    EXPECT_EQ(play.game.player->moves, 5);
    Play again(terrace);
    for (int k : play.played) again.attempt->press(k);
    EXPECT_EQ(gamestate::of(again.game), gamestate::of(play.game));
  }
  {
    SCOPED_TRACE("up the stairs");
    Play play(climb);
    ASSERT_EQ(play.figure(), "0,1,1");
    const ClickPlan p = play.clickCell(4, 1, 2);  // the top of the upper terrace
    ASSERT_EQ(kindName(p.kind), std::string("walk"));
    EXPECT_EQ(play.figure(), "4,1,2");
    // Turn east, onto the stairs, the climb off their top, two steps on.
    EXPECT_EQ(play.game.player->moves, 4);
    Play again(climb);
    for (int k : play.played) again.attempt->press(k);
    EXPECT_EQ(gamestate::of(again.game), gamestate::of(play.game));
    EXPECT_EQ(play.attempt->press(KEY_U), Attempt::UNDONE);
    EXPECT_EQ(play.figure(), "0,1,1");
    EXPECT_EQ(play.game.player->moves, 0);
  }
}

// Clicks that ask for nothing change nothing: off the level, on a cell he
// cannot reach, on the figure himself, on a wall's top that has no room
// above it.
TEST(Clicks, AClickOnNoCellOrOnACellOutOfReachChangesNothing) {
  // An island at 3,0 and 4,0 beyond columns that hold nothing; a tower of
  // two walls at 4,2, up to the top layer.
  const lvbytes::TextLevel level = {
      {"# # . # #", "# # . . .", "# # # # #"},
      {". . . . .", ". P . . .", "M . . . #"},
      {". . . . .", ". . . . .", ". . . . #"},
  };
  for (int cam = 0; cam < 4; cam++) {
    SCOPED_TRACE(testing::Message() << "camera " << cam);
    Play play(level);
    while (play.game.levelMap->camera != cam) play.attempt->press(KEY_X);
    const State before = gamestate::of(play.game);
    const struct {
      const char *what;
      int x, y, z;  // a cell whose top face is clicked; -1: the corner of the picture
    } clicks[] = {
        {"the corner of the picture", -1, 0, 0},
        {"the island", 4, 0, 1},
        {"the figure", 1, 1, 1},
        {"the top of the tower, on the top layer", 4, 2, 2},
    };
    for (const auto &c : clicks) {
      const bool tower = c.x == 4 && c.y == 2;
      const ClickPlan p = c.x < 0 ? play.click(0, 0) : tower ? play.clickBox(c.x, c.y, c.z) : play.clickCell(c.x, c.y, c.z);
      EXPECT_EQ(kindName(p.kind), std::string("nothing")) << c.what;
      EXPECT_TRUE(play.played.empty()) << c.what;
      EXPECT_EQ(gamestate::of(play.game), before) << c.what;
      EXPECT_FALSE(play.attempt->canUndo()) << c.what;
    }
  }
}

// A box pushed by two clicks: the first chooses it, the second names the
// cell it goes to. It goes there by the fewest pushes, no other box moves,
// and U takes the whole push back, the move counter with it.
TEST(Clicks, ABoxIsPushedByTwoClicksAndTakenBackByOneUndo) {
  // Two boxes: the one at 2,1 is pushed; the one at 2,3 stays.
  const lvbytes::TextLevel level = {
      {"# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #", "# # # # # #"},
      {". . . . . .", ". P B . . .", ". . . . . .", ". . B . . .", ". . . . . M"},
  };
  for (int cam = 0; cam < 4; cam++) {
    SCOPED_TRACE(testing::Message() << "camera " << cam);
    Play play(level);
    while (play.game.levelMap->camera != cam) play.attempt->press(KEY_Z);
    const State before = gamestate::of(play.game);
    ClickPlan p = play.clickBox(2, 1, 1);
    ASSERT_EQ(kindName(p.kind), std::string("choose"));
    EXPECT_TRUE(play.clicks->hasChosen());
    EXPECT_EQ(cellName(*play.game.levelMap, play.clicks->chosenCell()), "2,1,1");
    EXPECT_EQ(gamestate::of(play.game), before) << "choosing moves nothing";
    // To 4,2: two pushes east and one south; the figure walks round for the
    // push south.
    p = play.clickCell(4, 2, 1);
    ASSERT_EQ(kindName(p.kind), std::string("push"));
    EXPECT_FALSE(play.clicks->hasChosen());
    std::vector<uint32_t> boxes = boxCells(play.game);
    EXPECT_EQ(cellName(*play.game.levelMap, boxes[0]), "4,2,1");
    EXPECT_EQ(cellName(*play.game.levelMap, boxes[1]), "2,3,1");
    int pushes = 0;
    {
      Play replay(level);
      while (replay.game.levelMap->camera != cam) replay.attempt->press(KEY_Z);
      for (int k : play.played) {
        const std::vector<uint32_t> was = boxCells(replay.game);
        replay.attempt->press(k);
        pushes += boxCells(replay.game) != was;
      }
      EXPECT_EQ(gamestate::of(replay.game), gamestate::of(play.game)) << "the keys played again";
    }
    EXPECT_EQ(pushes, 3);
    EXPECT_EQ(play.game.player->moves, 5) << "east, east, round the corner in two, and south";
    EXPECT_EQ(play.attempt->press(KEY_U), Attempt::UNDONE);
    EXPECT_EQ(gamestate::of(play.game), before);
    EXPECT_FALSE(play.attempt->canUndo());
    EXPECT_EQ(play.attempt->press(KEY_U | KEY_SHIFTED), Attempt::REDONE);
    EXPECT_EQ(cellName(*play.game.levelMap, boxCells(play.game)[0]), "4,2,1");
  }
}

// The choice is let go by a click on the chosen box, off the level, or on
// a cell the box cannot be pushed to; another box the figure can push is
// chosen instead; a box he cannot push is no choice.
TEST(Clicks, AChosenBoxIsLetGoOrChangedByTheNextClick) {
  // The box at 2,1 can be pushed, and so can the one at 1,3 (east or
  // west); the one in the corner at 4,3 cannot, and the top layer leaves
  // no room above it.
  const lvbytes::TextLevel level = {
      {"# # # # #", "# # # # #", "# # # # #", "# # # # #"},
      {". . . . M", ". P B . .", ". . . . .", ". B . . B"},
  };
  Play play(level);
  const State before = gamestate::of(play.game);
  struct Step {
    const char *what;
    int x, y, z;  // the box or cell clicked; -1: the corner of the picture
    bool box;
    const char *kind;
    bool chosenAfter;
  };
  const Step steps[] = {
      {"the box", 2, 1, 1, true, "choose", true},
      {"the same box again", 2, 1, 1, true, "let go", false},
      {"the box", 2, 1, 1, true, "choose", true},
      {"off the level", -1, 0, 0, false, "let go", false},
      {"the box", 2, 1, 1, true, "choose", true},
      {"the other box he can push", 1, 3, 1, true, "choose", true},
      {"the first box", 2, 1, 1, true, "choose", true},
      {"the corner box, no place for the chosen one", 4, 3, 1, true, "let go", false},
      {"the corner box, which cannot be pushed", 4, 3, 1, true, "nothing", false},
  };
  for (const Step &s : steps) {
    const ClickPlan p = s.x < 0 ? play.click(0, 0) : s.box ? play.clickBox(s.x, s.y, s.z) : play.clickCell(s.x, s.y, s.z);
    EXPECT_EQ(kindName(p.kind), std::string(s.kind)) << s.what;
    EXPECT_EQ(play.clicks->hasChosen(), s.chosenAfter) << s.what;
    EXPECT_EQ(gamestate::of(play.game), before) << s.what;
  }
  // A key lets the choice go as well: the play loop does that; here the
  // choice is simply dropped.
  EXPECT_EQ(kindName(play.clickBox(2, 1, 1).kind), std::string("choose"));
  play.clicks->letGo();
  EXPECT_EQ(kindName(play.clickCell(3, 2, 1).kind), std::string("walk")) << "a click with no box chosen walks";
}

// A push that needs the action key: the box lifted onto the wall beyond
// it, and a push off a ledge, where the box lands lower down.
TEST(Clicks, APushLiftsTheBoxOntoAStepOrDropsItOffALedge) {
  const lvbytes::TextLevel lift = {
      {"# # # #", "# # # #", "# # # #"},
      {". . . M", ". P B #", ". . . ."},
      {". . . .", ". . . .", ". . . ."},
  };
  // The ditch at x = 2 widens at 1,2, so that its floor at 2,1 shows.
  const lvbytes::TextLevel ledge = {
      {"# # # #", "# # # #", "# # # #"},
      {"# # . #", "# # . #", "# . . #"},
      {". . . M", "P B . .", ". . . ."},
  };
  {
    SCOPED_TRACE("lifted");
    Play play(lift);
    ASSERT_EQ(kindName(play.clickBox(2, 1, 1).kind), std::string("choose"));
    ASSERT_EQ(kindName(play.clickCell(3, 1, 2).kind), std::string("push"));  // the wall's top
    EXPECT_EQ(play.played, (std::vector<int>{KEY_UP, KEY_SPACE}));
    EXPECT_EQ(cellName(*play.game.levelMap, boxCells(play.game)[0]), "3,1,2");
  }
  {
    SCOPED_TRACE("dropped");
    Play play(ledge);
    ASSERT_EQ(kindName(play.clickBox(1, 1, 2).kind), std::string("choose"));
    ASSERT_EQ(kindName(play.clickCell(2, 1, 1).kind), std::string("push"));  // the ditch's floor
    // A turn east, then a push or a shove: one move either way.
    EXPECT_EQ(play.played.size(), 2u);
    EXPECT_EQ(play.game.player->moves, 1);
    EXPECT_EQ(cellName(*play.game.levelMap, boxCells(play.game)[0]), "2,1,1");
  }
}

}  // namespace
