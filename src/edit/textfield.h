// The editor's one-line text field, without a screen: the text being typed
// for the level's name or hint, held to what a level text holds. The
// editor's loop hands it every key; Enter keeps the text and Escape drops
// it.
#ifndef ISOBOX_EDIT_TEXTFIELD_H
#define ISOBOX_EDIT_TEXTFIELD_H

#include <cstddef>
#include <string>

class TextField {
 public:
  enum Outcome { typing, kept, dropped };

  // Starts with `text`, cut to `limit` bytes.
  TextField(const std::string &text, size_t limit);

  // One key as readkey gives it (scancode << 8 | character): a printable
  // character is added while there is room, Backspace takes the last one
  // back, Enter keeps the text, Escape drops it; anything else is passed
  // over.
  Outcome press(int value);

  const std::string &text() const { return text_; }
  size_t limit() const { return limit_; }

 private:
  std::string text_;
  size_t limit_;
};

#endif
