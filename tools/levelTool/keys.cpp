/*
 * Translates between key names and Allegro scancodes by linear search of one table, which the list
 * for the help text also walks. An entry added there is therefore accepted, printed and listed at
 * once. The shift state travels as the KEY_SHIFTED bit in the same int as the scancode.
 */
#include "levelTool/keys.h"

#include <allegro.h>
#include <cctype>

#include "play/attempt.h"

namespace levelTool {

namespace {

struct KeyName {
  const char *name;
  int code;
};

// The keys that mean something in play come first, then a few others that
// the figure ignores (they still count as a turn, as in the game).
const KeyName keyNames[] = {
    {"LEFT", KEY_LEFT},     {"UP", KEY_UP},         {"RIGHT", KEY_RIGHT},   {"DOWN", KEY_DOWN},
    {"SPACE", KEY_SPACE},   {"R", KEY_R},           {"Z", KEY_Z},           {"X", KEY_X},
    {"ESC", KEY_ESC},       {"U", KEY_U},           {"BACKSPACE", KEY_BACKSPACE},
    {"8_PAD", KEY_8_PAD},   {"9_PAD", KEY_9_PAD},   {"6_PAD", KEY_6_PAD},
    {"5_PAD", KEY_5_PAD},   {"0_PAD", KEY_0_PAD},   {"1_PAD", KEY_1_PAD},   {"2_PAD", KEY_2_PAD},
    {"3_PAD", KEY_3_PAD},   {"4_PAD", KEY_4_PAD},   {"7_PAD", KEY_7_PAD},   {"ENTER", KEY_ENTER},
    {"TAB", KEY_TAB},       {"A", KEY_A},           {"S", KEY_S},           {"W", KEY_W},
    {"D", KEY_D},
};

std::string upper(const std::string &s) {
  std::string u;
  for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

int keyFromName(const std::string &name) {
  std::string n = upper(name);
  int shift = 0;
  // SHIFT+ is taken off before KEY_, so "shift+key_u" gives U with the shift bit, while
  // "KEY_SHIFT+U" is cut to "SHIFT+U", matches no entry and gives -1.
  if (n.rfind("SHIFT+", 0) == 0) {
    shift = KEY_SHIFTED;
    n = n.substr(6);
  }
  if (n.rfind("KEY_", 0) == 0) n = n.substr(4);
  // An alias outside the table, so the help list does not show it.
  if (n == "ESCAPE") n = "ESC";
  for (const KeyName &k : keyNames)
    if (n == k.name) return k.code | shift;
  return -1;
}

std::string keyName(int key) {
  const std::string shift = (key & KEY_SHIFTED) ? "SHIFT+" : "";
  const int scancode = key & ~KEY_SHIFTED;
  for (const KeyName &k : keyNames)
    if (k.code == scancode) return shift + k.name;
  // For display only: keyFromName does not read the "#" form back.
  return shift + "#" + std::to_string(scancode);
}

std::string keyNameList() {
  std::string out;
  for (const KeyName &k : keyNames) {
    if (!out.empty()) out += ' ';
    out += k.name;
  }
  return out + " (each also as SHIFT+NAME, e.g. SHIFT+U)";
}

}  // namespace levelTool
