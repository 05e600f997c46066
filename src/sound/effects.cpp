/*
 * Turns game events into cues through fixed tables and a switch, keeping no changing state; the
 * sample names share the numbering of Effect, which the sink uses to load and pick samples.
 */
#include "sound/effects.h"

namespace {

// Indexed by the value of Effect, so a name out of order would attach the wrong sample to an
// effect.
const std::vector<const char *> names = {"step", "push",    "shove",    "lift", "stairs", "land",      "death",
                                         "cover", "uncover", "complete", "undo", "redo",   "menu_move", "menu_choose"};

// The step carries every turn; the rest stand out over it a little.
const int quiet = 190, full = 255;

}  // namespace

const char *effectName(Effect e) { return names[static_cast<size_t>(e)]; }

const std::vector<const char *> &effectNames() { return names; }

int landingVolume(int layers) {
  // Slot 0 is never read: a fall below one layer takes slot 1, so it sounds at 120.
  static const int byLayers[] = {0, 120, 170, 215, 255};
  if (layers < 1) return byLayers[1];
  return layers >= 4 ? byLayers[4] : byLayers[layers];
}

Cue cueFor(const SoundEvent &event) {
  switch (event.kind) {
    case SoundEvent::Stepped: return {Effect::Step, quiet};
    case SoundEvent::Pushed: return {Effect::Push, full};
    case SoundEvent::Shoved: return {Effect::Shove, full};
    case SoundEvent::Lifted: return {Effect::Lift, full};
    case SoundEvent::UsedStairs: return {Effect::Stairs, quiet};
    case SoundEvent::BoxLanded: return {Effect::Land, landingVolume(event.layers)};
    // Multiplied before the integer division: two layers give 170 * 3 / 4 = 127.
    case SoundEvent::FigureLanded: return {Effect::Land, landingVolume(event.layers) * 3 / 4};
    case SoundEvent::Died: return {Effect::Death, full};
    case SoundEvent::Covered: return {Effect::Cover, full};
    case SoundEvent::Uncovered: return {Effect::Uncover, full};
    case SoundEvent::Completed: return {Effect::Complete, full};
    case SoundEvent::Undone: return {Effect::Undo, quiet};
    case SoundEvent::Redone: return {Effect::Redo, quiet};
    case SoundEvent::MenuMoved: return {Effect::MenuMove, quiet};
    case SoundEvent::MenuChosen: return {Effect::MenuChoose, full};
  }
  // Reached only for a kind outside the enum; AllegroSink drops volume 0.
  return {Effect::Step, 0};
}
