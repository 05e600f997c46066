// From text levels to level records and level packs, written by the game's
// own record writer and checked with the game's own reader and turn.
#ifndef ISOBOX_TOOLS_LEVELTOOL_PACKBUILD_H
#define ISOBOX_TOOLS_LEVELTOOL_PACKBUILD_H

#include <string>
#include <vector>

#include "levelio/textlevel.h"

class LevelManager;

namespace levelTool {

// The record bytes of a level, as the game makes them when it opens a
// level text (levelio/textlevel.h).
using ::recordOfText;

// Plays a level's recorded solution as the play loop does (the world
// settles, the end is tested, then one key; after the last key the world
// settles once more) on level `number` of the attached pack. The level
// must be completed then, and not before. False with a problem at the
// solution's place otherwise.
bool replaySolution(const TextLevel &level, LevelManager *pack, int number, std::vector<TextProblem> *problems);

// The caps of the search with which a build proves each level's fewest
// moves: states, not time, so that every machine builds the same index.
// The hardest committed level needs about 3.5 million.
constexpr long fewestSearchStates = 5000000;
constexpr size_t fewestSearchMemory = size_t(1) << 30;

// The fewest counted moves that complete the level of `record`, proved by
// the solver within the caps above; -1 when it has no solution or the
// search gave up.
int provenFewestMoves(const std::string &record);

}  // namespace levelTool

#endif
