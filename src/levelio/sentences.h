// The levels' hints: for each level that has one, a sentence of what it
// teaches, which the help screen shows under the rules while the level is
// played. A pack holds none; they are kept beside it in an index file of
// their own, named after the pack with ".hints" in place of ".pck" (or after
// the whole name when it does not end in ".pck"):
//
//   isobox hints 1
//   <level number>\t<record hash>\t<sentence>
//   ...
//
// one line per level with a hint, in rising order of level number, every
// line ended by a newline. The record hash is recordHash() of the level's
// record in 16 lowercase hex digits, so that a sentence is only ever shown
// for the level it was written for; the sentence is escaped as progress
// titles are (textfields.h). Anything else makes the index damaged.
#ifndef ISOBOX_LEVELIO_SENTENCES_H
#define ISOBOX_LEVELIO_SENTENCES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LevelManager;

// A sentence holds 1 to this many bytes, none of them NUL: what two lines of
// the help screen show.
constexpr size_t maxHintLength = 120;
// Whether a sentence is one an index holds.
bool fitsHint(const std::string &text);

// Where the index of the pack at `packPath` lies.
std::string hintsPathFor(const std::string &packPath);

struct LevelHint {
  int number = 0;
  uint64_t record = 0;
  std::string text;
};

// The index of these hints. False, with `text` untouched, unless they are
// in rising order of number, each number from 1 to 65535 and each text 1 to
// maxHintLength bytes without NUL: what the reader would refuse is not
// written.
bool hintsText(const std::vector<LevelHint> &hints, std::string *text);
// Reads an index. False with `why` ("line 3: ...") when it is damaged.
bool readHintsText(const std::string &text, std::vector<LevelHint> *hints, std::string *why);
// Whether the text begins as an index does, damaged or not: what a build
// may replace or remove without taking a file of someone else's.
bool looksLikeHints(const std::string &text);

// The hints of the attached pack.
class LevelSentences {
 public:
  // Reads the index beside the pack at `packPath`, keeping the sentence of
  // every level of `pack` whose record is the one it was written for. A
  // missing index is no hints, without a word. False, with one line in
  // `problem` (which names the index), when it cannot be read or is
  // damaged (then no level has a hint) or when some sentences are for
  // levels that have changed or are gone (then those levels have none).
  bool load(const std::string &packPath, LevelManager &pack, std::string *problem);
  // Keeps, beside those it has, the sentence of every level of `pack`
  // whose record is the one it was given for (a level text gives its
  // levels' hints itself); returns how many were for no such level.
  int take(const std::vector<LevelHint> &hints, LevelManager &pack);

  // The sentence of level `number`; empty when it has none.
  const std::string &of(int number) const;
  size_t size() const { return byLevel_.size(); }

 private:
  std::map<int, std::string> byLevel_;
};

#endif
