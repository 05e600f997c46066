// The one table of keys: every key the game gives a meaning to (and a few
// the level tool names that mean nothing), with the level tool's name for
// it, the help screen's, its Allegro scancode and what it does, in play and
// in the level editor. The figure, the attempt, the play loop, the level
// tool, the help screens, the editor and the solver all read this table, so
// that a key means one thing to all of them.
//
// It stands with the rules because the figure reads it, and the rules may
// not reach up into the play loop for it. It includes nothing of the game's
// own, so every room above the rules may include it too: the file formats
// (a text level's solution), the play loop, the solver, the start-up and
// the tools.
#ifndef ISOBOX_OBJECTS_KEYS_H
#define ISOBOX_OBJECTS_KEYS_H

#include <array>
#include <cstddef>
#include <cstdint>

// A key with Shift held, as the play loop and the level tool hand it over:
// the scancode with this bit added. Every key means the same with or
// without Shift but U, which redoes with Shift held. (The editor reads Ctrl
// beside the key: Ctrl+S saves, and Shift and Ctrl pick what a resize key
// resizes.)
constexpr int KEY_SHIFTED = 0x100;

// What a key does in play.
enum class KeyRole : uint8_t {
  none,     // nothing, but in play it still takes a turn: the world settles
  walk,     // turns the figure towards a screen direction, or steps that way
  action,   // shoves the box in front of the figure on, or lifts it
  camera,   // turns the view a quarter
  restart,  // reads the level again
  giveUp,   // ends the attempt
  undo,     // takes the last move back
  redo,     // makes the last move taken back again
  help,     // shows the help screen (only the game, which has a screen)
  hint,     // asks the coach for the next key (only the game, which has one)
  sound,    // turns the sound off or on (only the game, which makes sound)
  animation,  // turns the motion of the turns off or on (only the game)
  // In the level menu: opens a copy of the highlighted level in the level
  // editor (only the game, which has an editor). In play it is none.
  editLevel,
  // Means something only in the level editor; in play it is none.
  editor,
};

// What a key does in the level editor (src/edit).
enum class EditRole : uint8_t {
  none,        // nothing
  cursor,      // moves the cursor one cell towards a screen direction, as walk
  layer,       // the cursor onto the layer above (way 1) or below (-1)
  toFigure,    // the cursor onto the figure
  piece,       // takes piece `way` in hand (1 wall, 2 mark, 3 box, 4 stairs,
               // 5 the figure); the stairs' key again turns the stairs
  turnStairs,  // turns the stairs in hand a quarter
  place,       // places the piece in hand in the cursor's cell
  remove,      // removes the top object of the cursor's cell
  undo,        // takes the last edit back
  redo,        // makes the last edit taken back again
  resize,      // grows (way 1) or shrinks (-1) the grid: its width; its depth
               // with Shift held, its height with Ctrl
  camera,      // turns the view a quarter, as in play
  play,        // plays the level as it stands
  name,        // edits the level's name
  hint,        // edits the level's hint
  save,        // saves the level
  leave,       // leaves the editor (asking first when something is unsaved)
  help,        // shows the editor's help screen
};

struct KeyRow {
  // The Allegro scancode, with KEY_SHIFTED added for a key whose meaning
  // Shift changes.
  int key;
  // The level tool's name, in capitals, as it reads and writes keys.
  const char *name;
  // How the help screen's key list names it; null for a key the list
  // leaves out (it names the arrows, not their keypad partners).
  const char *helpName;
  KeyRole role;
  // A walk key: the screen direction it walks towards whatever the camera,
  // 0 up and to the left, 1 up and to the right, 2 down and to the right,
  // 3 down and to the left; under camera 0 that is the world direction
  // (NORTH, EAST, SOUTH, WEST). A camera key: 1 clockwise, -1 the other way.
  // 0 for the rest.
  int way;
  // What the key does in the editor, its way there (as `way`: a screen
  // direction, a camera turn, up or down, a piece) and how the editor's
  // help screen names it (null: left out, like the arrows' keypad
  // partners). A key the editor takes only with Ctrl held (Ctrl+S) says so.
  EditRole edit = EditRole::none;
  int editWay = 0;
  const char *editName = nullptr;
  bool editNeedsCtrl = false;
};

// The rows, in the order the level tool lists its names: the keys that
// mean something in play, then those that mean nothing, then the game's
// own (help, hint, sound and motion) and those of the editor and the menu,
// which the tool leaves out: it has no screen, no coach, no sound, nothing
// that moves and no editor.
struct KeyRows {
  const KeyRow *first;
  size_t count;
  const KeyRow *begin() const { return first; }
  const KeyRow *end() const { return first + count; }
};
KeyRows keyTable();

namespace keysDetail {
extern const KeyRow rows[];
// Each key's row, as its index plus one, 0 for a key without a row; a key
// with Shift held has the row of the key alone unless it has its own.
// Made when the program is built: the figure and the attempt look a key up
// on every turn, and the solver plays keys by the million.
extern const std::array<uint8_t, 2 * KEY_SHIFTED> rowOfKey;
}  // namespace keysDetail

// The row of a key, a scancode with KEY_SHIFTED added when Shift was held:
// its own row, else that of the scancode alone, since Shift changes the
// meaning of no other key. Null for a key the table does not hold.
inline const KeyRow *keyRow(int key) {
  if (key < 0 || key >= 2 * KEY_SHIFTED) return nullptr;
  const uint8_t at = keysDetail::rowOfKey[static_cast<size_t>(key)];
  return at ? &keysDetail::rows[at - 1] : nullptr;
}
// The role of that row; none for a key the table does not hold.
inline KeyRole keyRole(int key) {
  const KeyRow *row = keyRow(key);
  return row ? row->role : KeyRole::none;
}
// The first key of the table with the role (and way): the one the game
// plays for it, an arrow rather than its keypad partner. -1 when there is
// none.
int keyFor(KeyRole role, int way = 0);
// The editor's role of a key (as keyRow takes it), with Ctrl held or not:
// none for a key without a row, and for a key that wants Ctrl without it.
inline EditRole editRole(int key, bool ctrl) {
  const KeyRow *row = keyRow(key);
  if (!row || (row->editNeedsCtrl && !ctrl)) return EditRole::none;
  return row->edit;
}

// The key of a value of readkey() (scancode << 8 | character), with
// KEY_SHIFTED added when Shift was held as it was pressed. For a letter the
// character tells, since the library fixes it when the key goes down:
// `shifts` (key_shifts) is only read later, and a quick Shift+U has often
// let go of Shift by then. Caps Lock turns a letter's case the other way.
int playKey(int value, int shifts);
// Whether Ctrl was held for that value of readkey(): for a letter the
// character tells (a control character), as for Shift.
bool controlHeld(int value, int shifts);

#endif
