#include "levelio/record.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

namespace {

LevelMap *fail(LevelReadReport *report, levelProblem problem, long offset) {
  if (report) {
    report->problem = problem;
    report->offset = offset;
  }
  return nullptr;
}

// Reads one record byte, or -1 at the end of the input. The stream then
// fails, as a plain get() would leave it.
int nextByte(std::istream &in, std::streambuf *buf) {
  int c = buf ? buf->sbumpc() : std::char_traits<char>::eof();
  if (c == std::char_traits<char>::eof()) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return -1;
  }
  return c & 0xFF;
}

template <class T>
MadeObject plain(T *o) {
  return MadeObject{o, nullptr};
}

MadeObject makeWall(int layer, Game *) {
  // There are three looks; walls on layer 3 and up get the look of layer
  // 2's walls (PlainWall keeps the kind in range).
  return plain(new PlainWall(layer));
}
MadeObject makePlayer(int, Game *game) { return plain(new Player(game)); }
MadeObject makeMark(int, Game *) {
  XMark *mark = new XMark();
  return MadeObject{mark, mark};
}
MadeObject makeBox(int, Game *) { return plain(new Box()); }
template <direction facing>
MadeObject makeStairs(int, Game *) {
  return plain(new Stairs(facing));
}

}  // namespace

const ObjectCode objectCodes[] = {
    {codeStairs + NORTH, 'n', "Stairs", NORTH, makeStairs<NORTH>},
    {codeStairs + EAST, 'e', "Stairs", EAST, makeStairs<EAST>},
    {codeStairs + SOUTH, 's', "Stairs", SOUTH, makeStairs<SOUTH>},
    {codeStairs + WEST, 'w', "Stairs", WEST, makeStairs<WEST>},
    {codeBox, 'B', "Box", -1, makeBox},
    {codeMark, 'M', "XMark", -1, makeMark},
    {codePlayer, 'P', "Player", -1, makePlayer},
    {codeWall, '#', "PlainWall", -1, makeWall},
};
const int objectCodeCount = static_cast<int>(sizeof objectCodes / sizeof objectCodes[0]);

namespace {

// Every code's row at hand: the reader looks up millions of codes.
struct CodeIndex {
  const ObjectCode *byCode[256] = {};
  CodeIndex() {
    for (int i = 0; i < objectCodeCount; i++) byCode[objectCodes[i].code] = &objectCodes[i];
  }
};

}  // namespace

const ObjectCode *objectCodeFor(int code) {
  static const CodeIndex index;
  return code >= 0 && code < 256 ? index.byCode[code] : nullptr;
}

const ObjectCode *objectCodeForLetter(char letter) {
  for (int i = 0; i < objectCodeCount; i++)
    if (letter != '\0' && objectCodes[i].letter == letter) return &objectCodes[i];
  return nullptr;
}

namespace {

// The first row whose class the object is of, or -1.
int firstRowOfClass(const Obj *o) {
  const char *refused = nullptr;
  for (int i = 0; i < objectCodeCount; i++) {
    // The four stairs rows share their class: ask it once.
    if (refused && std::strcmp(objectCodes[i].className, refused) == 0) continue;
    if (o->ofClass(objectCodes[i].className)) return i;
    refused = objectCodes[i].className;
  }
  return -1;
}

}  // namespace

const ObjectCode *objectCodeOf(const Obj *o) {
  // A level holds its walls, marks and boxes by the thousand, each with the
  // class path of its kind: the answer for the last path serves the next
  // object with the same one.
  thread_local std::string lastPath;
  thread_local int lastRow = -1;
  if (lastPath.empty() || o->classPath != lastPath) {
    lastRow = firstRowOfClass(o);
    lastPath = o->classPath;
  }
  if (lastRow < 0) return nullptr;
  for (int i = lastRow; i < objectCodeCount && std::strcmp(objectCodes[i].className, objectCodes[lastRow].className) == 0;
       i++)
    if (objectCodes[i].facing < 0 || static_cast<const Stairs *>(o)->facing == objectCodes[i].facing)
      return &objectCodes[i];
  return nullptr;
}

Obj *placeObject(LevelMap *map, Cell *cell, const ObjectCode &row, Game *game) {
  const MadeObject made = row.make(cell->z, game);
  cell->pushObj(made.object);
  if (made.requirement) map->requirements.push_front(made.requirement);
  return made.object;
}

std::string levelProblemText(const LevelReadReport &r) {
  char cellText[64] = "";
  if (r.x >= 0) std::snprintf(cellText, sizeof cellText, ", cell (%d, %d, %d)", r.x, r.y, r.z);
  char buf[256];
  switch (r.problem) {
    case LEVEL_READ_OK: return "valid level";
    case LEVEL_NOT_OPENED: return "cannot be opened";
    case LEVEL_BAD_MAGIC: return "not a level record (no \"MORVFILE\" magic)";
    case LEVEL_BAD_VERSION:
      if (r.version < 0) return "truncated record (no version byte)";
      std::snprintf(buf, sizeof buf, "unsupported format version %d (only %d is known)", r.version,
                    fileSysVersion);
      return buf;
    case LEVEL_SHORT_HEAD:
      std::snprintf(buf, sizeof buf, "truncated record (ends at byte %ld, inside the head)",
                    r.offset);
      return buf;
    case LEVEL_BAD_SIZE:
      std::snprintf(buf, sizeof buf, "bad grid size %dx%dx%d (each must be 1 to 127)", r.sizeX,
                    r.sizeY, r.sizeZ);
      return buf;
    case LEVEL_TOO_MANY_LAYERS:
      std::snprintf(buf, sizeof buf, "%d stored layers but only %d in the grid", r.storedLayers,
                    r.sizeZ);
      return buf;
    case LEVEL_END_CODE:
      std::snprintf(buf, sizeof buf, "code 0xFF at byte %ld%s", r.offset, cellText);
      return buf;
    case LEVEL_SHORT_CODES:
      std::snprintf(buf, sizeof buf, "truncated record (ends at byte %ld%s, codes missing)",
                    r.offset, cellText);
      return buf;
    case LEVEL_NO_SUCH_LEVEL: return "no such level";
    case LEVEL_BAD_OFFSET: return "the catalogue points outside the file";
    case LEVEL_BURIED_MOVER:
      std::snprintf(buf, sizeof buf, "object above a box or the figure at byte %ld%s", r.offset,
                    cellText);
      return buf;
  }
  return "unknown problem";
}

LevelMap *readLevelV1(std::istream &in, Game *game) { return readLevelV1(in, game, nullptr); }

LevelMap *readLevelV1(std::istream &in, Game *game, LevelReadReport *report) {
  // Whatever happens below, no figure of an earlier level stays linked, and
  // a figure is only handed out with a map that is complete.
  if (game) game->player = nullptr;
  std::streambuf *buf = in.rdbuf();
  const long start = recordSizesOffset;  // this part follows the magic and the version

  int head[4];
  for (int i = 0; i < 4; i++) {
    int c = nextByte(in, buf);
    // The end of the input where L belongs reads like 0xFF: no layer is
    // stored and the map is empty. Inside the sizes it is a broken record.
    if (c < 0 && i == 3) c = 0xFF;
    if (c < 0) return fail(report, LEVEL_SHORT_HEAD, start + i);
    head[i] = static_cast<int8_t>(c);
  }
  const int sx = head[0], sy = head[1], sz = head[2], layers = head[3];
  if (report) {
    report->sizeX = sx;
    report->sizeY = sy;
    report->sizeZ = sz;
    report->storedLayers = layers;
  }
  if (sx < 1 || sy < 1 || sz < 1) return fail(report, LEVEL_BAD_SIZE, -1);
  // A negative layer count stores no layer, like 0; more layers than the
  // grid has would address cells that do not exist.
  if (layers > sz) return fail(report, LEVEL_TOO_MANY_LAYERS, start + 3);

  LevelMap *map = new LevelMap(game, sx, sy, sz);
  Player *figure = nullptr;
  long offset = recordHeadSize;
  for (int z = 0; z < layers; z++)
    for (int y = 0; y < sy; y++)
      for (int x = 0; x < sx; x++) {
        Cell *cell = map->cells[x][y][z];
        for (int slot = 0; slot < codesPerCell; slot++, offset++) {
          int code = nextByte(in, buf);
          levelProblem problem = LEVEL_READ_OK;
          const ObjectCode *row = nullptr;
          if (code < 0) {
            problem = LEVEL_SHORT_CODES;
          } else if (code == codeEnd) {
            problem = LEVEL_END_CODE;
          } else if ((row = objectCodeFor(code)) != nullptr) {
            // A box or the figure must stay the top object of its cell: a
            // move takes the top object out as the mover.
            Obj *top = cell->topObj();
            if (top && top->ofClass("MovableObj")) problem = LEVEL_BURIED_MOVER;
          }
          if (problem != LEVEL_READ_OK) {
            delete map;
            if (report) {
              report->x = x;
              report->y = y;
              report->z = z;
            }
            return fail(report, problem, offset);
          }
          if (!row) continue;
          Obj *o = placeObject(map, cell, *row, game);
          if (code == codePlayer) figure = static_cast<Player *>(o);
        }
      }
  if (game) game->player = figure;
  if (report) report->problem = LEVEL_READ_OK;
  return map;
}

LevelMap *loadLevelFromStream(std::istream &in, Game *game) {
  return loadLevelFromStream(in, game, nullptr);
}

LevelMap *loadLevelFromStream(std::istream &in, Game *game, LevelReadReport *report) {
  if (game) game->player = nullptr;
  char magic[magicLength];
  in.read(magic, magicLength);
  if (in.gcount() != magicLength || std::memcmp(magic, header, magicLength) != 0)
    return fail(report, LEVEL_BAD_MAGIC, 0);
  int version = in.get();
  if (version == std::char_traits<char>::eof()) return fail(report, LEVEL_BAD_VERSION, recordVersionOffset);
  if (report) report->version = version;
  if (version != fileSysVersion) return fail(report, LEVEL_BAD_VERSION, recordVersionOffset);
  return readLevelV1(in, game, report);
}

LevelMap *loadLevelFromDisk(const char *fileName, Game *game) {
  return loadLevelFromDisk(fileName, game, nullptr);
}

LevelMap *loadLevelFromDisk(const char *fileName, Game *game, LevelReadReport *report) {
  if (game) game->player = nullptr;
  if (!fileName) return fail(report, LEVEL_NOT_OPENED, -1);
  std::ifstream in(fileName, std::ios::in | std::ios::binary);
  if (!in.is_open()) return fail(report, LEVEL_NOT_OPENED, -1);
  LevelMap *map = loadLevelFromStream(in, game, report);
  in.close();
  return map;
}

void writeRecordHead(std::ostream &out, int sizeX, int sizeY, int sizeZ, int storedLayers) {
  out.write(header, magicLength);
  out.put(static_cast<char>(fileSysVersion));
  out.put(static_cast<char>(sizeX));
  out.put(static_cast<char>(sizeY));
  out.put(static_cast<char>(sizeZ));
  out.put(static_cast<char>(storedLayers));
}

bool writeLevelRecord(std::ostream &out, const LevelMap &map) {
  int layers = 0;
  for (int x = 0; x < map.sizeX; x++)
    for (int y = 0; y < map.sizeY; y++)
      if (map.topLayer[x][y] > layers) layers = map.topLayer[x][y];
  layers += 1;
  writeRecordHead(out, map.sizeX, map.sizeY, map.sizeZ, layers);

  for (int z = 0; z < layers; z++)
    for (int y = 0; y < map.sizeY; y++)
      for (int x = 0; x < map.sizeX; x++) {
        const Cell *cell = map.cells[x][y][z];
        for (int s = 0; s < codesPerCell; s++) {
          const Obj *o = cell->objs[s];
          const ObjectCode *row = o ? objectCodeOf(o) : nullptr;
          const int code = !o ? codeEmpty : row ? row->code : codeEnd;
          out.put(static_cast<char>(code));
          if (code == codeEnd) return false;
        }
      }
  return !out.fail();
}

int saveLevelToDisk(const char *fileName, LevelMap *map) {
  if (!fileName || !map) return 0;
  std::ofstream out(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return 0;
  const bool complete = writeLevelRecord(out, *map);
  out.close();
  // A full disk or a write error shows in the stream's state only after
  // the buffer has gone out.
  if (out.fail()) return 0;
  return complete ? 1 : 0;
}

namespace {

bool fitsTextField(const std::string &text) {
  return !text.empty() && text.size() <= static_cast<size_t>(maxTextLength) &&
         text.find('\0') == std::string::npos;
}

void putTextField(std::ostream &out, const std::string &text) {
  std::string field(textFieldSize, '\0');
  field.replace(0, text.size(), text);
  out.write(field.data(), textFieldSize);
}

}  // namespace

bool writeLevelPack(std::ostream &out, const std::string &title, const std::vector<PackLevel> &levels) {
  const size_t n = levels.size();
  if (n > static_cast<size_t>(maxPackLevels) || !fitsTextField(title)) return false;
  uint64_t end = packCatalogueOffset + uint64_t(catalogueEntrySize) * n;
  for (const PackLevel &level : levels) {
    if (!fitsTextField(level.name)) return false;
    end += level.record.size();
  }
  // Every record must start where a signed 32-bit offset reaches.
  if (end > uint64_t(INT32_MAX) + 1) return false;

  out.write(packheader, magicLength);
  // The byte after the magic is read by no one; it carries the record
  // format version, which is all the pack could say about itself.
  out.put(static_cast<char>(fileSysVersion));
  putTextField(out, title);
  out.put(static_cast<char>((n >> 8) & 0xFF));
  out.put(static_cast<char>(n & 0xFF));
  out.write(catheader, magicLength);
  uint32_t at = static_cast<uint32_t>(packCatalogueOffset + catalogueEntrySize * n);
  for (const PackLevel &level : levels) {
    for (int b = 0; b < 4; b++) out.put(static_cast<char>((at >> (8 * b)) & 0xFF));
    putTextField(out, level.name);
    at += static_cast<uint32_t>(level.record.size());
  }
  for (const PackLevel &level : levels) out.write(level.record.data(), static_cast<std::streamsize>(level.record.size()));
  return !out.fail();
}

// ---------------------------------------------------------------------------
// Level packs

namespace {

// Reads a NUL-ended text field of at most 39 characters. False when it holds
// no character at all or the input ends first.
bool readText(std::istream &in, std::string *out) {
  char buf[textFieldSize];
  in.get(buf, textFieldSize, '\0');
  if (in.fail() || in.gcount() == 0) return false;
  out->assign(buf, static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

LevelManager::LevelManager()
    : packStream(), attached(false), packTitle(), levelCount(0), levelNames(), levelOffsets(), packData(),
      packSource(nullptr), packSize(0) {}

LevelManager::~LevelManager() {
  if (attached) detachFromLevelPack();
  if (packStream.is_open()) packStream.close();
}

void LevelManager::closePack() {
  packStream.clear();
  if (packStream.is_open()) packStream.close();
  packStream.clear();
  packData.str(std::string());
  packData.clear();
  packSource = nullptr;
  packSize = 0;
}

void LevelManager::detachFromLevelPack() {
  if (!attached) return;
  closePack();
  levelCount = -1;
  attached = false;
  levelNames.clear();
  levelNames.shrink_to_fit();
  levelOffsets.clear();
  levelOffsets.shrink_to_fit();
}

int LevelManager::attachToLevelPack(std::string fileName) {
  return attachToLevelPack(fileName, nullptr);
}

int LevelManager::attachToLevelPack(std::string fileName, std::string *why) {
  if (attached) detachFromLevelPack();
  packStream.clear();
  packStream.open(fileName, std::ios::in | std::ios::binary);
  if (!packStream.is_open()) return reject(1, "cannot be opened", why);
  return readCatalogue(packStream, why);
}

int LevelManager::attachToLevelPackData(const std::string &bytes, std::string *why) {
  if (attached) detachFromLevelPack();
  packData.str(bytes);
  packData.clear();
  return readCatalogue(packData, why);
}

int LevelManager::reject(int result, const std::string &reason, std::string *why) {
  closePack();
  // Until a whole catalogue has been read, the manager offers no level.
  levelCount = 0;
  levelNames.clear();
  levelOffsets.clear();
  packTitle.clear();
  if (why) *why = reason;
  return result;
}

int LevelManager::readCatalogue(std::istream &in, std::string *why) {
  char magic[magicLength];
  in.read(magic, magicLength);
  if (in.gcount() != magicLength || std::memcmp(magic, packheader, magicLength) != 0)
    return reject(2, "not a level pack (no \"MORVPACK\" magic)", why);
  in.seekg(packTitleOffset, std::ios::beg);
  std::string title;
  if (!readText(in, &title)) return reject(2, "the pack title is empty or truncated", why);

  in.seekg(packCountOffset, std::ios::beg);
  char count[2];
  in.read(count, 2);
  if (in.gcount() != 2) return reject(2, "truncated header (no level count)", why);
  const int n = (static_cast<uint8_t>(count[0]) << 8) | static_cast<uint8_t>(count[1]);
  in.read(magic, magicLength);
  if (in.gcount() != magicLength || std::memcmp(magic, catheader, magicLength) != 0)
    return reject(2, "no \"LEVELCAT\" catalogue header at byte " + std::to_string(packCatalogueMagicOffset), why);

  // Every entry is 44 bytes; a file that ends inside the catalogue has lost
  // levels, so it is no usable pack.
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  const std::streamoff catalogueEnd = packCatalogueOffset + std::streamoff(catalogueEntrySize) * n;
  if (fileSize < catalogueEnd) {
    std::ostringstream reason;
    reason << "truncated catalogue (" << n << " levels need " << catalogueEnd << " bytes, the file has "
           << fileSize << ")";
    return reject(2, reason.str(), why);
  }

  std::vector<std::string> names(static_cast<size_t>(n));
  std::vector<int32_t> offsets(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    in.seekg(packCatalogueOffset + std::streamoff(catalogueEntrySize) * i, std::ios::beg);
    unsigned char at[4];
    in.read(reinterpret_cast<char *>(at), 4);
    if (in.gcount() != 4) return reject(2, "truncated catalogue", why);
    const uint32_t raw = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    offsets[i] = static_cast<int32_t>(raw);
    if (!readText(in, &names[i]))
      return reject(2, "level " + std::to_string(i + 1) + " has an empty or truncated name", why);
  }

  packTitle = title;
  levelNames.swap(names);
  levelOffsets.swap(offsets);
  levelCount = n;
  packSource = &in;
  packSize = fileSize;
  attached = true;
  if (why) why->clear();
  return 0;
}

LevelMap *LevelManager::loadLevel(int number, Game *game) { return loadLevel(number, game, nullptr); }

LevelMap *LevelManager::loadLevel(int number, Game *game, LevelReadReport *report) {
  // Like every loader: with a game, no earlier figure stays linked.
  if (game) game->player = nullptr;
  if (!attached || number < 1 || number > levelCount) return fail(report, LEVEL_NO_SUCH_LEVEL, -1);
  std::istream &in = *packSource;
  // An earlier load that ran into the end of the file left the stream
  // failed; without this no later seek would move it.
  in.clear();
  // A record starts inside the file; the end of the file is no record.
  const int32_t at = levelOffsets[number - 1];
  if (at < 0 || at >= packSize) return fail(report, LEVEL_BAD_OFFSET, -1);
  in.seekg(at, std::ios::beg);
  if (in.fail()) {
    in.clear();
    return fail(report, LEVEL_BAD_OFFSET, -1);
  }
  return loadLevelFromStream(in, game, report);
}

// ---------------------------------------------------------------------------
// A record's own bytes

bool readRecordBytes(std::istream &in, std::string *record, LevelReadReport *report) {
  const std::streampos start = in.tellg();
  LevelMap *map = loadLevelFromStream(in, nullptr, report);
  if (!map) return false;
  delete map;
  // A record that ends where its layer count belongs leaves the stream at
  // its end, failed.
  in.clear();
  const std::streampos end = in.tellg();
  if (start < 0 || end < start) return false;
  record->assign(static_cast<size_t>(end - start), '\0');
  in.seekg(start);
  in.read(&(*record)[0], static_cast<std::streamsize>(record->size()));
  return in.gcount() == static_cast<std::streamsize>(record->size());
}

std::string levelRecordBytes(LevelManager &pack, int number) {
  if (!pack.attached || !pack.packSource || number < 1 || number > pack.levelCount) return "";
  const int32_t at = pack.levelOffsets[number - 1];
  if (at < 0 || at >= pack.packSize) return "";
  std::istream &in = *pack.packSource;
  in.clear();
  in.seekg(at, std::ios::beg);
  std::string record;
  if (!in || !readRecordBytes(in, &record, nullptr)) record.clear();
  in.clear();
  return record;
}
