// The level pack: a head with the title and the level count, a catalogue
// that gives every level a name and the offset of its record, and the
// records themselves (record.h).
//
// "MORVPACK", one unused byte, a 40-byte NUL-ended title, the level count
// (16 bits, high byte first), "LEVELCAT" and 44-byte catalogue entries
// (record offset as 32 bits, low byte first, then a 40-byte NUL-ended
// name).
#ifndef ISOBOX_LEVELIO_PACK_H
#define ISOBOX_LEVELIO_PACK_H

#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "levelio/record.h"

class Game;
class LevelMap;

constexpr char packheader[] = "MORVPACK";
constexpr char catheader[] = "LEVELCAT";

// The layout of a level pack, in bytes from the start of the file.
constexpr int packTitleOffset = 9;     // after the magic and one unread byte
constexpr int packCountOffset = 49;    // 16 bits, high byte first
constexpr int packCatalogueMagicOffset = 51;
constexpr int packCatalogueOffset = 59;
constexpr int catalogueEntrySize = 44;  // 32-bit offset, low byte first; name
constexpr int catalogueNameOffset = 4;
// A title or name field: at most 39 bytes of text, ended by a NUL byte
// unless all 39 are used.
constexpr int textFieldSize = 40;
constexpr int maxTextLength = textFieldSize - 1;
constexpr int maxPackLevels = 0xFFFF;

// Whether a title or a name fits its field: 1 to 39 bytes, none of them
// NUL (the reader would end it there).
bool fitsTextField(const std::string &text);

struct PackLevel {
  std::string name;
  std::string record;  // a whole level record
};
// A pack: the head with the title, the catalogue, then the records one
// after the other in catalogue order. False, with nothing written, when
// the title or a name is not 1 to 39 bytes without a NUL, when there are
// more than 65535 levels or more bytes than a record offset reaches; false
// also when the stream failed.
bool writeLevelPack(std::ostream &out, const std::string &title, const std::vector<PackLevel> &levels);

// Attaches to one level pack at a time and keeps it open, so that any of its
// levels is one seek away.
class LevelManager {
 public:
  std::ifstream packStream;
  bool attached;
  std::string packTitle;
  // Number of levels of the attached pack. 0 after construction and after a
  // failed attach (a menu built from it is then simply empty); -1 after a
  // detach. levelNames and levelOffsets always hold max(levelCount, 0)
  // entries.
  int levelCount;
  std::vector<std::string> levelNames;  // index n - 1: level n
  std::vector<int32_t> levelOffsets;
  // Why a level of a pack made in memory cannot be played, known before
  // it is chosen (a board of a collection with a fault): index n - 1 for
  // level n, empty for a level without one; no entries for a pack file.
  std::vector<std::string> levelFaults;

  LevelManager();
  ~LevelManager();
  LevelManager(const LevelManager &) = delete;
  LevelManager &operator=(const LevelManager &) = delete;

  // A pack held in memory instead of a file (one that came through a pipe):
  // the manager's own copy of its bytes.
  std::istringstream packData;
  // What the attached pack is read from, packStream or packData; null while
  // detached.
  std::istream *packSource;
  // The size of the attached pack in bytes: a record offset at or beyond it
  // points outside the file.
  std::streamoff packSize;

  // 0 attached, 1 the file cannot be opened, 2 the file is not a readable
  // level pack. The second form also says in words what was wrong.
  int attachToLevelPack(std::string fileName);
  int attachToLevelPack(std::string fileName, std::string *why);
  // The same for the bytes of a pack (never 1).
  int attachToLevelPackData(const std::string &bytes, std::string *why);
  void detachFromLevelPack();
  // Level number counts from 1. Null for a number outside 1..levelCount, on
  // a detached manager, or when the record is not a valid level.
  LevelMap *loadLevel(int number, Game *game);
  LevelMap *loadLevel(int number, Game *game, LevelReadReport *report);

 private:
  int readCatalogue(std::istream &in, std::string *why);
  int reject(int result, const std::string &reason, std::string *why);
  void closePack();
};

// The record of level `number` (from 1) of the attached pack, as read;
// empty when it cannot be read.
std::string levelRecordBytes(LevelManager &pack, int number);

#endif
