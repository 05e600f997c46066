// Fuzzes the level record reader. Whatever the input, reading must end with
// a map or null, never a crash, a leak or a figure pointer into nothing. A
// map the reader accepts must survive the writer unchanged, and must stand
// up to play: the bytes after the record are played as keys through the
// game's own turn.
#include <allegro.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "levelio/record.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "support/fuzzing.h"
#include "world/level.h"

namespace {

using fuzzing::check;

Game *game = nullptr;
int inputFd = -1, copyFd = -1;
std::string inputPath, copyPath;

int memoryFile(const char *name, std::string *path) {
  int fd = memfd_create(name, 0);
  check(fd >= 0, "memfd_create failed");
  *path = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

void fill(int fd, const uint8_t *data, size_t size) {
  check(ftruncate(fd, 0) == 0, "ftruncate failed");
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    check(n > 0, "pwrite failed");
    done += static_cast<size_t>(n);
  }
}

char token(const Obj *o) {
  if (o->ofClass("Stairs")) return "nesw"[static_cast<const Stairs *>(o)->facing];
  if (o->ofClass("Box")) return 'B';
  if (o->ofClass("XMark")) return 'M';
  if (o->ofClass("Player")) return 'P';
  if (o->ofClass("PlainWall")) return '#';
  return '?';
}

// The map's objects cell by cell, and a check of the cell bookkeeping.
std::string describe(const LevelMap *m) {
  std::string s = std::to_string(m->sizeX) + "x" + std::to_string(m->sizeY) + "x" +
                  std::to_string(m->sizeZ) + ":";
  for (int x = 0; x < m->sizeX; x++)
    for (int y = 0; y < m->sizeY; y++) {
      int top = -1;
      for (int z = 0; z < m->sizeZ; z++) {
        const Cell *c = m->cells[x][y][z];
        check(c->count >= 0 && c->count <= 3, "cell count out of range");
        if (c->count) top = z;
        for (int i = 0; i < 3; i++) check((i < c->count) == (c->objs[i] != nullptr), "slot gap");
        for (int i = 0; i < c->count; i++) {
          check(c->objs[i]->cell == c, "object not linked to its cell");
          if (i + 1 < c->count) check(!c->objs[i]->ofClass("MovableObj"), "mover buried in its cell");
        }
        if (c->count) {
          s += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "=";
          for (int i = 0; i < c->count; i++) s += token(c->objs[i]);
          s += ' ';
        }
      }
      check(m->topLayer[x][y] == top, "topLayer out of step");
    }
  return s;
}

const int keys[] = {KEY_LEFT, KEY_UP,    KEY_RIGHT, KEY_DOWN, KEY_SPACE, KEY_8_PAD,
                    KEY_9_PAD, KEY_6_PAD, KEY_5_PAD, KEY_0_PAD, KEY_Z,    KEY_X,
                    KEY_R,    KEY_A};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  game = new Game();
  inputFd = memoryFile("levelio-record-input", &inputPath);
  copyFd = memoryFile("levelio-record-copy", &copyPath);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  game->player = reinterpret_cast<Player *>(game);  // must not survive any read
  LevelReadReport report;
  LevelMap *map = loadLevelFromStream(in, game, &report);
  if (!map) {
    check(game->player == nullptr, "figure left linked after a failed read");
    check(report.problem != LEVEL_READ_OK, "null map reported as read");
    return 0;
  }
  check(report.problem == LEVEL_READ_OK, "map with a problem");
  check(map->game == game, "map not tied to the game");
  if (game->player) {
    check(game->player->cell && game->player->cell->map == map, "figure outside its map");
    check(game->player->game == game, "figure not tied to the game");
  }
  in.clear();
  std::streamoff used = in.tellg();
  // A record may end where its layer count belongs (an empty map).
  check(used >= 12 && static_cast<size_t>(used) <= size, "stream position outside the record");

  // Huge grids only cost time from here on; the reader has met them.
  if (static_cast<long>(map->sizeX) * map->sizeY * map->sizeZ > 65536) {
    delete map;
    game->player = nullptr;
    return 0;
  }

  // Everything a record can hold has a code, so the writer must store it
  // all, and the copy must read back as the same objects in the same cells.
  const std::string before = describe(map);
  check(saveLevelToDisk(copyPath.c_str(), map) == 1, "writer refused a map read from a record");
  LevelMap *back = loadLevelFromDisk(copyPath.c_str(), nullptr);
  check(back != nullptr, "written record does not read back");
  check(describe(back) == before, "round trip changed the map");
  delete back;
  delete map;

  // Play it as the game would, reloads included, from a file of the input.
  fill(inputFd, data, size);
  game->loadLevel(inputPath.c_str());
  check(game->levelMap != nullptr, "the same record from a file does not read");
  game->endState = PLAYING;
  size_t played = 0;
  for (size_t i = static_cast<size_t>(used); i < size && played < 64; i++, played++) {
    if (!game->settle()) break;
    if (!game->handleKey(keys[data[i] % (sizeof keys / sizeof keys[0])])) break;
  }
  game->settle();
  if (game->levelMap) describe(game->levelMap);
  delete game->levelMap;
  game->levelMap = nullptr;
  game->player = nullptr;
  return 0;
}
