#include "widgets/button.h"

#include "widgets/picture.h"

Button::Button(int id, int x1, int y1, int x2, int y2, BITMAP *sprite, BITMAP *spriteHl)
    : id(id), x1(x1), y1(y1), x2(x2), y2(y2), sprite(sprite), spriteHl(spriteHl) {}

bool Button::inside(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }

void Button::draw(BITMAP *target, char highlighted) const {
  BITMAP *image = highlighted ? spriteHl : sprite;
  if (target == nullptr || image == nullptr) return;
  draw_sprite(target, image, x1, y1);
}

ButtonList::~ButtonList() {
  for (Button *button : buttons) delete button;
}

void ButtonList::draw(BITMAP *target, char highlight) const {
  // One reading of the pointer, so a move during the loop cannot light two
  // buttons that were never under the pointer at the same time.
  const int mx = gameMouseX();
  const int my = gameMouseY();
  for (const Button *button : buttons) {
    if (button == nullptr) continue;
    button->draw(target, highlight != 0 && button->inside(mx, my));
  }
}

int ButtonList::mouseOverButton() const { return buttonAt(gameMouseX(), gameMouseY()); }

int ButtonList::buttonAt(int x, int y) const {
  for (const Button *button : buttons) {
    if (button != nullptr && button->inside(x, y)) return button->id;
  }
  return -1;
}
