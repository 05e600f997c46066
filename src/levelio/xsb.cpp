#include "levelio/xsb.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "levelio/quote.h"
#include "levelio/record.h"

namespace {

bool isSquare(char c) { return std::strchr("#@+$*.-_ ", c) != nullptr && c != '\0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The lines of a text are read where they stand, never all kept: a file of
// millions of lines costs no more than its own bytes.
std::string_view lineAt(const std::string &text, size_t begin, size_t end) {
  std::string_view line(text.data() + begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A board: the bytes of its run of lines and the number of its first line.
struct Run {
  size_t begin = 0, end = 0;
  int firstLine = 0;
};

// Calls `line(text, number, begin, end)` for every line from `begin` to
// `end`, with the line's number and where its bytes begin and end; stops
// at the first false.
template <class Visit>
bool forEachLine(const std::string &text, size_t begin, size_t end, int firstLine, Visit line) {
  int number = firstLine;
  for (size_t at = begin; at <= end; number++) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos || nl > end) nl = end;
    if (!line(lineAt(text, at, nl), number, at, nl)) return false;
    if (nl == end) break;
    at = nl + 1;
  }
  return true;
}

// A board line begins, after blanks, with a square or a run-length count;
// a line of digits alone is a level number, not a row.
bool isBoardLine(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  char c = line[i];
  if (!(isSquare(c) || c == '|' || isDigit(c))) return false;
  size_t last = line.find_last_not_of(" \t");
  for (size_t j = i; j <= last; j++)
    if (!isDigit(line[j])) return true;
  return false;
}

bool fault(std::string *why, int line, int column, const std::string &what) {
  *why = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
  return false;
}

// Reads a run of lines as one board.
bool parseBoard(const std::string &whole, const Run &run, XsbBoard *board, std::string *why) {
  XsbBoard b;
  b.line = run.firstLine;
  const bool read = forEachLine(whole, run.begin, run.end, run.firstLine, [&](std::string_view text, int lineNo, size_t, size_t) {
    bool rowOpen = false;
    long count = -1;
    int countColumn = 0;
    auto openRow = [&](int column) {
      if (rowOpen) return true;
      if (static_cast<int>(b.rows.size()) >= maxGridSize)
        return fault(why, lineNo, column, "more than " + std::to_string(maxGridSize) + " rows");
      b.rows.emplace_back();
      rowOpen = true;
      return true;
    };
    for (size_t i = 0; i < text.size(); i++) {
      const char c = text[i];
      const int column = static_cast<int>(i) + 1;
      if (isDigit(c)) {
        if (count < 0) {
          count = 0;
          countColumn = column;
        }
        count = count * 10 + (c - '0');
        if (count > maxGridSize)
          return fault(why, lineNo, countColumn, "run-length count above " + std::to_string(maxGridSize));
        continue;
      }
      if (c == '|') {
        if (count >= 0) return fault(why, lineNo, countColumn, "a run-length count must be followed by a square");
        if (!openRow(column)) return false;
        rowOpen = false;
        continue;
      }
      if (!isSquare(c)) return fault(why, lineNo, column, quotedInput(std::string_view(&text[i], 1)) + " is not a board character");
      if (count == 0) return fault(why, lineNo, countColumn, "run-length count 0");
      const long n = count < 0 ? 1 : count;
      // A fault in a run is shown where the run begins, at its count.
      const int runColumn = count < 0 ? column : countColumn;
      count = -1;
      if (!openRow(column)) return false;
      std::string &row = b.rows.back();
      if (static_cast<long>(row.size()) + n > maxGridSize)
        return fault(why, lineNo, runColumn, "row wider than " + std::to_string(maxGridSize) + " squares");
      const char square = (c == '-' || c == '_') ? ' ' : c;
      for (long k = 0; k < n; k++) {
        if (square == '@' || square == '+') {
          if (b.playerX >= 0) return fault(why, lineNo, runColumn, "a second player (@ or +)");
          b.playerX = static_cast<int>(row.size());
          b.playerY = static_cast<int>(b.rows.size()) - 1;
        }
        row += square;
      }
    }
    if (count >= 0) return fault(why, lineNo, countColumn, "a run-length count must be followed by a square");
    // A line always gives at least one row, also one that ends in '|'
    // after a complete row.
    if (!rowOpen && (text.empty() || text.back() != '|')) {
      if (!openRow(1)) return false;
    }
    return true;
  });
  if (!read) return false;
  if (b.playerX < 0) return fault(why, b.line, 1, "the board has no player (@ or +)");
  for (const std::string &row : b.rows) b.width = std::max(b.width, static_cast<int>(row.size()));
  for (std::string &row : b.rows) row.resize(static_cast<size_t>(b.width), ' ');
  b.height = static_cast<int>(b.rows.size());
  *board = std::move(b);
  return true;
}

// Finds the boards of a text in order and calls `board(run, number)` for
// each, numbered from 1, until it returns false. Returns how many it found.
template <class Visit>
int scanBoards(const std::string &text, Visit board) {
  int boards = 0;
  bool inRun = false, going = true;
  Run run;
  forEachLine(text, 0, text.size(), 1, [&](std::string_view line, int number, size_t begin, size_t end) {
    if (isBoardLine(line)) {
      if (!inRun) run = Run{begin, end, number};
      run.end = end;
      inRun = true;
      return true;
    }
    if (inRun) {
      inRun = false;
      going = board(run, ++boards);
    }
    return going;
  });
  if (inRun && going) board(run, ++boards);
  return boards;
}

}  // namespace

int countXsbBoards(const std::string &text) {
  return scanBoards(text, [](const Run &, int) { return true; });
}

bool readXsbBoard(const std::string &text, int number, XsbBoard *board, std::string *why) {
  Run found;
  bool have = false;
  const int boards = scanBoards(text, [&](const Run &run, int n) {
    if (n == number) {
      found = run;
      have = true;
    }
    return !have;
  });
  if (boards == 0) {
    *why = "no board found (a board is a run of lines of # @ + $ * . - _ and blanks)";
    return false;
  }
  if (!have) {
    *why = "no board " + std::to_string(number) + " (the file holds " + std::to_string(boards) + ")";
    return false;
  }
  return parseBoard(text, found, board, why);
}

namespace {

std::string_view trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// What a line that is no board line says of titles.
struct TextLine {
  enum Kind { NOTHING, TITLE, TEXT } kind = NOTHING;
  std::string text;
};

// A title as some collections wrap it: "154 'Take the long way home.'" is
// "Take the long way home.", and so is the same in double quotes or without
// the number. A number before a title that is not quoted stays: it may
// belong to the title ("12 Monkeys").
std::string_view unwrappedTitle(std::string_view t) {
  auto quoted = [](std::string_view s) {
    return s.size() >= 2 && (s[0] == '\'' || s[0] == '"') && s.back() == s[0];
  };
  size_t digits = 0;
  while (digits < t.size() && isDigit(t[digits])) digits++;
  if (digits > 0 && digits < t.size() && (t[digits] == ' ' || t[digits] == '\t')) {
    std::string_view rest = trimmed(t.substr(digits));
    if (quoted(rest)) t = rest;
  }
  if (quoted(t)) {
    std::string_view inner = trimmed(t.substr(1, t.size() - 2));
    if (!inner.empty()) return inner;
  }
  return t;
}

TextLine textLine(std::string_view line) {
  std::string_view t = trimmed(line);
  while (!t.empty() && t[0] == ';') t = trimmed(t.substr(1));
  TextLine out;
  if (t.empty() || t.find_first_not_of("0123456789") == std::string_view::npos) return out;
  // "Word: ..." is a field of the collection's, a title only for "Title".
  size_t word = 0;
  while (word < t.size() && (std::isalpha(static_cast<unsigned char>(t[word])) || (word > 0 && t[word] == '-')))
    word++;
  if (word > 0 && word < t.size() && t[word] == ':') {
    std::string key(t.substr(0, word));
    for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != "title") return out;
    out.text = std::string(unwrappedTitle(trimmed(t.substr(word + 1))));
    if (!out.text.empty()) out.kind = TextLine::TITLE;
    return out;
  }
  out.kind = TextLine::TEXT;
  out.text = std::string(unwrappedTitle(t));
  return out;
}

// The text lines between two boards (or before the first, or after the
// last), as far as titles go.
struct Gap {
  std::string title;                // the first Title: line
  std::string firstText, lastText;  // the first and the last text line
  int firstLine = 0, lastLine = 0;
};

}  // namespace

namespace {

bool readCollection(const std::string &text, bool keepFaults, XsbCollection *collection, std::string *why) {
  std::vector<Run> runs;
  std::vector<Gap> gaps(1);
  bool inRun = false;
  forEachLine(text, 0, text.size(), 1, [&](std::string_view line, int number, size_t begin, size_t end) {
    if (isBoardLine(line)) {
      if (!inRun) {
        runs.push_back(Run{begin, end, number});
        gaps.emplace_back();
      }
      runs.back().end = end;
      inRun = true;
      return true;
    }
    inRun = false;
    const TextLine t = textLine(line);
    Gap &g = gaps.back();
    if (t.kind == TextLine::TITLE && g.title.empty()) g.title = t.text;
    if (t.kind == TextLine::TEXT) {
      if (!g.firstLine) g.firstText = t.text, g.firstLine = number;
      g.lastText = t.text, g.lastLine = number;
    }
    return true;
  });
  if (runs.empty()) {
    *why = "no board found (a board is a run of lines of # @ + $ * . - _ and blanks)";
    return false;
  }
  XsbCollection out;
  int titleLine = 0;
  out.title = gaps[0].title;
  if (out.title.empty()) out.title = gaps[0].firstText, titleLine = gaps[0].firstLine;
  for (size_t i = 0; i < runs.size(); i++) {
    XsbBoard board;
    std::string fault;
    if (!parseBoard(text, runs[i], &board, &fault)) {
      if (!keepFaults) {
        *why = fault;
        return false;
      }
      board = XsbBoard();
      board.line = runs[i].firstLine;
    }
    out.boards.push_back(std::move(board));
    out.faults.push_back(fault);
    const Gap &before = gaps[i], &after = gaps[i + 1];
    std::string name = after.title;
    if (name.empty() && before.lastLine && before.lastLine != titleLine) name = before.lastText;
    out.names.push_back(name);
  }
  *collection = std::move(out);
  return true;
}

}  // namespace

bool readXsbCollection(const std::string &text, XsbCollection *collection, std::string *why) {
  return readCollection(text, false, collection, why);
}

bool readXsbCollectionKeepingFaults(const std::string &text, XsbCollection *collection, std::string *why) {
  return readCollection(text, true, collection, why);
}
