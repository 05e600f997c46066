#include "objects/keys.h"

#include <allegro.h>

#include <array>

namespace keysDetail {

using R = KeyRole;
using E = EditRole;

// Each arrow walks an eighth of a turn clockwise from where it points:
// LEFT up and to the left, UP up and to the right, and so on; its keypad
// partner stands in that corner of the square of keypad keys 8 9 over 5 6.
// The level tool names a few keys that mean nothing, so that a designer
// can see that they still take a turn. The editor moves its cursor with
// the walk keys and places with the action keys, so that hands stay where
// they play.
constexpr KeyRow rows[] = {
    {KEY_LEFT, "LEFT", "Arrow keys", R::walk, 0, E::cursor, 0, "Arrow keys"},
    {KEY_UP, "UP", "Arrow keys", R::walk, 1, E::cursor, 1, "Arrow keys"},
    {KEY_RIGHT, "RIGHT", "Arrow keys", R::walk, 2, E::cursor, 2, "Arrow keys"},
    {KEY_DOWN, "DOWN", "Arrow keys", R::walk, 3, E::cursor, 3, "Arrow keys"},
    {KEY_SPACE, "SPACE", "Space", R::action, 0, E::place, 0, "Space"},
    {KEY_R, "R", "R", R::restart, 0},
    {KEY_Z, "Z", "Z", R::camera, -1, E::camera, -1, "Z"},
    {KEY_X, "X", "X", R::camera, 1, E::camera, 1, "X"},
    {KEY_ESC, "ESC", "Escape", R::giveUp, 0, E::leave, 0, "Escape"},
    {KEY_U, "U", "U", R::undo, 0, E::undo, 0, "U"},
    {KEY_U | KEY_SHIFTED, "SHIFT+U", "Shift+U", R::redo, 0, E::redo, 0, "Shift+U"},
    {KEY_BACKSPACE, "BACKSPACE", nullptr, R::undo, 0, E::undo, 0, "Backspace"},
    {KEY_8_PAD, "8_PAD", nullptr, R::walk, 0, E::cursor, 0},
    {KEY_9_PAD, "9_PAD", nullptr, R::walk, 1, E::cursor, 1},
    {KEY_6_PAD, "6_PAD", nullptr, R::walk, 2, E::cursor, 2},
    {KEY_5_PAD, "5_PAD", nullptr, R::walk, 3, E::cursor, 3},
    {KEY_0_PAD, "0_PAD", nullptr, R::action, 0, E::place, 0},
    {KEY_1_PAD, "1_PAD", nullptr, R::none, 0},
    {KEY_2_PAD, "2_PAD", nullptr, R::none, 0},
    {KEY_3_PAD, "3_PAD", nullptr, R::none, 0},
    {KEY_4_PAD, "4_PAD", nullptr, R::none, 0},
    {KEY_7_PAD, "7_PAD", nullptr, R::none, 0},
    {KEY_ENTER, "ENTER", nullptr, R::none, 0, E::play, 0, "Enter"},
    {KEY_TAB, "TAB", nullptr, R::none, 0, E::turnStairs, 0, "Tab"},
    {KEY_S, "S", nullptr, R::none, 0, E::save, 0, "Ctrl+S", true},
    {KEY_W, "W", nullptr, R::none, 0},
    {KEY_D, "D", nullptr, R::none, 0},
    {KEY_F1, "F1", "F1", R::help, 0, E::help, 0, "F1"},
    {KEY_H, "H", "H", R::hint, 0},
    {KEY_M, "M", "M", R::sound, 0},
    {KEY_A, "A", "A", R::animation, 0},
    // The editor's own, and E of the menu.
    {KEY_E, "E", "E", R::editLevel, 0},
    {KEY_ENTER_PAD, "ENTER_PAD", nullptr, R::editor, 0, E::play, 0},
    {KEY_PGUP, "PGUP", nullptr, R::editor, 0, E::layer, 1, "Page Up"},
    {KEY_PGDN, "PGDN", nullptr, R::editor, 0, E::layer, -1, "Page Down"},
    {KEY_HOME, "HOME", nullptr, R::editor, 0, E::toFigure, 0, "Home"},
    {KEY_DEL, "DEL", nullptr, R::editor, 0, E::remove, 0, "Delete"},
    {KEY_1, "1", nullptr, R::editor, 0, E::piece, 1, "1"},
    {KEY_2, "2", nullptr, R::editor, 0, E::piece, 2, "2"},
    {KEY_3, "3", nullptr, R::editor, 0, E::piece, 3, "3"},
    {KEY_4, "4", nullptr, R::editor, 0, E::piece, 4, "4"},
    {KEY_5, "5", nullptr, R::editor, 0, E::piece, 5, "5"},
    {KEY_PLUS_PAD, "PLUS_PAD", nullptr, R::editor, 0, E::resize, 1, "+"},
    {KEY_MINUS_PAD, "MINUS_PAD", nullptr, R::editor, 0, E::resize, -1, "-"},
    {KEY_CLOSEBRACE, "CLOSEBRACE", nullptr, R::editor, 0, E::resize, 1, "]"},
    {KEY_OPENBRACE, "OPENBRACE", nullptr, R::editor, 0, E::resize, -1, "["},
    {KEY_N, "N", nullptr, R::editor, 0, E::name, 0, "N"},
    {KEY_I, "I", nullptr, R::editor, 0, E::hint, 0, "I"},
    {KEY_F2, "F2", nullptr, R::editor, 0, E::save, 0, "F2"},
};
constexpr size_t rowCount = sizeof rows / sizeof rows[0];

constexpr std::array<uint8_t, 2 * KEY_SHIFTED> rowOfKey = [] {
  std::array<uint8_t, 2 * KEY_SHIFTED> index{};
  for (size_t i = 0; i < rowCount; i++) index[static_cast<size_t>(rows[i].key)] = static_cast<uint8_t>(i + 1);
  for (size_t key = 0; key < KEY_SHIFTED; key++)
    if (index[key | KEY_SHIFTED] == 0) index[key | KEY_SHIFTED] = index[key];
  return index;
}();
static_assert(rowCount < 255, "a row's index plus one must fit the index");

}  // namespace keysDetail

KeyRows keyTable() { return KeyRows{keysDetail::rows, keysDetail::rowCount}; }

int keyFor(KeyRole role, int way) {
  for (const KeyRow &k : keyTable())
    if (k.role == role && k.way == way) return k.key;
  return -1;
}

int playKey(int value, int shifts) {
  const int key = (value >> 8) & 0xff;
  const int c = value & 0xff;
  bool shifted = (shifts & KB_SHIFT_FLAG) != 0;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    shifted = (c <= 'Z') != ((shifts & KB_CAPSLOCK_FLAG) != 0);
  return shifted ? key | KEY_SHIFTED : key;
}

bool controlHeld(int value, int shifts) {
  const int key = (value >> 8) & 0xff, c = value & 0xff;
  if (key >= KEY_A && key <= KEY_Z) return c >= 1 && c <= 26;
  return (shifts & KB_CTRL_FLAG) != 0;
}
