#include "levelio/levelsfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/readfile.h"
#include "levelio/record.h"
#include "levelio/textlevel.h"
#include "levelio/xsb.h"
#include "levelio/xsbimport.h"

namespace {

const char *const expected =
    "not a level pack, a level file, a level text or a 2D Sokoban collection";

bool hasMagic(const std::string &bytes, const char *magic) {
  return bytes.size() >= static_cast<size_t>(magicLength) && std::memcmp(bytes.data(), magic, magicLength) == 0;
}

// A UTF-8 byte order mark, which some editors put before a text: neither
// reader expects it, and it would hide the first line's first word.
std::string_view withoutMark(const std::string &text) {
  std::string_view t(text);
  if (t.size() >= 3 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  return t;
}

// The first word of the first line of a text that holds anything but
// blanks and a comment, as the level text reader splits its lines; empty
// when no such line lies in the text.
std::string_view firstWord(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    size_t i = at;
    while (i < end && blank(text[i])) i++;
    if (i < end && text[i] != ';') {
      size_t j = i;
      while (j < end && !blank(text[j]) && text[j] != ';') j++;
      return text.substr(i, j - i);
    }
    at = end + 1;
  }
  return {};
}

// The kind a text is to be read as: a level text by its first line; else
// a collection when it holds a board line. A collection opens only when
// one of its boards reads.
LevelsFileKind textKind(const std::string &text) {
  const std::string_view word = firstWord(text);
  if (word == "title" || word == "name") return LEVELS_TEXT;
  return countXsbBoards(text) > 0 ? LEVELS_COLLECTION : LEVELS_NONE;
}

// "12:5: what is wrong" as a person reads it: "line 12, column 5: what is
// wrong".
std::string spelledPlace(const std::string &fault) {
  const size_t colon = fault.find(':'), second = colon == std::string::npos ? colon : fault.find(':', colon + 1);
  if (second == std::string::npos) return fault;
  return "line " + fault.substr(0, colon) + ", column " + fault.substr(colon + 1, second - colon - 1) + ":" +
         fault.substr(second + 1);
}

int refuse(std::string *why, const std::string &reason) {
  *why = reason;
  return 2;
}

// The pack the levels make, attached; every fault beside its level.
int attachMade(const std::string &title, const std::vector<PackLevel> &levels, std::vector<std::string> faults,
               LevelManager &manager, std::string *why) {
  std::ostringstream bytes;
  if (!writeLevelPack(bytes, title, levels)) return refuse(why, "its levels do not fit one level pack");
  std::string reason;
  if (manager.attachToLevelPackData(bytes.str(), &reason) != 0)
    return refuse(why, "the level pack made of it cannot be read: " + reason);
  faults.resize(levels.size());
  manager.levelFaults = std::move(faults);
  return 0;
}

// What a pack made in memory takes beside its records: the head and the
// catalogue, and the copies the stream and the manager hold.
bool fitsInMemory(size_t recordBytes, size_t levels) {
  return recordBytes + static_cast<size_t>(catalogueEntrySize) * levels <= largestPackInMemory;
}

std::string tooLarge(size_t levels) {
  return "its " + std::to_string(levels) + " levels would take more than " +
         std::to_string(largestPackInMemory >> 20) + " MiB in memory";
}

int openRecord(const std::string &path, const std::string &bytes, LevelManager &manager, std::string *why) {
  std::string name = packText(fileStem(path));
  if (name.empty()) name = "Level file";
  PackLevel level{name, std::string()};
  std::string fault;
  std::istringstream in(bytes);
  LevelReadReport report;
  if (!readRecordBytes(in, &level.record, &report)) {
    // Kept as it is, so that the game's reader meets the same fault when
    // the level is chosen, and the file still opens to say so.
    level.record = bytes.substr(0, static_cast<size_t>(maxRecordSize));
    fault = "Its level data cannot be read" +
            (report.problem == LEVEL_READ_OK ? std::string(".") : ": " + levelProblemText(report) + ".");
  }
  return attachMade(name, {level}, {fault}, manager, why);
}

// A fault of a level text, after "a level text ".
std::string textFault(const std::vector<TextProblem> &problems) {
  if (problems.empty()) return "that cannot be read";
  const TextProblem &p = problems.back();
  if (p.line <= 0) return "that " + p.message;
  std::string where = "line " + std::to_string(p.line);
  if (p.column > 0) where += ", column " + std::to_string(p.column);
  return "with a fault at " + where + ": " + p.message;
}

int openText(const std::string &path, const std::string &text, LevelManager &manager, OpenedLevels *opened,
             std::string *why) {
  TextLevels got;
  std::vector<TextProblem> problems;
  if (!readTextLevels(path, text, &got, &problems)) return refuse(why, "a level text " + textFault(problems));
  if (got.levels.size() > static_cast<size_t>(maxPackLevels))
    return refuse(why, "a level text of " + std::to_string(got.levels.size()) + " levels; a pack holds at most " +
                           std::to_string(maxPackLevels));
  std::string title = got.title.empty() ? packText(fileStem(path)) : got.title;
  if (title.empty()) title = "Level text";
  std::vector<PackLevel> levels;
  size_t recordBytes = 0;
  for (const TextLevel &lv : got.levels) {
    PackLevel level{lv.name, std::string()};
    if (!recordOfText(lv, &level.record, &problems)) return refuse(why, "a level text " + textFault(problems));
    recordBytes += level.record.size();
    if (!fitsInMemory(recordBytes, levels.size())) return refuse(why, tooLarge(got.levels.size()));
    if (!lv.hint.empty())
      opened->hints.push_back(
          LevelHint{static_cast<int>(levels.size()) + 1, recordHash(level.record), lv.hint});
    levels.push_back(std::move(level));
  }
  return attachMade(title, levels, {}, manager, why);
}

int openCollection(const std::string &path, const std::string &text, LevelManager &manager, std::string *why) {
  // Counted before any board is read: a file of a million boards is refused
  // at once.
  const int boards = countXsbBoards(text);
  if (boards > maxPackLevels)
    return refuse(why, "a Sokoban collection of " + std::to_string(boards) + " boards; a pack holds at most " +
                           std::to_string(maxPackLevels));
  XsbCollection collection;
  std::string fault;
  if (!readXsbCollectionKeepingFaults(text, &collection, &fault)) return refuse(why, expected);
  // Only a board of a record's largest size makes a record of 96 kB: the
  // sizes are known before any record is made.
  size_t recordBytes = 0;
  for (const XsbBoard &b : collection.boards)
    recordBytes += static_cast<size_t>(recordHeadSize) + size_t(codesPerCell) * 2 * b.width * b.height;
  if (!fitsInMemory(recordBytes, collection.boards.size())) return refuse(why, tooLarge(collection.boards.size()));
  ImportedBoards imported = importedBoards(collection, path);
  size_t good = 0;
  std::string first;
  for (const std::string &f : imported.faults) {
    if (f.empty()) good++;
    else if (first.empty()) first = f;
  }
  // Boards that all fail are no collection with a broken board: most
  // likely the file is something else whose lines look like rows (a
  // script's "#!").
  if (good == 0) return refuse(why, std::string(expected) + " (its first board, at " + spelledPlace(first) + ")");
  // What the screen of a level that cannot be played says of the board.
  for (std::string &f : imported.faults)
    if (!f.empty()) f = "Line" + spelledPlace(f).substr(4) + ".";
  return attachMade(imported.title, imported.levels, imported.faults, manager, why);
}

}  // namespace

const char *levelsKindName(LevelsFileKind kind) {
  switch (kind) {
    case LEVELS_PACK: return "a level pack";
    case LEVELS_RECORD: return "a level file";
    case LEVELS_TEXT: return "a level text";
    case LEVELS_COLLECTION: return "a Sokoban collection";
    default: return "none of the files of levels";
  }
}

LevelsFileKind recogniseLevels(const std::string &head) {
  if (hasMagic(head, packheader)) return LEVELS_PACK;
  if (hasMagic(head, header)) return LEVELS_RECORD;
  if (head.find('\0') != std::string::npos) return LEVELS_NONE;
  return textKind(std::string(withoutMark(head)));
}

int openLevelsData(const std::string &path, const std::string &bytes, LevelManager &manager, OpenedLevels *opened,
                   std::string *why) {
  OpenedLevels none;
  if (!opened) opened = &none;
  *opened = OpenedLevels();
  manager.detachFromLevelPack();
  if (hasMagic(bytes, packheader)) {
    opened->kind = LEVELS_PACK;
    return manager.attachToLevelPackData(bytes, why);
  }
  if (hasMagic(bytes, header)) {
    opened->kind = LEVELS_RECORD;
    return openRecord(path, bytes, manager, why);
  }
  if (bytes.size() > largestLevelsText)
    return refuse(why, "a text of more than " + std::to_string(largestLevelsText >> 20) +
                           " MiB; a level text or a Sokoban collection is read up to " +
                           std::to_string(largestLevelsText >> 20) + " MiB");
  if (bytes.find('\0') != std::string::npos) return refuse(why, expected);
  const std::string text(withoutMark(bytes));
  opened->kind = textKind(text);
  if (opened->kind == LEVELS_COLLECTION) return openCollection(path, text, manager, why);
  if (opened->kind != LEVELS_TEXT) return refuse(why, expected);
  const int got = openText(path, text, manager, opened, why);
  if (got == 0) return 0;
  // A collection whose first line happens to begin with "title " or
  // "name " is still a collection; a level text with a fault never reads
  // as one (its rows hold letters no board has), and keeps its fault.
  std::string asBoards;
  LevelManager tried;
  if (openCollection(path, text, tried, &asBoards) != 0) return got;
  opened->kind = LEVELS_COLLECTION;
  opened->hints.clear();
  return openCollection(path, text, manager, why);
}

int openLevelsFile(const std::string &path, LevelManager &manager, OpenedLevels *opened, std::string *why) {
  OpenedLevels none;
  if (!opened) opened = &none;
  *opened = OpenedLevels();
  manager.detachFromLevelPack();
  InputProblem problem;
  const int fd = openInputFile(path, regularFilesOnly, &problem);
  if (fd < 0) {
    // As the pack reader says it: what stands there, else that it is not
    // there to be opened.
    *why = problem.kind || problem.error == EISDIR ? problem.text() : "the file cannot be opened.";
    return problem.kind || problem.error == EISDIR ? 2 : 1;
  }
  std::string bytes;
  int error = 0;
  bool read = readFrom(fd, levelsHeadSize, &bytes, &error);
  const bool pack = hasMagic(bytes, packheader), record = hasMagic(bytes, header);
  struct stat st;
  const bool sized = fstat(fd, &st) == 0;
  if (read && pack) {
    // A pack is read where it lies: only its catalogue is read now.
    close(fd);
    opened->kind = LEVELS_PACK;
    return manager.attachToLevelPack(path, why);
  }
  if (read && !record && bytes.find('\0') != std::string::npos) {
    // Judged on its first bytes alone: a file of junk is never read whole.
    close(fd);
    return refuse(why, expected);
  }
  if (read && record) {
    read = readFrom(fd, static_cast<size_t>(maxRecordSize), &bytes, &error);
  } else if (read) {
    // Refused by its size before it is read; read one byte past the limit
    // all the same, since a file may grow while it is read.
    if (sized && st.st_size > static_cast<off_t>(largestLevelsText)) {
      close(fd);
      return refuse(why, "a text of " + std::to_string(st.st_size >> 20) + " MiB; a level text or a Sokoban "
                         "collection is read up to " + std::to_string(largestLevelsText >> 20) + " MiB");
    }
    read = readFrom(fd, largestLevelsText + 1, &bytes, &error);
  }
  close(fd);
  if (!read) return refuse(why, std::string("cannot be read: ") + std::strerror(error));
  return openLevelsData(path, bytes, manager, opened, why);
}
