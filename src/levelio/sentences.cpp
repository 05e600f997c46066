/*
 * Writes and reads the index of hints and matches its lines to the levels of a pack. hintsText()
 * checks a whole list before it hands out any text, and readHintsText() gives each line to a
 * callback that checks it and collects the result. LevelSentences::load() chains the steps: find
 * the path, read the file, parse it, then pass the hints to take(), which keeps those whose hash
 * fits the level's present record. The lookups read byLevel_ alone, so they find nothing before
 * load() or take() has run.
 */
#include "levelio/sentences.h"

#include <cerrno>
#include <cstring>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/readfile.h"
#include "levelio/textfields.h"

namespace {

const char *const firstLineOne = "isobox hints 1";
const char *const firstLineTwo = "isobox hints 2";
// The lines of a pack of 65535 levels, every byte of every sentence escaped
// and every level with all its earlier versions, fit.
constexpr size_t largestFile = size_t(64) << 20;
// What stands for a field that holds nothing in the second version.
const char *const noneField = "-";

// The limits of an index, which the reader holds every line to and the
// writer every hint, so that nothing is written that would be refused when
// it is read: "" when the number may follow `previous` (0 for the first).
std::string numberFault(long number, int previous) {
  if (number < 1 || number > maxPackLevels) return "the level number is not 1 to 65535";
  if (number <= previous) return "the level numbers do not rise";
  return "";
}

// A fewest of 0 counts as something to say; only a negative one means none.
bool hasMore(const LevelHint &h) { return h.fewest >= 0 || !h.earlier.empty(); }

// "" when the hint is one an index of `version` holds.
std::string hintFault(const LevelHint &h, int version) {
  if (!h.text.empty() && !fitsHint(h.text))
    return "the hint is badly written, holds a NUL or is longer than " + std::to_string(maxHintLength) + " bytes";
  if (h.fewest < -1 || h.fewest > maxFewestMoves) return "the fewest moves are not a number of moves";
  if (h.earlier.size() > maxEarlierVersions)
    return "more than " + std::to_string(maxEarlierVersions) + " earlier versions";
  if (version == 1 && (h.text.empty() || hasMore(h))) return "the first version holds a sentence alone";
  if (h.text.empty() && !hasMore(h)) return "the line says nothing of the level";
  return "";
}

std::string earlierText(const std::vector<uint64_t> &earlier) {
  if (earlier.empty()) return noneField;
  std::string out;
  for (uint64_t e : earlier) out += (out.empty() ? "" : ",") + hashText(e);
  return out;
}

// Reverses earlierText(). Each piece between commas must be a full hash, so an empty field, a
// doubled comma and a comma at the end are refused, since each leaves an empty piece.
bool readEarlier(const std::string &field, std::vector<uint64_t> *earlier) {
  earlier->clear();
  if (field == noneField) return true;
  for (size_t at = 0;;) {
    const size_t comma = field.find(',', at);
    uint64_t h = 0;
    if (!hashField(field.substr(at, comma == std::string::npos ? std::string::npos : comma - at), &h)) return false;
    // Tested before the push: the 32nd hash is kept and a 33rd refuses the field.
    if (earlier->size() == maxEarlierVersions) return false;
    earlier->push_back(h);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

}  // namespace

bool fitsHint(const std::string &text) {
  return !text.empty() && text.size() <= maxHintLength && text.find('\0') == std::string::npos;
}

std::string hintsPathFor(const std::string &packPath) {
  const std::string ending = ".pck";
  const size_t slash = packPath.find_last_of('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // Strictly longer, so that a name that is nothing but the ending keeps it: "levels/a.pck" gives
  // "levels/a.hints", but "levels/.pck" gives "levels/.pck.hints".
  if (packPath.size() > nameAt + ending.size() &&
      packPath.compare(packPath.size() - ending.size(), ending.size(), ending) == 0)
    return packPath.substr(0, packPath.size() - ending.size()) + ".hints";
  return packPath + ".hints";
}

bool hintsText(const std::vector<LevelHint> &hints, std::string *text) {
  // The first version while it holds everything: a game that knows no
  // fewest moves still reads the sentences of such a pack.
  int version = 1;
  // One hint is enough to move the whole index to the second version, since the lines of one file
  // share a field count.
  for (const LevelHint &h : hints)
    if (h.text.empty() || hasMore(h)) version = 2;
  std::string out = std::string(version == 1 ? firstLineOne : firstLineTwo) + "\n";
  int previous = 0;
  for (const LevelHint &h : hints) {
    // Nothing has been stored in `text` yet, so a refused list leaves the caller's string alone.
    if (!numberFault(h.number, previous).empty() || !hintFault(h, version).empty()) return false;
    previous = h.number;
    out += std::to_string(h.number) + "\t" + hashText(h.record) + "\t";
    if (version == 2)
      out += (h.fewest < 0 ? std::string(noneField) : std::to_string(h.fewest)) + "\t" + earlierText(h.earlier) + "\t";
    out += (h.text.empty() ? std::string() : escapedField(h.text)) + "\n";
  }
  *text = out;
  return true;
}

bool looksLikeHints(const std::string &text) {
  return text.compare(0, std::strlen(firstLineOne), firstLineOne) == 0 ||
         text.compare(0, std::strlen(firstLineTwo), firstLineTwo) == 0;
}

bool readHintsText(const std::string &text, std::vector<LevelHint> *hints, std::string *why) {
  // The version line says how many fields a line has; a text that is of
  // neither version is refused as one of the first.
  const std::string two = std::string(firstLineTwo) + "\n";
  // The newline is part of the comparison: "isobox hints 25" must not pass as the second version.
  const int version = text.compare(0, two.size(), two) == 0 ? 2 : 1;
  std::vector<LevelHint> read;
  const bool ok = readRecordLines(text, version == 2 ? firstLineTwo : firstLineOne, version == 2 ? 5 : 3,
                                  [&](const std::vector<std::string> &f) -> std::string {
    LevelHint h;
    long number = 0;
    // Too large or not a number: the 0 only fetches the message for a number out of range. A field
    // "0" gets through here and is refused by the next check.
    if (!decimalField(f[0], maxPackLevels, &number)) return numberFault(0, 0);
    const std::string wrong = numberFault(number, read.empty() ? 0 : read.back().number);
    if (!wrong.empty()) return wrong;
    if (!hashField(f[1], &h.record)) return "the record hash is not 16 hex digits";
    const std::string &sentence = f[version == 2 ? 4 : 2];
    if (version == 2) {
      long fewest = 0;
      if (f[2] != noneField && !decimalField(f[2], maxFewestMoves, &fewest))
        return "the fewest moves are not a number or \"-\"";
      h.fewest = f[2] == noneField ? -1 : static_cast<int>(fewest);
      if (!readEarlier(f[3], &h.earlier))
        return "the earlier versions are not \"-\" or 1 to " + std::to_string(maxEarlierVersions) +
               " hashes of 16 hex digits between commas";
    }
    // unescapedField() refuses an empty field, so the second version, where the sentence may be
    // missing, must skip the call; in the first version the refusal is wanted.
    if ((!sentence.empty() || version == 1) && (!unescapedField(sentence, &h.text) || !fitsHint(h.text)))
      return "the hint is badly written, empty, holds a NUL or is longer than " + std::to_string(maxHintLength) +
             " bytes";
    if (h.text.empty() && !hasMore(h)) return "the line says nothing of the level";
    h.number = static_cast<int>(number);
    read.push_back(h);
    return "";
  }, why);
  // Swapped only at the end, so a damaged index leaves the caller's list as it was.
  if (ok) hints->swap(read);
  return ok;
}

bool LevelSentences::load(const std::string &packPath, LevelManager &pack, std::string *problem) {
  // Cleared before anything can fail, so no hint of a pack loaded earlier remains.
  byLevel_.clear();
  const std::string path = hintsPathFor(packPath);
  std::string text, why;
  InputProblem unread;
  if (!readWholeFile(path, largestFile, &text, &unread)) {
    if (unread.error == ENOENT) return true;
    *problem = "cannot read the hints " + path + ": " +
               (unread.error == EFBIG ? std::string("it is far too large") : unread.text());
    return false;
  }
  std::vector<LevelHint> hints;
  if (!readHintsText(text, &hints, &why)) {
    *problem = "the hints " + path + " are damaged (" + why + "); no level shows one";
    return false;
  }
  // False below does not mean empty: lines that fit their level stay in byLevel_.
  const int other = take(hints, pack);
  if (other == 0) return true;
  *problem = "the hints " + path + " hold " + std::to_string(other) + (other == 1 ? " line" : " lines") +
             " for levels that are not in the pack as they were; those levels show none";
  return false;
}

int LevelSentences::take(const std::vector<LevelHint> &hints, LevelManager &pack) {
  int other = 0;
  for (const LevelHint &h : hints) {
    const std::string record = h.number <= pack.levelCount ? levelRecordBytes(pack, h.number) : std::string();
    if (!record.empty() && recordHash(record) == h.record)
      byLevel_[h.number] = h;
    else
      other++;
  }
  return other;
}

// A reference is returned, so the missing case needs a string that outlives the call. A found one
// points into byLevel_ and ends with the entry when load() clears the map.
const std::string &LevelSentences::of(int number) const {
  static const std::string none;
  auto it = byLevel_.find(number);
  return it == byLevel_.end() ? none : it->second.text;
}

// -1 covers both a level without a line and a line without a proved number.
int LevelSentences::fewest(int number) const {
  auto it = byLevel_.find(number);
  return it == byLevel_.end() ? -1 : it->second.fewest;
}

const std::vector<uint64_t> &LevelSentences::earlier(int number) const {
  static const std::vector<uint64_t> none;
  auto it = byLevel_.find(number);
  return it == byLevel_.end() ? none : it->second.earlier;
}
