// From text levels to level records and level packs, written by the game's
// own record writer and checked with the game's own reader and turn.
#ifndef ISOBOX_TOOLS_LEVELTOOL_PACKBUILD_H
#define ISOBOX_TOOLS_LEVELTOOL_PACKBUILD_H

#include <string>
#include <utility>
#include <vector>

#include "levelTool/textlevel.h"

namespace levelTool {

// The record bytes of a level: its objects put into a map and written by
// the game's own record writer, then read back with the game's reader.
// False, with a problem appended, otherwise.
bool recordOfText(const TextLevel &level, std::string *record, std::vector<TextProblem> *problems);

// Plays a level's recorded solution as the play loop does (the world
// settles, the end is tested, then one key; after the last key the world
// settles once more) on level `number` of the pack file `packFile`. The
// level must be completed then, and not before. False with a problem at
// the solution's place otherwise.
bool replaySolution(const TextLevel &level, const std::string &packFile, int number,
                    std::vector<TextProblem> *problems);

// A file of our own beside `pattern`, removed again when it goes unless it
// was released.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string &pattern);
  ~ScratchFile();
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string &path() const { return path_; }
  const std::string &error() const { return error_; }
  // Renames the file onto `target`, which then either keeps its old
  // contents or holds the whole new file; the file is no longer ours.
  bool moveTo(const std::string &target, std::string *why);

 private:
  std::string path_;
  std::string error_;
};

bool writeBytes(const std::string &path, const std::string &bytes);

// The directory a file is in ("." for a bare name).
std::string directoryOf(const std::string &path);

}  // namespace levelTool

#endif
