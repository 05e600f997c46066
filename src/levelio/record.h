// Level storage: the binary level record (a level file on its own, or one
// entry of a level pack) and the level pack with its catalogue.
//
// A level record: "MORVFILE", version byte 1, sizeX, sizeY, sizeZ, L (the
// number of stored layers), then 3 codes per cell for layers 0..L-1, layer
// outermost, then y, then x, bottom slot first. A pack: "MORVPACK", one
// unused byte, a 40-byte NUL-ended title, the level count (16 bits, high
// byte first), "LEVELCAT" and 44-byte catalogue entries (record offset as
// 32 bits, low byte first, then a 40-byte NUL-ended name).
#ifndef ISOBOX_LEVELIO_RECORD_H
#define ISOBOX_LEVELIO_RECORD_H

#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

class Cell;
class Game;
class LevelMap;
class Obj;
class RequireObj;

// Magics as they stand in the files; the terminator is not part of them.
constexpr char header[] = "MORVFILE";
constexpr char packheader[] = "MORVPACK";
constexpr char catheader[] = "LEVELCAT";
constexpr int magicLength = 8;
constexpr int fileSysVersion = 1;

// The layout of a level record, in bytes from its first one.
constexpr int recordVersionOffset = 8;
constexpr int recordSizesOffset = 9;   // sizeX, sizeY, sizeZ, then L
constexpr int recordHeadSize = 13;     // where the first object code stands
constexpr int codesPerCell = 3;
// Sizes and L are signed bytes.
constexpr int maxGridSize = 127;
constexpr long maxRecordSize = recordHeadSize + long(codesPerCell) * maxGridSize * maxGridSize * maxGridSize;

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

// Object codes of a level record.
constexpr uint8_t codeEmpty = 0x00;
constexpr uint8_t codeWall = 0x10;
constexpr uint8_t codePlayer = 0x20;
constexpr uint8_t codeMark = 0x30;
constexpr uint8_t codeBox = 0x40;
constexpr uint8_t codeStairs = 0x50;  // plus the stairs' facing, 0..3
constexpr uint8_t codeEnd = 0xFF;     // rejects the record

// What an object code makes: the object, and the same object as a
// requirement of the level when it is one (a mark), else null.
struct MadeObject {
  Obj *object;
  RequireObj *requirement;
};

// The one table of object codes: every code that makes an object, its
// letter in text levels, and how the reader makes it. The writer gives an
// object the code of the first row whose class it is of (and, for stairs,
// whose facing it has), so the more specific classes come first.
struct ObjectCode {
  uint8_t code;
  char letter;
  const char *className;
  int facing;  // the stairs' facing for a stairs code; -1 for the others
  // A wall takes the layer it is made on as its kind; the figure is tied to
  // the game, which may be null.
  MadeObject (*make)(int layer, Game *game);
};

extern const ObjectCode objectCodes[];
extern const int objectCodeCount;

// The row of a record code or of a text letter; null when it makes nothing.
const ObjectCode *objectCodeFor(int code);
const ObjectCode *objectCodeForLetter(char letter);
// The row the writer stores an object as; null for an object without a
// code (a plain floor).
const ObjectCode *objectCodeOf(const Obj *object);

// Makes the object of a row and puts it on top of the cell, as the reader
// does: a mark also joins the front of the map's requirements list. The
// cell must have room.
Obj *placeObject(LevelMap *map, Cell *cell, const ObjectCode &row, Game *game);

// Why a record was not read. The game only needs the null map; the level
// tool uses this to tell a designer what is wrong with a file.
enum levelProblem {
  LEVEL_READ_OK = 0,
  LEVEL_NOT_OPENED,       // the file cannot be opened
  LEVEL_BAD_MAGIC,        // the first 8 bytes are not "MORVFILE"
  LEVEL_BAD_VERSION,      // the version byte is not 1
  LEVEL_SHORT_HEAD,       // the input ends inside the three sizes
  LEVEL_BAD_SIZE,         // a size is 0 or above 127
  LEVEL_TOO_MANY_LAYERS,  // more stored layers than the grid has
  LEVEL_END_CODE,         // a code 0xFF
  LEVEL_SHORT_CODES,      // the input ends while codes are still expected
  LEVEL_BURIED_MOVER,     // something above a box or the figure in one cell
  LEVEL_NO_SUCH_LEVEL,    // a pack level number outside 1..levelCount, or no pack
  LEVEL_BAD_OFFSET,       // a pack's record offset before the file or at or after its end
};

struct LevelReadReport {
  levelProblem problem = LEVEL_READ_OK;
  // Offset of the offending byte, counted from the record's first byte;
  // -1 when no single byte is to blame.
  long offset = -1;
  // The cell whose code is at fault, for the code problems; else -1.
  int x = -1, y = -1, z = -1;
  // The head as far as it was read; -1 for what was not read.
  int version = -1;
  int sizeX = -1, sizeY = -1, sizeZ = -1;
  int storedLayers = -1;
};

// One line of plain English for a report, e.g. "code 0xFF at byte 40, cell
// (1, 2, 0)".
std::string levelProblemText(const LevelReadReport &report);

// Readers. Each returns a new map (owned by the caller) or null; nothing
// they created survives a failure. With a game, the map and its figure are
// tied to it: game->player is null afterwards unless the record placed a
// figure and was read completely. The stream forms read from the stream's
// position and leave it after the last byte read.
LevelMap *loadLevelFromDisk(const char *fileName, Game *game);
LevelMap *loadLevelFromDisk(const char *fileName, Game *game, LevelReadReport *report);
LevelMap *loadLevelFromStream(std::istream &in, Game *game);
LevelMap *loadLevelFromStream(std::istream &in, Game *game, LevelReadReport *report);
// The part of a version 1 record after its version byte.
LevelMap *readLevelV1(std::istream &in, Game *game);
LevelMap *readLevelV1(std::istream &in, Game *game, LevelReadReport *report);

// Writers, beside the readers. The head of a record: magic, version, the
// three sizes and L, the number of layers whose codes follow.
void writeRecordHead(std::ostream &out, int sizeX, int sizeY, int sizeZ, int storedLayers);
// The map as one record, its layers up to the highest that holds an object
// (at least one). False when the stream failed, or when an object has no
// code: a 0xFF then stands in its place and ends what was written.
bool writeLevelRecord(std::ostream &out, const LevelMap &map);
// Writes the map as a level file: 1 when the whole record was written, 0
// when the file could not be created or written, or when an object has no
// code (then the file ends with a 0xFF code).
int saveLevelToDisk(const char *fileName, LevelMap *map);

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

// The bytes of one record as the reader takes them from `in` at its
// position, from the magic to the last code; the stream is left after them.
// False when the reader refuses the record, with `report` (which may be
// null) telling why, and when the bytes cannot be read back (the report
// then says LEVEL_READ_OK).
bool readRecordBytes(std::istream &in, std::string *record, LevelReadReport *report);
// The record of level `number` (from 1) of the attached pack, as read;
// empty when it cannot be read.
std::string levelRecordBytes(LevelManager &pack, int number);

#endif
