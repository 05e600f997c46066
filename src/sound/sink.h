// Where the game's sounds go, and whether it sounds at all. The rules never
// play anything: the play loop and the menu tell what happened, and this
// passes it on to a sink, the library's (allegrosink.h) in the game, a
// recording one in the tests.
#ifndef ISOBOX_SOUND_SINK_H
#define ISOBOX_SOUND_SINK_H

#include <functional>
#include <vector>

#include "sound/effects.h"

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void play(const Cue &cue) = 0;
};

// Keeps every cue it is given, for a test to read.
class RecordingSink : public SoundSink {
 public:
  std::vector<Cue> cues;
  void play(const Cue &cue) override { cues.push_back(cue); }
};

namespace sound {

// The sink the game plays through (not owned; null plays nowhere).
void useSink(SoundSink *sink);
SoundSink *currentSink();

// Whether events are played. On when the program starts.
void setOn(bool on);
bool isOn();
// The key M: turns sound off or on and tells `onToggle` (given by the
// start-up, which keeps the choice); a tick says that sound is back.
void toggle();
void setOnToggle(std::function<void(bool on)> onToggle);

// Plays each event's cue, when sound is on.
void play(const SoundEvent &event);
void play(const std::vector<SoundEvent> &events);

}  // namespace sound

#endif
