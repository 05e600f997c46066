// From level sources to the level pack: each level's record (written by the
// game's own record writer), a replay of its recorded solution, and the
// pack file around the records.
#ifndef ISOBOX_TOOLS_MKLEVELS_PACK_H
#define ISOBOX_TOOLS_MKLEVELS_PACK_H

#include <string>
#include <utility>
#include <vector>

#include "mklevels/source.h"

namespace mklevels {

// The largest number of levels whose menu still shows "Exit": entries lie
// 32 pixels apart from y = 100 on a 480-pixel screen, and the levels are
// followed by a spacer and "Exit".
constexpr int maxLevels = 10;

// The record of one level, written through saveLevelToDisk into a scratch
// file in `scratchDir` and read back, then loaded into a Game and played
// with the level's solution in the game's turn order. False, with the
// problems appended, when the record cannot be made or the solution does
// not complete the level on its last key.
bool buildRecord(const LevelSource &level, const std::string &scratchDir, std::string *record,
                 std::vector<Problem> *problems);

// Writes the level as a record file of its own (no solution is played),
// for trying a level out with isobox-tool. False when it cannot be written.
bool writeRecordFile(const LevelSource &level, const std::string &path);

// The pack bytes: head with `title`, the catalogue, and the records one
// after the other in catalogue order. Names and title must be 1 to 39
// characters.
std::string packBytes(const std::string &title,
                      const std::vector<std::pair<std::string, std::string>> &levels);

// Writes `bytes` to a scratch file beside `path` and renames it onto `path`,
// so that `path` either keeps its old contents or holds all of `bytes`.
bool writeFileWhole(const std::string &path, const std::string &bytes, std::string *why);

}  // namespace mklevels

#endif
