// The editor's picture, drawn headless into any bitmap: the level by the
// game's own renderer at the play screen's place, the cursor with the edit
// mark, the layers above the one being edited faded, and the panel with
// the piece in hand, the level's name, the layer and the solver's verdict;
// over the scene the line of the last refusal, the build's warnings, and
// the text field or the save question while one is up.
#ifndef ISOBOX_EDIT_EDITSCREEN_H
#define ISOBOX_EDIT_EDITSCREEN_H

#include <string>
#include <vector>

#include "play/game.h"

struct BITMAP;
class EditModel;

// What the screen shows beside the model.
struct EditorView {
  std::string notice;                 // one line at the top; empty for none
  std::vector<std::string> warnings;  // the build's, under it
  std::string verdict;                // in the panel
  // A text field that is up: what it edits and what it holds so far.
  bool fieldUp = false;
  std::string fieldLabel, fieldText;
  size_t fieldLimit = 0;
  bool askingToSave = false;  // "Save changes? Y/N"
};

// The cell of the cursor's layer under the pixel (px, py) of the picture,
// found as the renderer's inverse projection finds it; false for none.
bool cellUnderPointer(const EditModel &model, int px, int py, int *x, int *y);

// The whole 640 x 480 picture.
void drawEditor(BITMAP *target, EditModel &model, const EditorView &view);

#endif
