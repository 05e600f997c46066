// What the command line asks of the game.
#ifndef ISOBOX_SHELL_OPTIONS_H
#define ISOBOX_SHELL_OPTIONS_H

#include <string>

#include "shell/display.h"

struct Settings {
  bool windowed = false;      // -w: a window instead of the full screen
  int scale = scaleNotGiven;  // --scale: a factor, scaleAuto or scaleNotGiven
  bool help = false;          // --help: print the options and stop, whatever else is given
  std::string error;          // the first option given a bad value, in one line; empty when none was
};

// Reads the arguments after the program's name. Anything that is no option
// of the game is passed over without a word, as it always was.
Settings readArguments(int argc, const char *const *argv);

// The options, as --help prints them.
extern const char *const usageText;

#endif
