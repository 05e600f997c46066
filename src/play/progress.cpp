/*
 * Keeps the fewest moves each level was solved in, in memory and in a text file of one line per
 * level. Loading comes first: it sets the path and decides whether later saves may write at all,
 * so that a file that could not be read is not overwritten. A solved level changes only the map in
 * memory; saving is a separate call that writes the whole map out anew. Levels are told apart by
 * pack title, number and a hash of the record's bytes, so an edited level starts without a best.
 */
#include "play/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "levelio/levelio.h"
#include "play/textfields.h"

namespace {

const char *const firstLine = "isobox progress 1";
// Far more than the levels of every pack a player will ever have; a larger
// file is none of ours, and reading it would only hold up the start.
constexpr off_t largestFile = 4 << 20;
// Both limits fit a 32-bit int, so the casts in parse lose nothing.
constexpr int largestNumber = 65535;
constexpr long mostMoves = 999999999;

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

// This is 64-bit FNV-1a, where the multiplication is meant to wrap. The bytes are taken as
// unsigned, so those above 127 are not sign-extended. The result is stored in the file: a change
// here would orphan the entries already saved.
uint64_t recordHash(const std::string &bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// An empty record gets the hash 0 instead of the hash of no bytes.
LevelKey levelKey(LevelManager &pack, int number) {
  LevelKey key;
  key.pack = pack.packTitle;
  key.number = number;
  const std::string record = levelRecordBytes(pack, number);
  key.record = record.empty() ? 0 : recordHash(record);
  return key;
}

// `before` matters only when the solution is no better: 15 moves against a best of 12 gives "Best:
// 12 moves."
std::string solvedLine(Progress::Solved how, int moves, int before) {
  auto count = [](int n) { return std::to_string(n) + (n == 1 ? " move." : " moves."); };
  switch (how) {
    case Progress::FIRST: return "First solved in " + count(moves);
    case Progress::NEW_BEST: return "New best: " + count(moves);
    case Progress::NO_BETTER: break;
  }
  return "Best: " + count(before);
}

std::string Progress::defaultPath(const char *xdgDataHome, const char *home) {
  // As the base directory rules ask, a relative XDG_DATA_HOME counts as
  // none.
  if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/isobox/progress";
  if (home && home[0]) return std::string(home) + "/.local/share/isobox/progress";
  return "";
}

std::string Progress::defaultPath() { return defaultPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

Progress::Progress() : say([](const std::string &line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}) {}

// Returns false always, so that a caller can report and fail in one statement.
bool Progress::complain(const std::string &line) {
  if (say) say("isobox: " + line);
  return false;
}

bool Progress::load(const std::string &path) {
  path_ = path;
  // Saving stays off until a path below proves that the file may be written.
  keep_ = false;
  saveFailed_ = false;
  best_.clear();
  if (path.empty())
    return complain("neither XDG_DATA_HOME nor HOME is set, so there is no place for the progress file: "
                    "what is solved is kept for this run only");
  std::string text;
  const int error = readWholeFile(path, largestFile, &text);
  // No file yet is the normal first run, not a failure.
  if (error == ENOENT) {
    keep_ = true;
    return true;
  }
  std::string why;
  if (error == EFBIG) {
    why = "it is far too large";
  } else if (error) {
    // Writing over a file that could not be read would lose it.
    return complain("cannot read the progress file " + path + ": " + errorText(error) +
                    "; what is solved is kept for this run only");
  } else if (parse(text, &why)) {
    keep_ = true;
    return true;
  }
  best_.clear();
  const std::string aside = path + ".bad";
  // Only once the damaged file is out of the way may a save write to its path.
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    return complain("the progress file " + path + " is damaged (" + why + ") and cannot be set aside as " + aside +
                    ": " + errorText(errno) + "; what is solved is kept for this run only");
  keep_ = true;
  return complain("the progress file " + path + " is damaged (" + why + "); it is kept as " + aside +
                  " and progress starts afresh");
}

bool Progress::parse(const std::string &text, std::string *why) {
  // Lines gather in a map of their own, swapped in only when the whole text is good, so a bad line
  // leaves best_ untouched.
  std::map<LevelKey, int> read;
  const bool ok = readRecordLines(text, firstLine, 4, [&](const std::vector<std::string> &f) -> std::string {
    LevelKey key;
    long number = 0, moves = 0;
    if (!unescapedField(f[0], &key.pack)) return "the pack title is empty or badly written";
    if (!decimalField(f[1], largestNumber, &number) || number < 1) return "the level number is not 1 to 65535";
    if (!hashField(f[2], &key.record)) return "the record hash is not 16 hex digits";
    if (!decimalField(f[3], mostMoves, &moves)) return "the move count is not a number";
    key.number = static_cast<int>(number);
    if (!read.emplace(key, static_cast<int>(moves)).second) return "the same level twice";
    return "";
  }, why);
  if (ok) best_.swap(read);
  return ok;
}

int Progress::best(const LevelKey &level) const {
  auto it = best_.find(level);
  return it == best_.end() ? -1 : it->second;
}

// An equal count is no improvement: 12 moves against a best of 12 gives NO_BETTER. `before` gets
// the best as it was before this call, or -1.
Progress::Solved Progress::solved(const LevelKey &level, int moves, int *before) {
  auto it = best_.find(level);
  if (it == best_.end()) {
    *before = -1;
    best_.emplace(level, moves);
    return FIRST;
  }
  *before = it->second;
  if (moves >= it->second) return NO_BETTER;
  it->second = moves;
  return NEW_BEST;
}

bool Progress::save() {
  if (!keep_) return false;
  std::string text = std::string(firstLine) + "\n";
  for (const auto &[key, moves] : best_)
    text += escapedField(key.pack) + "\t" + std::to_string(key.number) + "\t" + hashText(key.record) + "\t" +
            std::to_string(moves) + "\n";

  // A crash or a full disk leaves the old file as it was.
  const int error = replaceFileWhole(path_, text);
  if (!error) {
    saveFailed_ = false;
    return true;
  }
  // Only the first of several failures in a row is reported; a save that succeeds arms the message
  // again.
  if (!saveFailed_)
    complain("cannot save the progress file " + path_ + ": " + errorText(error) +
             "; what is solved is kept for this run only");
  saveFailed_ = true;
  return false;
}
