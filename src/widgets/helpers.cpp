#include "widgets/helpers.h"

#include "shell/prepare.h"

void transparentTextMode() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  text_mode(-1);
#pragma GCC diagnostic pop
}

namespace {

void drawAligned(BITMAP *target, const FONT *font, const char *text, int x, int y, int color,
                 justify alignment) {
  switch (alignment) {
    case JUSTIFY_CENTRE:
      textout_centre_ex(target, font, text, x, y, color, -1);
      break;
    case JUSTIFY_RIGHT:
      textout_right_ex(target, font, text, x, y, color, -1);
      break;
    case JUSTIFY_LEFT:
    default:  // an unknown alignment falls back to the plainest one
      textout_ex(target, font, text, x, y, color, -1);
      break;
  }
}

void pollIfNeeded() {
  if (mousePolling) poll_mouse();
}

void waitButtonsUp() {
  while (mouse_b != 0) pollIfNeeded();
}

}  // namespace

void outlineTextOut(BITMAP *target, const FONT *font, const char *text, int x, int y, long color,
                    long outlineColor, justify alignment) {
  transparentTextMode();
  if (target == nullptr || font == nullptr || text == nullptr) return;
  const int outline = static_cast<int>(outlineColor);
  drawAligned(target, font, text, x - 1, y - 1, outline, alignment);
  drawAligned(target, font, text, x + 1, y - 1, outline, alignment);
  drawAligned(target, font, text, x - 1, y + 1, outline, alignment);
  drawAligned(target, font, text, x + 1, y + 1, outline, alignment);
  drawAligned(target, font, text, x, y, static_cast<int>(color), alignment);
}

void shadOutlineTextOut(BITMAP *target, const FONT *font, const char *text, int x, int y,
                        long color, long outlineColor, justify alignment) {
  outlineTextOut(target, font, text, x + 1, y + 1, color, outlineColor, alignment);
  outlineTextOut(target, font, text, x, y, color, outlineColor, alignment);
}

void waitKey() {
  clear_keybuf();
  while (!keypressed()) {
  }
  clear_keybuf();
}

void waitMouse() {
  // In polling mode mouse_b holds whatever the last poll saw; without a fresh
  // look a button held since then would pass for released.
  pollIfNeeded();
  waitButtonsUp();
  while (mouse_b == 0) pollIfNeeded();
}

void waitKeyOrMouse() { waitKeyOrMouseInput(); }

int waitKeyOrMouseInput() {
  // A press that is still held (the click that led to this screen) must not
  // end the wait, and neither must keys typed before it.
  pollIfNeeded();
  waitButtonsUp();
  clear_keybuf();
  while (mouse_b == 0 && !keypressed()) pollIfNeeded();
  const int key = keypressed() ? readkey() : 0;
  clear_keybuf();
  return key;
}
