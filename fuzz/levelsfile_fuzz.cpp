// Fuzzes the recogniser of the file the game plays and the pack it makes.
// Whatever the bytes, opening them ends with a pack attached or a refusal
// of one line, never a crash or a read out of bounds. An attached pack
// holds what the game relies on: a name and, for a pack made in memory, a
// fault or none for every level; each level either loads or is refused,
// and one the recogniser did not refuse in advance has a record the
// progress and the coach can find. The kind told from the bytes is the
// kind opened.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/record.h"
#include "play/game.h"
#include "support/fuzzing.h"
#include "world/level.h"

using fuzzing::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  LevelManager pack;
  OpenedLevels opened;
  std::string why;
  const int status = openLevelsData("fuzz/input.xsb", bytes, pack, &opened, &why);
  check(status == 0 || status == 2, "a status other than attached or refused");
  if (status != 0) {
    check(!why.empty() && why.find('\n') == std::string::npos, "a refusal that is not one line");
    check(!pack.attached, "a refusal that left a pack attached");
    return 0;
  }
  const LevelsFileKind told = recogniseLevels(bytes);
  check(told == opened.kind || (told == LEVELS_TEXT && opened.kind == LEVELS_COLLECTION),
        "opened as another kind than the bytes tell");
  check(pack.attached && pack.levelCount >= 0, "attached without a count");
  check(static_cast<int>(pack.levelNames.size()) == pack.levelCount, "names and count disagree");
  const bool made = opened.kind != LEVELS_PACK;
  check(!made || static_cast<int>(pack.levelFaults.size()) == pack.levelCount, "a made pack without its faults");
  check(!made || pack.levelCount >= 1, "a made pack without a level");
  // Every level is looked at only for a small pack: the fuzzer's inputs
  // are small, and a pack of many levels is the same code many times.
  for (int n = 1; n <= pack.levelCount && n <= 64; n++) {
    check(fitsTextField(pack.levelNames[n - 1]), "a name the pack cannot hold");
    Game game;
    game.loadLevel(&pack, n);
    const bool faulty = made && !pack.levelFaults[n - 1].empty();
    if (faulty) check(game.levelMap == nullptr, "a level refused in advance that loads");
    if (made && opened.kind == LEVELS_COLLECTION && !faulty)
      check(game.levelMap && game.player, "a board without its fault that does not play");
    if (game.levelMap) check(!levelRecordBytes(pack, n).empty(), "a level that loads without its record");
  }
  for (const LevelHint &h : opened.hints)
    check(h.number >= 1 && h.number <= pack.levelCount && fitsHint(h.text), "a hint for no level");
  return 0;
}
