#include "play/playloop.h"

#include <allegro.h>

#include <chrono>
#include <fstream>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/record.h"
#include "objects/keys.h"
#include "objects/player.h"
#include "play/coachhook.h"
#include "play/help.h"
#include "play/motion.h"
#include "play/turnsound.h"
#include "resources/catalogue.h"
#include "widgets/helpers.h"
#include "widgets/picture.h"
#include "widgets/ready.h"
#include "world/level.h"

namespace {

// The scene's part of the picture: above the panel of buttons and status.
const int sceneBottom = 410;

// How long a walk to a clicked cell shows each key's picture before the
// next key when there is no motion: a pace the eye follows. (With motion
// each key glides for its own time.) A key of the player's or a click cuts
// the pause short and stops the walk.
const int walkStepMs = 60;

// The record the level was read from, for the searches of the hint and the
// dead-end check; empty when it cannot be read again (a pipe, a file gone).
std::string recordOf(Game &game) {
  if (!game.levelFromFile) return game.levelPack ? levelRecordBytes(*game.levelPack, game.levelNumber) : "";
  std::ifstream in(game.levelFileName, std::ios::binary);
  std::string record;
  if (!in || !readRecordBytes(in, &record, nullptr)) record.clear();
  return record;
}

}  // namespace

Game::PlayLoop::PlayLoop(Game &game)
    : game_(game), attempt_(game), sceneClicks_(game), previousPos_(mouse_pos), record_(recordOf(game)) {
  capCoachSearchesFromEnvironment(coach_);
}

void Game::PlayLoop::run() {
  on_ = attempt_.begin();
  sceneClicks_.useRecord(record_);
  for (;;) {
    while (on_) takeTurn();
    if (!game_.levelMap || !game_.player) {
      // A reload inside the attempt found the level unreadable.
      game_.showUnplayable();
      return;
    }
    if (!undoTheDeath(showOutcome())) break;
  }
  show_mouse(nullptr);
}

// A turn: the picture, the wait, and the key it ends with.
void Game::PlayLoop::takeTurn() {
  if (unchecked_ && coach_.asked() == Coach::NONE) ask(false);
  show();
  // Without motion a turn is drawn at once, and the keys typed meanwhile
  // are dropped. With it a turn takes a tenth of a second and more, and
  // such keys are real presses: they wait in the buffer, and the one that
  // came during the motion has already cut it short.
  if (!game_.animation) clear_keybuf();
  announceReady(notice_ == thinkingLine ? "thinking" : "play");
  Coach::Answer hint;
  const int key = waitForKey(&hint);
  if (hint.key >= 0)
    playHint(hint);
  else if (key >= 0)
    takeKey(key);
}

// Waits for a key, or for the coach's hint, which goes into `hint` (its
// key is then played as the player's own). -1 when no key was read, or the
// key only stopped the search for a hint: the turn begins again.
//
// A click on the scene that walks ends the wait too: -1 again, unless a
// key stopped the walk, which is then played as usual.
int Game::PlayLoop::waitForKey(Coach::Answer *hint) {
  bool hideOnKey = true, walked = false;
  while (hint->key < 0 && !keypressed()) {
    if (mousePolling) poll_mouse();
    const int posNow = mouse_pos;
    bool busy = takeAnswer(hint);
    if (hint->key >= 0) break;
    if (followPointer(posNow)) busy = true;
    if (takeClick(&hideOnKey, &walked)) busy = true;
    if (walked) break;
    if (!busy) restAMoment();
  }
  notice_.clear();
  if (hint->key >= 0) return -1;
  if (walked && !keypressed()) return -1;
  const int key = playKey(readkey(), key_shifts);
  if (pointerShown_ && hideOnKey) {
    show_mouse(nullptr);
    pointerShown_ = false;
  }
  // Any key stops the search for a hint; giving up does nothing more, so
  // that a second press is needed to give up.
  if (coach_.asked() == Coach::HINT) {
    coach_.cancel();
    if (keyRole(key) == KeyRole::giveUp) return -1;
  }
  return key;
}

// The coach's answer, when one came while the player waited: it shows at
// once. A hint with a key goes into `hint`. True when there was an answer.
bool Game::PlayLoop::takeAnswer(Coach::Answer *hint) {
  Coach::Answer answer;
  if (!coach_.take(&answer)) return false;
  unchecked_ = false;
  deadEnd_ = answerLine(answer) == deadEndLine;
  if (answer.task == Coach::HINT && answer.key >= 0) {
    *hint = answer;
    return true;
  }
  const std::string before = notice_;
  notice_ = answerLine(answer);
  // A check that changes nothing on the screen draws nothing: a redraw
  // hides the pointer for its while, and the check now answers a moment
  // after the move, when the player may be pointing at the next click.
  if (notice_ == before && answer.task != Coach::HINT) return true;
  show();
  announceReady("notice");
  return true;
}

// Mouse motion shows the pointer again after a key hid it, and the
// buttons' highlight follows it. True when the pointer moved.
bool Game::PlayLoop::followPointer(int posNow) {
  if (posNow == previousPos_) return false;
  previousPos_ = posNow;
  if (!pointerShown_) {
    show_mouse(screen);
    pointerShown_ = true;
  }
  game_.redrawButtons(pointerShown_);
  game_.update_screen();
  return true;
}

// A click on a button: the button's key goes into the key buffer, so that
// the wait reads it like a key of the keyboard, but it keeps the pointer
// shown. A click on the scene walks, or chooses a box, or pushes the box
// chosen (`walked` is set when keys were played). True when the click did
// anything.
bool Game::PlayLoop::takeClick(bool *hideOnKey, bool *walked) {
  // The button under the pointer where the left button went down, even
  // when it has come up again since the last look; the press was caught in
  // screen pixels, the buttons lie in the picture's.
  LeftClick click;
  if (!clicks_.take(&click)) return false;
  const Placement &shown = shownPlacement();
  const int x = toGameX(shown, click.x), y = toGameY(shown, click.y);
  const int id = game_.buttons.buttonAt(x, y);
  if (id != -1) {
    *hideOnKey = false;
    simulate_keypress(buttonKey(id) << 8);
    return true;
  }
  if (x < 0 || x >= gameWidth || y < 0 || y >= sceneBottom) return false;
  // Read against the origin the turn on the screen was drawn with.
  const ScreenPoint origin = game_.sceneOriginNow();
  const ClickPlan plan = sceneClicks_.plan(x, y, origin.x, origin.y);
  switch (plan.kind) {
    case ClickPlan::NOTHING:
      return false;
    case ClickPlan::CHOOSE:
    case ClickPlan::LET_GO:
      show();
      return true;
    default:
      walk(plan);
      *walked = true;
      return true;
  }
}

// The keys of a walk or a push, each with its motion and its picture, as
// one step of undo. A hint being searched is given up as for a key.
void Game::PlayLoop::walk(const ClickPlan &plan) {
  if (coach_.asked() == Coach::HINT) coach_.cancel();
  notice_.clear();
  sceneClicks_.play(
      attempt_, plan, [this](int key) { return pressMoving(key); }, [this](Attempt::Effect) { return showWalkStep(); });
  on_ = attempt_.playing();
  deadEnd_ = false;
  if (on_)
    ask(false);
  else
    coach_.cancel();
}

// The picture of a key of a walk, after its motion, or for a moment
// without motion; false when a key or a click came meanwhile, which stops
// the walk.
bool Game::PlayLoop::showWalkStep() {
  show();
  announceReady("walk");
  const int pause = game_.animation ? 0 : walkStepMs;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
  for (;;) {
    if (mousePolling) poll_mouse();
    if (keypressed() || clicks_.waiting()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return true;
    restUntilInput(static_cast<int>(left));
  }
}

// A key: help and hint are the screen's and leave the turn as it was;
// every other key goes to the attempt.
void Game::PlayLoop::takeKey(int key) {
  const KeyRole role = keyRole(key);
  // A key lets the chosen box go.
  sceneClicks_.letGo();
  if (role == KeyRole::help) {
    // Nothing reaches the figure or the history, and the same picture
    // comes back.
    showHelp(game_.levelHint(), [this] { game_.update_screen(); });
    clicks_.skip();
    return;
  }
  if (role == KeyRole::hint) {
    Coach::Answer known;
    if (deadEnd_)
      notice_ = deadEndLine;
    else if (!ask(true))
      return;
    else if (!coach_.take(&known))
      notice_ = thinkingLine;
    else if (known.key >= 0)
      playHint(known);
    else
      notice_ = answerLine(known);
    return;
  }
  if (role == KeyRole::animation) {
    game_.toggleAnimation();
    return;
  }
  const Attempt::Effect effect = pressMoving(key);
  on_ = attempt_.goesOn(effect);
  if (!on_) {
    coach_.cancel();
  } else if (effect == Attempt::MOVED || effect == Attempt::UNDONE || effect == Attempt::REDONE) {
    deadEnd_ = false;
    // A restart reads the level anew, from a source that may have changed.
    if (role == KeyRole::restart) {
      record_ = recordOf(game_);
      sceneClicks_.useRecord(record_);
    }
    ask(false);
  }
}

// One key of the attempt as the player's own: the rules play it at once,
// then it sounds, and then, with motion on, what it did moves on the
// screen until the motion ends or another key cuts it short (that key
// waits in the buffer). The turn's own picture follows in the next show().
Attempt::Effect Game::PlayLoop::pressMoving(int key) {
  const ScreenPoint from = game_.sceneOriginNow();
  TurnFacts facts;
  const Attempt::Effect effect = pressSounding(game_, attempt_, key, &facts);
  if (game_.animation && game_.levelMap && !facts.newLevel) {
    TurnMotion motion(game_, attempt_, facts, from, game_.sceneOriginNow());
    showMotion(motion);
  }
  return effect;
}

// The frames of a turn's motion, one about every 16 ms, as the clock runs:
// a slow frame is caught up by the next, not by a slower motion. False when
// a key came first.
bool Game::PlayLoop::showMotion(TurnMotion &motion) {
  using Clock = std::chrono::steady_clock;
  const int length = motion.durationMs();
  if (length <= 0) return true;
  const int frameMs = 16;
  const Clock::time_point start = Clock::now();
  auto since = [&start] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  // The status line and the buttons already say what the turn left.
  game_.drawStatusLine();
  game_.redrawButtons(pointerShown_);
  for (int frame = 0;; frame++) {
    if (keypressed()) return false;
    const int ms = since();
    if (ms >= length) return true;
    motion.drawScene(sparescreen, ms);
    game_.update_screen();
    const int wait = (frame + 1) * frameMs - since();
    if (wait > 0) restUntilInput(wait);
  }
}

// The outcome screen, until a key or a click: returns the readkey() value
// of the key, 0 for a click.
int Game::PlayLoop::showOutcome() {
  if (game_.endState == ABORTED) game_.endReason = "Game aborted.";
  const bool remembered = game_.endState == COMPLETED && game_.rememberSolved();
  game_.drawOutcome();
  game_.update_screen();
  // Written while the player reads the screen, so that a slow disk never
  // holds the picture up.
  if (remembered) game_.progress->save();
  const int input = waitKeyOrMouseInput("outcome");
  // The press that ended the outcome screen is no click on a button.
  clicks_.skip();
  return input;
}

// After a death the fatal move can be taken back with the outcome screen's
// key, and the attempt goes on; anything else leaves for the menu. True
// when the move was taken back.
bool Game::PlayLoop::undoTheDeath(int input) {
  if (game_.endState != DIED || input == 0) return false;
  if (pressSounding(game_, attempt_, playKey(input, key_shifts)) != Attempt::UNDONE) return false;
  on_ = attempt_.playing();
  deadEnd_ = false;
  if (on_) ask(false);
  return true;
}

// The hint's key, played as the player's own; a key that is not of a
// fewest-moves solution says so beside the move.
void Game::PlayLoop::playHint(const Coach::Answer &hint) {
  unchecked_ = false;
  takeKey(hint.key);
  if (on_) notice_ = answerLine(hint);
}

bool Game::PlayLoop::ask(bool hint) {
  solver::StartPosition from;
  if (record_.empty() || !solver::currentPosition(*game_.levelMap, &from)) return false;
  if (hint)
    coach_.askHint(record_, from, game_.levelMap->camera);
  else
    unchecked_ = coach_.askCheck(record_, from);
  return true;
}

void Game::PlayLoop::show() {
  game_.drawTurn(pointerShown_);
  const ScreenPoint origin = game_.sceneOriginNow();
  sceneClicks_.drawChoice(sparescreen, origin.x, origin.y, sceneBottom);
  if (!notice_.empty()) game_.drawNotice(notice_);
  game_.update_screen();
}

void Game::play() {
  endState = PLAYING;
  bestLine.clear();
  fewestLine.clear();
  packLine.clear();
  // A level that was not read, or that has no figure, cannot be played: the
  // daemons never run without both.
  if (!levelMap || !player) {
    showUnplayable();
    return;
  }
  useGamePointer(mouseSprite);
  show_mouse(screen);
  if (mousePolling) poll_mouse();
  PlayLoop(*this).run();
}
