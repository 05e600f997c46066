#include "edit/editor.h"

#include <allegro.h>

#include <memory>
#include <sstream>

#include "edit/edithelp.h"
#include "edit/editscreen.h"
#include "edit/model.h"
#include "edit/textfield.h"
#include "edit/verdict.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "objects/keys.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "sound/sink.h"
#include "widgets/picture.h"
#include "widgets/helpers.h"
#include "widgets/input.h"
#include "widgets/ready.h"
#include "world/level.h"

namespace {

std::string baseName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class EditorLoop {
 public:
  EditorLoop(const EditSource &source, std::unique_ptr<EditModel> model, Game &player);
  void run();

 private:
  // What ended a wait.
  enum Woken { key, mouse, report };
  void show();
  void changed();
  Woken waitForInput();
  bool takeReport();
  bool takeMouse();
  bool paintAt(int px, int py, bool first);
  void endPaint();
  bool takeKey(int value);
  void say(const EditResult &result);
  void sayWithSound(const EditResult &result, SoundEvent sound);
  void resize(int key, bool ctrl, int way);
  void playIt();
  void editField(bool name);
  void save();
  bool mayLeave();
  void showHelp();
  std::vector<int> solutionToSave() const;

  EditSource source_;
  std::unique_ptr<EditModel> model_;
  LevelChecker checker_;
  LevelChecker::Report known_;
  EditorView view_;
  // The game whose play loop plays the level, and whose screen copy every
  // picture goes through; it takes the motion choice of the player's.
  Game game_;
  Game &player_;
  ClickReader leftClicks_, rightClicks_{lastRightClick};
  int previousPos_;
  int previousWheel_;
  bool painting_ = false;
  int paintedX_ = -1, paintedY_ = -1;
};

EditorLoop::EditorLoop(const EditSource &source, std::unique_ptr<EditModel> model, Game &player)
    : source_(source), model_(std::move(model)), player_(player), previousPos_(mouse_pos), previousWheel_(mouse_z) {}

void EditorLoop::show() {
  view_.verdict = verdictLine(known_.verdict);
  drawEditor(sparescreen, *model_, view_);
  game_.update_screen();
}

// The level changed: what was known of it no longer holds.
void EditorLoop::changed() {
  known_.contents = model_->contents();
  known_.verdict = Verdict();
  checker_.check(*model_, source_.target.title);
}

void EditorLoop::run() {
  useGamePointer(mouseSprite);
  show_mouse(screen);
  changed();
  // A report of the checker is shown as it comes, with a line of its own;
  // the wait for input goes on.
  bool waited = false;
  for (bool going = true; going;) {
    if (!waited) {
      show();
      announceReady("editor");
    }
    waited = false;
    switch (waitForInput()) {
      case key: going = takeKey(readkey()); break;
      case mouse: break;
      case report:
        announceReady("notice");
        waited = true;
        break;
    }
  }
  show_mouse(nullptr);
}

// Waits for a key, for a click, a stroke or the wheel that changed
// something, or for the checker's report, which is shown at once.
EditorLoop::Woken EditorLoop::waitForInput() {
  for (;;) {
    if (keypressed()) return key;
    if (mousePolling) poll_mouse();
    if (takeReport()) {
      show();
      return report;
    }
    if (takeMouse()) return mouse;
    restAMoment();
  }
}

bool EditorLoop::takeReport() {
  LevelChecker::Report r;
  if (!checker_.take(&r)) return false;
  known_ = r;
  view_.warnings = r.warnings;
  return true;
}

// The pointer puts the cursor on the cell under it; a click places or
// removes there, a held left button paints; the wheel changes the layer.
// True when something changed that a driver waits for (an edit, a layer).
bool EditorLoop::takeMouse() {
  const Placement &shown = shownPlacement();
  LeftClick click;
  if (leftClicks_.take(&click)) {
    endPaint();
    view_.notice.clear();
    model_->beginStroke();
    painting_ = true;
    paintAt(toGameX(shown, click.x), toGameY(shown, click.y), true);
    return true;
  }
  if (rightClicks_.take(&click)) {
    endPaint();
    int x, y;
    view_.notice.clear();
    if (cellUnderPointer(*model_, toGameX(shown, click.x), toGameY(shown, click.y), &x, &y)) {
      model_->setCursor(x, y);
      sayWithSound(model_->remove(), SoundEvent{SoundEvent::MenuMoved});
    }
    return true;
  }
  if (mouse_z != previousWheel_) {
    const int turned = mouse_z - previousWheel_;
    previousWheel_ = mouse_z;
    model_->changeLayer(turned);
    return true;
  }
  if (painting_ && !(mouse_b & 1)) {
    endPaint();
    return true;
  }
  const int posNow = mouse_pos;
  if (posNow == previousPos_) return false;
  previousPos_ = posNow;
  const int px = gameMouseX(), py = gameMouseY();
  if (painting_) return paintAt(px, py, false);
  int x, y;
  if (cellUnderPointer(*model_, px, py, &x, &y) && (x != model_->cursor().x || y != model_->cursor().y)) {
    model_->setCursor(x, y);
    show();
  }
  return false;
}

// A cell of the stroke: the first one where the button went down, then
// each one the pointer enters with the button held.
bool EditorLoop::paintAt(int px, int py, bool first) {
  int x, y;
  if (!cellUnderPointer(*model_, px, py, &x, &y)) return first;
  if (!first && x == paintedX_ && y == paintedY_) return false;
  paintedX_ = x;
  paintedY_ = y;
  model_->setCursor(x, y);
  const EditResult r = model_->place();
  if (r.done) sound::play(SoundEvent{SoundEvent::BoxLanded, 1});
  else view_.notice = r.why;
  return true;
}

void EditorLoop::endPaint() {
  if (!painting_) return;
  painting_ = false;
  paintedX_ = paintedY_ = -1;
  const uint64_t before = known_.contents;
  model_->endStroke();
  if (model_->contents() != before) changed();
}

// A piece placed sounds as a box set down from one layer, one taken away
// as the menu's tick; a refusal is silent, its line says enough.
void EditorLoop::sayWithSound(const EditResult &result, SoundEvent sound) {
  if (result.done) sound::play(sound);
  say(result);
}

void EditorLoop::say(const EditResult &result) {
  if (result.done)
    changed();
  else
    view_.notice = result.why;
}

bool EditorLoop::takeKey(int value) {
  const int k = playKey(value, key_shifts);
  const bool ctrl = controlHeld(value, key_shifts);
  const KeyRow *row = keyRow(k);
  const int way = row ? row->editWay : 0;
  endPaint();
  view_.notice.clear();
  switch (editRole(k, ctrl)) {
    case EditRole::cursor: model_->moveCursor(way); break;
    case EditRole::layer: model_->changeLayer(way); break;
    case EditRole::toFigure:
      if (!model_->cursorToFigure()) view_.notice = "There is no figure: 5 takes Bob in hand.";
      break;
    case EditRole::piece: model_->takePiece(static_cast<Piece>(way)); break;
    case EditRole::turnStairs: model_->turnStairs(); break;
    case EditRole::place: sayWithSound(model_->place(), SoundEvent{SoundEvent::BoxLanded, 1}); break;
    case EditRole::remove: sayWithSound(model_->remove(), SoundEvent{SoundEvent::MenuMoved}); break;
    case EditRole::undo:
      if (model_->undo()) {
        sound::play(SoundEvent{SoundEvent::Undone});
        changed();
      } else {
        view_.notice = "Nothing to undo.";
      }
      break;
    case EditRole::redo:
      if (model_->redo()) {
        sound::play(SoundEvent{SoundEvent::Redone});
        changed();
      } else {
        view_.notice = "Nothing to redo.";
      }
      break;
    case EditRole::resize: resize(k, ctrl, way); break;
    case EditRole::camera:
      if (way > 0) model_->scene().turnCameraClockwise();
      else model_->scene().turnCameraAClockwise();
      break;
    case EditRole::play: playIt(); break;
    case EditRole::name: editField(true); break;
    case EditRole::hint: editField(false); break;
    case EditRole::save: save(); break;
    case EditRole::leave: return !mayLeave();
    case EditRole::help: showHelp(); break;
    case EditRole::none: break;
  }
  return true;
}

void EditorLoop::resize(int key, bool ctrl, int way) {
  const Axis axis = ctrl ? Axis::height : (key & KEY_SHIFTED) ? Axis::depth : Axis::width;
  const EditResult r = model_->resize(axis, way);
  say(r);
  if (!r.done) return;
  const LevelMap &m = model_->level();
  view_.notice = "The level is now " + std::to_string(m.sizeX) + " x " + std::to_string(m.sizeY) + " x " +
                 std::to_string(m.sizeZ) + ".";
}

// The level as it stands, played in the game's own play loop with all it
// has, as a pack of one level with its hint; the model is not touched.
void EditorLoop::playIt() {
  GridPoint figure;
  if (!model_->figureAt(&figure)) {
    view_.notice = "A level without Bob cannot be played: 5 takes him in hand.";
    return;
  }
  const std::string record = model_->record();
  std::ostringstream bytes;
  LevelManager pack;
  std::string why;
  if (!writeLevelPack(bytes, "isobox editor", {PackLevel{model_->name(), record}}) ||
      pack.attachToLevelPackData(bytes.str(), &why) != 0) {
    view_.notice = "The level cannot be played: " + why;
    return;
  }
  LevelSentences sentences;
  if (!model_->hint().empty()) sentences.take({LevelHint{1, recordHash(record), model_->hint()}}, pack);
  game_.sentences = &sentences;
  game_.animation = player_.animation;
  game_.onAnimationToggle = player_.onAnimationToggle;
  game_.loadLevel(&pack, 1);
  game_.play();
  game_.loadLevel(nullptr, 0);
  game_.sentences = nullptr;
  game_.onAnimationToggle = nullptr;
  player_.animation = game_.animation;
  // What ended the attempt is no click of the editor's.
  leftClicks_.skip();
  rightClicks_.skip();
  previousPos_ = mouse_pos;
  useGamePointer(mouseSprite);
  show_mouse(screen);
}

void EditorLoop::editField(bool name) {
  if (source_.target.format == EditFormat::record) {
    view_.notice = "A level file holds no name and no hint: they are kept in a level text.";
    return;
  }
  TextField field(name ? model_->name() : model_->hint(), name ? maxTextLength : maxHintLength);
  view_.fieldUp = true;
  view_.fieldLabel = name ? "The level's name" : "The level's hint: one sentence of what it teaches, shown by F1 in play";
  for (;;) {
    view_.fieldText = field.text();
    view_.fieldLimit = field.limit();
    show();
    announceReady("editor-field");
    while (!keypressed()) restAMoment();
    const TextField::Outcome outcome = field.press(readkey());
    if (outcome == TextField::typing) continue;
    view_.fieldUp = false;
    if (outcome == TextField::kept) say(name ? model_->setName(field.text()) : model_->setHint(field.text()));
    return;
  }
}

std::vector<int> EditorLoop::solutionToSave() const {
  const bool proved = known_.contents == model_->contents() && known_.verdict.state == Verdict::solvable;
  return solutionFor(source_, *model_, proved ? &known_.verdict.keys : nullptr);
}

void EditorLoop::save() {
  std::string why;
  const std::vector<int> solution = solutionToSave();
  if (!saveLevel(*model_, &source_.target, solution, &why)) {
    view_.notice = why;
    return;
  }
  model_->markSaved();
  view_.notice = "Saved as " + baseName(source_.target.path) +
                 (source_.target.format == EditFormat::text && solution.empty() &&
                          known_.verdict.state == Verdict::checking
                      ? ", without a solution: it is still being checked."
                      : ".");
}

// Escape: with something unsaved, the question first. True to leave.
bool EditorLoop::mayLeave() {
  if (!model_->unsaved()) return true;
  view_.askingToSave = true;
  for (;;) {
    show();
    announceReady("editor-save");
    while (!keypressed()) restAMoment();
    const int answer = (readkey() >> 8) & 0xff;
    if (answer == KEY_Y) {
      save();
      view_.askingToSave = false;
      return !model_->unsaved();
    }
    if (answer == KEY_N || answer == KEY_ESC) {
      view_.askingToSave = false;
      return answer == KEY_N;
    }
  }
}

// The page is read, not pointed at: the pointer is down while it is up,
// as on the play screen's help.
void EditorLoop::showHelp() {
  show_mouse(nullptr);
  drawEditorHelp(sparescreen);
  game_.update_screen();
  waitKeyOrMouse("editor-help");
  leftClicks_.skip();
  rightClicks_.skip();
  previousPos_ = mouse_pos;
  show_mouse(screen);
}

}  // namespace

void runEditor(const EditSource &source, Game &player) {
  std::unique_ptr<EditModel> model = modelOf(source);
  if (!model) return;
  EditorLoop(source, std::move(model), player).run();
}

void editCopyOfLevel(LevelManager &pack, int number, const LevelSentences *sentences, Game &player) {
  EditSource source;
  std::string why;
  if (prepareCopy(pack, number, sentences, myLevelsDirectory(), &source, &why)) {
    runEditor(source, player);
    return;
  }
  transparentTextMode();
  blit(gameBackground, sparescreen, 0, 0, 0, 0, gameWidth, gameHeight);
  const int yellow = makecol(255, 255, 0), black = makecol(0, 0, 0);
  shadOutlineTextOut(sparescreen, futuraFont, "This level cannot be edited.", 320, 220, yellow, black, JUSTIFY_CENTRE);
  shadOutlineTextOut(sparescreen, futuraFont, fittedText(futuraFont, why, 600).c_str(), 320, 240, yellow, black,
                     JUSTIFY_CENTRE);
  shadOutlineTextOut(sparescreen, futuraFont, "Press any key.", 320, 260, yellow, black, JUSTIFY_CENTRE);
  Game::update_screen();
  waitKeyOrMouse("unplayable");
}
