// The game's picture on screens larger than the one it is composed for:
// every picture is drawn at 640 x 480 and shown enlarged by a whole factor,
// pixel for pixel (no blur), centred on black when the screen is larger
// still; the mouse is read back in the picture's own pixels.
#ifndef ISOBOX_SHELL_DISPLAY_H
#define ISOBOX_SHELL_DISPLAY_H

#include <allegro.h>

#include <string>

// The size every picture of the game is composed at.
const int gameWidth = 640;
const int gameHeight = 480;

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

// Where the enlarged picture lies on the screen: its factor and its top
// left corner in screen pixels.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
  bool operator==(const Placement &o) const { return scale == o.scale && x == o.x && y == o.y; }
};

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

// A screen pixel in the picture's pixels. On the black borders around the
// picture the result lies outside 0..639 and 0..479.
int toGameX(const Placement &p, int screenX);
int toGameY(const Placement &p, int screenY);

// Where the picture is shown; set when the graphics mode opens, for the
// whole run. Until then it is the plain picture at the origin.
void showAt(const Placement &p);
const Placement &shownPlacement();

// Copies `picture` enlarged `scale` times, each pixel to a square of
// scale x scale pixels, into `target` with its top left corner at (x, y).
// The target may be the screen. Draws nothing and returns false unless
// both are of one colour depth and the enlarged picture lies wholly inside
// the target.
bool enlargeInto(BITMAP *picture, BITMAP *target, int scale, int x, int y);

// Puts the composed picture on the screen where it is shown; at the plain
// placement that is one blit of the whole screen. The caller holds the
// screen (acquire_screen) and keeps the mouse pointer out of the way.
void showPicture(BITMAP *picture);

// The mouse position in the picture's pixels.
int gameMouseX();
int gameMouseY();

// The pointer image as the screen shows it: `sprite` itself at scale 1,
// else a copy enlarged with the picture, made once and kept until
// releaseDisplay.
BITMAP *shownPointer(BITMAP *sprite);
// Makes that image the library's mouse pointer, with its tip on the
// pointer's position.
void useGamePointer(BITMAP *sprite);

// Frees the enlarged pointer.
void releaseDisplay();

#endif
