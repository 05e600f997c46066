/*
 * Turns the text form of levels into TextLevel structures, checks them, and converts between text,
 * maps and records. readTextLevels hands the whole text to a Reader, which splits each line into
 * words, dispatches on the first word, and closes the open layer or level when a later line ends
 * it; sizes become final at those closings. Reading stops at the first problem, and the caller's
 * output then stays as it was. mapOfText and recordOfText need a level that was read this way,
 * since they index its cells by its sizes. The writing functions use the reader's key names and
 * field syntax, so that their output can be read back.
 */
#include "levelio/textlevel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "levelio/quote.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "levelio/textfields.h"
#include "objects/keys.h"
#include "world/level.h"

std::string TextProblem::text() const {
  std::string where = file;
  if (line > 0) where += ":" + std::to_string(line);
  if (line > 0 && column > 0) where += ":" + std::to_string(column);
  return where + ": " + message;
}

namespace {

bool isObjectChar(char c) { return objectCodeForLetter(c) != nullptr; }
bool isMover(char c) { return c == 'B' || c == 'P'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only the keys a player presses to solve a level: the four steps, the
// action key and the two camera turns, each by the one name the game plays
// it as, spelt as the level tool names it so that a solution can be pasted
// into isobox-tool play. A restart or giving up is never part of a
// solution.
bool isSolutionKey(const KeyRow &k) {
  return (k.role == KeyRole::walk || k.role == KeyRole::action || k.role == KeyRole::camera) &&
         keyFor(k.role, k.way) == k.key;
}

std::string solutionKeyNames() {
  std::string names;
  for (const KeyRow &k : keyTable())
    if (isSolutionKey(k)) names += (names.empty() ? "" : " ") + std::string(k.name);
  return names;
}

// The cast to unsigned char is needed: toupper is undefined for negative values, which bytes above
// 0x7F become where char is signed.
std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A word of a line and the column (from 1) where it starts.
struct Word {
  std::string_view text;
  int column;
};

// The words of the part of a line before its comment: the first `most` of
// them, and how many there are in all. A row holds at most 127 cells, so
// a longer one is refused without keeping its words.
struct Words {
  std::vector<Word> words;
  size_t total = 0;
  int lastColumn = 0;
  bool empty() const { return total == 0; }
};

// Splits at blanks up to the first ';'. "B  P ; x" gives "B" at column 1 and "P" at column 4,
// total 2. A ';' ends the line even in the middle of a word, so fields that may hold one are read
// from the raw line by readField instead. The words are views into the line and do not outlive it.
Words wordsOf(std::string_view line, size_t most) {
  Words out;
  const size_t end = std::min(line.find(';'), line.size());
  size_t i = 0;
  while (i < end) {
    while (i < end && isBlank(line[i])) i++;
    if (i >= end) break;
    size_t j = i;
    while (j < end && !isBlank(line[j])) j++;
    out.lastColumn = static_cast<int>(i) + 1;
    if (out.total++ < most) out.words.push_back(Word{line.substr(i, j - i), out.lastColumn});
    i = j;
  }
  return out;
}

// A name or title field: the rest of the line after its keyword, either
// bare (blanks around it dropped, taken as it stands, ';' included) or in
// double quotes with \" \\ and \xNN escapes, which can hold any byte but
// NUL. Returns "" with `why` set when the field is malformed.
bool readField(std::string_view line, size_t from, std::string *value, std::string *why, int *whyColumn) {
  size_t b = from;
  while (b < line.size() && isBlank(line[b])) b++;
  size_t e = line.size();
  while (e > b && isBlank(line[e - 1])) e--;
  *whyColumn = static_cast<int>(b) + 1;
  if (b == e) {
    *why = "is empty";
    return false;
  }
  std::string v;
  if (line[b] != '"') {
    for (size_t i = b; i < e; i++) {
      // Tabs inside a bare field fall under this too, since only those at its ends were dropped.
      // Bytes from 0x80 up pass, and without the unsigned cast they could look negative and be
      // refused.
      if (static_cast<unsigned char>(line[i]) < 0x20) {
        *whyColumn = static_cast<int>(i) + 1;
        *why = "holds a control character; write it in quotes as \\xNN";
        return false;
      }
    }
    *value = std::string(line.substr(b, e - b));
    return true;
  }
  size_t i = b + 1;
  for (;; i++) {
    if (i >= e) {
      *whyColumn = static_cast<int>(e) + 1;
      *why = "has no closing quote";
      return false;
    }
    const char c = line[i];
    if (c == '"') break;
    if (c != '\\') {
      v += c;
      continue;
    }
    if (i + 1 >= e) {
      *whyColumn = static_cast<int>(i) + 1;
      *why = "ends inside an escape";
      return false;
    }
    // i now stands on the character after the backslash. As an offset from 0 it equals the
    // backslash's column from 1, so the unknown-escape case reports it as it is.
    const char n = line[++i];
    if (n == '"' || n == '\\') {
      v += n;
    } else if (n == 'x' && i + 2 < e && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
      // i is at the 'x', and the condition has made sure that two hex digits follow inside the
      // field: \x41 gives 0x41, 'A'. The loop's own i++ then steps past the second digit.
      v += static_cast<char>(std::strtol(std::string(line.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      *whyColumn = static_cast<int>(i);
      *why = "has an unknown escape (known: \\\" \\\\ \\xNN)";
      return false;
    }
  }
  // i is at the closing quote, which must be the field's last byte. In the line name "a"b that
  // quote is at offset 7, so the column reported is 9, that of the b.
  if (i + 1 != e) {
    *whyColumn = static_cast<int>(i) + 2;
    *why = "has something after its closing quote";
    return false;
  }
  if (v.empty()) {
    *why = "is empty";
    return false;
  }
  *value = v;
  return true;
}

// How a field is written: bare when that reads back the same, else quoted.
std::string fieldText(const std::string &v) {
  // Stricter than readField needs: DEL and bytes from 0x80 up would read back bare as well, but
  // quoting them keeps the written line printable ASCII. The empty test comes first because v[0]
  // and back() need a byte. A ';' inside stays bare, as readField keeps it.
  bool bare = !v.empty() && v[0] != '"' && !isBlank(v[0]) && !isBlank(v.back());
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7E) bare = false;
  return bare ? v : quotedText(v);
}

// Reads one text into out_ in a single call of read. What it carries from line to line is the open
// layer (inLayer_, rows_, firstRowTooManyLine_) and the height given for the current level, which
// is the last one in out_->levels. Its methods return false once fail has recorded the problem,
// and read passes that straight on.
class Reader {
 public:
  Reader(const std::string &file, TextLevels *out, std::vector<TextProblem> *problems)
      : file_(file), out_(out), problems_(problems) {}
  bool read(const std::string &text);

 private:
  bool fail(int line, int column, const std::string &message) {
    problems_->push_back(TextProblem{file_, line, column, message});
    return false;
  }
  // Null before the first 'name' line is accepted. Adding a level can move the others in memory,
  // so the pointer must be fetched again after that.
  TextLevel *level() { return out_->levels.empty() ? nullptr : &out_->levels.back(); }
  bool endLayer(int line);
  bool endLevel(int line);
  bool textField(std::string_view raw, const Word &keyword, int line, std::string *value,
                 size_t longest = maxTextLength, const char *holder = "a level pack");
  bool readRow(const Words &w, int line);
  bool readEarlier(const Words &w, int line);
  bool readHeight(const Words &w, int line);

  std::string file_;
  TextLevels *out_;
  std::vector<TextProblem> *problems_;
  bool inLayer_ = false;
  // The rows of the layer being read, also those past the largest number a
  // level holds, which are counted but not kept.
  int rows_ = 0, firstRowTooManyLine_ = 0;
  int height_ = 0, heightLine_ = 0;
};

// raw is the whole line, not cut at ';', and the field starts right after the keyword. The length
// is taken after escapes are decoded, so \x41 counts as one character.
bool Reader::textField(std::string_view raw, const Word &keyword, int line, std::string *value, size_t longest,
                       const char *holder) {
  std::string why;
  int column = 0;
  const std::string field(keyword.text);
  const size_t from = static_cast<size_t>(keyword.column - 1) + keyword.text.size();
  if (!readField(raw, from, value, &why, &column)) return fail(line, column, "the " + field + " " + why);
  if (value->find('\0') != std::string::npos)
    return fail(line, column, "the " + field + " holds a NUL byte, which would end it in the pack");
  if (value->size() > longest)
    return fail(line, column, "the " + field + " has " + std::to_string(value->size()) + " characters; " + holder +
                                  " holds at most " + std::to_string(longest));
  return true;
}

// Closes the open layer and does nothing when there is none, so a keyword line can call it without
// asking. Layer 0 fixes sizeY and later layers must match it: after a layer 0 of 4 rows, a layer 1
// of 3 is refused.
bool Reader::endLayer(int line) {
  if (!inLayer_) return true;
  inLayer_ = false;
  TextLevel &lv = *level();
  const int z = static_cast<int>(lv.cells.size()) - 1;
  const int rows = rows_;
  if (rows == 0) return fail(line, 0, "layer " + std::to_string(z) + " has no rows");
  if (z == 0) {
    // rows_ went on counting past the limit, so the message can give the full number, at the line
    // of the first row too many. Higher layers need no such test, because a count above the limit
    // cannot equal sizeY.
    if (rows > maxGridSize)
      return fail(firstRowTooManyLine_, 0,
                  "layer 0 has " + std::to_string(rows) + " rows; a level has at most " +
                      std::to_string(maxGridSize));
    lv.sizeY = rows;
  } else if (rows != lv.sizeY) {
    return fail(line, 0, "layer " + std::to_string(z) + " has " + std::to_string(rows) +
                             " rows, layer 0 has " + std::to_string(lv.sizeY));
  }
  return true;
}

// Closes the last layer, then settles the level's height, which may not be below the number of
// layers given. Two layers with 'height 2' give sizeZ 2, without a height line they give 3, and
// 'height 1' is refused. Before the first level there is nothing to settle.
bool Reader::endLevel(int line) {
  if (!endLayer(line)) return false;
  TextLevel *lv = level();
  if (!lv) return true;
  if (lv->cells.empty()) return fail(lv->line, 0, "level " + quotedText(lv->name) + " has no 'layer 0'");
  const int layers = static_cast<int>(lv->cells.size());
  if (heightLine_ && height_ < layers)
    return fail(heightLine_, 0, "height " + std::to_string(height_) + " is less than the " +
                                    std::to_string(layers) + " layers given");
  // One free layer above the given ones unless told otherwise, so that
  // whatever the top layer holds can be stood on, climbed onto or lifted.
  lv->sizeZ = heightLine_ ? height_ : (layers < maxGridSize ? layers + 1 : maxGridSize);
  // Cleared for the next level, whose own height line would otherwise be taken for a second one.
  height_ = 0;
  heightLine_ = 0;
  return true;
}

// Checks one row of the open layer, then appends its cells, its line number and its columns
// together, so that cellProblem can find a cell's place by the same indices. The level's first row
// sets sizeX for the rows after it, in higher layers too. No cell is stored until the whole row
// has passed.
bool Reader::readRow(const Words &w, int line) {
  TextLevel &lv = *level();
  if (++rows_ > maxGridSize) {
    // Too many rows: the layer's end says how many.
    if (!firstRowTooManyLine_) firstRowTooManyLine_ = line;
    return true;
  }
  // Clamped before the cast, so that a huge count cannot become a small or negative int that
  // matches sizeX.
  const int width = static_cast<int>(std::min<size_t>(w.total, INT32_MAX));
  // words[maxGridSize] exists here, because read keeps one word more than the widest row can have.
  if (lv.sizeX == 0 && w.total > static_cast<size_t>(maxGridSize))
    return fail(line, w.words[maxGridSize].column,
                "this row has " + std::to_string(w.total) + " cells; a level has at most " + std::to_string(maxGridSize));
  if (lv.sizeX != 0 && width != lv.sizeX)
    return fail(line, w.lastColumn,
                "this row has " + std::to_string(w.total) + " cells, the first row has " + std::to_string(lv.sizeX));
  std::vector<std::string> row;
  std::vector<int> columns;
  for (const Word &t : w.words) {
    for (size_t i = 0; t.text != "." && i < t.text.size(); i++) {
      const char c = t.text[i];
      const int col = t.column + static_cast<int>(i);
      const std::string cell = "cell " + quotedInput(t.text) + ": ";
      if (c == '.') return fail(line, col, cell + "'.' stands alone for an empty cell");
      if (!isObjectChar(c))
        return fail(line, col, cell + "unknown object " + quotedInput(std::string_view(&t.text[i], 1)) +
                                   " (known: # wall, M mark, B box, P figure, n e s w stairs, . empty)");
      if (i >= 3) return fail(line, col, cell + "a cell holds at most three objects");
      // A box or figure may be a cell's last character but not an earlier one: "MB" passes, while
      // "BM" starting at column 5 is refused at column 6, where the M is.
      if (isMover(c) && i + 1 < t.text.size())
        return fail(line, col + 1,
                    cell + "nothing can lie on " + (c == 'B' ? "a box" : "the figure") +
                        " inside its cell; put it in the layer above");
    }
    row.emplace_back(t.text);
    columns.push_back(t.column);
  }
  lv.sizeX = width;
  lv.cells.back().push_back(row);
  lv.rowLines.back().push_back(line);
  lv.cellColumns.back().push_back(columns);
  return true;
}

bool Reader::readEarlier(const Words &w, int line) {
  const std::vector<Word> &words = w.words;
  TextLevel &lv = *level();
  if (lv.earlierLine)
    return fail(line, words[0].column,
                "a second earlier line for this level (the first is on line " + std::to_string(lv.earlierLine) + ")");
  // The keyword is counted in total, so two words mean one hash, and the upper bound gains 1.
  if (w.total < 2 || w.total > maxEarlierVersions + 1)
    return fail(line, words[0].column,
                "earlier needs 1 to " + std::to_string(maxEarlierVersions) +
                    " record hashes of the level's earlier versions");
  for (size_t i = 1; i < words.size(); i++) {
    uint64_t h = 0;
    if (!hashField(std::string(words[i].text), &h))
      return fail(line, words[i].column, "a record hash is 16 hex digits, not " + quotedInput(words[i].text));
    lv.earlier.push_back(h);
  }
  lv.earlierLine = line;
  return true;
}

bool Reader::readHeight(const Words &w, int line) {
  const std::vector<Word> &words = w.words;
  if (heightLine_) return fail(line, words[0].column, "a second height for this level");
  char *end = nullptr;
  const std::string number = w.total == 2 ? std::string(words[1].text) : "";
  // strtol leaves end at the first byte it did not take, so "4x" stops at the x and is refused
  // below. A number too large for a long comes back as LONG_MAX and fails the upper limit.
  long h = w.total == 2 ? std::strtol(number.c_str(), &end, 10) : 0;
  // The word count is tested first, since end is still null when it is not 2.
  if (w.total != 2 || *end != '\0' || h < 1 || h > maxGridSize)
    return fail(line, w.total >= 2 ? words[1].column : words[0].column,
                "height needs one number from 1 to " + std::to_string(maxGridSize));
  height_ = static_cast<int>(h);
  heightLine_ = line;
  return true;
}

// The order of the branches matters. 'title' and 'name' may come before any level; the !level()
// branch refuses everything else there, so the branches after it can use level() without a test. A
// row has no keyword and is what remains while a layer is open.
bool Reader::read(const std::string &text) {
  int line = 0;
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline is read like the others. A newline at the very end starts no
    // further line, since at then equals the text's size.
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string_view raw(text.data() + at, nl - at);
    at = nl + 1;
    line++;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Enough words for a row of the largest level and one more; a solution
    // line has as many as it has keys.
    Words w = wordsOf(raw, static_cast<size_t>(maxGridSize) + 1);
    if (w.empty()) continue;
    const std::string_view word = w.words[0].text;
    // word is a view into raw and not into w, so it stays valid when w is replaced.
    if (word == "solution" && w.total > w.words.size()) w = wordsOf(raw, SIZE_MAX);
    const std::vector<Word> &words = w.words;
    if (word == "title") {
      if (!endLayer(line)) return false;
      if (out_->titleLine)
        return fail(line, words[0].column,
                    "a second title (the first is on line " + std::to_string(out_->titleLine) + ")");
      if (!textField(raw, words[0], line, &out_->title)) return false;
      out_->titleLine = line;
    } else if (word == "name") {
      if (!endLevel(line)) return false;
      TextLevel lv;
      lv.file = file_;
      lv.line = line;
      if (!textField(raw, words[0], line, &lv.name)) return false;
      out_->levels.push_back(lv);
    } else if (!level()) {
      return fail(line, words[0].column, "unexpected " + quotedInput(word) + ": a level starts with its 'name' line");
    } else if (word == "hint") {
      if (!endLayer(line)) return false;
      TextLevel &lv = *level();
      if (lv.hintLine)
        return fail(line, words[0].column,
                    "a second hint for this level (the first is on line " + std::to_string(lv.hintLine) + ")");
      if (!textField(raw, words[0], line, &lv.hint, maxHintLength, "a hint")) return false;
      lv.hintLine = line;
    } else if (word == "earlier") {
      if (!endLayer(line) || !readEarlier(w, line)) return false;
    } else if (word == "height") {
      if (!endLayer(line) || !readHeight(w, line)) return false;
    } else if (word == "layer") {
      if (!endLayer(line)) return false;
      TextLevel &lv = *level();
      const std::string expected = std::to_string(lv.cells.size());
      // Compared as text, so 'layer 00' is refused where 'layer 0' belongs.
      if (w.total != 2 || words[1].text != expected)
        return fail(line, w.total >= 2 ? words[1].column : words[0].column,
                    "layers are given bottom first, one 'layer N' line each: expected 'layer " + expected + "'");
      if (lv.cells.size() >= static_cast<size_t>(maxGridSize))
        return fail(line, words[0].column, "more than " + std::to_string(maxGridSize) + " layers");
      lv.cells.emplace_back();
      lv.rowLines.emplace_back();
      lv.cellColumns.emplace_back();
      inLayer_ = true;
      rows_ = 0;
      firstRowTooManyLine_ = 0;
    } else if (word == "solution") {
      if (!endLayer(line)) return false;
      TextLevel &lv = *level();
      // Several solution lines add up: the keys of later ones follow those before, and
      // solutionLine stays at the first.
      if (!lv.solutionLine) lv.solutionLine = line;
      for (size_t i = 1; i < words.size(); i++) {
        const std::string key(words[i].text);
        const int code = solutionKeyCode(key);
        if (code < 0)
          return fail(line, words[i].column,
                      "unknown key " + quotedInput(key) + " (keys: " + solutionKeyNames() + ")");
        lv.solution.push_back(TextKey{code, upper(key), line, words[i].column});
      }
    } else if (inLayer_) {
      if (!readRow(w, line)) return false;
    } else {
      return fail(line, words[0].column,
                  "unexpected " + quotedInput(word) +
                      ": a line is 'title ...', 'name ...', 'hint ...', 'earlier HASH...', 'height N', 'layer N', "
                      "'solution KEY...' or a row of a layer");
    }
  }
  if (!endLevel(line + 1)) return false;
  if (out_->levels.empty()) return fail(0, 0, "holds no level (a level starts with a 'name' line)");
  return true;
}

}  // namespace

std::string cellName(int x, int y, int z) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

TextProblem levelWarning(const TextLevel &lv, const std::string &message) {
  return TextProblem{lv.file, lv.line, 0, "warning: level " + quotedText(lv.name) + " " + message};
}

// Needs a level whose layers were read to the end, since rowLines and cellColumns are indexed
// within the same sizes as cells. Coordinates outside the given layers, such as layer 2 of a text
// with two layers, keep the 'name' line and no column.
TextProblem cellProblem(const TextLevel &lv, int x, int y, int z, const std::string &message) {
  TextProblem p{lv.file, lv.line, 0, message};
  if (z >= 0 && z < static_cast<int>(lv.cells.size()) && y >= 0 && y < lv.sizeY && x >= 0 && x < lv.sizeX) {
    p.line = lv.rowLines[z][y];
    p.column = lv.cellColumns[z][y][x];
  }
  return p;
}

std::string quotedText(const std::string &v) {
  std::string out = "\"";
  for (unsigned char c : v) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool readTextLevels(const std::string &file, const std::string &text, TextLevels *out,
                    std::vector<TextProblem> *problems) {
  TextLevels levels;
  Reader reader(file, &levels, problems);
  if (!reader.read(text)) return false;
  *out = levels;
  return true;
}

// Expects a level that readTextLevels accepted. The warning comes at the second figure, and
// further ones add none, since the count passes 2 once. Sizes at the limit still fit: 12 x 12
// cells add up to 24 and give no warning, 12 x 13 do.
void checkPlayable(const TextLevel &lv, std::vector<TextProblem> *errors,
                   std::vector<TextProblem> *warnings) {
  int figures = 0;
  for (size_t z = 0; z < lv.cells.size(); z++)
    for (int y = 0; y < lv.sizeY; y++)
      for (int x = 0; x < lv.sizeX; x++)
        for (char c : lv.cells[z][y][x])
          if (c == 'P' && ++figures == 2)
            warnings->push_back(cellProblem(lv, x, y, static_cast<int>(z),
                                            "warning: a second figure at " + cellName(x, y, static_cast<int>(z)) +
                                                ": the game steers the last one read"));
  if (figures == 0)
    errors->push_back(TextProblem{lv.file, lv.line, 0,
                                  "level " + quotedText(lv.name) + " has no figure (P), so it cannot be played"});
  if (lv.sizeX + lv.sizeY > playAreaGroundSpan)
    warnings->push_back(levelWarning(lv, "is " + std::to_string(lv.sizeX) + " x " + std::to_string(lv.sizeY) +
                                             " cells: with width plus depth above " +
                                             std::to_string(playAreaGroundSpan) + " it does not fit the play area"));
  if (lv.sizeZ > playAreaLayers)
    warnings->push_back(levelWarning(lv, "is " + std::to_string(lv.sizeZ) + " layers high: above " +
                                             std::to_string(playAreaLayers) + " it does not fit the play area"));
}

// The caller owns the map; recordOfText holds it in a unique_ptr. The text's cells are indexed
// [z][y][x] but the map's [x][y][z]. The characters of a cell are placed from left to right, which
// is from the bottom of its stack up.
LevelMap *mapOfText(const TextLevel &level) {
  LevelMap *map = new LevelMap(nullptr, level.sizeX, level.sizeY, level.sizeZ);
  for (size_t z = 0; z < level.cells.size(); z++)
    for (int y = 0; y < level.sizeY; y++)
      for (int x = 0; x < level.sizeX; x++)
        for (char c : level.cells[z][y][x])
          if (const ObjectCode *row = objectCodeForLetter(c))
            placeObject(map, map->cells[x][y][z], *row, nullptr);
  return map;
}

bool writeTextLevel(const std::string &name, const LevelMap &map, std::string *out, const std::string &hint,
                    const std::vector<uint64_t> &earlier) {
  // What the reader would refuse is not written.
  if (!fitsTextField(name) || (!hint.empty() && !fitsHint(hint)) || earlier.size() > maxEarlierVersions) return false;
  int layers = 0;
  for (int x = 0; x < map.sizeX; x++)
    for (int y = 0; y < map.sizeY; y++)
      if (map.topLayer[x][y] + 1 > layers) layers = map.topLayer[x][y] + 1;
  if (layers < 1) layers = 1;
  // Tokens first, to line the columns up.
  std::vector<std::string> tokens;
  size_t widest = 1;
  for (int z = 0; z < layers; z++)
    for (int y = 0; y < map.sizeY; y++)
      for (int x = 0; x < map.sizeX; x++) {
        const Cell *cell = map.cells[x][y][z];
        std::string t;
        for (int i = 0; i < cell->count; i++) {
          const ObjectCode *row = objectCodeOf(cell->objs[i]);
          if (!row) return false;
          t += row->letter;
        }
        if (t.empty()) t = ".";
        if (t.size() > widest) widest = t.size();
        tokens.push_back(t);
      }
  // Each token is padded on the left to the widest one plus a blank, and to at least 3: when all
  // tokens have one character, two blanks precede each, and a widest of 3 makes columns of 4.
  const size_t width = widest + 1 < 3 ? 3 : widest + 1;
  std::string s = "name " + fieldText(name) + "\n";
  if (!hint.empty()) s += "hint " + fieldText(hint) + "\n";
  if (!earlier.empty()) {
    s += "earlier";
    for (uint64_t e : earlier) s += " " + hashText(e);
    s += "\n";
  }
  // Written even when the layers fill the map, because the reader adds a free layer when no height
  // is given: 2 layers of a map 2 high would come back as 3.
  s += "height " + std::to_string(map.sizeZ) + "\n";
  // k walks the tokens in the order they were collected, by z, then y, then x, so both sets of
  // loops must keep the same nesting.
  size_t k = 0;
  for (int z = 0; z < layers; z++) {
    s += "layer " + std::to_string(z) + "\n";
    for (int y = 0; y < map.sizeY; y++) {
      for (int x = 0; x < map.sizeX; x++, k++)
        s += std::string(width - tokens[k].size(), ' ') + tokens[k];
      s += "\n";
    }
  }
  *out = s;
  return true;
}

// Thirteen keys give a line of 12 and a line of 1, which the reader joins again in order.
bool writeSolution(const std::vector<int> &keys, std::string *out) {
  // As many as keep a line of the longest names short of 100 columns.
  const size_t perLine = 12;
  std::string s;
  for (size_t i = 0; i < keys.size(); i++) {
    const KeyRow *row = keyRow(keys[i]);
    if (!row || !isSolutionKey(*row) || row->key != keys[i]) return false;
    s += (i % perLine == 0 ? "solution " : " ") + std::string(row->name);
    if (i % perLine == perLine - 1 || i + 1 == keys.size()) s += "\n";
  }
  *out = s;
  return true;
}

bool textHead(const std::string &title, std::string *out) {
  if (!title.empty() && !fitsTextField(title)) return false;
  *out = "; isobox levels in text form (the format: docs/levels.md)\n";
  if (!title.empty()) *out += "title " + fieldText(title) + "\n";
  return true;
}

int solutionKeyCode(const std::string &name) {
  const std::string u = upper(name);
  for (const KeyRow &k : keyTable())
    if (isSolutionKey(k) && u == k.name) return k.key;
  return -1;
}

// Reading the record back finds levels that the writer accepts but the game's reader does not, and
// the coordinates in the report lead to the cell in the text. *record is set before that second
// step, so it can hold bytes even when the result is false.
bool recordOfText(const TextLevel &level, std::string *record, std::vector<TextProblem> *problems) {
  std::unique_ptr<LevelMap> map(mapOfText(level));
  std::ostringstream out;
  if (!writeLevelRecord(out, *map)) {
    problems->push_back(TextProblem{level.file, level.line, 0, "the level record cannot be written"});
    return false;
  }
  *record = out.str();
  std::istringstream in(*record);
  LevelReadReport report;
  std::unique_ptr<LevelMap> back(loadLevelFromStream(in, nullptr, &report));
  if (!back) {
    problems->push_back(cellProblem(level, report.x, report.y, report.z,
                                    "the game cannot read this level: " + levelProblemText(report)));
    return false;
  }
  return true;
}
