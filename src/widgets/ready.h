// A hook for the tests that drive the game's real window. When the
// environment variable ISOBOX_READY_FD names an open file descriptor, each
// wait for the player begins by writing one line, "ready SCREEN", to it:
// the screen's last frame is shown and the keys typed before it have been
// dropped, so a key sent after the line is the wait's own and never lost.
// Without the variable nothing is written and nothing changes.
//
// The screens: "menu", "play" (a turn waits for a key), "thinking" (the
// same, with a hint being searched), "notice" (a line of the coach came
// while the turn waited: no key was read, so a driver waiting for a key's
// turn must pass over it), "walk" (a key of a walk to a clicked cell has
// been shown, and a key now stops the walk after it), "outcome", "help"
// and "unplayable".
#ifndef ISOBOX_WIDGETS_READY_H
#define ISOBOX_WIDGETS_READY_H

void announceReady(const char *screen);

#endif
