#include "levelio/progress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "levelio/datahome.h"
#include "levelio/pack.h"
#include "levelio/readfile.h"
#include "levelio/sentences.h"
#include "levelio/textfields.h"
#include "levelio/writefile.h"

namespace {

const char *const firstLine = "isobox progress 1";
// Far more than the levels of every pack a player will ever have; a larger
// file is none of ours, and reading it would only hold up the start.
constexpr size_t largestFile = size_t(4) << 20;
// A damaged file is set aside under the first free one of these many
// names; beyond them something else is at work, and the file stays.
constexpr int mostAsideNames = 10000;

std::string errorText(int error) { return std::strerror(error); }

// The advisory lock beside the progress file. It is held while a game reads
// the file, merges its own solves into it and replaces it, so that no two
// games do that at once and neither writes over what the other has just
// saved. The kernel lets go of it when the game ends, however it ends, so
// no lock is ever left behind; the lock file itself stays (removing it
// would let two games lock two different files).
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  // "" once the lock is held, else why not.
  std::string take(const std::string &path, std::chrono::milliseconds wait) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) return errorText(errno);
    struct stat st;
    if (fstat(fd_, &st) != 0) return errorText(errno);
    if (!S_ISREG(st.st_mode)) return "its lock " + path + " is no regular file";
    // A save holds the lock for a read, a write and an fsync of a small
    // file: a short wait sees a game that is saving through, and one that
    // keeps the lock longer is stuck, so the save gives up.
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return "";
      if (errno != EWOULDBLOCK && errno != EINTR) return errorText(errno);
      if (std::chrono::steady_clock::now() >= end) {
        busy = true;
        return "another game has held its lock " + path + " for " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + " ms";
      }
      const timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }

  // Whether another game held the lock all the while: a later save may
  // well have it.
  bool busy = false;

 private:
  int fd_ = -1;
};

// Whether the file can hold the key: the reader refuses an empty title and
// a number outside 1 to 65535, so the writer never writes them.
bool writable(const LevelKey &key) {
  return !key.pack.empty() && key.number >= 1 && key.number <= Progress::largestNumber;
}

bool parse(const std::string &text, std::map<LevelKey, int> *read, std::string *why) {
  read->clear();
  return readRecordLines(text, firstLine, 4, [&](const std::vector<std::string> &f) -> std::string {
    LevelKey key;
    long number = 0, moves = 0;
    if (!unescapedField(f[0], &key.pack)) return "the pack title is empty or badly written";
    if (!decimalField(f[1], Progress::largestNumber, &number) || number < 1) return "the level number is not 1 to 65535";
    if (!hashField(f[2], &key.record)) return "the record hash is not 16 hex digits";
    if (!decimalField(f[3], Progress::mostMoves, &moves)) return "the move count is not a number";
    key.number = static_cast<int>(number);
    if (!read->emplace(key, static_cast<int>(moves)).second) return "the same level twice";
    return "";
  }, why);
}

// Renames the file to the first of `path`.bad, `path`.bad.2, ... that does
// not exist: an earlier damaged file is never written over. 0, or the
// errno that stopped it.
int renameAside(const std::string &path, std::string *aside) {
  for (int n = 1; n <= mostAsideNames; n++) {
    *aside = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside->c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot refuse to replace in a rename: a second
    // link fails for a name that exists.
    if (link(path.c_str(), aside->c_str()) == 0) return unlink(path.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST) continue;
    return errno;
  }
  return EEXIST;
}

}  // namespace

uint64_t recordHash(const std::string &bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

LevelKey levelKey(LevelManager &pack, int number) {
  LevelKey key;
  key.pack = pack.packTitle;
  key.number = number;
  const std::string record = levelRecordBytes(pack, number);
  key.record = record.empty() ? 0 : recordHash(record);
  return key;
}

std::vector<int> packBests(Progress &progress, LevelManager &pack, const LevelSentences *sentences) {
  std::vector<int> bests;
  for (int n = 1; n <= pack.levelCount; n++) {
    const LevelKey key = levelKey(pack, n);
    if (sentences) progress.carryOver(key, sentences->earlier(n));
    bests.push_back(progress.best(key));
  }
  return bests;
}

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
  const std::string dir = gameDataDirectory(xdgDataHome, home);
  return dir.empty() ? dir : dir + "/progress";
}

std::string Progress::defaultPath() { return defaultPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

Progress::Progress() : say([](const std::string &line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}) {}

bool Progress::complain(const std::string &line) {
  lastSaid_ = line;
  said_++;
  if (say) say("isobox: " + line);
  return false;
}

bool Progress::complainOnce(const std::string &line) {
  // The file is read again each time the menu is entered: a problem that
  // stays is said when it first shows, not on every visit.
  if (line == lastSaid_) return false;
  return complain(line);
}

bool Progress::load(const std::string &path) {
  path_ = path;
  keep_ = false;
  saveFailed_ = false;
  unsaved_ = false;
  lastSaid_.clear();
  said_ = 0;
  best_.clear();
  return reload() && said_ == 0;
}

bool Progress::reload() {
  if (path_.empty())
    return complainOnce("neither XDG_DATA_HOME nor HOME is set, so there is no place for the progress file: "
                        "what is solved is kept for this run only");
  keep_ = takeIn(false) != READ_REFUSED;
  return keep_;
}

Progress::Read Progress::takeIn(bool locked) {
  std::string text, why;
  InputProblem problem;
  std::map<LevelKey, int> read;
  if (!readWholeFile(path_, largestFile, &text, &problem)) {
    if (problem.error == ENOENT) return READ_NO_FILE;
    if (problem.error != EFBIG) {
      // Writing over a file that could not be read would lose it.
      complainOnce("cannot read the progress file " + path_ + ": " + problem.text() +
                   "; what is solved is kept for this run only");
      return READ_REFUSED;
    }
    why = "it is far too large";
  } else if (parse(text, &read, &why)) {
    merge(read);
    return READ_MERGED;
  }
  return setAside(why, locked) ? READ_NO_FILE : READ_REFUSED;
}

bool Progress::setAside(const std::string &why, bool locked) {
  // Another game may be renaming a good file into the place of this damaged
  // one at this very moment: only the game that holds the lock sets it
  // aside, after reading it once more.
  if (!locked) {
    FileLock lock;
    const std::string refused = lock.take(path_ + ".lock", lockWait);
    if (refused.empty()) return takeIn(true) != READ_REFUSED;
    return complainOnce("the progress file " + path_ + " is damaged (" + why + ") and cannot be set aside now: " +
                        refused + "; what is solved is kept for this run only");
  }
  std::string aside;
  const int error = renameAside(path_, &aside);
  if (error)
    return complainOnce("the progress file " + path_ + " is damaged (" + why + ") and cannot be set aside as " +
                        aside + ": " + errorText(error) + "; what is solved is kept for this run only");
  complain("the progress file " + path_ + " is damaged (" + why + "); it is kept as " + aside +
           " and progress starts afresh");
  return true;
}

void Progress::merge(const std::map<LevelKey, int> &read) {
  for (const auto &[key, moves] : read) {
    auto it = best_.find(key);
    if (it == best_.end())
      best_.emplace(key, moves);
    else
      it->second = std::min(it->second, moves);
  }
}

int Progress::best(const LevelKey &level) const {
  auto it = best_.find(level);
  return it == best_.end() ? -1 : it->second;
}

int Progress::best(const LevelKey &level, const std::vector<uint64_t> &earlier) const {
  int most = best(level);
  if (earlier.empty()) return most;
  // The pack's lines lie together in the map, in order of number.
  for (auto it = best_.lower_bound(LevelKey{level.pack, std::numeric_limits<int>::min(), 0}); it != best_.end() && it->first.pack == level.pack;
       ++it)
    if (std::find(earlier.begin(), earlier.end(), it->first.record) != earlier.end() &&
        (most < 0 || it->second < most))
      most = it->second;
  return most;
}

bool Progress::carryOver(const LevelKey &level, const std::vector<uint64_t> &earlier) {
  const int own = best(level), all = best(level, earlier);
  if (all < 0 || all == own) return false;
  best_[level] = all;
  if (writable(level)) unsaved_ = true;
  return true;
}

Progress::Solved Progress::solved(const LevelKey &level, int moves, int *before) {
  // What another game solved meanwhile counts: the line then tells the
  // truth about the best.
  if (!path_.empty()) reload();
  // No count the file can hold is above it; a player who made more moves
  // than that still solved the level.
  moves = std::clamp(moves, 0, mostMoves);
  auto it = best_.find(level);
  const Solved how = it == best_.end() ? FIRST : moves < it->second ? NEW_BEST : NO_BETTER;
  *before = it == best_.end() ? -1 : it->second;
  if (how == NO_BETTER) return how;
  best_[level] = moves;
  if (writable(level)) unsaved_ = true;
  return how;
}

bool Progress::save() {
  // A file that cannot be read is not written over; that was said when it
  // was read.
  if (!reload()) return false;
  std::string refused;
  int error = makeDirectories(directoryOf(path_));
  FileLock lock;
  if (!error) refused = lock.take(path_ + ".lock", lockWait);
  if (!error && refused.empty()) {
    // What other games saved before the lock was had.
    if (takeIn(true) == READ_REFUSED) {
      keep_ = false;
      return false;
    }
    std::string text = std::string(firstLine) + "\n";
    for (const auto &[key, moves] : best_)
      if (writable(key))
        text += escapedField(key.pack) + "\t" + std::to_string(key.number) + "\t" + hashText(key.record) + "\t" +
                std::to_string(moves) + "\n";
    error = replaceFile(path_, text);
  }
  if (!error && refused.empty()) {
    saveFailed_ = false;
    unsaved_ = false;
    return true;
  }
  if (!saveFailed_)
    complain("cannot save the progress file " + path_ + ": " + (refused.empty() ? errorText(error) : refused) +
             (lock.busy ? "; what is solved is kept and goes in with the next save"
                        : "; what is solved is kept for this run only"));
  saveFailed_ = true;
  return false;
}
