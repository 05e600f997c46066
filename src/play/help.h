// The help screen: the keys, and the rules in a few short lines, each rule
// beside the game's own pictures.
#ifndef ISOBOX_PLAY_HELP_H
#define ISOBOX_PLAY_HELP_H

#include <allegro.h>

#include <functional>
#include <string>
#include <vector>

#include "widgets/helpers.h"

// The rules the help screen tells, one text each, as its lines read.
std::vector<std::string> helpRules();

// What every help screen is made of, the level editor's too: the scene's
// background over the whole screen with the title in white at its top,
// lines in the status line's yellow letters, the game's own pictures.
void drawHelpPage(BITMAP *target, const char *title);
void helpLine(BITMAP *target, const std::string &text, int x, int y, justify alignment = JUSTIFY_LEFT);
void helpPicture(BITMAP *target, BITMAP *image, int x, int y);

// Draws the whole 640 x 480 help screen into `target`. `levelHint`, a
// sentence about the level being played, stands under the rules, on two
// lines when one does not hold it; an empty one adds nothing.
void drawHelp(BITMAP *target, const std::string &levelHint);

// Draws the help screen into sparescreen, has `show` put that on the screen,
// and waits for a key or a click, which it consumes.
void showHelp(const std::string &levelHint, const std::function<void()> &show);

#endif
