// One attempt at a level: keys through the game's turn, and the history
// that takes every kind of move back and makes it again, exactly.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "support/game_state.h"
#include "support/level_bytes.h"
#include "world/level.h"

using gamestate::State;
using lvbytes::recordFromText;

namespace {

// Under camera 0 the arrow keys walk NORTH (LEFT), EAST (UP), SOUTH (RIGHT)
// and WEST (DOWN); the figure starts facing NORTH.

// A box east of the figure with room beyond; two marks so that no single
// push completes the level.
const lvbytes::TextLevel flat = {
    {"# # # # #", "# # # # #", "# # # # #"},
    {". . . . M", ". P B . M", ". . . . ."},
};
// A box east of the figure with a wall beyond it and room above the wall.
const lvbytes::TextLevel lift = {
    {"# # # #", "# # # #", "# # # #"},
    {". . . M", ". P B #", ". . . ."},
    {". . . .", ". . . .", ". . . ."},
};
// Stairs climbed eastwards onto a wall.
const lvbytes::TextLevel stairs = {
    {"# # # # #", "# # # # #", "# # # # #"},
    {". . . . M", ". P e # #", ". . . . ."},
    {". . . . .", ". . . . .", ". . . . ."},
};
// The figure and a box on a ledge; east of the box a ditch one layer deep.
const lvbytes::TextLevel ledge = {
    {"# # # #", "# # # #", "# # # #"},
    {"# # . #", "# # . #", "# # . #"},
    {". . . M", "P B . .", ". . . ."},
};
// The figure on stairs with a box resting on his head: walking down, he
// carries it, and it falls on him.
const lvbytes::TextLevel head = {
    {"# # #", "# # #", "# # #"},
    {". . M", ". eP .", ". . ."},
    {". . .", ". B .", ". . ."},
};

class AttemptTest : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }
  void load(const lvbytes::TextLevel &level) {
    game.loadLevel(dir.write("level.lvl", recordFromText(level).bytes()).c_str());
    ASSERT_NE(game.player, nullptr);
  }
  std::string figure() const {
    const Cell *c = game.player ? game.player->cell : nullptr;
    if (!c) return "-";
    return std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z);
  }
  lvbytes::TempDir dir;
  Game game;
};

struct MoveCase {
  const char *kind;
  const lvbytes::TextLevel *level;
  std::vector<int> before;  // keys that lead up to the move
  int key;                  // the move
  const char *figureAfter;  // where the figure is after it
  int endAfter;
};

TEST_F(AttemptTest, EveryKindOfMoveIsTakenBackAndMadeAgainExactly) {
  const std::vector<MoveCase> cases = {
      {"a step", &flat, {}, KEY_LEFT, "1,0,1", PLAYING},
      {"a turn in place", &flat, {}, KEY_UP, "1,1,1", PLAYING},
      {"a push", &flat, {KEY_UP}, KEY_UP, "2,1,1", PLAYING},
      {"a shove", &flat, {KEY_UP}, KEY_SPACE, "1,1,1", PLAYING},
      {"a lift", &lift, {KEY_UP}, KEY_SPACE, "2,1,1", PLAYING},
      {"a step onto stairs", &stairs, {KEY_UP}, KEY_UP, "2,1,1", PLAYING},
      {"a climb off the stairs", &stairs, {KEY_UP, KEY_UP}, KEY_UP, "3,1,2", PLAYING},
      {"a walk down the stairs", &stairs, {KEY_UP, KEY_UP, KEY_UP, KEY_DOWN}, KEY_DOWN, "2,1,1", PLAYING},
      {"a step off a ledge", &ledge, {KEY_LEFT, KEY_UP, KEY_UP}, KEY_UP, "2,0,1", PLAYING},
      {"a box pushed into a ditch", &ledge, {KEY_UP}, KEY_UP, "1,1,2", PLAYING},
      {"a box carried on the head", &head, {KEY_DOWN}, KEY_DOWN, "-", DIED},
      {"a restart", &flat, {KEY_UP, KEY_UP, KEY_X}, KEY_R, "1,1,1", PLAYING},
  };
  for (const MoveCase &c : cases) {
    SCOPED_TRACE(c.kind);
    load(*c.level);
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    // Undo goes back to right after the last counted move, which takes the
    // turns after it along; a restart alone goes back to right before it.
    State landing = gamestate::of(game);
    size_t keysToLanding = 0;
    for (size_t i = 0; i < c.before.size(); i++) {
      const int moves = game.player->moves;
      attempt.press(c.before[i]);
      if (game.player->moves != moves) landing = gamestate::of(game), keysToLanding = i + 1;
    }
    const State before = gamestate::of(game);
    if (c.key == KEY_R) landing = before, keysToLanding = c.before.size();
    const size_t done = attempt.movesDone();

    EXPECT_EQ(attempt.press(c.key), Attempt::MOVED);
    EXPECT_EQ(figure(), c.figureAfter);
    EXPECT_EQ(game.endState, c.endAfter);
    const State after = gamestate::of(game);
    ASSERT_NE(before, after);
    EXPECT_EQ(attempt.movesDone(), done + 1);

    const int camera = game.levelMap->camera;
    EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
    EXPECT_EQ(gamestate::of(game), landing);
    EXPECT_EQ(gamestate::of(game).supports, gamestate::freshSupports(game));
    EXPECT_EQ(game.levelMap->camera, camera) << "undo leaves the view as it is";
    EXPECT_TRUE(attempt.playing());

    EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::REDONE);
    EXPECT_EQ(gamestate::of(game), after);
    EXPECT_EQ(figure(), c.figureAfter);

    // Backspace takes it back too, and the world plays on from there as
    // it did the first time.
    EXPECT_EQ(attempt.press(KEY_BACKSPACE), Attempt::UNDONE);
    EXPECT_EQ(gamestate::of(game), landing);
    for (size_t i = keysToLanding; i < c.before.size(); i++) attempt.press(c.before[i]);
    EXPECT_EQ(gamestate::of(game), before);
    EXPECT_EQ(attempt.movesDone(), done);
    EXPECT_EQ(attempt.press(c.key), Attempt::MOVED);
    EXPECT_EQ(gamestate::of(game), after);
  }
}

TEST_F(AttemptTest, UndoAtTheStartDoesNothingAndANewMoveDropsWhatWasTakenBack) {
  load(flat);
  Attempt attempt(game);
  ASSERT_TRUE(attempt.begin());
  const State start = gamestate::of(game);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::NOTHING);
  EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::NOTHING);
  EXPECT_EQ(gamestate::of(game), start);

  attempt.press(KEY_UP);    // turn east
  attempt.press(KEY_UP);    // push
  const State pushed = gamestate::of(game);
  attempt.press(KEY_LEFT);  // turn north
  attempt.press(KEY_LEFT);  // step north
  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_EQ(gamestate::of(game), pushed);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_EQ(gamestate::of(game), start);
  EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::REDONE);
  EXPECT_EQ(gamestate::of(game), pushed);
  EXPECT_EQ(attempt.movesDone(), 2u);
  EXPECT_TRUE(attempt.canRedo());
  // A key that changes nothing keeps what can be made again.
  attempt.press(KEY_Z);
  EXPECT_TRUE(attempt.canRedo());
  EXPECT_EQ(attempt.press(KEY_SPACE), Attempt::MOVED);  // a shove instead of the step
  EXPECT_FALSE(attempt.canRedo());
  EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::NOTHING);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_EQ(gamestate::of(game), pushed);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_EQ(gamestate::of(game).record, start.record);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::NOTHING);
}

// Where the figure and the boxes are, which way he faces and what the
// move counter says: "x,y,z facing moves" and then each box's cell.
std::string brief(const Game &game) {
  static const char *const faces = "NESW";
  const Cell *c = game.player->cell;
  std::string s = c ? std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z) : "-";
  s += std::string(" ") + faces[game.player->facing] + " " + std::to_string(game.player->moves);
  for (Obj *o : game.levelMap->objectsOf(class_Box))
    s += " box " + std::to_string(o->cell->x) + "," + std::to_string(o->cell->y) + "," + std::to_string(o->cell->z);
  if (game.endState != PLAYING) s += " ended";
  return s;
}

// Undo takes back one counted move at a time, with the turns in place made
// since the counted move before it, and lands where that move left the
// figure, facing as then; a restart is a step of its own, a group of moves
// (a walk to a clicked cell) one step; redo makes the same steps again.
TEST_F(AttemptTest, UndoLandsOnTheCountedMovesAndRedoMakesTheSameStepsAgain) {
  // Under camera 0: LEFT north, UP east, RIGHT south, DOWN west. The flat
  // level's figure starts at 1,1,1 facing north, the box east of him.
  const int groupOn = -1, groupOff = -2;
  struct Case {
    const char *what;
    const lvbytes::TextLevel *level;
    std::vector<int> keys;
    std::vector<std::string> undone, redone;  // after each U, after each Shift+U
  };
  const Case cases[] = {
      {"step, turn, step, turn, push, turn",
       &flat,
       {KEY_LEFT, KEY_UP, KEY_UP, KEY_RIGHT, KEY_RIGHT, KEY_UP},
       {"2,0,1 E 2 box 2,1,1", "1,0,1 N 1 box 2,1,1", "1,1,1 N 0 box 2,1,1"},
       {"1,0,1 N 1 box 2,1,1", "2,0,1 E 2 box 2,1,1", "2,1,1 E 3 box 2,2,1"}},
      {"turns alone", &flat, {KEY_UP, KEY_RIGHT}, {"1,1,1 N 0 box 2,1,1"}, {"1,1,1 S 0 box 2,1,1"}},
      {"a restart between turns and moves",
       &flat,
       {KEY_LEFT, KEY_UP, KEY_R, KEY_UP, KEY_UP},
       {"1,1,1 N 0 box 2,1,1", "1,0,1 E 1 box 2,1,1", "1,1,1 N 0 box 2,1,1"},
       {"1,0,1 E 1 box 2,1,1", "1,1,1 N 0 box 2,1,1", "2,1,1 E 1 box 3,1,1"}},
      {"a refused step and a view between",
       &flat,
       {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_Z, KEY_X, KEY_UP},
       {"0,1,1 W 1 box 2,1,1", "1,1,1 N 0 box 2,1,1"},
       {"0,1,1 W 1 box 2,1,1", "1,1,1 E 2 box 2,1,1"}},
      {"a group, then a turn",
       &flat,
       {KEY_DOWN, groupOn, KEY_LEFT, KEY_LEFT, KEY_UP, KEY_UP, groupOff, KEY_RIGHT},
       {"1,1,1 N 0 box 2,1,1"},
       {"2,0,1 S 2 box 2,1,1"}},
      {"a group after a counted move",
       &flat,
       {KEY_LEFT, groupOn, KEY_UP, KEY_UP, KEY_UP, groupOff},
       {"1,0,1 N 1 box 2,1,1", "1,1,1 N 0 box 2,1,1"},
       {"1,0,1 N 1 box 2,1,1", "3,0,1 E 3 box 2,1,1"}},
      {"a turn, then the fatal move", &head, {KEY_DOWN, KEY_DOWN}, {"1,1,1 N 0 box 1,1,2"}, {"- W 1 box 0,1,1 ended"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    load(*c.level);
    Attempt attempt(game);
    ASSERT_TRUE(attempt.begin());
    for (int k : c.keys) {
      if (k == groupOn || k == groupOff)
        attempt.groupMoves(k == groupOn);
      else
        attempt.press(k);
    }
    const std::string end = brief(game);
    for (const std::string &expected : c.undone) {
      EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
      EXPECT_EQ(brief(game), expected);
    }
    EXPECT_EQ(attempt.press(KEY_U), Attempt::NOTHING);
    for (const std::string &expected : c.redone) {
      EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::REDONE);
      EXPECT_EQ(brief(game), expected);
    }
    EXPECT_EQ(attempt.press(KEY_U | KEY_SHIFTED), Attempt::NOTHING);
    EXPECT_EQ(brief(game), end);
  }
}

TEST_F(AttemptTest, ViewsAndRefusedStepsAreNoMoves) {
  load(stairs);
  Attempt attempt(game);
  ASSERT_TRUE(attempt.begin());
  EXPECT_EQ(attempt.press(KEY_Z), Attempt::VIEW);
  EXPECT_EQ(attempt.press(KEY_X), Attempt::VIEW);
  EXPECT_EQ(attempt.press(KEY_F1), Attempt::NOTHING);
  EXPECT_EQ(attempt.press(KEY_R), Attempt::NOTHING) << "a restart of an untouched level";
  // The turn is a move, and so is the step; the step against the edge of
  // the grid after them is not.
  EXPECT_EQ(attempt.press(KEY_DOWN), Attempt::MOVED);
  EXPECT_EQ(attempt.press(KEY_DOWN), Attempt::MOVED);  // a step west to (0, 1, 1)
  EXPECT_EQ(attempt.press(KEY_DOWN), Attempt::NOTHING);  // the edge of the grid
  EXPECT_EQ(attempt.movesDone(), 2u);
  attempt.press(KEY_X);
  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_EQ(game.levelMap->camera, 3) << "the view stays where the player turned it";
  EXPECT_EQ(figure(), "1,1,1");
}

TEST_F(AttemptTest, TheFatalMoveIsTakenBackAndTheAttemptGoesOn) {
  load(head);
  Attempt attempt(game);
  ASSERT_TRUE(attempt.begin());
  // The turn west goes with the fatal step west that counts after it.
  const State alive = gamestate::of(game);
  attempt.press(KEY_DOWN);
  EXPECT_EQ(attempt.press(KEY_DOWN), Attempt::MOVED);
  EXPECT_EQ(game.endState, DIED);
  EXPECT_EQ(game.endReason, "Something has fallen on his head.");
  EXPECT_FALSE(attempt.playing());
  EXPECT_EQ(attempt.press(KEY_UP), Attempt::NOTHING) << "no key reaches a dead figure";
  EXPECT_EQ(lvbytes::cellText(game.levelMap, 0, 1, 1), "B") << "the box took his place";

  EXPECT_EQ(attempt.press(KEY_U), Attempt::UNDONE);
  EXPECT_TRUE(attempt.playing());
  EXPECT_EQ(gamestate::of(game), alive);
  EXPECT_EQ(figure(), "1,1,1");
  EXPECT_EQ(lvbytes::cellText(game.levelMap, 1, 1, 2), "B");
  // He lives on: another way out, up the stairs, is refused (the box sits
  // above him), and so on.
  EXPECT_EQ(attempt.press(KEY_UP), Attempt::MOVED);   // turn east
  EXPECT_EQ(attempt.press(KEY_UP), Attempt::NOTHING);  // the climb is refused
  EXPECT_EQ(game.endState, PLAYING);
}

// Shift changes the meaning of U alone: every other key does with Shift
// held exactly what it does without, whichever part of the game decides
// what it means (the history, the turn, the figure).
TEST_F(AttemptTest, ShiftChangesTheMeaningOfUAlone) {
  // Before each key, the figure turns east, pushes the box, turns north and
  // steps that way, and the turn and the step are taken back: there is a
  // move to take back and one to make again, and the figure faces the box.
  auto after = [&](int key, Attempt::Effect *effect) {
    load(flat);
    Attempt attempt(game);
    EXPECT_TRUE(attempt.begin());
    for (int k : {KEY_UP, KEY_UP, KEY_LEFT, KEY_LEFT, KEY_U}) attempt.press(k);
    *effect = attempt.press(key);
    return gamestate::of(game);
  };
  const struct {
    int key;
    const char *what;
    Attempt::Effect effect;
  } cases[] = {
      {KEY_UP, "an arrow: the push again", Attempt::MOVED},
      {KEY_LEFT, "an arrow: a turn", Attempt::MOVED},
      {KEY_9_PAD, "the keypad partner of UP", Attempt::MOVED},
      {KEY_SPACE, "the action key", Attempt::MOVED},
      {KEY_0_PAD, "the keypad's action key", Attempt::MOVED},
      {KEY_Z, "a turn of the view", Attempt::VIEW},
      {KEY_X, "the other turn", Attempt::VIEW},
      {KEY_R, "a restart", Attempt::MOVED},
      {KEY_ESC, "giving up", Attempt::ENDED},
      {KEY_BACKSPACE, "the other undo key", Attempt::UNDONE},
      {KEY_A, "a key without meaning", Attempt::NOTHING},
      {KEY_F1, "the help, which is the screen's", Attempt::NOTHING},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Attempt::Effect plain, shifted;
    const State withoutShift = after(c.key, &plain);
    EXPECT_EQ(after(c.key | KEY_SHIFTED, &shifted), withoutShift);
    EXPECT_EQ(plain, c.effect);
    EXPECT_EQ(shifted, c.effect);
  }
  Attempt::Effect undo, redo;
  const State undone = after(KEY_U, &undo), redone = after(KEY_U | KEY_SHIFTED, &redo);
  EXPECT_EQ(undo, Attempt::UNDONE);
  EXPECT_EQ(redo, Attempt::REDONE);
  EXPECT_NE(undone, redone);
}

TEST_F(AttemptTest, PlaceRefusesImpossiblePlacesAndChangesNothing) {
  load(flat);
  Attempt attempt(game);
  ASSERT_TRUE(attempt.begin());
  const State start = gamestate::of(game);
  std::vector<uint32_t> cells = attempt.moverCells();
  ASSERT_EQ(cells.size(), 2u);
  const uint32_t cellCount = 5 * 3 * 2;
  std::vector<std::vector<uint32_t>> bad = {
      {cells[0], cells[0]},           // two movers in one cell
      {cellCount, cells[1]},          // outside the grid
      {cells[0]},                     // not every mover
  };
  for (const auto &b : bad) EXPECT_FALSE(attempt.place(b));
  EXPECT_EQ(gamestate::of(game), start);

  // The figure two cells north-west and the box on the first mark: the
  // supports are those a fresh read of that position gives.
  std::vector<uint32_t> moved = {0 + 5 * (0 + 3 * 1), 4 + 5 * (1 + 3 * 1)};
  ASSERT_TRUE(attempt.place(moved));
  EXPECT_EQ(attempt.moverCells(), moved);
  EXPECT_EQ(lvbytes::cellText(game.levelMap, 4, 1, 1), "MB");
  EXPECT_EQ(game.levelMap->satisfiedCount, 1);
  EXPECT_EQ(gamestate::of(game).supports, gamestate::freshSupports(game));
}

TEST_F(AttemptTest, PlaceGivesAMoverThatStaysTheSupportOfWhatIsBelowItNow) {
  // Nothing settles: the box stays on the figure's head while he is put
  // elsewhere, as a level record holding that position would have it.
  load(head);
  Attempt attempt(game);
  attempt.takeMovers();
  const uint32_t onStairs = 1 + 3 * (1 + 3 * 1), corner = 0 + 3 * (0 + 3 * 1), aboveStairs = 1 + 3 * (1 + 3 * 2);
  ASSERT_EQ(attempt.moverCells(), (std::vector<uint32_t>{onStairs, aboveStairs}));
  LevelMap *map = game.levelMap;
  Obj *box = map->cells[1][1][2]->topObj();
  struct Step {
    const char *what;
    std::vector<uint32_t> cells;
    const char *stairsCell;  // what (1, 1, 1) holds after it
    size_t outcasts;
  };
  const std::vector<Step> steps = {
      {"the figure from under the box", {corner, aboveStairs}, "e", 0},
      {"the figure back under it", {onStairs, aboveStairs}, "eP", 0},
      {"the figure out of the level", {Attempt::noCell, aboveStairs}, "e", 1},
      {"the box out and the figure back", {onStairs, Attempt::noCell}, "eP", 1},
      {"both out", {Attempt::noCell, Attempt::noCell}, "e", 2},
      {"both back", {onStairs, aboveStairs}, "eP", 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(attempt.place(s.cells));
    EXPECT_EQ(attempt.moverCells(), s.cells);
    EXPECT_EQ(lvbytes::cellText(map, 1, 1, 1), s.stairsCell);
    EXPECT_EQ(map->outcasts.size(), s.outcasts);
    EXPECT_EQ(gamestate::of(game).supports, gamestate::freshSupports(game));
  }
  EXPECT_EQ(map->cells[1][1][2]->topObj(), box);
  EXPECT_EQ(game.endState, PLAYING) << "no turn was played";
}

}  // namespace

// Shift as it was when the key went down: for a letter the character the
// library made of it then, for other keys the shifts read now.
TEST(PlayKey, ShiftIsTakenFromTheLetterWhenThereIsOne) {
  struct Case {
    int value, shifts, key;
    const char *what;
  } cases[] = {
      {KEY_U << 8 | 'U', 0, KEY_U | KEY_SHIFTED, "Shift+U, Shift let go before the key was read"},
      {KEY_U << 8 | 'u', KB_SHIFT_FLAG, KEY_U, "U, Shift pressed after it"},
      {KEY_U << 8 | 'u', 0, KEY_U, "U"},
      {KEY_U << 8 | 'U', KB_CAPSLOCK_FLAG, KEY_U, "U under Caps Lock"},
      {KEY_U << 8 | 'u', KB_CAPSLOCK_FLAG, KEY_U | KEY_SHIFTED, "Shift+U under Caps Lock"},
      {KEY_BACKSPACE << 8 | 8, KB_SHIFT_FLAG, KEY_BACKSPACE | KEY_SHIFTED, "Shift+Backspace"},
      {KEY_BACKSPACE << 8 | 8, 0, KEY_BACKSPACE, "Backspace"},
      {KEY_LEFT << 8, KB_SHIFT_FLAG | KB_CAPSLOCK_FLAG, KEY_LEFT | KEY_SHIFTED, "Shift+Left"},
      {KEY_LEFT << 8, KB_CAPSLOCK_FLAG, KEY_LEFT, "Left under Caps Lock"},
  };
  for (const Case &c : cases) EXPECT_EQ(playKey(c.value, c.shifts), c.key) << c.what;
}
