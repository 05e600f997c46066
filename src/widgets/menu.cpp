#include "widgets/menu.h"

#include "resources/catalogue.h"
#include "sound/sink.h"
#include "widgets/helpers.h"
#include "widgets/input.h"
#include "widgets/picture.h"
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
      firstShown(0),
      homeEntry(-1),
      endEntry(-1) {}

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

int Menu::entryFrom(int from, int towards) const {
  if (items == nullptr || itemCount <= 0) return -1;
  if (from < 0) from = 0;
  if (from >= itemCount) from = itemCount - 1;
  for (int i = from; i >= 0 && i < itemCount; i += towards)
    if (!isSpacer(i)) return i;
  for (int i = from; i >= 0 && i < itemCount; i -= towards)
    if (!isSpacer(i)) return i;
  return -1;
}

void Menu::page(int screens) {
  const int to = entryFrom(selected + screens * shownCount(), screens < 0 ? -1 : 1);
  if (to >= 0) selected = to;
}

void Menu::home() {
  const int to = homeEntry >= 0 && homeEntry < itemCount ? homeEntry : entryFrom(0, 1);
  if (to >= 0) selected = to;
}

void Menu::end() {
  const int to = endEntry >= 0 && endEntry < itemCount ? endEntry : entryFrom(itemCount - 1, -1);
  if (to >= 0) selected = to;
}

int Menu::entryAt(int x, int y) const {
  if (items == nullptr || itemFont == nullptr || x < itemX - barWidth / 2 || x > itemX + barWidth / 2) return -1;
  const int th = text_height(itemFont), shown = shownCount();
  for (int i = firstShown; i < firstShown + shown && i < itemCount; ++i) {
    const int top = itemY + (i - firstShown) * lineSpacing + th / 2 - barHeight / 2;
    if (y >= top && y <= top + 2 * (barHeight / 2)) return isSpacer(i) ? -1 : i;
  }
  return -1;
}

int Menu::menuChoose(char &key) {
  // The menu's navigation keys stay here rather than in the table of keys:
  // that table is the keys of play, which the figure, the level tool and
  // the help read; these only move the highlight, as the cursor keys always
  // did, and never reach an attempt.
  ClickReader clicks;  // a press from before the menu is no choice
  int pointerAt = mouse_pos, wheel = mouse_z;
  bool pointerShown = false, announce = true;
  const auto moved = [this](int was) {
    if (selected != was) sound::play(SoundEvent{SoundEvent::MenuMoved});
  };
  int chosen = -1;
  for (;;) {
    redrawMenu();
    if (announce) announceReady("menu");
    announce = true;
    int k = -1;
    bool redraw = false;
    while (k < 0 && !redraw) {
      if (mousePolling) poll_mouse();
      const int was = selected;
      if (mouse_z != wheel) {
        // A notch away from the player (the wheel up) moves the highlight up.
        const int notches = mouse_z - wheel;
        wheel = mouse_z;
        for (int n = 0; n < (notches < 0 ? -notches : notches); n++) step(notches > 0 ? -1 : +1);
        moved(was);
        redraw = true;
        break;
      }
      if (mouse_pos != pointerAt) {
        pointerAt = mouse_pos;
        if (!pointerShown) {
          useGamePointer(mouseSprite);
          show_mouse(screen);
          pointerShown = true;
        }
        const int under = entryAt(gameMouseX(), gameMouseY());
        if (under >= 0 && under != selected) {
          selected = under;
          moved(was);
          redraw = true;
          announce = false;
          break;
        }
      }
      LeftClick click;
      if (clicks.take(&click)) {
        const Placement &shown = shownPlacement();
        chosen = entryAt(toGameX(shown, click.x), toGameY(shown, click.y));
        if (chosen >= 0) break;
      }
      // The pointer's motion and clicks come first: the library takes every
      // event in order, so the pointer has already moved as it did before
      // the key that is read now, and that motion is over once the key has
      // hidden the pointer.
      if (keypressed()) {
        k = readkey() >> 8;
        pointerAt = mouse_pos;
        break;
      }
      restAMoment();
    }
    if (chosen >= 0) {
      selected = chosen;
      key = static_cast<char>(KEY_ENTER);
      break;
    }
    if (redraw) continue;
    // A key hides the pointer, as in play; the next motion shows it again.
    if (pointerShown) {
      show_mouse(nullptr);
      pointerShown = false;
    }
    const int was = selected;
    if (k == KEY_UP || k == KEY_DOWN) {
      step(k == KEY_UP ? -1 : +1);
    } else if (k == KEY_PGUP || k == KEY_PGDN) {
      page(k == KEY_PGUP ? -1 : +1);
    } else if (k == KEY_HOME) {
      home();
    } else if (k == KEY_END) {
      end();
    } else {
      key = static_cast<char>(k);
      break;
    }
    moved(was);
  }
  if (pointerShown) show_mouse(nullptr);
  return selected;
}
