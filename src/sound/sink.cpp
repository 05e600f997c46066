/*
 * Keeps one global sink, switch and toggle callback; single events and lists pass the same check,
 * which drops them while sound is off or no sink is set.
 */
#include "sound/sink.h"

namespace {

SoundSink *sink = nullptr;
bool on = true;
std::function<void(bool)> toggled;

}  // namespace

namespace sound {

void useSink(SoundSink *s) { sink = s; }
SoundSink *currentSink() { return sink; }

void setOn(bool o) { on = o; }
bool isOn() { return on; }

void setOnToggle(std::function<void(bool)> onToggle) { toggled = std::move(onToggle); }

void toggle() {
  on = !on;
  if (toggled) toggled(on);
  // After the flip, so switching off stays silent.
  play(SoundEvent{SoundEvent::MenuMoved});
}

void play(const SoundEvent &event) {
  if (on && sink) sink->play(cueFor(event));
}

void play(const std::vector<SoundEvent> &events) {
  for (const SoundEvent &e : events) play(e);
}

}  // namespace sound
