// The file of levels the game is given to play, told by what it holds and
// never by its name: a level pack ("MORVPACK"), a level file ("MORVFILE"),
// a level text (textlevel.h) or a 2D Sokoban collection (xsb.h). Each
// becomes a pack attached to a LevelManager: a pack file as it lies, the
// others made in memory by the same conversions as the level tool's
// (`build`, `import-xsb --all`), so that the menu, progress, bests, hints
// and dead-end warnings serve them as any pack.
#ifndef ISOBOX_LEVELIO_LEVELSFILE_H
#define ISOBOX_LEVELIO_LEVELSFILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "levelio/sentences.h"

class LevelManager;

enum LevelsFileKind {
  LEVELS_NONE,        // none of the kinds below
  LEVELS_PACK,        // a level pack
  LEVELS_RECORD,      // a level file, played as a pack of one level
  LEVELS_TEXT,        // a level text of one level or many
  LEVELS_COLLECTION,  // a 2D Sokoban collection of one board or many
};

// "a level pack", "a level file", "a level text", "a Sokoban collection".
const char *levelsKindName(LevelsFileKind kind);

// What the kind is told by: the magic of a pack or a level file; then, for
// a text (no NUL byte in it), its first line that is neither blank nor a
// comment, which in a level text is its 'title' or 'name' line; else a text
// that holds a board line is a collection. `bytes` are a whole text, or
// the head of a binary file. A file is judged on this many bytes before
// any more of it is read: one with a NUL byte among them and no magic is
// refused without being read further.
constexpr size_t levelsHeadSize = 4096;
LevelsFileKind recogniseLevels(const std::string &bytes);

// A level text or a collection is read whole, up to this size; a larger
// file is refused without being read. A pack file is read where it lies,
// whatever its size.
constexpr size_t largestLevelsText = size_t(16) << 20;
// The pack a text or a collection becomes is held in memory: one that
// would take more than this is refused.
constexpr size_t largestPackInMemory = size_t(64) << 20;

struct OpenedLevels {
  LevelsFileKind kind = LEVELS_NONE;
  // The hints a level text gives its levels (a pack's lie beside it).
  std::vector<LevelHint> hints;
};

// Attaches `levels` to the levels of the file at `path`. 0 attached; 1 the
// file cannot be opened; 2 it is not one of the kinds, or one that cannot
// be played (a broken pack, a level text with a fault, a collection in
// which no board makes a level, a text too large): `why` then says in one
// clause what was wrong and, where it is none of them, what was expected.
// A level file whose record is broken, or a board of a collection with a
// fault, is no reason to refuse the file: that level is in the pack, with
// its fault in `levels.levelFaults`, and the game refuses it when it is
// chosen.
int openLevelsFile(const std::string &path, LevelManager &levels, OpenedLevels *opened, std::string *why);
// The same for the bytes of a whole file; `path` names the pack of a
// level file or a collection that gives it no title.
int openLevelsData(const std::string &path, const std::string &bytes, LevelManager &levels, OpenedLevels *opened,
                   std::string *why);

#endif
