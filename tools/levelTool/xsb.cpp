/*
 * Reads 2D Sokoban text into a padded grid and turns that grid into a level of two layers. The
 * text is split into lines, neighbouring lines that look like rows are gathered into runs, and the
 * run asked for is parsed character by character. Counting and reading use the same search for
 * runs, so a board's number means the same in both. For the level, a flood fill from the player
 * decides which blank squares get ground, and then each square's objects are placed.
 */
#include "levelTool/xsb.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "levelio/levelio.h"
#include "world/level.h"

namespace levelTool {

namespace {

// strchr also finds the zero that ends its string, so without the second test a zero byte in the
// file would pass as a square.
bool isSquare(char c) { return std::strchr("#@+$*.-_ ", c) != nullptr && c != '\0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blank lines are kept, so an index plus 1 is the line number in the file, which parseBoard relies
// on for its messages. A newline at the end yields one more, empty line: "ab\n" gives "ab" and "".
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// A board line begins, after blanks, with a square or a run-length count;
// a line of digits alone is a level number, not a row.
bool isBoardLine(const std::string &line) {
  // A tab is a blank here but no square in parseBoard, so a row indented by a tab is reported
  // there as a fault and not passed over as a title.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  char c = line[i];
  if (!(isSquare(c) || c == '|' || isDigit(c))) return false;
  size_t last = line.find_last_not_of(" \t");
  // "12 " is a number, as its trailing blank lies past last, while "3#" holds a character that is
  // no digit and so is a row.
  for (size_t j = i; j <= last; j++)
    if (!isDigit(line[j])) return true;
  return false;
}

std::string shown(char c) {
  if (c == '\t') return "a tab";
  // A plain char may be negative; as unsigned the byte C3 is shown as "byte 0xC3".
  unsigned char u = static_cast<unsigned char>(c);
  char buf[16];
  if (u < 0x20 || u >= 0x7F)
    std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  else
    std::snprintf(buf, sizeof buf, "'%c'", c);
  return buf;
}

// Returns false so that a check can set the message and leave in one statement.
bool fault(std::string *why, int line, int column, const std::string &what) {
  *why = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
  return false;
}

// Reads the lines [first, last) as one board.
bool parseBoard(const std::vector<std::string> &lines, size_t first, size_t last, XsbBoard *board,
                std::string *why) {
  // Filled locally and moved out at the end, so *board stays as it was when a fault is found.
  XsbBoard b;
  b.line = static_cast<int>(first) + 1;
  for (size_t l = first; l < last; l++) {
    const std::string &text = lines[l];
    const int lineNo = static_cast<int>(l) + 1;
    // True while the last row can take more squares from this line. A '|' clears it, and openRow
    // then starts a new row for the next square.
    bool rowOpen = false;
    // -1 means that no count is pending. It has to differ from 0, because a 0 written in the file
    // is a fault of its own.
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
        // Tested after each digit, so count is at most maxGridSize before the next one and a long
        // string of digits cannot overflow it.
        if (count > maxGridSize)
          return fault(why, lineNo, countColumn, "run-length count above " + std::to_string(maxGridSize));
        continue;
      }
      if (c == '|') {
        if (count >= 0) return fault(why, lineNo, countColumn, "a run-length count must be followed by a square");
        // Opening a row first lets '|' end one that has no squares: "#||#" gives three rows, the
        // middle one blank.
        if (!openRow(column)) return false;
        rowOpen = false;
        continue;
      }
      if (!isSquare(c)) return fault(why, lineNo, column, shown(c) + " is not a board character");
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
        // Tested for each repeat, so "2@" is caught: the first round sets playerX and the second
        // finds it set. The row's size before the square is added is the player's x.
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
  }
  if (b.playerX < 0) return fault(why, b.line, 1, "the board has no player (@ or +)");
  for (const std::string &row : b.rows) b.width = std::max(b.width, static_cast<int>(row.size()));
  // xsbLevelMap indexes each row up to the width without a check, so the rows must leave here
  // equally long.
  for (std::string &row : b.rows) row.resize(static_cast<size_t>(b.width), ' ');
  b.height = static_cast<int>(b.rows.size());
  *board = std::move(b);
  return true;
}

// The line ranges of the boards of a text.
std::vector<std::pair<size_t, size_t>> boardRuns(const std::vector<std::string> &lines) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t i = 0;
  while (i < lines.size()) {
    if (!isBoardLine(lines[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < lines.size() && isBoardLine(lines[j])) j++;
    runs.emplace_back(i, j);
    i = j;
  }
  return runs;
}

}  // namespace

int countXsbBoards(const std::string &text) { return static_cast<int>(boardRuns(splitLines(text)).size()); }

bool readXsbBoard(const std::string &text, int number, XsbBoard *board, std::string *why) {
  const std::vector<std::string> lines = splitLines(text);
  const auto runs = boardRuns(lines);
  if (runs.empty()) {
    *why = "no board found (a board is a run of lines of # @ + $ * . - _ and blanks)";
    return false;
  }
  if (number < 1 || number > static_cast<int>(runs.size())) {
    *why = "no board " + std::to_string(number) + " (the file holds " + std::to_string(runs.size()) + ")";
    return false;
  }
  const auto &run = runs[static_cast<size_t>(number - 1)];
  return parseBoard(lines, run.first, run.second, board, why);
}

// The caller owns the map returned. The result is null when a side is below 1 or above
// maxGridSize, or when the height differs from the number of rows.
LevelMap *xsbLevelMap(const XsbBoard &board) {
  const int w = board.width, h = board.height;
  if (w < 1 || h < 1 || w > maxGridSize || h > maxGridSize || static_cast<int>(board.rows.size()) != h) return nullptr;
  auto at = [&](int x, int y) { return board.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; };

  // The ground reaches as far as the player can walk, boxes taken as
  // floor: anything he can push a box to lies inside it.
  std::vector<char> reached(static_cast<size_t>(w * h), 0);
  // Squares already reached whose neighbours are still to be looked at.
  std::vector<std::pair<int, int>> todo;
  if (board.playerX >= 0 && board.playerX < w && board.playerY >= 0 && board.playerY < h) {
    todo.emplace_back(board.playerX, board.playerY);
    reached[static_cast<size_t>(board.playerY * w + board.playerX)] = 1;
  }
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
    for (int d = 0; d < 4; d++) {
      int nx = x + dx[d], ny = y + dy[d];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || at(nx, ny) == '#') continue;
      char &r = reached[static_cast<size_t>(ny * w + nx)];
      if (r) continue;
      r = 1;
      todo.emplace_back(nx, ny);
    }
  }

  LevelMap *map = new LevelMap(nullptr, w, h, 2);
  auto put = [&](Cell *cell, uint8_t code) { placeObject(map, cell, *objectCodeFor(code), nullptr); };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const char c = at(x, y);
      Cell *ground = map->cells[x][y][0];
      Cell *play = map->cells[x][y][1];
      if (c == '#') {
        put(ground, codeWall);
        put(play, codeWall);
        continue;
      }
      // An unreached blank, such as the space outside the walls, stays empty on both layers. An
      // unreached box or goal still gets its ground below.
      if (!reached[static_cast<size_t>(y * w + x)] && c == ' ') continue;
      put(ground, codeWall);
      // Some characters put two objects into one cell: '*' a mark and a box, '+' a mark and the
      // figure.
      if (c == '.' || c == '*' || c == '+') put(play, codeMark);
      if (c == '$' || c == '*') put(play, codeBox);
      if (c == '@' || c == '+') put(play, codePlayer);
    }
  return map;
}

bool writeXsbLevel(const XsbBoard &board, const std::string &fileName, std::string *why) {
  LevelMap *map = xsbLevelMap(board);
  if (!map) {
    *why = "the board cannot be turned into a level";
    return false;
  }
  const int written = saveLevelToDisk(fileName.c_str(), map);
  // Freed before the result is looked at, so a failed save does not leak the map.
  delete map;
  if (!written) {
    *why = "cannot be written";
    return false;
  }
  return true;
}

}  // namespace levelTool
