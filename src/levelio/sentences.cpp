#include "levelio/sentences.h"

#include <cerrno>
#include <cstring>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/readfile.h"
#include "levelio/textfields.h"

namespace {

const char *const firstLine = "isobox hints 1";
// The sentences of a pack of 65535 levels, every byte escaped, fit.
constexpr size_t largestFile = size_t(32) << 20;

// The limits of an index, which the reader holds every line to and the
// writer every hint, so that nothing is written that would be refused when
// it is read: "" when the number may follow `previous` (0 for the first).
std::string numberFault(long number, int previous) {
  if (number < 1 || number > maxPackLevels) return "the level number is not 1 to 65535";
  if (number <= previous) return "the level numbers do not rise";
  return "";
}

}  // namespace

bool fitsHint(const std::string &text) {
  return !text.empty() && text.size() <= maxHintLength && text.find('\0') == std::string::npos;
}

std::string hintsPathFor(const std::string &packPath) {
  const std::string ending = ".pck";
  const size_t slash = packPath.find_last_of('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  if (packPath.size() > nameAt + ending.size() &&
      packPath.compare(packPath.size() - ending.size(), ending.size(), ending) == 0)
    return packPath.substr(0, packPath.size() - ending.size()) + ".hints";
  return packPath + ".hints";
}

bool hintsText(const std::vector<LevelHint> &hints, std::string *text) {
  std::string out = std::string(firstLine) + "\n";
  int previous = 0;
  for (const LevelHint &h : hints) {
    if (!numberFault(h.number, previous).empty() || !fitsHint(h.text)) return false;
    previous = h.number;
    out += std::to_string(h.number) + "\t" + hashText(h.record) + "\t" + escapedField(h.text) + "\n";
  }
  *text = out;
  return true;
}

bool looksLikeHints(const std::string &text) { return text.compare(0, std::strlen(firstLine), firstLine) == 0; }

bool readHintsText(const std::string &text, std::vector<LevelHint> *hints, std::string *why) {
  std::vector<LevelHint> read;
  const bool ok = readRecordLines(text, firstLine, 3, [&](const std::vector<std::string> &f) -> std::string {
    LevelHint h;
    long number = 0;
    if (!decimalField(f[0], maxPackLevels, &number)) return numberFault(0, 0);
    const std::string wrong = numberFault(number, read.empty() ? 0 : read.back().number);
    if (!wrong.empty()) return wrong;
    if (!hashField(f[1], &h.record)) return "the record hash is not 16 hex digits";
    if (!unescapedField(f[2], &h.text) || !fitsHint(h.text))
      return "the hint is badly written, empty, holds a NUL or is longer than " + std::to_string(maxHintLength) +
             " bytes";
    h.number = static_cast<int>(number);
    read.push_back(h);
    return "";
  }, why);
  if (ok) hints->swap(read);
  return ok;
}

bool LevelSentences::load(const std::string &packPath, LevelManager &pack, std::string *problem) {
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
  const int other = take(hints, pack);
  if (other == 0) return true;
  *problem = "the hints " + path + " hold " + std::to_string(other) + (other == 1 ? " sentence" : " sentences") +
             " for levels that are not in the pack as they were; those levels show none";
  return false;
}

int LevelSentences::take(const std::vector<LevelHint> &hints, LevelManager &pack) {
  int other = 0;
  for (const LevelHint &h : hints) {
    const std::string record = h.number <= pack.levelCount ? levelRecordBytes(pack, h.number) : std::string();
    if (!record.empty() && recordHash(record) == h.record)
      byLevel_[h.number] = h.text;
    else
      other++;
  }
  return other;
}

const std::string &LevelSentences::of(int number) const {
  static const std::string none;
  auto it = byLevel_.find(number);
  return it == byLevel_.end() ? none : it->second;
}
