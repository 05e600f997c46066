#include "widgets/helpers.h"

#include "resources/catalogue.h"
#include "widgets/input.h"
#include "widgets/ready.h"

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
  while (mouse_b != 0) {
    restAMoment();
    pollIfNeeded();
  }
}

// A button is down, or a press was caught since `seen` was read: a tap
// that came and went between two looks counts as much as a held press.
bool pressedSince(uint32_t seen) { return mouse_b != 0 || pressesCaught() != seen; }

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

std::string fittedText(const FONT *font, const std::string &text, int width) {
  if (font == nullptr) return text;
  auto wide = [font](const std::string &s) { return text_length(font, s.c_str()); };
  if (wide(text) <= width) return text;
  std::string cut = text;
  while (!cut.empty() && wide(cut + "...") > width) cut.pop_back();
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + "...";
}

std::vector<std::string> wrappedText(const FONT *font, const std::string &text, int width, size_t most) {
  auto wide = [font](const std::string &s) { return font ? text_length(font, s.c_str()) : 0; };
  std::vector<std::string> lines(1);
  size_t at = 0;
  bool cut = false;
  while (at < text.size() && !cut) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
    if (wide(joined) <= width) {
      lines.back() = joined;
    } else if (!lines.back().empty() && lines.size() < most && wide(word) <= width) {
      lines.push_back(word);
    } else {
      lines.back() = joined;
      cut = true;
    }
  }
  if (cut) lines.back() = fittedText(font, lines.back(), width);
  return lines;
}

void shadOutlinePolygon(BITMAP *target, int count, const int *points, int color, int outlineColor) {
  static const int edge[7][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 2}};
  if (target == nullptr || count < 3 || count > 8) return;
  int moved[16];
  for (const auto &d : edge) {
    for (int i = 0; i < count; i++) {
      moved[2 * i] = points[2 * i] + d[0];
      moved[2 * i + 1] = points[2 * i + 1] + d[1];
    }
    polygon(target, count, moved, outlineColor);
  }
  for (int i = 0; i < 2 * count; i++) moved[i] = points[i];
  polygon(target, count, moved, color);
}

namespace {

void (*everyWait)() = nullptr;

}  // namespace

void checkOnEveryWait(void (*check)()) { everyWait = check; }

void restAMoment() {
  // Every wait for the player rests here, outside the library and outside
  // any save: where a SIGINT or SIGTERM takes effect.
  if (everyWait) everyWait();
  // A driver that must be polled tells of nothing between two polls: look
  // again in a millisecond. Otherwise sleep until the input thread tells of
  // a key or the mouse; the limit is a frame's worth at most, should an
  // event ever pass unannounced.
  if (mousePolling || keyboard_needs_poll())
    rest(1);
  else
    restUntilInput(10);
}

void waitKey() {
  clear_keybuf();
  while (!keypressed()) restAMoment();
  clear_keybuf();
}

void waitMouse() {
  // In polling mode mouse_b holds whatever the last poll saw; without a fresh
  // look a button held since then would pass for released.
  pollIfNeeded();
  waitButtonsUp();
  const uint32_t seen = pressesCaught();
  while (!pressedSince(seen)) {
    restAMoment();
    pollIfNeeded();
  }
}

void waitKeyOrMouse() { waitKeyOrMouseInput(nullptr); }
void waitKeyOrMouse(const char *screen) { waitKeyOrMouseInput(screen); }
int waitKeyOrMouseInput() { return waitKeyOrMouseInput(nullptr); }

int waitKeyOrMouseInput(const char *screen) {
  // A press that is still held (the click that led to this screen) must not
  // end the wait, and neither must keys typed before it.
  pollIfNeeded();
  waitButtonsUp();
  clear_keybuf();
  const uint32_t seen = pressesCaught();
  if (screen) announceReady(screen);
  while (!pressedSince(seen) && !keypressed()) {
    restAMoment();
    pollIfNeeded();
  }
  const int key = keypressed() ? readkey() : 0;
  clear_keybuf();
  return key;
}
