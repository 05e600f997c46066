// Fuzzes the xsb board reader and the import. Whatever the text, reading a
// board ends with a board or a fault, never a crash or a read out of
// bounds; a board that was read is a well-formed grid with its one player
// where it says, its level is written by the game's writer and read back
// by the game's reader, and the solver's answer on it, if any, replays to
// completion through the game's own turn. The whole collection reads as
// the boards one by one do, every title fitting a pack once cut.
#include <allegro.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelTool/xsbimport.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/fuzzing.h"
#include "world/level.h"

namespace {

using fuzzing::check;

std::string levelPath;

std::string readBack() {
  std::ifstream in(levelPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void checkSolution(const std::string &record, const solver::SolveResult &r) {
  Game game;
  std::istringstream in(record);
  game.levelMap = loadLevelFromStream(in, &game);
  check(game.levelMap && game.player, "the imported level has no figure");
  bool going = game.settle();
  size_t played = 0;
  while (going && played < r.keys.size()) {
    game.handleKey(r.keys[played++]);
    going = game.settle();
  }
  check(game.endState == COMPLETED && played == r.keys.size(), "a solution does not replay");
  check(game.player->moves == r.moves, "a solution's moves differ in replay");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  int fd = memfd_create("xsb_fuzz_level", 0);
  check(fd >= 0, "memfd_create failed");
  levelPath = "/proc/self/fd/" + std::to_string(fd);
  return 0;
}

// The collection in one pass holds the boards that one by one are read,
// and its titles cut for a pack are 39 bytes at most, without control
// characters.
void checkCollection(const std::string &text, int boards) {
  XsbCollection all;
  std::string why;
  if (!readXsbCollection(text, &all, &why)) {
    check(!why.empty(), "a refused collection without a reason");
    for (int n = 1; n <= boards; n++) {
      XsbBoard b;
      std::string alone;
      if (!readXsbBoard(text, n, &b, &alone)) {
        check(alone == why, "the collection and its board name different faults");
        return;
      }
    }
    check(boards == 0, "a collection refused while every board reads");
    return;
  }
  check(static_cast<int>(all.boards.size()) == boards && all.names.size() == all.boards.size(),
        "the collection's boards are not the counted ones");
  for (int n = 1; n <= boards && n <= 3; n++) {
    XsbBoard b;
    check(readXsbBoard(text, n, &b, &why) && b.rows == all.boards[n - 1].rows &&
              b.line == all.boards[n - 1].line,
          "a board of the collection differs from the board read alone");
  }
  std::vector<std::string> titles = all.names;
  titles.push_back(all.title);
  for (const std::string &t : titles) {
    const std::string cut = levelTool::packText(t);
    check(cut.size() <= 39, "a title longer than a pack holds");
    for (unsigned char c : cut) check(c >= 0x20 && c != 0x7F, "a control character in a title");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const int boards = countXsbBoards(text);
  checkCollection(text, boards);
  for (int n = 0; n <= boards && n <= 3; n++) {
    XsbBoard b;
    std::string why;
    if (!readXsbBoard(text, n, &b, &why)) {
      check(!why.empty(), "a refused board without a reason");
      continue;
    }
    check(n >= 1 && n <= boards, "a board outside the count was read");
    check(b.width >= 1 && b.width <= 127 && b.height >= 1 && b.height <= 127, "board size out of range");
    check(static_cast<int>(b.rows.size()) == b.height, "row count differs from the height");
    for (const std::string &row : b.rows) check(static_cast<int>(row.size()) == b.width, "a ragged row");
    check(b.playerX >= 0 && b.playerX < b.width && b.playerY >= 0 && b.playerY < b.height, "player outside");
    const char p = b.rows[b.playerY][b.playerX];
    check(p == '@' || p == '+', "no player where the board says");

    check(levelTool::writeXsbLevel(b, levelPath, &why), "the level was not written");
    const std::string record = readBack();
    LevelMap *map = loadLevelFromDisk(levelPath.c_str(), nullptr);
    check(map != nullptr, "the written level cannot be read");
    check(map->sizeX == b.width && map->sizeY == b.height && map->sizeZ == 2, "level size differs");
    delete map;

    solver::SolveOptions o;
    o.maxStates = 300;
    solver::SolveResult r = solver::solveLevel(record, o);
    check(r.status != solver::SolveResult::UNPLAYABLE, "an imported level is unplayable");
    if (r.status == solver::SolveResult::SOLVED) checkSolution(record, r);
  }
  return 0;
}
