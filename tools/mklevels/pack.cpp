/*
 * Makes the record bytes of a level, tests them by playing the level's solution, and lays out and
 * writes the finished pack. buildRecord saves a level to a scratch file through the game's own
 * writer, reads the bytes back for the pack, and then lets a Game load that same file and play the
 * keys. packBytes works in memory on the collected names and records. Record and pack writing
 * share the scratch file class, which deletes its file on the failing returns.
 */
#include "mklevels/pack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "levelio/levelio.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

namespace mklevels {

namespace {

// A file of our own beside the others in `dir`, removed again when it goes.
class ScratchFile {
 public:
  // mkstemp overwrites the six X characters in place, so it gets a writable copy ending in a null
  // byte. An empty path_ stands for failure: ok() tests it, and the destructor then removes
  // nothing.
  explicit ScratchFile(const std::string &pattern) : path_(pattern + ".XXXXXX") {
    std::vector<char> name(path_.begin(), path_.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
      error_ = std::strerror(errno);
      path_.clear();
      return;
    }
    close(fd);
    path_ = name.data();
  }
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string &path() const { return path_; }
  const std::string &error() const { return error_; }
  // The file now belongs to whoever renamed it.
  void release() { path_.clear(); }

 private:
  std::string path_;
  std::string error_;
};

bool readWhole(const std::string &path, std::string *bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return !in.bad();
}

Obj *objectFor(char c, int z) {
  switch (c) {
    case '#': return new PlainWall(z);
    case 'M': return new XMark();
    case 'B': return new Box();
    case 'P': return new Player(nullptr);
    case 'n': return new Stairs(NORTH);
    case 'e': return new Stairs(EAST);
    case 's': return new Stairs(SOUTH);
    case 'w': return new Stairs(WEST);
    default: return nullptr;
  }
}

const char *endName(int8_t e) {
  switch (e) {
    case PLAYING: return "still playing";
    case DIED: return "the figure died";
    case COMPLETED: return "completed";
    case ABORTED: return "given up";
    default: return "unknown end";
  }
}

std::string marksText(const Game &game) {
  if (!game.levelMap) return "";
  return std::to_string(game.levelMap->satisfiedCount) + " of " +
         std::to_string(game.levelMap->requirementCount) + " marks covered";
}

// Plays the solution as the play loop does: the world settles, the end is
// tested, then one key; after the last key the world settles once more.
// The level must be completed then, and not before.
bool replay(const LevelSource &level, const std::string &recordFile,
            std::vector<Problem> *problems) {
  Game game;
  game.loadLevel(recordFile.c_str());
  if (!game.levelMap || !game.player) {
    LevelReadReport report;
    // The file is loaded a second time just to fill the report; the map that comes back is deleted
    // at once.
    delete loadLevelFromDisk(recordFile.c_str(), nullptr, &report);
    problems->push_back(
        Problem{level.file, 0, "the written record does not load: " + levelProblemText(report)});
    return false;
  }
  game.endState = PLAYING;
  const size_t n = level.solution.size();
  for (size_t i = 0; i < n; i++) {
    // A false result here means that the attempt has ended while keys are left. With 5 keys and an
    // end brought on by the third, this happens at i = 3 and is reported as "after key 3" of 5, on
    // the source line of solution[2].
    if (!game.beginTurn()) {
      std::string after = i == 0 ? std::string("before the first key")
                                 : "after key " + std::to_string(i) + " (" +
                                       level.solution[i - 1].name + ")";
      problems->push_back(Problem{level.file, i == 0 ? level.solutionLine : level.solution[i - 1].line,
                                  "the attempt ends " + after + " of " + std::to_string(n) + ": " +
                                      endName(game.endState) + ", " + marksText(game)});
      return false;
    }
    game.handleKey(level.solution[i].scancode);
  }
  game.beginTurn();
  if (game.endState != COMPLETED) {
    // back() needs at least one key, so the level must have been read with a solution required.
    problems->push_back(Problem{level.file, level.solution.back().line,
                                "the solution does not complete the level: after its " +
                                    std::to_string(n) + " keys it is " + endName(game.endState) +
                                    ", " + marksText(game)});
    return false;
  }
  return true;
}

}  // namespace

bool writeRecordFile(const LevelSource &level, const std::string &path) {
  // The source is indexed layer, row, column, the map x, y, z. Characters are pushed in token
  // order, so "MB" puts the mark in before the box. sizeZ may exceed the layers given; the cells
  // above them get no object.
  LevelMap map(nullptr, level.sizeX, level.sizeY, level.sizeZ);
  for (size_t z = 0; z < level.cells.size(); z++)
    for (int y = 0; y < level.sizeY; y++)
      for (int x = 0; x < level.sizeX; x++)
        for (char c : level.cells[z][y][x])
          if (Obj *o = objectFor(c, static_cast<int>(z))) map.cells[x][y][z]->pushObj(o);
  return saveLevelToDisk(path.c_str(), &map) == 1;
}

bool buildRecord(const LevelSource &level, const std::string &scratchDir, std::string *record,
                 std::vector<Problem> *problems) {
  ScratchFile scratch(scratchDir + "/.mklevels-record");
  if (!scratch.ok()) {
    problems->push_back(Problem{scratchDir, 0, "cannot create a scratch file: " + scratch.error()});
    return false;
  }
  if (!writeRecordFile(level, scratch.path()) || !readWhole(scratch.path(), record)) {
    problems->push_back(Problem{level.file, 0, "the level record cannot be written to " + scratch.path()});
    return false;
  }
  return replay(level, scratch.path(), problems);
}

namespace {

// A field is 40 bytes and ends in at least one null: up to 39 characters replace as many nulls, so
// the length stays 40. A text of 22 characters leaves 18 nulls.
void putText(std::string *out, const std::string &text) {
  std::string field(40, '\0');
  field.replace(0, text.size() < 39 ? text.size() : 39, text, 0, 39);
  *out += field;
}

}  // namespace

std::string packBytes(const std::string &title,
                      const std::vector<std::pair<std::string, std::string>> &levels) {
  const size_t n = levels.size();
  std::string out(packheader, magicLength);
  // The byte after the magic is not read by anyone; it carries the record
  // format version, which is all the pack could say about itself.
  out += static_cast<char>(fileSysVersion);
  putText(&out, title);
  out += static_cast<char>((n >> 8) & 0xFF);
  out += static_cast<char>(n & 0xFF);
  out.append(catheader, magicLength);
  // The records follow the catalogue in catalogue order.
  uint32_t at = static_cast<uint32_t>(out.size() + 44 * n);
  // An entry takes 44 bytes: a 4-byte offset, low byte first, and a 40-byte name. Offsets count
  // from the start of the pack, so with 2 levels the first record begins 88 bytes after the
  // catalogue header, and the second follows by the first one's size. An offset of 300 is stored
  // as 2C 01 00 00.
  for (const auto &level : levels) {
    for (int b = 0; b < 4; b++) out += static_cast<char>((at >> (8 * b)) & 0xFF);
    putText(&out, level.first);
    at += static_cast<uint32_t>(level.second.size());
  }
  for (const auto &level : levels) out += level.second;
  return out;
}

bool writeFileWhole(const std::string &path, const std::string &bytes, std::string *why) {
  ScratchFile scratch(path);
  if (!scratch.ok()) {
    *why = "cannot create a file beside it: " + scratch.error();
    return false;
  }
  {
    std::ofstream out(scratch.path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the test has to come after it to notice a full
    // disk.
    out.close();
    if (out.fail()) {
      *why = "cannot write " + scratch.path();
      return false;
    }
  }
  // mkstemp makes the file private; the pack is an ordinary data file.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 the mode becomes 0644. It is set before the rename so that the pack appears
  // with it.
  chmod(scratch.path().c_str(), 0666 & ~mask);
  if (std::rename(scratch.path().c_str(), path.c_str()) != 0) {
    *why = std::string("cannot rename the finished pack into place: ") + std::strerror(errno);
    return false;
  }
  scratch.release();
  return true;
}

}  // namespace mklevels
