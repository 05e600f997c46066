/*
 * Turns values into the fields of tab-separated text and back. readRecordLines() drives the
 * reading: textLines() cuts the text, tabFields() cuts each line, and the caller's callback judges
 * the fields, for which the other functions here decode single ones. escapedField() leaves no raw
 * tab or newline in a field, which is what lets the cutting be done by plain search.
 */
#include "levelio/textfields.h"

#include <cstdio>

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escapedField(const std::string &text) {
  std::string out;
  // Unsigned, or bytes from 0x80 up could be negative, count as below 0x20 and be escaped; UTF-8
  // text passes through unchanged.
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

bool unescapedField(const std::string &field, std::string *text) {
  text->clear();
  for (size_t i = 0; i < field.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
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
        // "\x41" gives 4 * 16 + 1 = 65, the letter A. A digit past the end counts as -1, so a cut
        // escape is refused.
        const int hi = i + 1 < field.size() ? hexDigit(field[i + 1]) : -1;
        const int lo = i + 2 < field.size() ? hexDigit(field[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *text += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  // An empty field is refused, so a caller that allows one must test for it first.
  return !text->empty();
}

bool decimalField(const std::string &field, long most, long *value) {
  // Nine digits at most, so v stays within 999999999 and cannot overflow even a 32-bit long.
  // Leading zeros are accepted: "007" is 7.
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

// Empty fields count: "a", two tabs and "b" make three, and an empty line makes one.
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

bool textLines(const std::string &text, std::vector<std::string> *lines) {
  lines->clear();
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    // The lines before the cut are already in `lines`, so the caller can still check them.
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
  // Checked after the loop, so a fault in an earlier line is told first; the cut piece has the
  // next number.
  if (!whole) {
    number++;
    return bad("no end of line: the file was cut short");
  }
  return true;
}
