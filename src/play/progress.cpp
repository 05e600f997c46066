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

namespace {

const char *const firstLine = "isobox progress 1";
// Far more than the levels of every pack a player will ever have; a larger
// file is none of ours, and reading it would only hold up the start.
constexpr off_t largestFile = 4 << 20;
constexpr int largestNumber = 65535;
constexpr long mostMoves = 999999999;

std::string errorText(int error) { return std::strerror(error); }

std::string escaped(const std::string &title) {
  std::string out;
  for (unsigned char c : title) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescaped(const std::string &text, std::string *title) {
  title->clear();
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '\\') {
      *title += static_cast<char>(c);
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *title += '\\'; break;
      case 't': *title += '\t'; break;
      case 'n': *title += '\n'; break;
      case 'r': *title += '\r'; break;
      case 'x': {
        const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *title += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return !title->empty();
}

// Plain decimal digits, nothing else, within 0..most.
bool decimal(const std::string &text, long most, long *value) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > most) return false;
  *value = v;
  return true;
}

bool hash16(const std::string &text, uint64_t *value) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

std::string directoryOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p: every directory on the way that is missing. 0, or the errno of
// the step that failed.
int makeDirectories(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = directoryOf(dir);
  if (parent != dir) {
    const int error = makeDirectories(parent);
    if (error) return error;
  }
  if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Reads the whole file. 0, or the errno that stopped it; ENOENT when there
// is none, EFBIG when it is too large to be ours.
int readWhole(const std::string &path, std::string *text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (st.st_size > largestFile) {
    error = EFBIG;
  } else {
    char buf[16384];
    for (;;) {
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      text->append(buf, static_cast<size_t>(got));
      if (static_cast<off_t>(text->size()) > largestFile) {
        error = EFBIG;
        break;
      }
    }
  }
  close(fd);
  return error;
}

bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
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

bool Progress::complain(const std::string &line) {
  if (say) say("isobox: " + line);
  return false;
}

bool Progress::load(const std::string &path) {
  path_ = path;
  keep_ = false;
  saveFailed_ = false;
  best_.clear();
  if (path.empty())
    return complain("neither XDG_DATA_HOME nor HOME is set, so there is no place for the progress file: "
                    "what is solved is kept for this run only");
  std::string text;
  const int error = readWhole(path, &text);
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
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    return complain("the progress file " + path + " is damaged (" + why + ") and cannot be set aside as " + aside +
                    ": " + errorText(errno) + "; what is solved is kept for this run only");
  keep_ = true;
  return complain("the progress file " + path + " is damaged (" + why + "); it is kept as " + aside +
                  " and progress starts afresh");
}

bool Progress::parse(const std::string &text, std::string *why) {
  std::map<LevelKey, int> read;
  size_t at = 0;
  int lineNumber = 0;
  auto bad = [&](const std::string &what) {
    *why = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  if (text.empty()) {
    *why = "it is empty";
    return false;
  }
  while (at < text.size()) {
    lineNumber++;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return bad("no end of line: the file was cut short");
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (lineNumber == 1) {
      if (line != firstLine) return bad("not \"" + std::string(firstLine) + "\"");
      continue;
    }
    const std::vector<std::string> f = fields(line);
    if (f.size() != 4) return bad(std::to_string(f.size()) + " fields where 4 belong");
    LevelKey key;
    long number = 0, moves = 0;
    if (!unescaped(f[0], &key.pack)) return bad("the pack title is empty or badly written");
    if (!decimal(f[1], largestNumber, &number) || number < 1) return bad("the level number is not 1 to 65535");
    if (!hash16(f[2], &key.record)) return bad("the record hash is not 16 hex digits");
    if (!decimal(f[3], mostMoves, &moves)) return bad("the move count is not a number");
    key.number = static_cast<int>(number);
    if (!read.emplace(key, static_cast<int>(moves)).second) return bad("the same level twice");
  }
  best_.swap(read);
  return true;
}

int Progress::best(const LevelKey &level) const {
  auto it = best_.find(level);
  return it == best_.end() ? -1 : it->second;
}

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
  char buf[64];
  for (const auto &[key, moves] : best_) {
    std::snprintf(buf, sizeof buf, "\t%d\t%016llx\t%d\n", key.number, static_cast<unsigned long long>(key.record),
                  moves);
    text += escaped(key.pack) + buf;
  }

  // A new file beside the old one, renamed over it when it is whole: a
  // crash or a full disk leaves the old file as it was.
  int error = makeDirectories(directoryOf(path_));
  std::string temp = path_ + ".XXXXXX";
  int fd = -1;
  if (!error) {
    fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) error = errno;
  }
  if (fd >= 0) {
    if (!writeAll(fd, text) || fsync(fd) != 0) error = errno ? errno : EIO;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temp.c_str(), path_.c_str()) != 0) error = errno;
    if (error) unlink(temp.c_str());
  }
  if (!error) {
    saveFailed_ = false;
    return true;
  }
  if (!saveFailed_)
    complain("cannot save the progress file " + path_ + ": " + errorText(error) +
             "; what is solved is kept for this run only");
  saveFailed_ = true;
  return false;
}
