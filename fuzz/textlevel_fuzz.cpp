// The text level reader on arbitrary input: it never crashes or reads out
// of bounds, the checks of a build run on what it accepts, and a text it
// accepts comes back the same through the map and the text writer (the
// round trip that export and build rely on).
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "levelTool/packbuild.h"
#include "play/startcheck.h"
#include "levelio/textlevel.h"
#include "world/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  if (!started) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    started = true;
  }
  // Grids up to 127 x 127 x 127 are valid; keep the fuzzer to texts whose
  // maps stay small enough to build thousands of times a second.
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  TextLevels levels;
  std::vector<TextProblem> problems;
  if (!readTextLevels("fuzz.txt", text, &levels, &problems)) {
    if (problems.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const TextLevel &level : levels.levels) {
    std::vector<TextProblem> errors, warnings;
    checkPlayable(level, &errors, &warnings);
    if (static_cast<long>(level.sizeX) * level.sizeY * level.sizeZ > 200000) continue;
    // The warnings about the start run the level in the game's own turn.
    std::string record;
    if (levelTool::recordOfText(level, &record, &errors)) checkStart(level, record, &warnings);
    std::unique_ptr<LevelMap> map(mapOfText(level));
    std::string written;
    if (!writeTextLevel(level.name, *map, &written, level.hint)) std::abort();
    TextLevels again;
    std::vector<TextProblem> none;
    if (!readTextLevels("again.txt", written, &again, &none) || again.levels.size() != 1)
      std::abort();
    const TextLevel &back = again.levels[0];
    if (back.name != level.name || back.hint != level.hint || back.sizeX != level.sizeX || back.sizeY != level.sizeY ||
        back.sizeZ != level.sizeZ)
      std::abort();
    // Layers above the highest object are not written again; below them
    // every cell reads as it was.
    for (size_t z = 0; z < level.cells.size(); z++)
      for (int y = 0; y < level.sizeY; y++)
        for (int x = 0; x < level.sizeX; x++) {
          const std::string was = level.cells[z][y][x];
          const std::string now = z < back.cells.size() ? back.cells[z][y][x] : ".";
          if (was != now) std::abort();
        }
  }
  return 0;
}
