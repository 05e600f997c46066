// What a pack's builder knows of its levels and the pack cannot hold: for
// each level, a sentence of what it teaches (the help screen shows it under
// the rules while the level is played), the fewest moves the solver proved
// it takes, and the record hashes of its earlier versions, whose solves
// count for it. They are kept beside the pack in an index file of their
// own, named after the pack with ".hints" in place of ".pck" (or after the
// whole name when it does not end in ".pck"):
//
//   isobox hints 2
//   <level number>\t<record hash>\t<fewest>\t<earlier hashes>\t<sentence>
//   ...
//
// one line per level with anything to say, in rising order of level number,
// every line ended by a newline. The record hash is recordHash() of the
// level's record in 16 lowercase hex digits, so that a line only ever
// counts for the level it was written for. The fewest moves are plain
// decimal digits, or "-" when none was proved; the earlier hashes are
// 16 hex digits each, separated by commas, or "-" when there are none; the
// sentence is escaped as progress titles are (textfields.h), and empty when
// the level has none. Anything else makes the index damaged.
//
// An index whose levels have sentences only is written as the first
// version, which games before the fewest moves read too:
//
//   isobox hints 1
//   <level number>\t<record hash>\t<sentence>
#ifndef ISOBOX_LEVELIO_SENTENCES_H
#define ISOBOX_LEVELIO_SENTENCES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class LevelManager;

// A sentence holds 1 to this many bytes, none of them NUL: what two lines of
// the help screen show.
constexpr size_t maxHintLength = 120;
// Whether a sentence is one an index holds.
bool fitsHint(const std::string &text);

// Where the index of the pack at `packPath` lies.
std::string hintsPathFor(const std::string &packPath);

// An index holds at most this many earlier versions of one level.
constexpr size_t maxEarlierVersions = 32;
// The most fewest moves an index holds, as the progress file's best.
constexpr long maxFewestMoves = 999999999;

struct LevelHint {
  LevelHint() = default;
  LevelHint(int number, uint64_t record, std::string text, int fewest = -1, std::vector<uint64_t> earlier = {})
      : number(number), record(record), text(std::move(text)), fewest(fewest), earlier(std::move(earlier)) {}
  int number = 0;
  uint64_t record = 0;
  std::string text;  // empty: no sentence
  int fewest = -1;   // the proved fewest moves; -1: none
  std::vector<uint64_t> earlier;
};

// The index of these hints: the first version when every one is a sentence
// alone, else the second. False, with `text` untouched, unless they are in
// rising order of number, each number from 1 to 65535, each text empty or
// 1 to maxHintLength bytes without NUL, each fewest -1 or 0 to
// maxFewestMoves, at most maxEarlierVersions earlier hashes, and each hint
// holds something (a first-version one a sentence): what the reader would
// refuse is not written.
bool hintsText(const std::vector<LevelHint> &hints, std::string *text);
// Reads an index. False with `why` ("line 3: ...") when it is damaged.
bool readHintsText(const std::string &text, std::vector<LevelHint> *hints, std::string *why);
// Whether the text begins as an index does, damaged or not: what a build
// may replace or remove without taking a file of someone else's.
bool looksLikeHints(const std::string &text);

// The hints of the attached pack.
class LevelSentences {
 public:
  // Reads the index beside the pack at `packPath`, keeping the line of
  // every level of `pack` whose record is the one it was written for. A
  // missing index is no hints, without a word. False, with one line in
  // `problem` (which names the index), when it cannot be read or is
  // damaged (then no level has a hint) or when some lines are for levels
  // that have changed or are gone (then those levels have none).
  bool load(const std::string &packPath, LevelManager &pack, std::string *problem);
  // Keeps, beside those it has, the sentence of every level of `pack`
  // whose record is the one it was given for (a level text gives its
  // levels' hints itself); returns how many were for no such level.
  int take(const std::vector<LevelHint> &hints, LevelManager &pack);

  // The sentence of level `number`; empty when it has none.
  const std::string &of(int number) const;
  // Its proved fewest moves, or -1.
  int fewest(int number) const;
  // The record hashes of its earlier versions.
  const std::vector<uint64_t> &earlier(int number) const;
  // How many levels have a line.
  size_t size() const { return byLevel_.size(); }

 private:
  std::map<int, LevelHint> byLevel_;
};

#endif
