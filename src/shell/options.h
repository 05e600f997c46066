// What the command line asks of the game.
#ifndef ISOBOX_SHELL_OPTIONS_H
#define ISOBOX_SHELL_OPTIONS_H

#include <string>

#include "edit/editfile.h"
#include "shell/display.h"

struct Settings {
  bool windowed = false;      // -w: a window instead of the full screen
  int scale = scaleNotGiven;  // --scale: a factor, scaleAuto or scaleNotGiven
  bool help = false;          // --help: print the options and stop, whatever else is given
  bool mute = false;          // --mute: start without sound, for this run only
  bool still = false;         // --no-animation: turns shown without motion, for this run only
  std::string pack;           // FILE: the levels to play; empty for the standard pack
  bool edit = false;          // --edit FILE: the level editor instead of the menu
  EditRequest editing;        // what --edit, --size, --level and --save-as ask for
  std::string error;          // the first bad argument, in one line; empty when there was none
};

// The pack played when the command line names none.
extern const char *const standardPackFile;
// The pack beside it that the standard pack's menu leads on to once every
// standard level is solved.
extern const char *const challengePackFile;

// Reads the arguments after the program's name. The first argument that
// does not start with '-' (and is not the value of an option) is the pack;
// a second one is an error, and so is one beside --edit. --size, --level
// and --save-as are --edit's and an error without it. Any other argument that starts with '-' and is
// no option of the game, and an empty one, is passed over without a word,
// as it always was.
Settings readArguments(int argc, const char *const *argv);

// The options, as --help prints them.
extern const char *const usageText;

#endif
