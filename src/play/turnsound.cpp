/*
 * Turns what a key did into sound events and plays them. pressSounding puts the attempt's press
 * between the watch's before() and after(), since the facts come from comparing the two states;
 * soundEvents then chooses from those facts alone.
 */
#include "play/turnsound.h"

#include "objects/keys.h"
#include "sound/sink.h"

std::vector<SoundEvent> soundEvents(const TurnFacts &f) {
  if (f.effect == Attempt::UNDONE) return {{SoundEvent::Undone}};
  if (f.effect == Attempt::REDONE) return {{SoundEvent::Redone}};
  if (f.effect != Attempt::MOVED || f.newLevel) return {};
  std::vector<SoundEvent> events;
  bool figureMoved = false, boxMoved = false, boxRose = false;
  for (const MoverChange &c : f.moved) {
    figureMoved = figureMoved || c.figure;
    boxMoved = boxMoved || !c.figure;
    boxRose = boxRose || (!c.figure && c.to.z > c.from.z);
  }
  // A box going from z 0 to z 1 gives Lifted alone, even when the figure moved too.
  if (boxRose)
    events.push_back({SoundEvent::Lifted});
  else if (boxMoved)
    events.push_back({figureMoved ? SoundEvent::Pushed : SoundEvent::Shoved});
  else if (figureMoved)
    events.push_back({f.stairs ? SoundEvent::UsedStairs : SoundEvent::Stepped});
  for (const MoverChange &c : f.fell)
    events.push_back({c.figure ? SoundEvent::FigureLanded : SoundEvent::BoxLanded, TurnFacts::layers(c)});
  // One event each, however many marks changed: covered = 2 still sounds once.
  if (!f.completed) {
    if (f.covered) events.push_back({SoundEvent::Covered});
    if (f.uncovered) events.push_back({SoundEvent::Uncovered});
  }
  if (f.died) events.push_back({SoundEvent::Died});
  if (f.completed) events.push_back({SoundEvent::Completed});
  return events;
}

Attempt::Effect pressSounding(Game &game, Attempt &attempt, int key, TurnFacts *facts) {
  if (keyRole(key) == KeyRole::sound) {
    sound::toggle();
    // Cleared so that the caller doesn't replay the motion of an earlier turn.
    if (facts) *facts = TurnFacts();
    return Attempt::NOTHING;
  }
  TurnWatch watch;
  watch.before(game, attempt);
  const Attempt::Effect effect = attempt.press(key);
  const TurnFacts told = watch.after(game, attempt, effect);
  sound::play(soundEvents(told));
  if (facts) *facts = told;
  return effect;
}
