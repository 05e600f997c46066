#include "levelTool/keys.h"

#include <cctype>

#include "objects/keys.h"

namespace levelTool {

namespace {

// The tool names the keys of the table as they are, and Shift as a
// "SHIFT+" in front of any of them. It plays without a screen or sound, so
// it has no help to show, no coach to ask, nothing to silence, nothing
// that moves and no editor.
bool toolNames(const KeyRow &k) {
  return (k.key & KEY_SHIFTED) == 0 && k.role != KeyRole::help && k.role != KeyRole::hint &&
         k.role != KeyRole::sound && k.role != KeyRole::animation && k.role != KeyRole::editLevel &&
         k.role != KeyRole::editor;
}

std::string upper(const std::string &s) {
  std::string u;
  for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

int keyFromName(const std::string &name) {
  std::string n = upper(name);
  int shift = 0;
  if (n.rfind("SHIFT+", 0) == 0) {
    shift = KEY_SHIFTED;
    n = n.substr(6);
  }
  if (n.rfind("KEY_", 0) == 0) n = n.substr(4);
  if (n == "ESCAPE") n = "ESC";
  for (const KeyRow &k : keyTable())
    if (toolNames(k) && n == k.name) return k.key | shift;
  return -1;
}

std::string keyName(int key) {
  const std::string shift = (key & KEY_SHIFTED) ? "SHIFT+" : "";
  const int scancode = key & ~KEY_SHIFTED;
  for (const KeyRow &k : keyTable())
    if (toolNames(k) && k.key == scancode) return shift + k.name;
  return shift + "#" + std::to_string(scancode);
}

std::string keyNameList() {
  std::string out;
  for (const KeyRow &k : keyTable()) {
    if (!toolNames(k)) continue;
    if (!out.empty()) out += ' ';
    out += k.name;
  }
  return out + " (each also as SHIFT+NAME, e.g. SHIFT+U)";
}

}  // namespace levelTool
