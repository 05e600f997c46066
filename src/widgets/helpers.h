// Outlined text and the waits shared by the screens.
#ifndef ISOBOX_WIDGETS_HELPERS_H
#define ISOBOX_WIDGETS_HELPERS_H

#include <allegro.h>

#include <string>
#include <vector>

// Where a text stands relative to its x coordinate.
enum justify {
  JUSTIFY_LEFT = 0,    // starts at x
  JUSTIFY_CENTRE = 1,  // centred on x
  JUSTIFY_RIGHT = 2    // ends at x
};

// Text in `color` at (x, y) with `outlineColor` copies on its four diagonal
// neighbours. y is the top of the text. Draws nothing for a null text or font.
void outlineTextOut(BITMAP *target, const FONT *font, const char *text, int x, int y, long color,
                    long outlineColor, justify alignment);

// As outlineTextOut, with a second outlined copy one pixel right and down
// underneath as a shadow.
void shadOutlineTextOut(BITMAP *target, const FONT *font, const char *text, int x, int y,
                        long color, long outlineColor, justify alignment);

// The text as it fits `width` pixels in `font`: whole when it does, else
// cut short, blanks at the cut dropped, with "..." after it.
std::string fittedText(const FONT *font, const std::string &text, int width);

// The words of `text` on as many lines of at most `width` pixels in `font`
// as it takes, but at most `most`; what does not fit them (a word wider
// than a line, too) is cut short with "...".
std::vector<std::string> wrappedText(const FONT *font, const std::string &text, int width, size_t most);

// A filled polygon of `count` corners (x, y pairs in `points`) outlined and
// shadowed as shadOutlineTextOut outlines and shadows a text: copies in
// `outlineColor` one pixel off on the diagonals and two off right and down,
// then the shape in `color`.
void shadOutlinePolygon(BITMAP *target, int count, const int *points, int color, int outlineColor);

// text_mode(-1): the library's old global text mode made transparent, as the
// state-based text calls of the screens expect.
void transparentTextMode();

// What a wait does on every pass that finds nothing to do: it gives the
// processor up until the next key or mouse event (widgets/input.h), or for
// a millisecond when the drivers must be polled, so that the game rests
// while the player thinks and still sees a key or a click at once.
void restAMoment();

// What each pass of a wait does before it rests. A wait for the player is
// where the game is inside neither the library nor a save, so the start-up
// hands the check for a stop request in here (shell/stopsignals.h) as soon
// as it has taken the stop signals; the tools and the headless tests ask
// for none. Null checks nothing.
void checkOnEveryWait(void (*check)());

// Waits. They poll the mouse on every pass when mousePolling is set, and a
// press counts whether the loop saw the button down or only the click
// input watch (widgets/input.h) caught it.
void waitKey();         // for a new key; keys typed before are dropped, the key is consumed
void waitMouse();       // for all mouse buttons up, then for one to go down
void waitKeyOrMouse();  // for the buttons up, then a new key or a new button press
// As waitKeyOrMouse, and tells what ended the wait: the key as readkey gives
// it, or 0 for a mouse button.
int waitKeyOrMouseInput();
// The same waits for a screen whose name is announced to the tests' ready
// hook (widgets/ready.h) once the wait has begun.
void waitKeyOrMouse(const char *screen);
int waitKeyOrMouseInput(const char *screen);

#endif
