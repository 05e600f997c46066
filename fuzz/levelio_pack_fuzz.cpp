// Fuzzes attaching to a level pack and loading its levels. The input is the
// whole pack file (kept in a memory file). An attach either succeeds with a
// consistent catalogue or fails with nothing attached; every load ends with
// a map or null, and a failed load never spoils the next one. The same
// bytes attached from memory give the same catalogue and levels.
#include <allegro.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "levelio/pack.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/game.h"
#include "support/fuzzing.h"
#include "world/level.h"

namespace {

using fuzzing::check;

Game *game = nullptr;
LevelManager *manager = nullptr;  // kept across inputs: attach replaces the last pack
LevelManager *fromBytes = nullptr;
int packFd = -1;
std::string packPath;

bool plainText(const std::string &s) {
  return !s.empty() && s.size() <= 39 && s.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  game = new Game();
  manager = new LevelManager();
  fromBytes = new LevelManager();
  packFd = memfd_create("levelio-pack", 0);
  check(packFd >= 0, "memfd_create failed");
  packPath = "/proc/self/fd/" + std::to_string(packFd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check(ftruncate(packFd, 0) == 0, "ftruncate failed");
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(packFd, data + done, size - done, static_cast<off_t>(done));
    check(n > 0, "pwrite failed");
    done += static_cast<size_t>(n);
  }

  int result = manager->attachToLevelPack(packPath);
  check(result == 0 || result == 2, "attach result");
  std::string why;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  check(fromBytes->attachToLevelPackData(bytes, &why) == result, "the bytes attach otherwise than the file");
  if (result == 0) {
    check(fromBytes->packTitle == manager->packTitle && fromBytes->levelNames == manager->levelNames &&
              fromBytes->levelOffsets == manager->levelOffsets,
          "the bytes give another catalogue than the file");
    for (int i = 1; i <= manager->levelCount && i <= 16; i++) {
      LevelReadReport a, b;
      LevelMap *x = manager->loadLevel(i, nullptr, &a);
      LevelMap *y = fromBytes->loadLevel(i, nullptr, &b);
      check((x == nullptr) == (y == nullptr) && a.problem == b.problem && a.offset == b.offset,
            "a level of the bytes reads otherwise than in the file");
      delete x;
      delete y;
    }
  }
  if (result != 0) {
    check(!manager->attached && !manager->packStream.is_open(), "failed attach left a pack");
    check(manager->levelCount == 0 && manager->levelNames.empty() && manager->levelOffsets.empty(),
          "failed attach left levels");
    check(manager->loadLevel(1, game) == nullptr, "level from a failed attach");
    return 0;
  }
  const int n = manager->levelCount;
  check(manager->attached, "attach 0 but not attached");
  check(n >= 0 && n <= 65535, "level count");
  check(manager->levelNames.size() == static_cast<size_t>(n), "names and count differ");
  check(manager->levelOffsets.size() == static_cast<size_t>(n), "offsets and count differ");
  check(plainText(manager->packTitle), "title");
  for (const std::string &name : manager->levelNames) check(plainText(name), "level name");
  check(size >= 59 + 44 * static_cast<size_t>(n), "catalogue beyond the file");

  for (int bad : {0, -1, n + 1}) {
    game->player = reinterpret_cast<Player *>(game);
    check(manager->loadLevel(bad, game) == nullptr, "level outside the catalogue");
    check(game->player == nullptr, "figure linked after a load outside the catalogue");
  }
  // Every level, and the first one again after all the others: a load that
  // ran into the end of the file must not change what a later one reads.
  int firstOk = -1;
  const int last = n < 16 ? n : 16;
  for (int round = 0; round < 2; round++)
    for (int i = 1; i <= (round == 0 ? last : (n > 0 ? 1 : 0)); i++) {
      game->player = reinterpret_cast<Player *>(game);
      LevelMap *map = manager->loadLevel(i, game);
      if (!map) check(game->player == nullptr, "figure linked after a failed load");
      else if (game->player) check(game->player->cell && game->player->cell->map == map, "figure outside its map");
      if (i == 1) {
        if (round == 0) firstOk = map != nullptr;
        else check(firstOk == (map != nullptr), "the same level read differently");
      }
      delete map;
      game->player = nullptr;
    }
  // Leave some inputs attached, so that the next attach has to detach.
  if (size % 2) manager->detachFromLevelPack();
  if (size % 2) check(manager->levelCount == -1 && !manager->attached, "detach");
  return 0;
}
