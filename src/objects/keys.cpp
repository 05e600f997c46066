#include "objects/keys.h"

#include <allegro.h>

#include <array>

namespace keysDetail {

using R = KeyRole;

// Each arrow walks an eighth of a turn clockwise from where it points:
// LEFT up and to the left, UP up and to the right, and so on; its keypad
// partner stands in that corner of the square of keypad keys 8 9 over 5 6.
// The level tool names a few keys that mean nothing, so that a designer
// can see that they still take a turn.
constexpr KeyRow rows[] = {
    {KEY_LEFT, "LEFT", "Arrow keys", R::walk, 0},
    {KEY_UP, "UP", "Arrow keys", R::walk, 1},
    {KEY_RIGHT, "RIGHT", "Arrow keys", R::walk, 2},
    {KEY_DOWN, "DOWN", "Arrow keys", R::walk, 3},
    {KEY_SPACE, "SPACE", "Space", R::action, 0},
    {KEY_R, "R", "R", R::restart, 0},
    {KEY_Z, "Z", "Z", R::camera, -1},
    {KEY_X, "X", "X", R::camera, 1},
    {KEY_ESC, "ESC", "Escape", R::giveUp, 0},
    {KEY_U, "U", "U", R::undo, 0},
    {KEY_U | KEY_SHIFTED, "SHIFT+U", "Shift+U", R::redo, 0},
    {KEY_BACKSPACE, "BACKSPACE", nullptr, R::undo, 0},
    {KEY_8_PAD, "8_PAD", nullptr, R::walk, 0},
    {KEY_9_PAD, "9_PAD", nullptr, R::walk, 1},
    {KEY_6_PAD, "6_PAD", nullptr, R::walk, 2},
    {KEY_5_PAD, "5_PAD", nullptr, R::walk, 3},
    {KEY_0_PAD, "0_PAD", nullptr, R::action, 0},
    {KEY_1_PAD, "1_PAD", nullptr, R::none, 0},
    {KEY_2_PAD, "2_PAD", nullptr, R::none, 0},
    {KEY_3_PAD, "3_PAD", nullptr, R::none, 0},
    {KEY_4_PAD, "4_PAD", nullptr, R::none, 0},
    {KEY_7_PAD, "7_PAD", nullptr, R::none, 0},
    {KEY_ENTER, "ENTER", nullptr, R::none, 0},
    {KEY_TAB, "TAB", nullptr, R::none, 0},
    {KEY_S, "S", nullptr, R::none, 0},
    {KEY_W, "W", nullptr, R::none, 0},
    {KEY_D, "D", nullptr, R::none, 0},
    {KEY_F1, "F1", "F1", R::help, 0},
    {KEY_H, "H", "H", R::hint, 0},
    {KEY_M, "M", "M", R::sound, 0},
    {KEY_A, "A", "A", R::animation, 0},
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
