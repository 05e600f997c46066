// Key names of the level tool: the names a designer types on the command
// line, read from the game's table of keys (objects/keys.h).
#ifndef ISOBOX_TOOLS_LEVELTOOL_KEYS_H
#define ISOBOX_TOOLS_LEVELTOOL_KEYS_H

#include <string>

namespace levelTool {

// The key for a name such as "LEFT", "KEY_LEFT", "left" or "8_PAD": its
// scancode, with KEY_SHIFTED added for a "SHIFT+" in front ("SHIFT+U" is
// the redo key); -1 for a name the tool does not know.
int keyFromName(const std::string &name);
// The canonical name of a key ("LEFT", "SHIFT+U"), or "#<code>" for an
// unnamed one.
std::string keyName(int key);
// Every accepted name, separated by blanks, for the help text.
std::string keyNameList();

}  // namespace levelTool

#endif
