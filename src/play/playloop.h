// The play loop: one attempt on the screen, from the first picture to the
// outcome. It stands above the turn (Game, Attempt) and beside the parts it
// drives (the coach, the help, a turn's sound and motion, clicks on the
// scene), so that the solver, which plays keys through the turn, never sees
// it. Game::play is its one door; only the loop's own unit includes this.
#ifndef ISOBOX_PLAY_PLAYLOOP_H
#define ISOBOX_PLAY_PLAYLOOP_H

#include <string>

#include "play/attempt.h"
#include "play/clicks.h"
#include "play/coach.h"
#include "play/game.h"
#include "widgets/input.h"

class TurnMotion;

// One attempt on the screen: turns, each a wait for one key, then the
// outcome screen, and after a death perhaps more turns. The coach searches
// beside the loop; what it says stands in the scene's corner until the
// next key. A hint the coach knows at once is played within the turn of
// H, so that the next turn is the move's.
class Game::PlayLoop {
 public:
  // The pointer must be on the screen already.
  explicit PlayLoop(Game &game);
  void run();

 private:
  void takeTurn();
  int waitForKey(Coach::Answer *hint);
  bool takeAnswer(Coach::Answer *hint);
  void playHint(const Coach::Answer &hint);
  bool followPointer(int posNow);
  bool takeClick(bool *hideOnKey, bool *walked);
  void walk(const ClickPlan &plan);
  bool showWalkStep();
  void takeKey(int key);
  Attempt::Effect pressMoving(int key);
  bool showMotion(TurnMotion &motion);
  int showOutcome();
  bool undoTheDeath(int input);
  // Asks the coach for a hint, or for the check whether the level can
  // still be finished; false when the position cannot be searched.
  bool ask(bool hint);
  void show();

  Game &game_;
  Attempt attempt_;
  bool on_ = false;  // keys reach the world
  bool pointerShown_ = true;
  // A button already down when the attempt starts is no click: only a press
  // from now on counts.
  ClickReader clicks_;
  // What clicks on the scene ask for, and the box they have chosen.
  Clicks sceneClicks_;
  // Motion is told by the pointer's position, not by mickeys: asking the X11
  // driver for mickeys switches it to warping the desktop pointer back to
  // the window's centre, which traps the pointer in the window and lets the
  // game's pointer drift away from the desktop's.
  int previousPos_;
  Coach coach_;
  std::string record_;  // what the coach searches; empty when it cannot
  std::string notice_;  // the coach's line in the scene's corner
  // Whether the position on the screen has a dead-end check that has not
  // answered yet: a hint asked for meanwhile takes its place, and a hint
  // stopped by a key brings it back. Not on a solution the coach keeps,
  // where there is nothing to check.
  bool unchecked_ = false;
  // The check has proved that the position on the screen is a dead end: a
  // hint there needs no search.
  bool deadEnd_ = false;
};

#endif
