// The game's picture on the screen: every picture is composed at 640 x 480
// and shown enlarged by a whole factor, pixel for pixel (no blur), centred
// on black when the screen is larger still; the mouse is read back in the
// picture's own pixels. The widgets, the play loop and the start-up all show
// pictures and read the mouse through this; which factor a screen gets is
// the start-up's choice (shell/display.h).
#ifndef ISOBOX_WIDGETS_PICTURE_H
#define ISOBOX_WIDGETS_PICTURE_H

#include <allegro.h>

// The size every picture of the game is composed at.
const int gameWidth = 640;
const int gameHeight = 480;

// Where the enlarged picture lies on the screen: its factor and its top
// left corner in screen pixels.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
  bool operator==(const Placement &o) const { return scale == o.scale && x == o.x && y == o.y; }
};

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
