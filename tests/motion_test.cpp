// The motion of a turn, drawn headless with the game's own data files: the
// frames between two pictures keep the scene's drawing order (what stands
// in front hides a mover, a mover hides what stands behind it), the last
// frame is the turn's own picture on every key of both packs' solutions,
// and a camera turn fades between the two views.
#include <allegro.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/pack.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "play/motion.h"
#include "play/turnsound.h"
#include "resources/catalogue.h"
#include "support/catalogue.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using lvbytes::TextLevel;

const int sceneW = 640, sceneH = 410;

// Under camera 0: UP walks EAST (up and to the right, away from the viewer),
// RIGHT walks SOUTH (down and to the right, towards him). The figure starts
// facing NORTH, so the first press of a key only turns it.
const int east = KEY_UP, south = KEY_RIGHT;

BITMAP *sceneBitmap() { return create_bitmap_ex(32, sceneW, sceneH); }

// One image alone on a blank scene: where an object's pixels would be if
// nothing else were drawn.
struct Alone {
  BITMAP *b = sceneBitmap();
  Alone() { clear_to_color(b, bitmap_mask_color(b)); }
  ~Alone() { destroy_bitmap(b); }
  bool opaque(int x, int y) const { return getpixel(b, x, y) != bitmap_mask_color(b); }
};

class Motion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testart::catalogueLoaded(ISOBOX_SOURCE_DIR)); }

  // A level without a mark would be completed at once: one is added out
  // of the way, on a row of its own.
  void start(TextLevel level) {
    level = lvbytes::withAMark(level);
    game = std::make_unique<Game>();
    game->loadLevel(dir.write("t.lvl", lvbytes::recordFromText(level).bytes()).c_str());
    ASSERT_NE(game->player, nullptr);
    attempt = std::make_unique<Attempt>(*game);
    ASSERT_TRUE(attempt->begin());
  }
  // Plays the keys; the motion of the last one is returned.
  std::unique_ptr<TurnMotion> play(const std::vector<int> &keys) {
    std::unique_ptr<TurnMotion> motion;
    for (int k : keys) {
      const ScreenPoint from = game->sceneOriginNow();
      TurnFacts facts;
      pressSounding(*game, *attempt, k, &facts);
      motion = std::make_unique<TurnMotion>(*game, *attempt, facts, from, game->sceneOriginNow());
    }
    return motion;
  }
  // The object standing in cell (x, y, z), at the top of it.
  Obj *at(int x, int y, int z) const { return game->levelMap->cells[x][y][z]->topObj(); }

  // Where `o` is drawn in the frame `ms`: apart when it moves, else in its
  // cell.
  void drawAlone(Obj *o, TurnMotion &m, int ms, Alone &out) const {
    const FrameApart apart = m.apartAt(ms);
    const direction cam = static_cast<direction>(game->levelMap->camera);
    for (const DrawnApart &d : apart.movers)
      if (d.obj == o) {
        o->Obj::draw(out.b, d.px, d.py + o->lift, cam);
        return;
      }
    ASSERT_NE(o->cell, nullptr);
    const ScreenPoint p = cellPoint(*game->levelMap, o->cell->x, o->cell->y, o->cell->z, m.originAt(ms));
    o->draw(out.b, p.x, p.y, cam);
  }

  lvbytes::TempDir dir;
  std::unique_ptr<Game> game;
  std::unique_ptr<Attempt> attempt;
};

// The scene's order in the frames between two pictures. Each case names a
// pair: an object that stands in front and one behind it, one of them (or
// both) moving; wherever their images overlap in a frame, the frame shows
// the front one's pixels. The overlap must be there in some frame, or the
// case would prove nothing.
TEST_F(Motion, InBetweenFramesKeepTheScenesDrawingOrder) {
  struct Cell3 {
    int x, y, z;
  };
  struct Case {
    const char *what;
    TextLevel level;
    std::vector<int> keys;
    Cell3 front, back;  // where each stands once the last key has settled
  } cases[] = {
      {"a step away from the viewer: the box in front hides the gliding figure",
       {{"# # # #", "# # # #", "# # # #"}, {". . . .", ". P . .", ". . B ."}}, {east, east}, {2, 2, 1}, {2, 1, 1}},
      {"a step away: the figure hides the box behind where it goes",
       {{"# # # #", "# # # #", "# # # #"}, {". . B .", ". P . .", ". . . ."}}, {east, east}, {2, 1, 1}, {2, 0, 1}},
      {"a step away: the figure hides the block it stood on",
       {{"# # # #", "# # # #"}, {". . . .", ". P . ."}}, {east, east}, {2, 1, 1}, {1, 1, 0}},
      {"a step towards the viewer: the figure hides the block it goes to stand on",
       {{"# # # #", "# # # #", "# # # #"}, {". P . .", ". . . .", ". . . ."}}, {south, south}, {1, 1, 1}, {1, 1, 0}},
      {"a step away under a bridge: the wall above the new cell hides the figure",
       {{"# # # #", "# # # #"}, {". . . .", ". P . ."}, {". . . .", ". . # ."}}, {east, east}, {2, 1, 2}, {2, 1, 1}},
      {"a step away from under a bridge: the wall above the old cell hides the figure",
       {{"# # # #", "# # # #"}, {". . . .", ". P . ."}, {". . . .", ". # . ."}}, {east, east}, {1, 1, 2}, {2, 1, 1}},
      {"a step towards the viewer: the box in front of the new cell hides the figure",
       {{"# # # #", "# # # #", "# # # #", "# # # #"}, {". P . .", ". . . .", ". B . .", ". . . ."}},
       {south, south}, {1, 2, 1}, {1, 1, 1}},
      {"a step towards the viewer: the figure hides the wall block it leaves behind",
       {{"# # # #", "# # # #", "# # # #"}, {". # . .", ". P . .", ". . . ."}}, {south, south}, {1, 2, 1}, {1, 0, 1}},
      {"a push away: the box in front hides the pushed box",
       {{"# # # # #", "# # # # #", "# # # # #"}, {". . . . .", "P B . . .", ". . B . ."}}, {east, east},
       {2, 2, 1}, {2, 1, 1}},
      {"a push away: the figure behind the pushed box hides it",
       {{"# # # # #", "# # # # #"}, {". . . . .", "P B . . ."}}, {east, east}, {1, 1, 1}, {2, 1, 1}},
      {"a fall of three layers: the pillar in front hides the falling box",
       {{"# # # # #", "# # # # #", "# # # # #"},
        {"# # # . .", "# # # . .", ". . . # ."},
        {"# # # . .", "# # # . .", ". . . # ."},
        {"# # # . .", "# # # . .", ". . . . ."},
        {". . . . .", ". P B . .", ". . . . ."}},
       {east, east}, {3, 2, 2}, {3, 1, 1}},
      {"a fall of three layers: the falling box hides the wall behind it",
       {{"# # # # #", "# # # # #"},
        {". . . . .", "# # # . #"},
        {". . . . .", "# # # . #"},
        {". . . . .", "# # # . #"},
        {". . . . .", ". P B . ."}},
       {east, east}, {3, 1, 1}, {4, 1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.level));
    std::unique_ptr<TurnMotion> m = play(c.keys);
    ASSERT_GT(m->durationMs(), 0);
    Obj *front = at(c.front.x, c.front.y, c.front.z), *back = at(c.back.x, c.back.y, c.back.z);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    BITMAP *frame = sceneBitmap();
    long overlap = 0;
    for (int ms = 1; ms < m->durationMs(); ms += 7) {
      SCOPED_TRACE(ms);
      m->drawScene(frame, ms);
      Alone f, b;
      drawAlone(front, *m, ms, f);
      drawAlone(back, *m, ms, b);
      int wrong = 0;
      for (int y = 0; y < sceneH; y++)
        for (int x = 0; x < sceneW; x++) {
          if (!f.opaque(x, y) || !b.opaque(x, y)) continue;
          overlap++;
          if (getpixel(frame, x, y) != getpixel(f.b, x, y)) wrong++;
        }
      EXPECT_EQ(wrong, 0) << "pixels of the one behind drawn over the one in front";
    }
    EXPECT_GT(overlap, 50) << "the two never overlap: the case shows nothing";
    destroy_bitmap(frame);
  }
}

// Each kind of turn moves for about as long as it should, and its frames
// between the first and the last differ from the turn's own picture.
TEST_F(Motion, EachKindOfTurnTakesItsTime) {
  struct Case {
    const char *what;
    TextLevel level;
    std::vector<int> keys;
    int least, most;  // ms
  } cases[] = {
      {"a step", {{"# # #"}, {"P . ."}}, {east, east}, 80, 120},
      {"a push", {{"# # # #"}, {"P B . ."}}, {east, east}, 80, 120},
      {"a shove", {{"# # # #"}, {"P B . ."}}, {east, KEY_SPACE}, 80, 120},
      {"a lift onto a step", {{"# # # #"}, {"P B # ."}, {". . . ."}}, {east, KEY_SPACE}, 80, 120},
      {"onto stairs", {{"# # # #"}, {"P e # ."}, {". . . ."}}, {east, east}, 80, 120},
      {"up the stairs", {{"# # # #"}, {"P e # ."}, {". . . ."}}, {east, east, east}, 80, 120},
      {"a fall of four layers after a step",
       {{"# # #"}, {"# . ."}, {"# . ."}, {"# . ."}, {"# . ."}, {"P . ."}}, {east, east}, 100 + 240, 100 + 260},
      {"a camera turn", {{"# # #"}, {"P . ."}}, {KEY_Z}, 100, 140},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(start(c.level));
    std::unique_ptr<TurnMotion> m = play(c.keys);
    EXPECT_GE(m->durationMs(), c.least);
    EXPECT_LE(m->durationMs(), c.most);
    BITMAP *last = sceneBitmap(), *middle = sceneBitmap();
    m->drawScene(last, m->durationMs());
    m->drawScene(middle, m->durationMs() / 2);
    bool differs = false;
    for (int y = 0; y < sceneH && !differs; y++)
      for (int x = 0; x < sceneW && !differs; x++) differs = getpixel(last, x, y) != getpixel(middle, x, y);
    EXPECT_TRUE(differs) << "nothing moves halfway through";
    destroy_bitmap(last);
    destroy_bitmap(middle);
  }
  // A turn on the spot, an undo and a restart show no motion.
  ASSERT_NO_FATAL_FAILURE(start({{"# # #", "# # #"}, {"P . .", ". . M"}}));
  EXPECT_EQ(play({east})->durationMs(), 0) << "a turn on the spot";
  EXPECT_GT(play({east})->durationMs(), 0);
  EXPECT_EQ(play({KEY_U})->durationMs(), 0) << "an undo";
  EXPECT_EQ(play({KEY_R})->durationMs(), 0) << "a restart";
}

// A box that falls on the figure is seen coming down on him: he is drawn
// until it is in his cell, and not in the last frame.
TEST_F(Motion, ABoxIsSeenLandingOnTheFigure) {
  ASSERT_NO_FATAL_FAILURE(start(lvbytes::deathLevel));
  Player *victim = nullptr;
  for (MovableObj *o : attempt->movers())
    if (o->hasClass(class_Player) && o != game->player) victim = static_cast<Player *>(o);
  ASSERT_NE(victim, nullptr);
  std::unique_ptr<TurnMotion> m = play({east, east});
  ASSERT_EQ(game->endState, DIED);
  ASSERT_EQ(victim->cell, nullptr);
  auto drawn = [&](int ms) {
    for (const DrawnApart &d : m->apartAt(ms).movers)
      if (d.obj == victim) return true;
    return false;
  };
  EXPECT_TRUE(drawn(0));
  EXPECT_TRUE(drawn(glideMs + 60)) << "the box is still on its way down";
  EXPECT_FALSE(drawn(m->durationMs()));
  EXPECT_GE(m->durationMs(), glideMs + 120) << "a fall of one layer";
}

// A camera turn fades: every pixel of a frame lies between the old view's
// and the new one's, and the frames go from the one to the other.
TEST_F(Motion, ACameraTurnFadesFromTheOldViewIntoTheNew) {
  ASSERT_NO_FATAL_FAILURE(start(lvbytes::pushLevel));
  BITMAP *before = sceneBitmap(), *after = sceneBitmap(), *frame = sceneBitmap();
  game->drawTurn(0);
  blit(sparescreen, before, 0, 0, 0, 0, sceneW, sceneH);
  std::unique_ptr<TurnMotion> m = play({KEY_X});
  game->drawTurn(0);
  blit(sparescreen, after, 0, 0, 0, 0, sceneW, sceneH);
  int lastFar = sceneW * sceneH;
  for (int ms : {0, 30, 60, 90, 119}) {
    SCOPED_TRACE(ms);
    m->drawScene(frame, ms);
    int outside = 0, far = 0;
    for (int y = 0; y < sceneH; y++)
      for (int x = 0; x < sceneW; x++) {
        const int a = getpixel(before, x, y), b = getpixel(after, x, y), f = getpixel(frame, x, y);
        for (int shift : {0, 8, 16}) {
          const int ca = (a >> shift) & 255, cb = (b >> shift) & 255, cf = (f >> shift) & 255;
          if (cf < std::min(ca, cb) - 1 || cf > std::max(ca, cb) + 1) outside++;
          if (std::abs(cf - cb) > std::abs(ca - cb) / 2 + 1) far++;
        }
      }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(far, lastFar) << "the frames do not go towards the new view";
    lastFar = far;
  }
  m->drawScene(frame, m->durationMs());
  for (int y = 0; y < sceneH; y += 3)
    for (int x = 0; x < sceneW; x += 3) ASSERT_EQ(getpixel(frame, x, y), getpixel(after, x, y));
  destroy_bitmap(before);
  destroy_bitmap(after);
  destroy_bitmap(frame);
}

// ---- the view that follows the figure --------------------------------------

// A board of w x h cells on a ground of walls, the figure in the corner at
// (0, 0) and a box and a mark out of the walk's way.
TextLevel board(int w, int h) {
  TextLevel t(2);
  for (int y = 0; y < h; y++) {
    std::string ground, top;
    for (int x = 0; x < w; x++) {
      ground += x ? " #" : "#";
      const char *c = (x == 0 && y == 0) ? "P" : (x == w - 1 && y == h - 1) ? "M" : (x == w - 2 && y == h - 1) ? "B" : ".";
      top += std::string(x ? " " : "") + c;
    }
    t[0].push_back(ground);
    t[1].push_back(top);
  }
  return t;
}

// The keys of a walk over every row of the board but its last, east and
// back west, one row further south each time, under `camera`.
std::vector<int> snake(int w, int h, int camera) {
  const int bases[4] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN};
  auto towards = [&](int dir) { return bases[((dir - camera) % 4 + 4) % 4]; };
  std::vector<int> keys;
  for (int y = 0; y + 1 < h; y++) {
    const int along = y % 2 == 0 ? EAST : WEST;
    keys.push_back(towards(along));  // turns the figure
    for (int x = 0; x + 1 < w; x++) keys.push_back(towards(along));
    keys.push_back(towards(SOUTH));
    keys.push_back(towards(SOUTH));
  }
  return keys;
}

// On a board larger than the scene, under every camera, the figure's
// image stays followMargin pixels inside the scene area after every step,
// the origin changes only by what the step needs, and the motion glides it
// there; on a board that fits, the origin stays at sceneOrigin.
TEST_F(Motion, TheViewFollowsTheFigureOnlyOnALevelThatDoesNotFit) {
  struct Case {
    int w, h;
    bool fits;
  } cases[] = {{30, 17, false}, {10, 8, true}};
  for (const Case &c : cases)
    for (int camera = 0; camera < 4; camera++) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " under camera " + std::to_string(camera));
      ASSERT_NO_FATAL_FAILURE(start(board(c.w, c.h)));
      for (int i = 0; i < camera; i++) play({KEY_Z});
      ASSERT_EQ(game->levelMap->camera, camera);
      const bool followX = !game->view.fitsAlongX(*game->levelMap, camera);
      const bool followY = !game->view.fitsAlongY(*game->levelMap, camera);
      EXPECT_EQ(followX || followY, !c.fits);
      ScreenPoint before = game->sceneOriginNow();
      int moved = 0;
      const std::vector<int> keys = snake(c.w, c.h, camera);
      for (size_t k = 0; k < keys.size(); k++) {
        std::unique_ptr<TurnMotion> m = play({keys[k]});
        ASSERT_EQ(game->endState, PLAYING);
        const ScreenPoint origin = game->sceneOriginNow();
        if (c.fits) {
          ASSERT_EQ(origin, sceneOrigin) << "key " << k;
          continue;
        }
        const Cell *at = game->player->cell;
        const ScreenPoint p = cellPoint(*game->levelMap, at->x, at->y, at->z, origin);
        const ScreenBox body = imageBox(p.x, p.y);
        if (followX) {
          ASSERT_GE(body.x0, followMargin) << "key " << k;
          ASSERT_LE(body.x1, sceneArea.x1 - followMargin) << "key " << k;
        } else {
          ASSERT_EQ(origin.x, sceneOrigin.x);
        }
        if (followY) {
          ASSERT_GE(body.y0, followMargin) << "key " << k;
          ASSERT_LE(body.y1, sceneArea.y1 - followMargin) << "key " << k;
        } else {
          ASSERT_EQ(origin.y, sceneOrigin.y);
        }
        // A step moves the figure 16 pixels sideways and 8 up or down: the
        // view moves no further than that.
        EXPECT_LE(std::abs(origin.x - before.x), 16) << "key " << k;
        EXPECT_LE(std::abs(origin.y - before.y), 8) << "key " << k;
        if (origin != before) {
          moved++;
          EXPECT_EQ(m->originAt(0), before);
          EXPECT_EQ(m->originAt(m->durationMs()), origin);
        }
        before = origin;
      }
      if (!c.fits) EXPECT_GT(moved, 20) << "the walk never needed the view to move";
    }
}

// ---- the last frame of every key of the recorded solutions --------------

struct Source {
  std::string file;
  std::vector<int> keys;
};

std::vector<Source> solutions(const std::string &dir) {
  static const std::map<std::string, int> codes = {{"LEFT", KEY_LEFT},   {"UP", KEY_UP}, {"RIGHT", KEY_RIGHT},
                                                    {"DOWN", KEY_DOWN},   {"SPACE", KEY_SPACE},
                                                    {"Z", KEY_Z},         {"X", KEY_X}};
  std::vector<Source> out;
  for (const std::string &f : lvbytes::filesIn(dir)) {
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".lvl") != 0) continue;
    Source s{f, {}};
    std::istringstream in(lvbytes::readFile(dir + "/" + f));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line.substr(0, line.find(';')));
      std::string first, k;
      if (!(words >> first) || first != "solution") continue;
      while (words >> k) s.keys.push_back(codes.count(k) ? codes.at(k) : -1);
    }
    out.push_back(s);
  }
  return out;
}

class MotionOfPacks : public Motion, public ::testing::WithParamInterface<const char *> {};

// After every key, the last frame of its motion is the picture the turn
// shows without motion, pixel for pixel, whatever frame came before it.
// The packs' levels fit the scene, so their origin never moves.
TEST_P(MotionOfPacks, TheLastFrameOfEveryKeyIsTheTurnsOwnPicture) {
  const std::string name = GetParam();
  const std::string top = ISOBOX_SOURCE_DIR;
  const std::vector<Source> sources = solutions(top + (name == "standard" ? "/levels/src" : "/levels/challenge"));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(top + "/levels/" + name + ".pck"), 0);
  ASSERT_EQ(static_cast<int>(sources.size()), pack.levelCount);
  BITMAP *still = sceneBitmap(), *last = sceneBitmap();
  int moving = 0;
  for (int n = 1; n <= pack.levelCount; n++) {
    SCOPED_TRACE(sources[n - 1].file);
    game = std::make_unique<Game>();
    game->loadLevel(&pack, n);
    attempt = std::make_unique<Attempt>(*game);
    ASSERT_TRUE(attempt->begin());
    for (size_t k = 0; k < sources[n - 1].keys.size(); k++) {
      SCOPED_TRACE(k);
      std::unique_ptr<TurnMotion> m = play({sources[n - 1].keys[k]});
      EXPECT_EQ(game->sceneOriginNow(), sceneOrigin);
      game->drawTurn(0);
      blit(sparescreen, still, 0, 0, 0, 0, sceneW, sceneH);
      m->drawScene(last, m->durationMs() / 2);
      m->drawScene(last, m->durationMs());
      int differ = 0;
      for (int y = 0; y < sceneH; y++)
        for (int x = 0; x < sceneW; x++) differ += getpixel(still, x, y) != getpixel(last, x, y);
      ASSERT_EQ(differ, 0) << "pixels of the last frame that the turn's picture does not have";
      moving += m->durationMs() > 0;
    }
    EXPECT_EQ(game->endState, COMPLETED);
  }
  EXPECT_GT(moving, 50);
  destroy_bitmap(still);
  destroy_bitmap(last);
}

INSTANTIATE_TEST_SUITE_P(Packs, MotionOfPacks, ::testing::Values("standard", "challenge"));

}  // namespace
