#include "widgets/menu.h"

#include "widgets/helpers.h"

Menu::Menu()
    : items(nullptr),
      itemCount(0),
      target(nullptr),
      itemFont(nullptr),
      titleFont(nullptr),
      clearFirst(false),
      onRedraw(nullptr),
      itemX(0),
      itemY(0),
      titleX(0),
      titleY(0),
      lineSpacing(0),
      barWidth(0),
      barHeight(0),
      barColor(0),
      itemColor(0),
      outlineColor(0),
      titleColor(0),
      selected(0) {}

Menu::~Menu() = default;

void Menu::redrawMenu() {
  transparentTextMode();
  if (target != nullptr) {
    if (clearFirst) clear_bitmap(target);
    if (titleFont != nullptr) {
      textout_centre_ex(target, titleFont, title.c_str(), titleX, titleY, titleColor, -1);
    }
    if (items != nullptr && itemFont != nullptr) {
      const int th = text_height(itemFont);
      for (int i = 0; i < itemCount; ++i) {
        const int y = itemY + i * lineSpacing;
        if (i == selected) {
          rectfill(target, itemX - barWidth / 2, y + th / 2 - barHeight / 2, itemX + barWidth / 2,
                   y + th / 2 + barHeight / 2, barColor);
        }
        shadOutlineTextOut(target, itemFont, items[i].c_str(), itemX, y, itemColor, outlineColor,
                           JUSTIFY_CENTRE);
        if (drawNote) drawNote(target, i, y);
      }
    }
    if (drawFooter) drawFooter(target);
  }
  if (onRedraw != nullptr) onRedraw();
}

bool Menu::isSpacer(int i) const { return items[i].empty(); }

// Moves the highlight one entry up (-1) or down (+1), wrapping around and
// passing over spacers. A highlight outside the list comes back in from the
// end it moves toward. A list of nothing but spacers leaves it where it was,
// rather than searching for ever.
void Menu::step(int delta) {
  if (items == nullptr || itemCount <= 0) return;
  const int start = selected;
  for (int tries = 0; tries < itemCount; ++tries) {
    selected += delta;
    if (selected < 0 || selected >= itemCount) selected = delta < 0 ? itemCount - 1 : 0;
    if (!isSpacer(selected)) return;
  }
  selected = start;
}

int Menu::menuChoose(char &key) {
  for (;;) {
    redrawMenu();
    while (!keypressed()) restAMoment();
    const int k = readkey() >> 8;
    if (k == KEY_UP) {
      step(-1);
    } else if (k == KEY_DOWN) {
      step(+1);
    } else {
      key = static_cast<char>(k);
      break;
    }
  }
  return selected;
}
