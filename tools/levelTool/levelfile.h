// The level a command works on: a level file, or one level of a pack, read
// the way the game reads it. Shared by the commands that take
// "LEVEL|PACK [--level N]".
#ifndef ISOBOX_TOOLS_LEVELTOOL_LEVELFILE_H
#define ISOBOX_TOOLS_LEVELTOOL_LEVELFILE_H

#include <string>

class Game;
class LevelMap;

namespace levelTool {

struct ChosenLevel {
  std::string file;
  bool fromPack = false;
  int number = 0;            // the level number in the pack, from 1; 0 for a level file
  std::string name;          // the catalogue name of a pack level; empty for a level file
  std::string packTitle;     // the pack's title; empty for a level file
  // The record's own bytes, from its magic to its last code, as the reader
  // consumed them: loadLevelFromStream on these gives the same map again.
  std::string record;
};

// Reads the record of `file`, or of level `number` (from 1) when `file` is a
// pack; `number` 0 means none was given, which a pack only accepts when it
// holds exactly one level. False with `why` set to a one-line reason that
// follows "FILE: " (for example "no level 4 (the pack has 3)").
bool chooseLevel(const std::string &file, int number, ChosenLevel *out, std::string *why);

// A new map of the chosen record, tied to `game` (which may be null) as the
// game's own reader ties it; null only when the record cannot be read.
LevelMap *mapOf(const ChosenLevel &level, Game *game);

// Reads the value of a "--level N" option: a number from 1 to 65535. False
// for anything else.
bool parseLevelNumber(const std::string &text, int *number);

}  // namespace levelTool

#endif
