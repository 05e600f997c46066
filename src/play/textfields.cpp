/*
 * Stores records as tab-separated text lines and reads them back. readWholeFile fetches the bytes,
 * then readRecordLines cuts them into lines and fields and hands each record to a callback, where
 * the field parsers can turn text into values. Writing runs the other way, from escapedField and
 * hashText to replaceFileWhole. Parsers answer with a bool and file operations with 0 or an errno;
 * no state is kept between calls.
 */
#include "play/textfields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on the text of the path alone: "a/b" gives "a", "/a" gives "/" and "a" gives ".".
std::string parentOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory and every one missing above it: 0 or an errno.
int madeDirectory(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string up = parentOf(dir);
  // "/" and "." are their own parents, which ends the recursion.
  if (up != dir)
    if (const int error = madeDirectory(up)) return error;
  // EEXIST counts as success, since another process may have made the directory after the stat
  // above.
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST ? 0 : errno;
}

}  // namespace

std::string escapedField(const std::string &text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8, don't compare as negative and get escaped
  // as control characters.
  for (unsigned char c : text) {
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

// Undoes escapedField. An empty result is refused, so an empty field is never valid, and after a
// failure *text may hold the part decoded so far.
bool unescapedField(const std::string &field, std::string *text) {
  text->clear();
  for (size_t i = 0; i < field.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    // escapedField leaves no raw control byte, so one found here did not come from it.
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '\\') {
      *text += static_cast<char>(c);
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': *text += '\\'; break;
      case 't': *text += '\t'; break;
      case 'n': *text += '\n'; break;
      case 'r': *text += '\r'; break;
      case 'x': {
        const int hi = i + 1 < field.size() ? hexDigit(field[i + 1]) : -1;
        const int lo = i + 2 < field.size() ? hexDigit(field[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *text += static_cast<char>(hi * 16 + lo);
        // Lands on the second hex digit; the loop's own step then passes it. "\x1f" gives 1 * 16 +
        // 15 = 31.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return !text->empty();
}

bool decimalField(const std::string &field, long most, long *value) {
  // Nine digits reach at most 999999999, which fits even a 32-bit long, so the sum below cannot
  // overflow.
  if (field.empty() || field.size() > 9) return false;
  long v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > most) return false;
  *value = v;
  return true;
}

bool hashField(const std::string &field, uint64_t *value) {
  // Sixteen digits of four bits fill the 64 bits exactly, which is why hashText pads with zeros.
  if (field.size() != 16) return false;
  uint64_t v = 0;
  for (char c : field) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

std::string hashText(uint64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
  return buf;
}

// Empty fields are kept: "a\t\tb" gives three, and an empty line gives one.
std::vector<std::string> tabFields(const std::string &line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

// For "a\nb" this returns false with "a" in lines; the unfinished "b" is left out.
bool textLines(const std::string &text, std::vector<std::string> *lines) {
  lines->clear();
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool readRecordLines(const std::string &text, const char *firstLine, size_t fieldCount,
                     const std::function<std::string(const std::vector<std::string> &fields)> &record,
                     std::string *why) {
  if (text.empty()) {
    *why = "it is empty";
    return false;
  }
  std::vector<std::string> lines;
  const bool whole = textLines(text, &lines);
  size_t number = 0;
  auto bad = [&](const std::string &what) {
    *why = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  for (const std::string &line : lines) {
    number++;
    if (number == 1) {
      if (line != firstLine) return bad("not \"" + std::string(firstLine) + "\"");
      continue;
    }
    const std::vector<std::string> f = tabFields(line);
    if (f.size() != fieldCount)
      return bad(std::to_string(f.size()) + " fields where " + std::to_string(fieldCount) + " belong");
    const std::string wrong = record(f);
    if (!wrong.empty()) return bad(wrong);
  }
  // Tested last, so that a fault in an earlier whole line is reported first. The count goes up by
  // one to name the unfinished line.
  if (!whole) {
    number++;
    return bad("no end of line: the file was cut short");
  }
  return true;
}

int readWholeFile(const std::string &path, long largest, std::string *text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (st.st_size > largest) {
    error = EFBIG;
  } else {
    char buf[16384];
    for (;;) {
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      text->append(buf, static_cast<size_t>(got));
      // Checked again while reading, because the file may grow after fstat or report a size
      // smaller than its contents.
      if (static_cast<long>(text->size()) > largest) {
        error = EFBIG;
        break;
      }
    }
  }
  close(fd);
  return error;
}

int replaceFileWhole(const std::string &path, const std::string &text) {
  if (const int error = madeDirectory(parentOf(path))) return error;
  // The scratch file lies beside the target, so the rename stays within one file system and
  // readers see either the old file or the new one.
  std::string scratch = path + ".XXXXXX";
  const int fd = mkostemp(&scratch[0], O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  for (size_t done = 0; done < text.size() && !error;) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    // A short write moves done forward and the loop writes the rest; EINTR changes nothing and
    // tries again.
    if (put > 0) done += static_cast<size_t>(put);
    else if (put < 0 && errno != EINTR) error = errno;
    else if (put == 0) error = EIO;
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(scratch.c_str(), path.c_str()) != 0) error = errno;
  if (error) unlink(scratch.c_str());
  return error;
}
