// A hook for the tests: caps on the positions the coach's searches may
// store, so that a test can make the fewest-moves search give up on a
// small board while the quick search still finds its way, without
// touching the player's limits.
#ifndef ISOBOX_PLAY_COACHHOOK_H
#define ISOBOX_PLAY_COACHHOOK_H

#include "play/coach.h"

// Before the first question: each search stops (LIMIT_REACHED) once it has
// stored that many positions.
void capCoachSearches(Coach &coach, long fewestMoves, long quick);

// The same from the environment, for the tests of the game's window:
// ISOBOX_COACH_CAPS="FEWEST,QUICK", two counts of positions, either left
// empty for no cap. Without the variable, or with anything else in it,
// nothing changes.
void capCoachSearchesFromEnvironment(Coach &coach);

#endif
