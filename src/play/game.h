// The play object: the level being played and how the attempt stands.
#ifndef ISOBOX_PLAY_GAME_H
#define ISOBOX_PLAY_GAME_H

#include <cstdint>
#include <functional>
#include <string>

#include "play/sceneview.h"
#include "widgets/button.h"

class LevelMap;
class LevelManager;
class LevelSentences;
class Player;
class Progress;


// End states of an attempt.
const int8_t PLAYING = 0;
const int8_t DIED = 1;
const int8_t COMPLETED = 2;
const int8_t ABORTED = 3;

class Game {
 public:
  LevelMap *levelMap;
  bool levelFromFile;
  LevelManager *levelPack;
  int levelNumber;
  std::string levelFileName;
  ButtonList buttons;
  Player *player;
  int8_t endState;
  std::string endReason;
  // Where a completed pack level is remembered; null remembers nothing.
  Progress *progress;
  // The fourth line of the "Well done!" screen: what the win meant for the
  // level's best. Empty when nothing is remembered.
  std::string bestLine;
  // The lines under it: the fewest moves known while the player's best is
  // above them, and that every level of the pack is solved. Empty when
  // they have nothing to say.
  std::string fewestLine;
  std::string packLine;
  // The sentences of the levels of levelPack for the help screen; null
  // when it has none.
  const LevelSentences *sentences;
  // Whether the turns of an attempt are shown moving; A turns it off and
  // on, and tells onAnimationToggle (when set) of the new choice.
  bool animation;
  std::function<void(bool on)> onAnimationToggle;
  // What decides the scene's origin for the loaded level.
  SceneView view;

  Game();
  ~Game();
  Game(const Game &) = delete;
  Game &operator=(const Game &) = delete;

  // Replace the held level with one read from a level file, or with level
  // `number` (from 1) of a pack. levelMap is null when it was not read, and
  // player is null unless the new level has a figure.
  void loadLevel(const char *fileName);
  void loadLevel(LevelManager *pack, int number);
  // Reads the current level again from where it came from.
  void reloadLevel();

  // One turn, without any screen or input: settle lets the world come to
  // rest (gravity, then the completion test) and says whether the attempt
  // goes on; handleKey then applies one key (a scancode). Both return false
  // without touching the world when there is no level or no figure.
  bool settle();
  bool handleKey(int scancode);

  // One attempt at the loaded level, on the screen, until the figure dies,
  // the level is completed or the player gives up.
  void play();
  // Copies sparescreen to the screen; the level editor's pictures go
  // through it too.
  static void update_screen();
  void drawStatusLine();
  void redrawButtons(char highlight);

  // The pictures of an attempt, composed in sparescreen: a turn (buttons
  // under the mouse highlighted when the flag is set), the outcome screen
  // of an ended attempt, and the notice for a level that cannot be played.
  void drawTurn(char highlight);
  void drawOutcome();
  void drawUnplayable();
  // A line of the coach (a hint being searched, a dead end) over the
  // scene's top left corner, after drawTurn.
  void drawNotice(const std::string &text);
  static const int noticeX = 12, noticeY = 10;

  // The origin the level's scene is drawn at now: sceneOrigin for a level
  // that fits the scene, else one that keeps the figure in view (SceneView).
  // The turn's picture, the outcome screen and a click on the scene all
  // take it from here, so that they agree.
  ScreenPoint sceneOriginNow();
  // A turns the motion off or on.
  void toggleAnimation();

  // The level's name as the status line shows it.
  std::string caption() const;
  // The sentence the help screen shows for the level: its hint when it is
  // a pack level with one, else empty.
  std::string levelHint() const;
  // The key a click on the button produces, or -1.
  static int buttonKey(int id);

 private:
  // The turns of one attempt on the screen and the outcome after them.
  class PlayLoop;

  void showUnplayable();
  // Tells the progress of the completed level and sets bestLine; true when
  // there is a progress to save.
  bool rememberSolved();
};

#endif
