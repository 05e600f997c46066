#include "levelio/record.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "levelio/objectcodes.h"
#include "levelio/readfile.h"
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

}  // namespace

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
            if (top && top->hasClass(class_MovableObj)) problem = LEVEL_BURIED_MOVER;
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
  std::ifstream in;
  InputProblem problem;
  if (!openInputStream(in, fileName, &problem)) return fail(report, LEVEL_NOT_OPENED, -1);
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
