// What each key sounds like: the facts of a turn (what the key's own move
// did, what fell after it and how far, the marks, the end) and the cues
// the play loop's press plays from them, read through a recording sink.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "play/turnfacts.h"
#include "play/turnsound.h"
#include "sound/sink.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using lvbytes::TextLevel;

// Under camera 0 the arrow keys walk NORTH (LEFT), EAST (UP), SOUTH (RIGHT)
// and WEST (DOWN); the figure starts facing NORTH, so the first UP only
// turns it.
const int east = KEY_UP;

// The figure and a box on a wall `drop` layers above the ground beside
// it: the box pushed east falls `drop` layers.
TextLevel ledge(int drop) {
  TextLevel t;
  t.push_back({"# # # #"});
  for (int z = 1; z <= drop; z++) t.push_back({"# # . ."});
  t.push_back({"P B . ."});
  return t;
}

std::string name(const Cue &c) { return std::string(effectName(c.effect)) + "@" + std::to_string(c.volume); }

std::string names(const std::vector<Cue> &cues) {
  std::string s;
  for (const Cue &c : cues) s += (s.empty() ? "" : " ") + name(c);
  return s;
}

class TurnSound : public ::testing::Test {
 protected:
  void SetUp() override {
    lvbytes::startHeadless();
    sound::useSink(&heard);
    sound::setOn(true);
  }
  void TearDown() override {
    sound::useSink(nullptr);
    sound::setOn(true);
    sound::setOnToggle(nullptr);
  }
  // Loads the level and starts an attempt at it. A level without a mark
  // would be completed at once: one is added out of the way, on a row of
  // its own.
  void start(TextLevel level) {
    level = lvbytes::withAMark(level);
    game.loadLevel(dir.write("t.lvl", lvbytes::recordFromText(level).bytes()).c_str());
    ASSERT_NE(game.player, nullptr);
    attempt.reset(new Attempt(game));
    ASSERT_TRUE(attempt->begin());
  }
  // The cues of each key, one string per key.
  std::vector<std::string> press(const std::vector<int> &keys) {
    std::vector<std::string> out;
    for (int k : keys) {
      heard.cues.clear();
      pressSounding(game, *attempt, k);
      out.push_back(names(heard.cues));
    }
    return out;
  }
  lvbytes::TempDir dir;
  Game game;
  std::unique_ptr<Attempt> attempt;
  RecordingSink heard;
};

TEST_F(TurnSound, EachKindOfTurnPlaysItsEffect) {
  struct Case {
    const char *what;
    TextLevel level;
    std::vector<int> keys;
    std::vector<std::string> heard;  // per key
  } cases[] = {
      {"a turn on the spot is silent, a step is a step",
       {{"# # #"}, {"P . ."}, {". . ."}}, {east, east}, {"", "step@190"}},
      {"walking into a box pushes it; onto a mark it covers it, off it uncovers it",
       {{"# # # # # #"}, {"P B M . M ."}}, {east, east, east}, {"", "push@255 cover@255", "push@255 uncover@255"}},
      {"the last mark covered completes the level: the fanfare instead of the cover",
       lvbytes::pushLevel, {east, east}, {"", "push@255 complete@255"}},
      {"the action key shoves a box on, the figure stays",
       {{"# # # #"}, {"P B . ."}}, {east, KEY_SPACE}, {"", "shove@255"}},
      {"the action key lifts a box onto a step",
       {{"# # # #"}, {"P B # ."}, {". . . ."}}, {east, KEY_SPACE}, {"", "lift@255"}},
      {"onto stairs from their low side, and up them",
       {{"# # #"}, {"P e #"}, {". . ."}}, {east, east, east}, {"", "stairs@190", "stairs@190"}},
      {"a box pushed off a ledge lands the louder the further it fell",
       ledge(1), {east, east}, {"", "push@255 land@120"}},
      {"three layers", ledge(3), {east, east}, {"", "push@255 land@215"}},
      {"five layers are as loud as four", ledge(5), {east, east}, {"", "push@255 land@255"}},
      {"the figure walks off a ledge and lands, softer than a box",
       {{"# # #"}, {"# . ."}, {"P . ."}}, {east, east}, {"", "step@190 land@90"}},
      {"a box falls on the figure", lvbytes::deathLevel, {east, east}, {"", "push@255 land@120 death@255"}},
      {"a step taken back and made again", {{"# # #"}, {"P . ."}},
       {east, east, KEY_U, KEY_U | KEY_SHIFTED, KEY_U | KEY_SHIFTED}, {"", "step@190", "undo@190", "redo@190", ""}},
      {"turning the view, and a restart, are silent", {{"# # #"}, {"P . ."}}, {KEY_Z, KEY_X, east, east, KEY_R},
       {"", "", "", "step@190", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start(c.level);
    EXPECT_EQ(press(c.keys), c.heard);
  }
}

// The facts a turn's motion will glide and drop by: the key's own move ends
// where gravity begins.
TEST_F(TurnSound, TheFactsSplitTheMoveFromTheFalls) {
  auto facts = [&](int key) {
    TurnWatch watch;
    watch.before(game, *attempt);
    const Attempt::Effect e = attempt->press(key);
    return watch.after(game, *attempt, e);
  };
  auto at = [](const Place &p) {
    return p.inLevel ? std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) : std::string("-");
  };
  auto list = [&](const std::vector<MoverChange> &changes) {
    std::string s;
    for (const MoverChange &c : changes) s += std::string(c.figure ? "P " : "B ") + at(c.from) + ">" + at(c.to) + ";";
    return s;
  };

  // Lifted over a step: up and across in the move, nothing falls.
  start({{"# # # #"}, {"P B # ."}, {". . . ."}});
  facts(east);
  TurnFacts f = facts(KEY_SPACE);
  EXPECT_EQ(f.effect, Attempt::MOVED);
  EXPECT_EQ(list(f.moved), "P 0,0,1>1,0,1;B 1,0,1>2,0,2;");
  EXPECT_EQ(list(f.fell), "");

  // Pushed off a ledge of three: across in the move, then down three.
  start(ledge(3));
  facts(east);
  f = facts(east);
  EXPECT_EQ(list(f.moved), "P 0,0,4>1,0,4;B 1,0,4>2,0,4;");
  EXPECT_EQ(list(f.fell), "B 2,0,4>2,0,1;");
  EXPECT_EQ(TurnFacts::layers(f.fell[0]), 3);
  EXPECT_FALSE(f.died);

  // A box falls on the figure: the figure leaves the level, the turn ends
  // the attempt.
  start(lvbytes::deathLevel);
  facts(east);
  f = facts(east);
  // The figure that dies is the level's second one, under the box's fall.
  EXPECT_EQ(list(f.gone), "P 2,0,1>-;");
  EXPECT_TRUE(f.died);
  EXPECT_FALSE(f.completed);

  // An undo is all move and no fall; a restart compares with nothing.
  f = facts(KEY_U);
  EXPECT_EQ(f.effect, Attempt::UNDONE);
  EXPECT_EQ(list(f.fell), "");
  EXPECT_FALSE(f.moved.empty());
  start({{"# # #"}, {"P . ."}});
  facts(east);
  facts(east);
  f = facts(KEY_R);
  EXPECT_EQ(f.effect, Attempt::MOVED);
  EXPECT_TRUE(f.newLevel);
  EXPECT_TRUE(f.moved.empty());
}

TEST_F(TurnSound, MTurnsTheSoundOffAndOnWithoutReachingTheAttempt) {
  std::vector<bool> told;
  sound::setOnToggle([&](bool on) { told.push_back(on); });
  start({{"# # # #"}, {"P . . ."}});
  const int movesBefore = game.player->moves;
  heard.cues.clear();
  EXPECT_EQ(pressSounding(game, *attempt, KEY_M), Attempt::NOTHING);
  EXPECT_FALSE(sound::isOn());
  EXPECT_EQ(press({east, east}), (std::vector<std::string>{"", ""})) << "silent while off";
  EXPECT_EQ(game.player->moves, movesBefore + 1) << "the keys still play";
  EXPECT_EQ(pressSounding(game, *attempt, KEY_M | KEY_SHIFTED), Attempt::NOTHING);
  EXPECT_TRUE(sound::isOn());
  EXPECT_EQ(names(heard.cues), "menu_move@190") << "a tick says that sound is back";
  EXPECT_EQ(press({east}), (std::vector<std::string>{"step@190"}));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_FALSE(attempt->canRedo());
}

}  // namespace
