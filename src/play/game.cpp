#include "play/game.h"

#include <allegro.h>

#include <fstream>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/help.h"
#include "play/coach.h"
#include "play/turnsound.h"
#include "resources/catalogue.h"
#include "shell/display.h"
#include "widgets/helpers.h"
#include "widgets/input.h"
#include "widgets/ready.h"
#include "world/level.h"

namespace {

struct ButtonPlaceAndKey {
  int id, x1, y1, x2, y2, key;
};
// In the order they are drawn and hit-tested; each id's images are
// buttonSprite[2 id] (normal) and buttonSprite[2 id + 1] (highlighted).
const ButtonPlaceAndKey playButtons[4] = {
    {buttExit, 24, 432, 48, 452, KEY_ESC},
    {buttReset, 56, 431, 89, 453, KEY_R},
    {buttCamAClock, 99, 430, 120, 455, KEY_Z},
    {buttCamClock, 130, 430, 153, 453, KEY_X},
};

const int captionWidth = 208;

void yellowText(const std::string &text, int x, int y) {
  shadOutlineTextOut(sparescreen, futuraFont, text.c_str(), x, y, makecol(255, 255, 0), makecol(0, 0, 0),
                     JUSTIFY_CENTRE);
}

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

Game::Game()
    : levelMap(nullptr), levelFromFile(false), levelPack(nullptr), levelNumber(0),
      levelFileName(), buttons(), player(nullptr), endState(PLAYING), endReason(), progress(nullptr), bestLine(),
      sentences(nullptr) {
  // The images may still be missing (tests build a Game before any art is
  // loaded); a button only keeps the pointers.
  for (const ButtonPlaceAndKey &b : playButtons)
    buttons.push_back(new Button(b.id, b.x1, b.y1, b.x2, b.y2, buttonSprite[2 * b.id], buttonSprite[2 * b.id + 1]));
}

Game::~Game() { delete levelMap; }

void Game::loadLevel(const char *fileName) {
  // The name may be our own levelFileName (a reload): keep a copy first.
  std::string name = fileName ? fileName : "";
  delete levelMap;
  levelMap = nullptr;
  player = nullptr;
  levelFromFile = true;
  levelFileName = name;
  levelMap = loadLevelFromDisk(levelFileName.c_str(), this);
}

void Game::loadLevel(LevelManager *pack, int number) {
  delete levelMap;
  levelMap = nullptr;
  player = nullptr;
  levelFromFile = false;
  levelPack = pack;
  levelNumber = number;
  levelMap = pack ? pack->loadLevel(number, this) : nullptr;
}

void Game::reloadLevel() {
  if (levelFromFile) {
    std::string name = levelFileName;
    loadLevel(name.c_str());
  } else {
    loadLevel(levelPack, levelNumber);
  }
}

bool Game::beginTurn() {
  if (!levelMap || !player) return false;
  levelMap->gravityDaemon();
  levelMap->requirementsDaemon();
  return endState == PLAYING;
}

bool Game::handleKey(int scancode) {
  if (scancode == KEY_ESC) {
    endState = ABORTED;
    endReason = "Game aborted.";
    return false;
  }
  if (!levelMap || !player) return false;
  if (scancode == KEY_R) {
    reloadLevel();
    // The play loop decides what to tell the user; the attempt
    // cannot go on without a level and a figure.
    if (!levelMap || !player) return false;
  }
  if (scancode == KEY_Z) levelMap->turnCameraAClockwise();
  if (scancode == KEY_X) levelMap->turnCameraClockwise();
  player->receive_key(scancode, static_cast<direction>(levelMap->camera));
  return true;
}

int Game::buttonKey(int id) {
  for (const ButtonPlaceAndKey &b : playButtons)
    if (b.id == id) return b.key;
  return -1;
}

void Game::update_screen() {
  vsync();
  // Hiding and showing the pointer goes through the timer, whose thread
  // redraws the pointer by taking the screen: with the screen held here
  // first, the two would wait on each other for good, and X input with them.
  scare_mouse();
  acquire_screen();
  showPicture(sparescreen);
  release_screen();
  unscare_mouse();
}

void Game::redrawButtons(char highlight) {
  blit(gameBackground, sparescreen, 0, 410, 0, 410, 210, 70);
  buttons.draw(sparescreen, highlight);
}

std::string Game::caption() const {
  if (levelFromFile) {
    // A single level file has no pack to name it: show the file's own name.
    size_t slash = levelFileName.find_last_of('/');
    return slash == std::string::npos ? levelFileName : levelFileName.substr(slash + 1);
  }
  std::string name;
  if (levelPack && levelNumber >= 1 && levelNumber <= static_cast<int>(levelPack->levelNames.size()))
    name = levelPack->levelNames[levelNumber - 1];
  return (levelNumber <= 9 ? "0" : "") + std::to_string(levelNumber) + " - " + name;
}

std::string Game::levelHint() const {
  if (levelFromFile || !sentences) return std::string();
  return sentences->of(levelNumber);
}

void Game::drawStatusLine() {
  blit(gameBackground, sparescreen, 210, 410, 210, 410, 430, 70);
  // The level's field is 216 pixels wide, 409 to 625: a longer name (an
  // imported collection's) is cut rather than drawn over the marks.
  yellowText(fittedText(futuraFont, caption(), captionWidth), 517, 432);
  yellowText(std::to_string(player ? player->moves : 0), 263, 433);
  if (levelMap)
    yellowText(std::to_string(levelMap->satisfiedCount) + "/" + std::to_string(levelMap->requirementCount), 356, 433);
}

void Game::play() {
  endState = PLAYING;
  bestLine.clear();
  // A level that was not read, or that has no figure, cannot be played: the
  // daemons never run without both.
  if (!levelMap || !player) {
    showUnplayable();
    return;
  }
  Attempt attempt(*this);
  bool pointerShown = true;
  useGamePointer(mouseSprite);
  show_mouse(screen);
  if (mousePolling) poll_mouse();
  // A button already down when the attempt starts is no click: only a press
  // from now on counts.
  ClickReader clicks;
  // Motion is told by the pointer's position, not by mickeys: asking the X11
  // driver for mickeys switches it to warping the desktop pointer back to
  // the window's centre, which traps the pointer in the window and lets the
  // game's pointer drift away from the desktop's.
  int previousPos = mouse_pos;

  // The coach searches beside the loop; what it says stands in the scene's
  // corner until the next key.
  Coach coach;
  std::string record = recordOf(*this);
  std::string notice;
  // Whether the position on the screen has a dead-end check that has not
  // answered yet: a hint asked for meanwhile takes its place, and a hint
  // stopped by a key brings it back.
  bool unchecked = false;
  // The check has proved that the position on the screen is a dead end: a
  // hint there needs no search.
  bool deadEnd = false;
  auto ask = [&](bool hint) {
    solver::StartPosition from;
    if (record.empty() || !solver::currentPosition(*levelMap, &from)) return false;
    if (hint)
      coach.askHint(record, from, levelMap->camera);
    else
      coach.askCheck(record, from);
    unchecked = unchecked || !hint;
    return true;
  };
  auto show = [&] {
    drawTurn(pointerShown);
    if (!notice.empty()) drawNotice(notice);
    update_screen();
  };

  bool on = attempt.begin();
  for (;;) {
    while (on) {
      if (unchecked && coach.asked() == Coach::NONE) ask(false);
      show();
      clear_keybuf();
      announceReady(notice == thinkingLine ? "thinking" : "play");
      bool hideOnKey = true;
      int hinted = -1;
      while (hinted < 0 && !keypressed()) {
        if (mousePolling) poll_mouse();
        int posNow = mouse_pos;
        bool busy = false;
        // An answer that came while the player waited shows at once; a
        // hint's key is played as the player's own.
        Coach::Answer answer;
        if (coach.take(&answer)) {
          unchecked = false;
          deadEnd = answerLine(answer) == deadEndLine;
          if (answer.task == Coach::HINT && answer.key >= 0) {
            hinted = answer.key;
            break;
          }
          const std::string before = notice;
          notice = answerLine(answer);
          show();
          if (notice != before || answer.task == Coach::HINT) announceReady("notice");
          busy = true;
        }
        if (posNow != previousPos) {
          previousPos = posNow;
          if (!pointerShown) {
            show_mouse(screen);
            pointerShown = true;
          }
          redrawButtons(pointerShown);
          update_screen();
          busy = true;
        }
        // The button under the pointer where the left button went down,
        // even when it has come up again since the last look; the press
        // was caught in screen pixels, the buttons lie in the picture's.
        LeftClick click;
        if (clicks.take(&click)) {
          const Placement &shown = shownPlacement();
          int id = buttons.buttonAt(toGameX(shown, click.x), toGameY(shown, click.y));
          if (id != -1) {
            hideOnKey = false;
            simulate_keypress(buttonKey(id) << 8);
            busy = true;
          }
        }
        if (!busy) restAMoment();
      }
      notice.clear();
      int key = hinted;
      if (hinted < 0) {
        key = playKey(readkey(), key_shifts);
        if (pointerShown && hideOnKey) {
          show_mouse(nullptr);
          pointerShown = false;
        }
        // Any key stops the search for a hint; Escape does nothing more, so
        // that a second one is needed to give up.
        if (coach.asked() == Coach::HINT) {
          coach.cancel();
          if (key == KEY_ESC) continue;
        }
      }
      if ((key & ~KEY_SHIFTED) == KEY_F1) {
        // The turn goes on as it was: nothing reaches the figure or the
        // history, and the same picture comes back.
        showHelp(levelHint(), [this] { update_screen(); });
        clicks.skip();
        continue;
      }
      if ((key & ~KEY_SHIFTED) == KEY_H) {
        if (deadEnd)
          notice = deadEndLine;
        else if (ask(true))
          notice = thinkingLine;
        continue;
      }
      const Attempt::Effect effect = pressSounding(*this, attempt, key);
      on = effect != Attempt::ENDED && attempt.playing();
      if (!on) {
        coach.cancel();
      } else if (effect == Attempt::MOVED || effect == Attempt::UNDONE || effect == Attempt::REDONE) {
        deadEnd = false;
        // A restart reads the level anew, from a source that may have
        // changed.
        if ((key & ~KEY_SHIFTED) == KEY_R) record = recordOf(*this);
        ask(false);
      }
    }

    if (!levelMap || !player) {
      // A reload inside the attempt found the level unreadable.
      showUnplayable();
      return;
    }
    if (endState == ABORTED) endReason = "Game aborted.";
    const bool remembered = endState == COMPLETED && rememberSolved();
    drawOutcome();
    update_screen();
    // Written while the player reads the screen, so that a slow disk never
    // holds the picture up.
    if (remembered) progress->save();
    const int input = waitKeyOrMouseInput("outcome");
    // The press that ended the outcome screen is no click on a button.
    clicks.skip();
    // After a death the fatal move can be taken back and the attempt goes
    // on; anything else leaves for the menu.
    if (endState != DIED || input == 0) break;
    if (pressSounding(*this, attempt, playKey(input, key_shifts)) != Attempt::UNDONE) break;
    on = attempt.playing();
    deadEnd = false;
    if (on) ask(false);
  }
  show_mouse(nullptr);
}

void Game::drawTurn(char highlight) {
  blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 410);
  levelMap->neccessaryRedraw(sparescreen, 320, 215);
  drawStatusLine();
  redrawButtons(highlight);
}

void Game::drawNotice(const std::string &text) {
  // In the status line's letters, where the scene leaves the corner free:
  // levels are drawn round the middle of the screen.
  shadOutlineTextOut(sparescreen, futuraFont, text.c_str(), noticeX, noticeY, makecol(255, 255, 0), makecol(0, 0, 0),
                     JUSTIFY_LEFT);
}

void Game::drawOutcome() {
  const char *first = "";
  switch (endState) {
    case DIED: first = "Bob has died."; break;
    case COMPLETED: first = "Well done!"; break;
    case ABORTED: first = "Escape was pressed."; break;
    default: break;
  }
  transparentTextMode();
  blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 480);
  levelMap->render_it(sparescreen, 320, 215);
  drawStatusLine();
  redrawButtons(0);
  yellowText(first, 320, 220);
  yellowText(endReason, 320, 240);
  yellowText("Press any key.", 320, 260);
  if (endState == DIED) yellowText("Press U to undo the last move.", 320, 280);
  if (endState == COMPLETED && !bestLine.empty()) yellowText(bestLine, 320, 280);
}

bool Game::rememberSolved() {
  bestLine.clear();
  // Only a pack's level has a name to be remembered by.
  if (!progress || levelFromFile || !levelPack || !player) return false;
  int before = -1;
  const int moves = player->moves;
  const Progress::Solved how = progress->solved(levelKey(*levelPack, levelNumber), moves, &before);
  bestLine = solvedLine(how, moves, before);
  return true;
}

void Game::drawUnplayable() {
  transparentTextMode();
  blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 480);
  redrawButtons(0);
  yellowText("This level cannot be played.", 320, 220);
  // A board of a collection that made no level says what is wrong with it.
  std::string why = levelMap ? "It has no player figure." : "Its level data cannot be read.";
  if (!levelFromFile && levelPack && levelNumber >= 1 &&
      levelNumber <= static_cast<int>(levelPack->levelFaults.size()) &&
      !levelPack->levelFaults[levelNumber - 1].empty())
    why = fittedText(futuraFont, levelPack->levelFaults[levelNumber - 1], 600);
  yellowText(why, 320, 240);
  yellowText("Press any key.", 320, 260);
}

void Game::showUnplayable() {
  drawUnplayable();
  update_screen();
  waitKeyOrMouse("unplayable");
  show_mouse(nullptr);
}
