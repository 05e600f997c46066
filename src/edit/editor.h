// The level editor on the screen: a thin loop that reads the keys and the
// mouse, hands them to the model (edit/model.h), draws the editor's picture
// (edit/editscreen.h), plays the level in the game's own play loop, asks
// the checker for its verdict and saves. Entered with `isobox --edit FILE`,
// or with E on a level of the menu, which edits a copy of it.
#ifndef ISOBOX_EDIT_EDITOR_H
#define ISOBOX_EDIT_EDITOR_H

#include "edit/editfile.h"

class Game;
class LevelManager;
class LevelSentences;

// Edits what was prepared until the player leaves (asking to save what
// is unsaved). The graphics mode is open and the art loaded. The levels
// played from the editor move as `player`'s do, and A there is its A; its
// progress is never told of them.
void runEditor(const EditSource &source, Game &player);

// E on level `number` of the menu's pack: a copy of it in the editor, to
// be saved among the player's levels; `sentences` (which may be null) give
// its hint. When no copy can be made, a screen says why.
void editCopyOfLevel(LevelManager &pack, int number, const LevelSentences *sentences, Game &player);

#endif
