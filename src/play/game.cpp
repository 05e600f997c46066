#include "play/game.h"

#include <allegro.h>

#include <algorithm>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "objects/keys.h"
#include "objects/player.h"
#include "resources/catalogue.h"
#include "widgets/helpers.h"
#include "widgets/picture.h"
#include "world/level.h"

namespace {

// A button and what its click does: the key of that role (and way) in the
// table of keys.
struct ButtonPlaceAndKey {
  int id, x1, y1, x2, y2;
  KeyRole role;
  int way;
};
// In the order they are drawn and hit-tested; each id's images are
// buttonSprite[2 id] (normal) and buttonSprite[2 id + 1] (highlighted).
const ButtonPlaceAndKey playButtons[4] = {
    {buttExit, 24, 432, 48, 452, KeyRole::giveUp, 0},
    {buttReset, 56, 431, 89, 453, KeyRole::restart, 0},
    {buttCamAClock, 99, 430, 120, 455, KeyRole::camera, -1},
    {buttCamClock, 130, 430, 153, 453, KeyRole::camera, 1},
};

const int captionWidth = 208;

void yellowText(const std::string &text, int x, int y) {
  shadOutlineTextOut(sparescreen, futuraFont, text.c_str(), x, y, makecol(255, 255, 0), makecol(0, 0, 0),
                     JUSTIFY_CENTRE);
}

}  // namespace

Game::Game()
    : levelMap(nullptr), levelFromFile(false), levelPack(nullptr), levelNumber(0),
      levelFileName(), buttons(), player(nullptr), endState(PLAYING), endReason(), progress(nullptr), bestLine(),
      fewestLine(), packLine(), sentences(nullptr), animation(true), onAnimationToggle(), view() {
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
  view.reset();
  levelMap = loadLevelFromDisk(levelFileName.c_str(), this);
}

void Game::loadLevel(LevelManager *pack, int number) {
  delete levelMap;
  levelMap = nullptr;
  player = nullptr;
  levelFromFile = false;
  levelPack = pack;
  levelNumber = number;
  view.reset();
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

bool Game::settle() {
  if (!levelMap || !player) return false;
  levelMap->gravityDaemon();
  levelMap->requirementsDaemon();
  return endState == PLAYING;
}

bool Game::handleKey(int scancode) {
  const KeyRow *k = keyRow(scancode);
  const KeyRole role = k ? k->role : KeyRole::none;
  if (role == KeyRole::giveUp) {
    endState = ABORTED;
    endReason = "Game aborted.";
    return false;
  }
  if (!levelMap || !player) return false;
  if (role == KeyRole::restart) {
    reloadLevel();
    // The play loop decides what to tell the user; the attempt
    // cannot go on without a level and a figure.
    if (!levelMap || !player) return false;
  }
  if (role == KeyRole::camera) {
    if (k->way > 0)
      levelMap->turnCameraClockwise();
    else
      levelMap->turnCameraAClockwise();
  }
  // Every key but giving up reaches the figure, which ignores what is not
  // its own.
  player->receive_key(scancode, static_cast<direction>(levelMap->camera));
  return true;
}

ScreenPoint Game::sceneOriginNow() {
  if (!levelMap) return sceneOrigin;
  return view.originFor(*levelMap, player);
}

void Game::toggleAnimation() {
  animation = !animation;
  if (onAnimationToggle) onAnimationToggle(animation);
}

int Game::buttonKey(int id) {
  for (const ButtonPlaceAndKey &b : playButtons)
    if (b.id == id) return keyFor(b.role, b.way);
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


void Game::drawTurn(char highlight) {
  blit(gameBackground, sparescreen, 0, 0, 0, 0, 640, 410);
  const ScreenPoint origin = sceneOriginNow();
  levelMap->neccessaryRedraw(sparescreen, origin.x, origin.y);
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
  const ScreenPoint origin = sceneOriginNow();
  levelMap->render_it(sparescreen, origin.x, origin.y);
  drawStatusLine();
  redrawButtons(0);
  yellowText(first, 320, 220);
  yellowText(endReason, 320, 240);
  yellowText("Press any key.", 320, 260);
  if (endState == DIED) yellowText("Press U to undo the last move.", 320, 280);
  if (endState != COMPLETED) return;
  int y = 280;
  for (const std::string *line : {&bestLine, &fewestLine, &packLine})
    if (!line->empty()) {
      yellowText(*line, 320, y);
      y += 20;
    }
}

bool Game::rememberSolved() {
  bestLine.clear();
  fewestLine.clear();
  packLine.clear();
  // Only a pack's level has a name to be remembered by.
  if (!progress || levelFromFile || !levelPack || !player) return false;
  int before = -1;
  const int moves = player->moves;
  const LevelKey key = levelKey(*levelPack, levelNumber);
  // A solve of an earlier version of the level is its best to beat.
  if (sentences) progress->carryOver(key, sentences->earlier(levelNumber));
  const Progress::Solved how = progress->solved(key, moves, &before);
  bestLine = solvedLine(how, moves, before);
  const int fewest = sentences ? sentences->fewest(levelNumber) : -1;
  if (fewest >= 0 && progress->best(key) > fewest)
    fewestLine = "The fewest known: " + std::to_string(fewest) + (fewest == 1 ? " move." : " moves.");
  const std::vector<int> bests = packBests(*progress, *levelPack, sentences);
  if (std::find(bests.begin(), bests.end(), -1) == bests.end()) packLine = "Every level of this pack is solved!";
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
