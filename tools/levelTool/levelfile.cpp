/*
 * Tells a level file from a pack by the magic at its start, then picks one level and hands back
 * its description with the raw bytes of its record. open has to come first: it settles the kind
 * and whether the input is held in memory, and the other methods of LevelSource branch on these
 * two results. A level file on disk is opened again by name for later reads, while a pipe is
 * served from the kept bytes.
 */
#include "levelTool/levelfile.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "levelTool/inputfile.h"
#include "levelio/readfile.h"
#include "play/game.h"
#include "world/level.h"

namespace levelTool {

namespace {

const char *const unknownKind = "neither a level file nor a level pack (no \"MORVFILE\" or \"MORVPACK\" magic)";

// Reads one record from `in` at `start` and keeps the bytes the reader
// consumed.
bool recordAt(std::istream &in, std::streampos start, std::string *record, std::string *why) {
  // seekg does nothing while an earlier failure is still flagged, and the pack's stream serves one
  // choice after another.
  in.clear();
  in.seekg(start);
  LevelReadReport report;
  if (readRecordBytes(in, record, &report)) return true;
  *why = report.problem == LEVEL_READ_OK ? "cannot be read back" : levelProblemText(report);
  return false;
}

// A short or empty input gives fewer bytes than the magic has, so the size is tested before memcmp
// reads magicLength of them.
bool hasMagic(const std::string &bytes, const char *magic) {
  return bytes.size() >= static_cast<size_t>(magicLength) && std::memcmp(bytes.data(), magic, magicLength) == 0;
}

}  // namespace

bool LevelSource::open(const std::string &file, std::string *why) {
  file_ = file;
  bool seekable = false;
  // One opening for the whole look: a pipe gives its bytes only once.
  const int fd = openInput(file, &seekable, why);
  if (fd < 0) return false;
  std::string head;
  int error = 0;
  if (!readFrom(fd, magicLength, &head, &error)) {
    close(fd);
    *why = "cannot be read";
    return false;
  }
  const bool level = hasMagic(head, header), pack = hasMagic(head, packheader);
  if (!level && !pack) {
    close(fd);
    *why = unknownKind;
    return false;
  }
  isPack_ = pack;
  inMemory_ = !seekable;
  if (inMemory_) {
    // Read once, so that what follows can seek; a record never needs more
    // than its largest size.
    bytes_ = head;
    // The magic has already left the pipe, so bytes_ starts with it and the rest goes in behind. A
    // pack has no such bound and is read to its end.
    if (!readFrom(fd, level ? static_cast<size_t>(maxRecordSize) : SIZE_MAX, &bytes_, &error)) {
      close(fd);
      *why = "cannot be read";
      return false;
    }
  }
  close(fd);
  if (!isPack_) return true;
  const int attached = inMemory_ ? pack_.attachToLevelPackData(bytes_, why) : pack_.attachToLevelPack(file, why);
  // The manager holds its own copy.
  bytes_.clear();
  bytes_.shrink_to_fit();
  return attached == 0;
}

bool LevelSource::choose(int number, ChosenLevel *out, std::string *why) {
  ChosenLevel level;
  level.file = file_;
  if (!isPack_) {
    if (number != 0) {
      *why = "is a level file: --level only applies to a pack";
      return false;
    }
    std::unique_ptr<std::istream> in;
    InputProblem problem;
    if (inMemory_) {
      in = std::make_unique<std::istringstream>(bytes_);
    } else {
      auto file = std::make_unique<std::ifstream>();
      if (!openInputStream(*file, file_, &problem)) {
        *why = "cannot be opened";
        return false;
      }
      in = std::move(file);
    }
    if (!recordAt(*in, 0, &level.record, why)) return false;
    *out = level;
    return true;
  }
  if (number == 0) {
    if (pack_.levelCount != 1) {
      *why = "is a level pack of " + std::to_string(pack_.levelCount) + " levels: choose one with --level N";
      return false;
    }
    number = 1;
  }
  if (number > pack_.levelCount) {
    *why = "no level " + std::to_string(number) + " (the pack has " + std::to_string(pack_.levelCount) + ")";
    return false;
  }
  level.fromPack = true;
  level.number = number;
  // Levels count from 1, the arrays from 0: level 3 has its name and its offset at index 2.
  level.name = pack_.levelNames[number - 1];
  level.packTitle = pack_.packTitle;
  // The game's own pack reader decides whether the level is there; its
  // bytes are then the ones it read.
  const std::string problem = whyNotRead(level);
  // The record is read only when the level loads, and recordAt then sets `why` itself if it fails.
  if (!problem.empty() || !recordAt(*pack_.packSource, pack_.levelOffsets[number - 1], &level.record, why)) {
    if (!problem.empty()) *why = problem;
    return false;
  }
  *out = level;
  return true;
}

// Loads the level on trial, tied to no game, and drops the map on return. The answer is empty when
// the load succeeds; level.number matters only for a pack.
std::string LevelSource::whyNotRead(const ChosenLevel &level) {
  LevelReadReport report;
  std::unique_ptr<LevelMap> map;
  if (isPack_) {
    map.reset(pack_.loadLevel(level.number, nullptr, &report));
  } else if (inMemory_) {
    std::istringstream in(bytes_);
    map.reset(loadLevelFromStream(in, nullptr, &report));
  } else {
    map.reset(loadLevelFromDisk(file_.c_str(), nullptr, &report));
  }
  if (map) return "";
  const std::string what = levelProblemText(report);
  return isPack_ ? "level " + std::to_string(level.number) + ": " + what : what;
}

void LevelSource::load(Game *game, const ChosenLevel &level) {
  if (isPack_) {
    game->loadLevel(&pack_, level.number);
    return;
  }
  if (!inMemory_) {
    game->loadLevel(file_.c_str());
    return;
  }
  // A pipe has no file to load again, so the record becomes a pack of one level. Later calls find
  // the pack attached and take level 1 from it again.
  if (!pack_.attached) {
    std::ostringstream one;
    std::string why;
    if (writeLevelPack(one, "level", {PackLevel{"level", level.record}})) pack_.attachToLevelPackData(one.str(), &why);
  }
  game->loadLevel(&pack_, 1);
}

bool chooseLevel(const std::string &file, int number, ChosenLevel *out, std::string *why) {
  LevelSource source;
  return source.open(file, why) && source.choose(number, out, why);
}

// The caller owns the returned map.
LevelMap *mapOf(const ChosenLevel &level, Game *game) {
  std::istringstream in(level.record);
  return loadLevelFromStream(in, game);
}

}  // namespace levelTool
