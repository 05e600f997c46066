// The editor's help screen (F1): its keys and the mouse, named as the table
// of keys names them, and the pieces with the game's own tiles, in the
// play help's style.
#ifndef ISOBOX_EDIT_EDITHELP_H
#define ISOBOX_EDIT_EDITHELP_H

#include <string>
#include <vector>

struct BITMAP;

// The lines that tell the keys and the mouse, as the screen reads them.
std::vector<std::string> editorHelpLines();

// The whole 640 x 480 help screen.
void drawEditorHelp(BITMAP *target);

#endif
