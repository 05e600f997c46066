/*
 * Builds level records and level packs byte by byte, mostly from small text drawings, and turns
 * loaded maps back into similar text, so that tests can state input and expected result in one
 * notation. Also holds the tests' general helpers: a driverless library start, a temporary
 * directory that removes itself, file reading, and a program run through the shell with its output
 * captured.
 */
#include "support/level_bytes.h"

#include <allegro.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "objects/advobj.h"
#include "world/level.h"

namespace lvbytes {

// The outer list is z, then y, then x along the row: here the figure is at (1, 1, 1), the box at
// (2, 1, 1) and the mark at (3, 1, 1).
const TextLevel pushLevel = {
    {"# # # # #", "# # # # #", "# # # # #"},
    {". . . . .", ". P B M .", ". . . . ."},
};

// Two figures: one at (0, 0, 2) beside the box at (1, 0, 2), the other at (2, 0, 1), one layer
// below the empty cell on the box's far side.
const TextLevel deathLevel = {
    {"# # #", "M . ."},
    {"# # P", ". . ."},
    {"P B .", ". . ."},
};

void startHeadless() {
  // system_driver is null until the library is installed, so repeated calls do nothing.
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
}

// A negative storedLayers means all sz layers. Any other value sets the layer count in the header
// and the amount of data independently of sizeZ. Each cell has three codes, which start at 0.
Record::Record(int sx, int sy, int sz, int storedLayers)
    : sizeX(sx), sizeY(sy), sizeZ(sz), layers(storedLayers < 0 ? sz : storedLayers) {
  codes.assign(static_cast<size_t>(3 * sx * sy * layers), 0);
}

void Record::set(int x, int y, int z, std::initializer_list<int> cellCodes) {
  // codeOffset counts from the start of the file; the header takes 13 bytes (8 of magic, then
  // version, three sizes and the layer count), while codes begins after it.
  long at = codeOffset(sizeX, sizeY, x, y, z, 0) - 13;
  int slot = 0;
  for (int c : cellCodes) codes.at(static_cast<size_t>(at + slot++)) = static_cast<uint8_t>(c);
}

std::string Record::bytes() const {
  std::string out = "MORVFILE";
  out += static_cast<char>(version);
  out += static_cast<char>(sizeX);
  out += static_cast<char>(sizeY);
  out += static_cast<char>(sizeZ);
  out += static_cast<char>(layers);
  out.append(codes.begin(), codes.end());
  return out;
}

std::vector<std::string> tokens(const std::string &row) {
  std::istringstream in(row);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// A level that already has a mark is returned unchanged. Otherwise every layer gets one more row
// at the end, which keeps the layers equal in size and leaves existing coordinates alone: at width
// 3 that is "M . ." in layer 0 and ". . ." above. Needs at least one layer with one row.
TextLevel withAMark(TextLevel level) {
  for (const auto &layer : level)
    for (const std::string &row : layer)
      if (row.find('M') != std::string::npos) return level;
  const size_t width = tokens(level[0][0]).size();
  for (size_t z = 0; z < level.size(); z++) {
    std::string row = z == 0 ? "M" : ".";
    for (size_t x = 1; x < width; x++) row += " .";
    level[z].push_back(row);
  }
  return level;
}

// The first layer and its first row set the size; a row of another width, or a later layer with
// too few rows, throws. A token may name several objects, filling the slots in order: "#P" puts
// the wall in slot 0 and the figure in slot 1.
Record recordFromText(const std::vector<std::vector<std::string>> &layers) {
  int sz = static_cast<int>(layers.size());
  int sy = static_cast<int>(layers.at(0).size());
  int sx = static_cast<int>(tokens(layers[0].at(0)).size());
  Record r(sx, sy, sz);
  for (int z = 0; z < sz; z++)
    for (int y = 0; y < sy; y++) {
      auto row = tokens(layers[z].at(y));
      if (static_cast<int>(row.size()) != sx) throw std::runtime_error("ragged level text");
      for (int x = 0; x < sx; x++) {
        std::vector<int> cell;
        for (char ch : row[x]) {
          switch (ch) {
            case '.': break;
            case '#': cell.push_back(0x10); break;
            case 'P': cell.push_back(0x20); break;
            case 'M': cell.push_back(0x30); break;
            case 'B': cell.push_back(0x40); break;
            case 'n': cell.push_back(0x50); break;
            case 'e': cell.push_back(0x51); break;
            case 's': cell.push_back(0x52); break;
            case 'w': cell.push_back(0x53); break;
            default: throw std::runtime_error(std::string("bad level token ") + ch);
          }
        }
        if (cell.size() > 3) throw std::runtime_error("more than three objects in a cell");
        for (size_t i = 0; i < cell.size(); i++)
          r.codes[static_cast<size_t>(Record::codeOffset(sx, sy, x, y, z, static_cast<int>(i)) - 13)] =
              static_cast<uint8_t>(cell[i]);
      }
    }
  return r;
}

// Exactly 40 bytes: longer text is cut and shorter text padded with zeros, so text of 40
// characters or more has no terminating zero.
std::string textField(const std::string &text) {
  std::string f = text.substr(0, 40);
  f.resize(40, '\0');
  return f;
}

std::string packHead(const std::string &title, int count, uint8_t skipped) {
  std::string out = "MORVPACK";
  out += static_cast<char>(skipped);
  out += textField(title);
  // The count is stored high byte first (300 becomes 01 2C), unlike the offsets in catalogueEntry,
  // which go low byte first.
  out += static_cast<char>((count >> 8) & 0xFF);
  out += static_cast<char>(count & 0xFF);
  out += "LEVELCAT";
  return out;
}

std::string catalogueEntry(int32_t offset, const std::string &name) {
  uint32_t u = static_cast<uint32_t>(offset);
  std::string out;
  for (int i = 0; i < 4; i++) out += static_cast<char>((u >> (8 * i)) & 0xFF);
  out += textField(name);
  return out;
}

std::string pack(const std::string &title,
                 const std::vector<std::pair<std::string, std::string>> &levels) {
  const int n = static_cast<int>(levels.size());
  std::string out = packHead(title, n);
  // Records follow the 59-byte head (8 + 1 + 40 + 2 + 8) and one 44-byte entry per level. With two
  // levels the first record is at 147; if it is 100 bytes long, the second is at 247.
  int32_t at = 59 + 44 * n;
  std::string records;
  for (const auto &l : levels) {
    out += catalogueEntry(at + static_cast<int32_t>(records.size()), l.first);
    records += l.second;
  }
  return out + records;
}

char objToken(const Obj *o) {
  // The letters follow the order of codes 0x50 to 0x53 in recordFromText; facing must be 0 to 3.
  if (o->ofClass("Stairs")) return "nesw"[static_cast<const Stairs *>(o)->facing];
  if (o->ofClass("Box")) return 'B';
  if (o->ofClass("XMark")) return 'M';
  if (o->ofClass("Player")) return 'P';
  if (o->ofClass("PlainWall")) return '#';
  if (o->ofClass("PlainFloor")) return 'F';
  return '?';
}

std::string cellText(const LevelMap *map, int x, int y, int z) {
  std::string s;
  const Cell *c = map->cells[x][y][z];
  for (int i = 0; i < c->count; i++) s += objToken(c->objs[i]);
  return s;
}

// Lists occupied cells only, with x running fastest and z slowest; the middle row of pushLevel's
// upper layer reads "1,1,1:P 2,1,1:B 3,1,1:M".
std::string mapText(const LevelMap *map) {
  std::string out;
  for (int z = 0; z < map->sizeZ; z++)
    for (int y = 0; y < map->sizeY; y++)
      for (int x = 0; x < map->sizeX; x++) {
        std::string c = cellText(map, x, y, z);
        if (c.empty()) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ":" + c;
      }
  return out;
}

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char templ[] = "/tmp/isobox-levelio-XXXXXX";
  char *d = mkdtemp(templ);
  if (!d) throw std::runtime_error("mkdtemp failed");
  dir_ = d;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::write(const std::string &name, const std::string &bytes) const {
  std::string p = path(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace lvbytes

namespace lvbytes {

// Inside single quotes the shell expands nothing; a quote in the text closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'.
static std::string shellQuote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
                      const TempDir &scratch) {
  std::string cmd = shellQuote(program);
  for (const std::string &a : args) cmd += " " + shellQuote(a);
  const std::string outFile = scratch.path("run.out"), errFile = scratch.path("run.err");
  cmd += " >" + shellQuote(outFile) + " 2>" + shellQuote(errFile);
  const int raw = std::system(cmd.c_str());
  ProgramRun r;
  // This is the shell's exit status, so a program that is not found gives 127; -1 means that the
  // shell did not exit normally or could not be started.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(outFile);
  r.err = readFile(errFile);
  // Removed so that a later listing of the scratch directory does not show the capture files.
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return r;
}

}  // namespace lvbytes
