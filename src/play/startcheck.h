// What the game itself does with a level at the start of an attempt, for
// the warnings of a build and of the level editor: the level is loaded and
// its first turn run by the game's own reader, turn and objects, never by a
// second copy of their rules, so what a designer is told is what play
// shows.
#ifndef ISOBOX_PLAY_STARTCHECK_H
#define ISOBOX_PLAY_STARTCHECK_H

#include <string>
#include <vector>

#include "levelio/textlevel.h"

// Warns about a level (`record`, the bytes of the text `level`) whose
// attempt ends at its first turn (no mark, or a box on every mark), and
// about every box or figure that nothing holds: the game leaves such an
// object in the air until something tries to move it, and it then falls.
// A level that cannot be read or has no figure gets no warning here; those
// are errors of their own.
void checkStart(const TextLevel &level, const std::string &record, std::vector<TextProblem> *warnings);

#endif
