/*
 * Turns parsed text boards into two-layer levels and a collection into a pack. importedBoards
 * drives the work: titles pass through packText, and xsbRecord has xsbLevelMap build a map, then
 * serialises it. A board that cannot be converted keeps its place with a fault text, so levels and
 * faults stay in step with the boards.
 */
#include "levelio/xsbimport.h"

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "levelio/record.h"
#include "world/level.h"

namespace {

// Control characters have become blanks by then: only blanks are left to
// drop.
std::string withoutBlanksAround(const std::string &s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string packText(const std::string &title) {
  std::string s = title;
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there, count
  // as below 0x20 and be blanked.
  for (char &c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  s = withoutBlanksAround(s);
  if (s.size() > static_cast<size_t>(maxTextLength)) {
    // s[cut] is the first byte left out. With a limit of 39 and a two-byte character at bytes 38
    // and 39, cut steps back to 38 and the whole character goes.
    size_t cut = maxTextLength;
    // Back to the first byte of the character the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) cut--;
    // The cut can fall just after a blank, so the end is trimmed again.
    s = withoutBlanksAround(s.substr(0, cut));
  }
  return s;
}

// The caller owns the map returned. The rows must already be padded to board.width, since only
// their number is tested here.
LevelMap *xsbLevelMap(const XsbBoard &board) {
  const int w = board.width, h = board.height;
  if (w < 1 || h < 1 || w > maxGridSize || h > maxGridSize || static_cast<int>(board.rows.size()) != h) return nullptr;
  auto at = [&](int x, int y) { return board.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; };

  // The ground reaches as far as the player can walk, boxes taken as
  // floor: anything he can push a box to lies inside it.
  std::vector<char> reached(static_cast<size_t>(w * h), 0);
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
      // Blank squares the fill did not reach stay empty on both layers; an unreached box or goal
      // still gets its ground.
      if (!reached[static_cast<size_t>(y * w + x)] && c == ' ') continue;
      put(ground, codeWall);
      // The mark goes in before the box because XMark::checkRequirement wants the box on top: '*'
      // gives mark, then box.
      if (c == '.' || c == '*' || c == '+') put(play, codeMark);
      if (c == '$' || c == '*') put(play, codeBox);
      if (c == '@' || c == '+') put(play, codePlayer);
    }
  return map;
}

bool xsbRecord(const XsbBoard &board, std::string *record) {
  std::unique_ptr<LevelMap> map(xsbLevelMap(board));
  std::ostringstream out;
  if (!map || !writeLevelRecord(out, *map)) return false;
  *record = out.str();
  return true;
}

std::string fileStem(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  // The directory goes first, so that a dot in it is not taken for the extension: "a.b/c" gives
  // "c".
  std::string b = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = b.find_last_of('.');
  if (dot != std::string::npos && dot > 0) b.erase(dot);
  return b;
}

ImportedBoards importedBoards(const XsbCollection &collection, const std::string &fileName) {
  // The reader refuses a record whose first code ends it; nothing of the
  // board is in it.
  static const std::string refused = std::string(header, magicLength) + char(fileSysVersion) +
                                     std::string("\x01\x01\x01\x01\xFF\x00\x00", 7);
  ImportedBoards out;
  out.title = packText(collection.title);
  // The cleaned text is tested, so a title of blanks alone also falls back to the file name.
  if (out.title.empty()) out.title = packText(fileStem(fileName));
  if (out.title.empty()) out.title = "Imported boards";
  for (size_t i = 0; i < collection.boards.size(); i++) {
    PackLevel level;
    level.name = i < collection.names.size() ? packText(collection.names[i]) : std::string();
    if (level.name.empty()) level.name = "Level " + std::to_string(i + 1);
    std::string fault = i < collection.faults.size() ? collection.faults[i] : std::string();
    if (fault.empty() && !xsbRecord(collection.boards[i], &level.record))
      fault = std::to_string(collection.boards[i].line) + ":1: the board cannot be turned into a level";
    if (!fault.empty()) level.record = refused;
    out.levels.push_back(std::move(level));
    out.faults.push_back(fault);
  }
  return out;
}
