/*
 * Picks the whole-number enlargement for a window or a full screen and the spot where the picture
 * goes. Both choosers rest on largestScale, which tries factors upwards through fits, and report
 * whether a requested factor had to give way. All of it is plain arithmetic on the sizes passed
 * in.
 */
#include "shell/display.h"

#include <algorithm>

namespace {

bool fits(int scale, int w, int h) { return scale * gameWidth <= w && scale * gameHeight <= h; }

}  // namespace

int largestScale(int w, int h) {
  int scale = minScale;
  while (scale < maxScale && fits(scale + 1, w, h)) scale++;
  return scale;
}

ScaleChoice windowScale(int requested, int desktopW, int desktopH) {
  if (requested == scaleNotGiven) return {1, false};
  const bool known = desktopW > 0 && desktopH > 0;
  // On a 1920 x 1080 desktop 1880 x 1000 remain, so a picture of 640 x 480 gets factor 2.
  if (requested == scaleAuto) return {known ? largestScale(desktopW - frameRoomX, desktopH - frameRoomY) : 1, false};
  // A factor asked for by name may use the whole desktop: the player knows
  // his screen better than the frame room guesses it.
  if (!known || fits(requested, desktopW, desktopH)) return {requested, false};
  return {largestScale(desktopW, desktopH), true};
}

ScaleChoice fullScreenScale(int requested, int screenW, int screenH) {
  // scaleNotGiven and scaleAuto both lie below minScale, so this one comparison sends them to the
  // largest factor, never marked as reduced.
  if (requested >= minScale && fits(requested, screenW, screenH)) return {requested, false};
  return {largestScale(screenW, screenH), requested >= minScale};
}

std::string reducedScaleNotice(int requested, int used, int w, int h, const char *what) {
  return "--scale " + std::to_string(requested) + " does not fit the " + std::to_string(w) + "x" + std::to_string(h) +
         " " + what + "; playing at --scale " + std::to_string(used);
}

Placement centred(int screenW, int screenH, int scale) {
  Placement p;
  p.scale = scale;
  // A picture larger than the screen would give a negative offset; it starts at 0 instead.
  p.x = std::max(0, (screenW - gameWidth * scale) / 2);
  p.y = std::max(0, (screenH - gameHeight * scale) / 2);
  return p;
}
