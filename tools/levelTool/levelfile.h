// The level a command works on: a level file, or one level of a pack, read
// the way the game reads it. Every command that takes "LEVEL|PACK
// [--level N]" chooses its level here.
#ifndef ISOBOX_TOOLS_LEVELTOOL_LEVELFILE_H
#define ISOBOX_TOOLS_LEVELTOOL_LEVELFILE_H

#include <string>

#include "levelio/pack.h"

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

// A level file or a level pack, opened once for a command; a pack is
// attached once, whatever number of its levels is chosen. A regular file
// is read where it lies, as the game reads it; anything else (a pipe,
// /dev/stdin) is read into memory at once and then serves the same way.
class LevelSource {
 public:
  LevelSource() = default;
  LevelSource(const LevelSource &) = delete;
  LevelSource &operator=(const LevelSource &) = delete;

  // False with `why` set to a one-line reason that follows "FILE: "
  // ("cannot be opened", "is a directory", what is wrong with a pack, ...).
  bool open(const std::string &file, std::string *why);
  const std::string &file() const { return file_; }
  bool isPack() const { return isPack_; }
  // The attached pack, while isPack().
  LevelManager &pack() { return pack_; }

  // Level `number` (from 1) of a pack, or the level of a level file;
  // `number` 0 means none was given, which a pack only accepts when it
  // holds exactly one level. False with `why` ("no level 4 (the pack has
  // 3)", "is a level file: --level only applies to a pack", ...).
  bool choose(int number, ChosenLevel *out, std::string *why);
  // Loads the chosen level into the game as the game itself reads it, so
  // that the game's reload (R) reads it again from where it came from.
  void load(Game *game, const ChosenLevel &level);
  // Why the chosen level cannot be read (any more), in words.
  std::string whyNotRead(const ChosenLevel &level);

 private:
  std::string file_;
  bool inMemory_ = false;
  std::string bytes_;  // a level file read into memory
  bool isPack_ = false;
  // The pack; for a level file in memory, a pack of its one level for the
  // game to reload it from.
  LevelManager pack_;
};

// Opens `file` and chooses level `number` of it, as LevelSource does.
bool chooseLevel(const std::string &file, int number, ChosenLevel *out, std::string *why);

// A new map of the chosen record, tied to `game` (which may be null) as the
// game's own reader ties it; null only when the record cannot be read.
LevelMap *mapOf(const ChosenLevel &level, Game *game);

}  // namespace levelTool

#endif
