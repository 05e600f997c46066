// The sound of play: what each key did, heard.
#ifndef ISOBOX_PLAY_TURNSOUND_H
#define ISOBOX_PLAY_TURNSOUND_H

#include <vector>

#include "play/attempt.h"
#include "play/turnfacts.h"
#include "sound/effects.h"

class Game;

// The events a turn's facts make heard, in the order they happened: the
// move (a lift, a push, a shove, stairs or a step: one of them), each fall's
// landing, the marks, then the end. A completed level sounds its fanfare
// instead of the cover of its last mark. A restart, a camera turn and a
// key that did nothing make no sound.
std::vector<SoundEvent> soundEvents(const TurnFacts &facts);

// What the play loop does with a key: Attempt::press, and then the turn's
// sound. M is the sound's own key and never reaches the attempt: it turns
// the sound off or on (NOTHING). The turn's facts go into `facts` when it
// is given, for its motion.
Attempt::Effect pressSounding(Game &game, Attempt &attempt, int key, TurnFacts *facts = nullptr);

#endif
