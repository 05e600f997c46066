// The enlargement the start-up chooses for the screen it opens: a window
// as large as asked for and the desktop allows, a full screen filled at
// the largest whole factor. How the picture is then shown enlarged, and
// the mouse read back, is widgets/picture.h.
#ifndef ISOBOX_SHELL_DISPLAY_H
#define ISOBOX_SHELL_DISPLAY_H

#include <string>

#include "widgets/picture.h"

// The enlargements offered.
const int minScale = 1;
const int maxScale = 6;

// What was asked for with --scale, besides a factor of its own.
const int scaleNotGiven = 0;
const int scaleAuto = -1;

// What a window leaves free on the desktop under --scale auto: room for its
// title bar and borders and for the desktop's own panels.
const int frameRoomX = 40;
const int frameRoomY = 80;

// The factor chosen for a screen, and whether a factor asked for was too
// large for it.
struct ScaleChoice {
  int scale = 1;
  bool reduced = false;
};

// The largest factor (from minScale to maxScale) whose picture fits w x h;
// minScale when not even the plain picture does.
int largestScale(int w, int h);

// The window's factor for a request (scaleNotGiven, scaleAuto or a factor)
// on a desktop of w x h (0 x 0 when its size is unknown). Plain -w is 1;
// auto is the largest whose window and frame room fit; a factor is used when
// its window fits the desktop, else the largest that does.
ScaleChoice windowScale(int requested, int desktopW, int desktopH);

// The factor for filling a full screen of w x h: the factor asked for when
// it fits, else (and when none or auto was asked for) the largest that fits.
ScaleChoice fullScreenScale(int requested, int screenW, int screenH);

// The line that tells the user the factor asked for did not fit.
std::string reducedScaleNotice(int requested, int used, int w, int h, const char *what);

// The picture enlarged by `scale`, centred on a screen of w x h.
Placement centred(int screenW, int screenH, int scale);

#endif
