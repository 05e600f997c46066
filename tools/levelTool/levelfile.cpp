#include "levelTool/levelfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "levelio/levelio.h"
#include "world/level.h"

namespace levelTool {

namespace {

// Reads one record from `in` at its position and keeps the bytes the reader
// consumed.
bool recordAt(std::istream &in, std::string *record, std::string *why) {
  LevelReadReport report;
  if (readRecordBytes(in, record, &report)) return true;
  *why = report.problem == LEVEL_READ_OK ? "cannot be read back" : levelProblemText(report);
  return false;
}

}  // namespace

bool chooseLevel(const std::string &file, int number, ChosenLevel *out, std::string *why) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    *why = "cannot be opened";
    return false;
  }
  char magic[magicLength];
  in.read(magic, magicLength);
  const bool full = in.gcount() == magicLength;
  ChosenLevel level;
  level.file = file;
  if (full && std::memcmp(magic, header, magicLength) == 0) {
    if (number != 0) {
      *why = "is a level file: --level only applies to a pack";
      return false;
    }
    in.seekg(0);
    if (!recordAt(in, &level.record, why)) return false;
    *out = level;
    return true;
  }
  if (!full || std::memcmp(magic, packheader, magicLength) != 0) {
    *why = "neither a level file nor a level pack (no \"MORVFILE\" or \"MORVPACK\" magic)";
    return false;
  }
  LevelManager pack;
  if (pack.attachToLevelPack(file, why) != 0) return false;
  if (number == 0) {
    if (pack.levelCount != 1) {
      *why = "is a level pack of " + std::to_string(pack.levelCount) +
             " levels: choose one with --level N";
      return false;
    }
    number = 1;
  }
  if (number > pack.levelCount) {
    *why = "no level " + std::to_string(number) + " (the pack has " +
           std::to_string(pack.levelCount) + ")";
    return false;
  }
  level.fromPack = true;
  level.number = number;
  level.name = pack.levelNames[number - 1];
  level.packTitle = pack.packTitle;
  in.clear();
  in.seekg(pack.levelOffsets[number - 1]);
  std::string problem;
  if (!in || !recordAt(in, &level.record, &problem)) {
    *why = "level " + std::to_string(number) + ": " +
           (problem.empty() ? std::string("record offset outside the file") : problem);
    return false;
  }
  *out = level;
  return true;
}

LevelMap *mapOf(const ChosenLevel &level, Game *game) {
  std::istringstream in(level.record);
  return loadLevelFromStream(in, game);
}

bool parseLevelNumber(const std::string &text, int *number) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < 1 || n > 65535) return false;
  *number = static_cast<int>(n);
  return true;
}

}  // namespace levelTool
