// The game's own small text files, the progress file and the hints beside a
// pack: one record a line, every line ended by a newline, its fields
// between tabs. A text field is escaped so that any bytes stay on one line.
#ifndef ISOBOX_LEVELIO_TEXTFIELDS_H
#define ISOBOX_LEVELIO_TEXTFIELDS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A backslash as "\\", tab, newline and return as "\t", "\n" and "\r", any
// other control character and DEL as "\xHH"; every other byte as it is.
std::string escapedField(const std::string &text);
// The text of an escaped field. False for an empty result, a control
// character that should have been escaped, or an escape that is none of
// the above ("\x" takes hex digits of either case).
bool unescapedField(const std::string &field, std::string *text);

// Plain decimal digits, nothing else, at most 9 of them, within 0..most.
bool decimalField(const std::string &field, long most, long *value);
// 16 hex digits, as hashField writes them (lowercase).
bool hashField(const std::string &field, uint64_t *value);
std::string hashText(uint64_t value);

// The fields of a line, split at every tab.
std::vector<std::string> tabFields(const std::string &line);
// The lines of a text, each without its newline. False when the last line
// has none: the file was cut short.
bool textLines(const std::string &text, std::vector<std::string> *lines);

// Reads a file's text: its first line must be `firstLine`, and every other
// line holds `fieldCount` fields, which go to `record`; it returns what is
// wrong with them, or "" when they are fine. False at the first fault,
// with `why` saying where and what: "it is empty", "line 3: 2 fields where
// 4 belong", "line 4: no end of line: the file was cut short", or "line N: "
// and what `record` said.
bool readRecordLines(const std::string &text, const char *firstLine, size_t fieldCount,
                     const std::function<std::string(const std::vector<std::string> &fields)> &record,
                     std::string *why);

#endif
