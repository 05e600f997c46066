// Image buttons that react to the mouse pointer.
#ifndef ISOBOX_WIDGETS_BUTTON_H
#define ISOBOX_WIDGETS_BUTTON_H

#include <allegro.h>

#include <cstddef>
#include <vector>

class Button {
 public:
  int id;            // handed back by the hit test
  int x1, y1;        // top-left of the hit rectangle, inclusive; the image is drawn here
  int x2, y2;        // bottom-right, inclusive
  BITMAP *sprite;    // normal image, not owned
  BITMAP *spriteHl;  // highlighted image, not owned

  Button(int id, int x1, int y1, int x2, int y2, BITMAP *sprite, BITMAP *spriteHl);

  bool inside(int x, int y) const;
  // Masked draw of the normal or the highlighted image at (x1, y1).
  void draw(BITMAP *target, char highlighted) const;
};

// An ordered list of buttons that owns them: drawn and hit-tested in the
// order they were appended, destroyed with the list.
class ButtonList {
 public:
  using iterator = std::vector<Button *>::iterator;
  using const_iterator = std::vector<Button *>::const_iterator;

  ButtonList() = default;
  ~ButtonList();
  ButtonList(const ButtonList &) = delete;
  ButtonList &operator=(const ButtonList &) = delete;

  // Takes ownership of the button.
  void push_back(Button *button) { buttons.push_back(button); }
  std::size_t size() const { return buttons.size(); }
  bool empty() const { return buttons.empty(); }
  Button *operator[](std::size_t i) const { return buttons[i]; }
  iterator begin() { return buttons.begin(); }
  iterator end() { return buttons.end(); }
  const_iterator begin() const { return buttons.begin(); }
  const_iterator end() const { return buttons.end(); }

  // Draws every button; with a non-zero flag each one under the mouse
  // pointer shows its highlighted image.
  void draw(BITMAP *target, char highlight) const;
  // The id of the first button under the mouse pointer, or -1.
  int mouseOverButton() const;
  // The id of the first button that holds the point, or -1.
  int buttonAt(int x, int y) const;

 private:
  std::vector<Button *> buttons;
};

#endif
