// The binary level record: a level file on its own, or one entry of a
// level pack.
//
// "MORVFILE", version byte 1, sizeX, sizeY, sizeZ, L (the number of stored
// layers), then 3 codes per cell for layers 0..L-1, layer outermost, then
// y, then x, bottom slot first (the codes: objectcodes.h).
#ifndef ISOBOX_LEVELIO_RECORD_H
#define ISOBOX_LEVELIO_RECORD_H

#include <istream>
#include <ostream>
#include <string>

class Game;
class LevelMap;

// Magics as they stand in the files; the terminator is not part of them.
constexpr char header[] = "MORVFILE";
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

// The bytes of one record as the reader takes them from `in` at its
// position, from the magic to the last code; the stream is left after them.
// False when the reader refuses the record, with `report` (which may be
// null) telling why, and when the bytes cannot be read back (the report
// then says LEVEL_READ_OK).
bool readRecordBytes(std::istream &in, std::string *record, LevelReadReport *report);

#endif
