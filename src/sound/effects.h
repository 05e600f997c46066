// What the game sounds like: the things that happen that have a sound, the
// effect that each one plays, and how loud.
#ifndef ISOBOX_SOUND_EFFECTS_H
#define ISOBOX_SOUND_EFFECTS_H

#include <string>
#include <vector>

// One sample of data/sounds.dat each, named by effectName.
enum class Effect {
  Step,
  Push,
  Shove,
  Lift,
  Stairs,
  Land,
  Death,
  Cover,
  Uncover,
  Complete,
  Undo,
  Redo,
  MenuMove,
  MenuChoose,
};
constexpr int effectCount = static_cast<int>(Effect::MenuChoose) + 1;

// The sample's name in data/sounds.dat: "step", "push", ..., "menu_choose".
const char *effectName(Effect e);
// All of them, in the order of Effect.
const std::vector<const char *> &effectNames();

// Something that happened in play or in the menu that has a sound.
struct SoundEvent {
  enum Kind {
    Stepped,       // the figure walked one cell
    Pushed,        // it walked into a box and the box went on before it
    Shoved,        // the action key moved a box on, the figure stayed
    Lifted,        // the action key lifted a box onto a step
    UsedStairs,    // the figure went onto, up or down stairs
    BoxLanded,     // a box came to rest after falling `layers`
    FigureLanded,  // the figure came to rest after falling `layers`
    Died,
    Covered,       // a mark got a box
    Uncovered,     // a mark lost its box
    Completed,
    Undone,
    Redone,
    MenuMoved,
    MenuChosen,
  };
  Kind kind;
  int layers = 0;
  bool operator==(const SoundEvent &o) const { return kind == o.kind && layers == o.layers; }
};

// An effect played at a volume, 0 to 255.
struct Cue {
  Effect effect;
  int volume;
  bool operator==(const Cue &o) const { return effect == o.effect && volume == o.volume; }
};

// The effect an event plays, and how loud: a landing is the louder the
// further it fell, a fall of four layers or more at full volume, and the
// figure's own landing a little softer than a box's.
Cue cueFor(const SoundEvent &event);

// The volume of a landing after a fall of `layers` (1 or more).
int landingVolume(int layers);

#endif
