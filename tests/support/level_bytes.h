// Level records and level packs built as bytes, for the storage and tool
// tests and the fuzz seeds. Nothing here uses the reader or the writer, so
// the tests compare the code under test with an independent picture of the
// layout.
#ifndef ISOBOX_TESTS_LEVEL_BYTES_H
#define ISOBOX_TESTS_LEVEL_BYTES_H

// The level tool the tests run: the build gives its path; without it, where
// the build puts it.
#ifndef ISOBOX_TOOL_PATH
#define ISOBOX_TOOL_PATH ISOBOX_BINARY_DIR "/tools/isobox-tool"
#endif

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class LevelMap;
class Obj;

namespace lvbytes {

// Starts Allegro without any driver, once per process.
void startHeadless();

// A level record: head and codes. `layers` is the stored layer count L.
struct Record {
  int version = 1;
  int sizeX, sizeY, sizeZ, layers;
  std::vector<uint8_t> codes;  // 3 x sizeX x sizeY x layers, all 0 at first

  Record(int sx, int sy, int sz, int storedLayers = -1);
  // The three codes of one cell (fewer given: the rest stay 0).
  void set(int x, int y, int z, std::initializer_list<int> cellCodes);
  static long codeOffset(int sx, int sy, int x, int y, int z, int slot) {
    return 13 + 3L * (x + sx * (y + sy * static_cast<long>(z))) + slot;
  }
  std::string bytes() const;
};

// Builds a record from text layers, bottom first; a layer is a list of rows
// (y), a row holds one token per cell (x), separated by blanks; a token
// lists the cell's objects bottom first: # wall, P figure, M mark, B box,
// n e s w stairs, . empty.
Record recordFromText(const std::vector<std::vector<std::string>> &layers);

// The blank-separated tokens of one row of a text layer.
std::vector<std::string> tokens(const std::string &row);

using TextLevel = std::vector<std::vector<std::string>>;
// The level as it is when it has a mark; else with one added out of the
// way, on a row of its own, so that the first turn does not complete it.
TextLevel withAMark(TextLevel level);
// A figure on a walled floor at (1, 1, 1), a box east of it at (2, 1, 1) and
// a mark beyond at (3, 1, 1). Under camera 0 UP means EAST.
extern const TextLevel pushLevel;
// The figure on layer 2 pushes the box east off its ledge onto a second
// figure; the mark at (0, 1, 0) keeps the level from being completed first.
extern const TextLevel deathLevel;

// The 40-byte text field of a pack: the text, then NUL bytes. A text of 40
// characters fills it with no NUL.
std::string textField(const std::string &text);
// Bytes 0 to 58 of a pack: magic, skipped byte, title, count (high byte
// first), "LEVELCAT".
std::string packHead(const std::string &title, int count, uint8_t skipped = 1);
// A 44-byte catalogue entry: offset (low byte first), then the name.
std::string catalogueEntry(int32_t offset, const std::string &name);
// A complete pack whose records follow the catalogue in the given order.
std::string pack(const std::string &title,
                 const std::vector<std::pair<std::string, std::string>> &levels);

// The objects of one cell as tokens of recordFromText, bottom first.
std::string cellText(const LevelMap *map, int x, int y, int z);
// Every non-empty cell, as "x,y,z:tokens" separated by blanks.
std::string mapText(const LevelMap *map);
char objToken(const Obj *o);

// A directory under /tmp that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes bytes into a file of the directory and returns its path.
  std::string write(const std::string &name, const std::string &bytes) const;

 private:
  std::string dir_;
};

std::string readFile(const std::string &path);
// The names of the entries of a directory, sorted.
std::vector<std::string> filesIn(const std::string &dir);

// Runs a program with its output caught in files of the scratch directory.
struct ProgramRun {
  int status;  // exit status, -1 when it did not exit normally
  std::string out, err;
};
ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
                      const TempDir &scratch);

}  // namespace lvbytes

#endif
