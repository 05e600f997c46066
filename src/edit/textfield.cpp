#include "edit/textfield.h"

#include <allegro.h>

TextField::TextField(const std::string &text, size_t limit) : text_(text.substr(0, limit)), limit_(limit) {}

TextField::Outcome TextField::press(int value) {
  const int key = (value >> 8) & 0xff, c = value & 0xff;
  if (key == KEY_ENTER || key == KEY_ENTER_PAD) return kept;
  if (key == KEY_ESC) return dropped;
  if (key == KEY_BACKSPACE) {
    if (!text_.empty()) text_.pop_back();
    return typing;
  }
  // Printable ASCII only: the font has no other letters, and a name
  // stays one line a player can type again.
  if (c >= 0x20 && c < 0x7F && text_.size() < limit_) text_ += static_cast<char>(c);
  return typing;
}
