#include "widgets/menu.h"

#include "sound/sink.h"
#include "widgets/helpers.h"
#include "widgets/ready.h"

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
      selected(0),
      firstShown(0) {}

Menu::~Menu() = default;

namespace {

// The arrows that tell of entries out of sight: triangles this wide and high,
// this far outside the bar of the first or last entry shown.
const int arrowWidth = 16, arrowHeight = 8, arrowGap = 8;
// Below the arrow its outline and shadow take two more lines.
const int arrowShadow = 2;

}  // namespace

int Menu::shownCount() const {
  if (target == nullptr || itemFont == nullptr || lineSpacing <= 0 || itemCount <= 0) return itemCount;
  const int th = text_height(itemFont);
  if (itemY + (itemCount - 1) * lineSpacing + th <= target->h) return itemCount;
  // The bar of entry r - 1 of the window ends at barBottom(r - 1).
  const int barBottom0 = itemY + th / 2 + barHeight / 2;
  const int room = target->h - 1 - arrowShadow - arrowHeight / 2 - arrowGap - barBottom0;
  const int rows = room < 0 ? 1 : room / lineSpacing + 1;
  return rows < 1 ? 1 : (rows > itemCount ? itemCount : rows);
}

void Menu::followHighlight(int shown) {
  if (shown >= itemCount) {
    firstShown = 0;
    return;
  }
  if (selected >= 0 && selected < itemCount) {
    if (selected < firstShown) firstShown = selected;
    if (selected >= firstShown + shown) firstShown = selected - shown + 1;
  }
  if (firstShown > itemCount - shown) firstShown = itemCount - shown;
  if (firstShown < 0) firstShown = 0;
}

void Menu::drawArrow(int centreY, bool up) const {
  const int half = arrowHeight / 2, tipY = up ? centreY - half : centreY + half,
            baseY = up ? centreY + half : centreY - half;
  const int points[6] = {itemX - arrowWidth / 2, baseY, itemX + arrowWidth / 2, baseY, itemX, tipY};
  shadOutlinePolygon(target, 3, points, itemColor, outlineColor);
}

void Menu::redrawMenu() {
  transparentTextMode();
  if (target != nullptr) {
    if (clearFirst) clear_bitmap(target);
    if (titleFont != nullptr) {
      textout_centre_ex(target, titleFont, title.c_str(), titleX, titleY, titleColor, -1);
    }
    if (items != nullptr && itemFont != nullptr) {
      const int th = text_height(itemFont);
      const int shown = shownCount();
      followHighlight(shown);
      for (int i = firstShown; i < firstShown + shown; ++i) {
        const int y = itemY + (i - firstShown) * lineSpacing;
        if (i == selected) {
          rectfill(target, itemX - barWidth / 2, y + th / 2 - barHeight / 2, itemX + barWidth / 2,
                   y + th / 2 + barHeight / 2, barColor);
        }
        shadOutlineTextOut(target, itemFont, items[i].c_str(), itemX, y, itemColor, outlineColor,
                           JUSTIFY_CENTRE);
        if (drawNote) drawNote(target, i, y);
      }
      if (firstShown > 0) drawArrow(itemY + th / 2 - barHeight / 2 - arrowGap, true);
      if (firstShown + shown < itemCount)
        drawArrow(itemY + (shown - 1) * lineSpacing + th / 2 + barHeight / 2 + arrowGap, false);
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
    announceReady("menu");
    while (!keypressed()) restAMoment();
    const int k = readkey() >> 8;
    if (k == KEY_UP || k == KEY_DOWN) {
      const int was = selected;
      step(k == KEY_UP ? -1 : +1);
      if (selected != was) sound::play(SoundEvent{SoundEvent::MenuMoved});
    } else {
      key = static_cast<char>(k);
      break;
    }
  }
  return selected;
}
