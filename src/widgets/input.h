// What the library's input thread reports, as it happens.
//
// Mouse presses: a loop that looks at mouse_b now and then misses a press
// whose release arrives before its next look (a touchpad's tap, or any
// click whose press and release the input thread reads in one go). The
// library tells mouse_callback of every change of the buttons, so the
// presses are counted there, and the waits and the play loop compare what
// was caught with what they had seen before.
//
// Rest: a wait with nothing to do sleeps until the input thread reports a
// key or a mouse event, so that the game costs next to nothing while the
// player thinks and still answers at once.
#ifndef ISOBOX_WIDGETS_INPUT_H
#define ISOBOX_WIDGETS_INPUT_H

#include <cstdint>

// Starts and stops watching through the library's mouse_callback and
// keyboard_lowlevel_callback (mouse and keyboard must be installed). Until
// then nothing is caught and a rest is a plain rest(1).
void watchInput();
void stopWatchingInput();
bool watchingInput();

// How many presses of any mouse button were caught so far.
uint32_t pressesCaught();

// The latest left click: the left button going down while no other button
// was held, with the pointer where it was then, in the library's pointer
// coordinates. serial counts them from 1; 0 means none yet.
struct LeftClick {
  uint32_t serial;
  int x, y;
};
LeftClick lastLeftClick();
// The same for the right button going down while no other was held.
LeftClick lastRightClick();

// A loop's view of the left clicks: what it has taken so far.
class ClickReader {
 public:
  // Clicks caught before this moment are not the reader's. Left clicks
  // unless another button's are named.
  explicit ClickReader(LeftClick (*caught)() = lastLeftClick) : caught_(caught) { skip(); }
  // Forgets every click caught up to now (a press that another wait
  // answered, a button held when a screen begins).
  void skip() { seen_ = caught_().serial; }
  // Whether a click waits to be taken.
  bool waiting() const { return caught_().serial != seen_; }
  // The latest click not taken yet. Clicks that came faster than the loop
  // looked count once, as a loop that saw them itself would have counted.
  bool take(LeftClick *click) {
    LeftClick c = caught_();
    if (c.serial == seen_) return false;
    seen_ = c.serial;
    *click = c;
    return true;
  }

 private:
  LeftClick (*caught_)();
  uint32_t seen_ = 0;
};

// After install_mouse the library's X11 mouse driver reads motion as steps
// from the window's centre for 26 rounds of its input thread (a quarter of
// a second on an idle machine, a round every 10 ms; longer on one whose
// cores are all busy), and only then follows the pointer to where it is;
// the library says nothing when that is done. Rests until the input thread
// has run 40 rounds, for a start that skips the pause that used to cover it
// (the window must be open and the mouse installed).
void restWhileTheMouseSettles();

// Sleeps until the input thread reports a key or mouse event, or `limitMs`
// pass. Right after an event it only rests a millisecond, since the library
// tells of a key before the key is in the buffer: the caller looks again
// soon. Without watching it is rest(1).
void restUntilInput(int limitMs);

#endif
