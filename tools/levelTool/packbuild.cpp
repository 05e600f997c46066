#include "levelTool/packbuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "levelio/levelio.h"
#include "objects/player.h"
#include "play/game.h"
#include "world/level.h"

namespace levelTool {

ScratchFile::ScratchFile(const std::string &pattern) : path_(pattern + ".XXXXXX") {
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

ScratchFile::~ScratchFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool ScratchFile::moveTo(const std::string &target, std::string *why) {
  // mkstemp makes the file private; what we write is an ordinary data file.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(path_.c_str(), 0666 & ~mask);
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    *why = std::string("cannot rename the finished file into place: ") + std::strerror(errno);
    return false;
  }
  path_.clear();
  return true;
}

bool writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

std::string directoryOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

namespace {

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

}  // namespace

bool replaySolution(const TextLevel &level, const std::string &packFile, int number,
                    std::vector<TextProblem> *problems) {
  LevelManager pack;
  std::string why;
  Game game;
  if (pack.attachToLevelPack(packFile, &why) == 0) game.loadLevel(&pack, number);
  if (!game.levelMap || !game.player) {
    problems->push_back(TextProblem{level.file, level.line, 0,
                                    "the level does not load from the pack written: " +
                                        (why.empty() ? std::string("no level or no figure") : why)});
    return false;
  }
  game.endState = PLAYING;
  const size_t n = level.solution.size();
  for (size_t i = 0; i < n; i++) {
    if (!game.beginTurn()) {
      const TextKey *last = i == 0 ? nullptr : &level.solution[i - 1];
      std::string after =
          last ? "after key " + std::to_string(i) + " (" + last->name + ")" : "before the first key";
      problems->push_back(TextProblem{level.file, last ? last->line : level.solutionLine,
                                      last ? last->column : 0,
                                      "the attempt ends " + after + " of " + std::to_string(n) +
                                          ": " + endName(game.endState) + ", " + marksText(game)});
      return false;
    }
    game.handleKey(level.solution[i].scancode);
  }
  game.beginTurn();
  if (game.endState != COMPLETED) {
    const TextKey &last = level.solution.back();
    problems->push_back(TextProblem{level.file, last.line, last.column,
                                    "the solution does not complete the level: after its " +
                                        std::to_string(n) + " keys it is " +
                                        endName(game.endState) + ", " + marksText(game)});
    return false;
  }
  return true;
}

}  // namespace levelTool
