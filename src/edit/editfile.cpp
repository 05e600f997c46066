/*
 * Turns a request or a level of a pack into an EditSource, builds the model from it and writes the
 * model back to disk. Control runs from prepareEdit or prepareCopy through modelOf to saveLevel,
 * once for each save. The EditTarget inside the source carries the decisions between them: where
 * to write, in which format, and whether the file must be new. saveLevel changes that target, so
 * the next save has to be given the same one. The two prepare functions and saveLevel report a
 * refusal as false with one line of reason.
 */
#include "edit/editfile.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "edit/model.h"
#include "levelio/datahome.h"
#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/readfile.h"
#include "levelio/record.h"
#include "levelio/sentences.h"
#include "levelio/textlevel.h"
#include "levelio/writefile.h"
#include "levelio/xsbimport.h"
#include "world/level.h"

namespace {

bool refuse(std::string *why, const std::string &reason) {
  *why = reason;
  // Always false, so a caller can set the reason and leave in one return statement.
  return false;
}

bool isDirectory(const std::string &path) {
  struct stat st;
  // stat follows links, so a link to a directory counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file to be made: its directory must be there, and nothing at its name.
bool newFileTarget(const std::string &path, const char *option, EditTarget *target, std::string *why) {
  struct stat st;
  // lstat looks at the name itself: a dangling link, which stat in prepareEdit reports as ENOENT,
  // still counts as taken here.
  if (lstat(path.c_str(), &st) == 0)
    return refuse(why, path + " exists: " + option + " makes a new file and never writes over one");
  if (!isDirectory(directoryOf(path))) return refuse(why, path + ": there is no directory " + directoryOf(path));
  *target = EditTarget();
  target->path = path;
  // The check above holds only for this moment. The flag makes the first save refuse a file that
  // has come there since.
  target->create = true;
  return true;
}

// What a level text says beyond what the pack made of it holds: its title
// and the recorded solution of level `number`.
void readTextExtras(const std::string &path, int number, EditSource *source) {
  std::string text;
  InputProblem problem;
  TextLevels got;
  std::vector<TextProblem> problems;
  // Any failure just leaves title and solution empty, as the level itself was already read by
  // openLevelsFile. The range check has to come before the index number - 1 below.
  if (!readWholeFile(path, largestLevelsText, &text, &problem) || !readTextLevels(path, text, &got, &problems) ||
      number < 1 || number > static_cast<int>(got.levels.size()))
    return;
  source->target.title = got.title;
  for (const TextKey &k : got.levels[static_cast<size_t>(number - 1)].solution) source->solution.push_back(k.scancode);
}

std::string levelsLine(const std::string &file, LevelsFileKind kind) {
  if (kind == LEVELS_PACK)
    return file + " is a pack: edit one of its levels with --level N, saved as a new file with --save-as NEW";
  return file + " is " + levelsKindName(kind) +
         " of several levels: edit one of them with --level N, saved as a new file with --save-as NEW";
}

}  // namespace

bool prepareEdit(const EditRequest &request, EditSource *source, std::string *why) {
  *source = EditSource();
  const std::string &file = request.file;
  if (file.empty()) return refuse(why, "--edit needs a FILE");
  struct stat st;
  // Only a missing file means a new level. Any other stat error falls through to openLevelsFile,
  // which gives the reason.
  if (stat(file.c_str(), &st) != 0 && errno == ENOENT) {
    if (request.level != 0 || !request.saveAs.empty())
      return refuse(why, file + ": there is no such file to take a level from");
    // This resets the whole target but not the rest of the source, so the name and sizes are
    // filled in after it. The record stays empty, which is how modelOf knows a new level.
    if (!newFileTarget(file, "--edit of a new level", &source->target, why)) return false;
    source->name = packText(fileStem(file));
    if (source->name.empty()) source->name = "New level";
    source->sizeX = request.sizeX;
    source->sizeY = request.sizeY;
    source->sizeZ = request.sizeZ;
    return true;
  }
  if (request.sizeGiven) return refuse(why, file + " exists: --size is for a new level");

  LevelManager levels;
  OpenedLevels opened;
  std::string reason;
  if (openLevelsFile(file, levels, &opened, &reason) != 0) return refuse(why, file + ": " + reason);
  // A file of several levels, or of boards, is never written over with
  // one level text: its level goes into a new file.
  const bool many = opened.kind == LEVELS_PACK || opened.kind == LEVELS_COLLECTION || levels.levelCount > 1;
  if (many && request.level == 0) return refuse(why, levelsLine(file, opened.kind));
  // Levels count from 1, and a file with a single level needs no --level. The lists indexed below
  // count from 0, hence number - 1.
  const int number = request.level == 0 ? 1 : request.level;
  if (number > levels.levelCount)
    return refuse(why, file + " has " + std::to_string(levels.levelCount) + " level" +
                           (levels.levelCount == 1 ? "" : "s") + ", not a level " + std::to_string(number));
  // Holds for a file of one level too: naming a level always means a new file, so the file read is
  // not written over.
  if (request.level != 0 && request.saveAs.empty())
    return refuse(why, "--level " + std::to_string(number) + " needs --save-as NEW: the level is saved as a new file");
  // The list of faults may be empty when there are none, so it is not indexed then. The
  // conditional yields a temporary string, which the reference keeps alive to the end of the
  // function.
  const std::string &fault = levels.levelFaults.empty() ? std::string() : levels.levelFaults[number - 1];
  source->record = levelRecordBytes(levels, number);
  if (!fault.empty() || source->record.empty())
    return refuse(why, file + ": level " + std::to_string(number) + " cannot be read" +
                           (fault.empty() ? std::string() : ": " + fault));
  source->name = levels.levelNames[static_cast<size_t>(number - 1)];
  if (opened.kind == LEVELS_PACK) {
    LevelSentences sentences;
    std::string problem;
    sentences.load(file, levels, &problem);
    source->hint = sentences.of(number);
  }
  // Hints that came with the opened file replace one from the sentences, and the last one for this
  // number wins.
  for (const LevelHint &h : opened.hints)
    if (h.number == number) source->hint = h.text;
  if (opened.kind == LEVELS_TEXT) readTextExtras(file, number, source);

  if (!request.saveAs.empty()) {
    // newFileTarget resets the target, so the title is put aside first. The reset also sets the
    // format back to text: a level file opened with --save-as is saved as a level text.
    const std::string title = source->target.title;
    if (!newFileTarget(request.saveAs, "--save-as", &source->target, why)) return false;
    // A level taken out of a file of many is a level text of its own.
    if (!many) source->target.title = title;
    return true;
  }
  // create stays false here, so a save replaces the file that was opened, in the format it had.
  source->target.path = file;
  source->target.format = opened.kind == LEVELS_RECORD ? EditFormat::record : EditFormat::text;
  return true;
}

bool prepareCopy(LevelManager &pack, int number, const LevelSentences *sentences, const std::string &dir,
                 EditSource *source, std::string *why) {
  *source = EditSource();
  if (dir.empty()) return refuse(why, "There is no place for your levels: neither XDG_DATA_HOME nor HOME is set.");
  source->record = levelRecordBytes(pack, number);
  // The fault list may be shorter than the pack, so its size is compared before the index: with no
  // faults listed, level 3 skips the lookup.
  if (source->record.empty() || (number <= static_cast<int>(pack.levelFaults.size()) &&
                                 !pack.levelFaults[static_cast<size_t>(number - 1)].empty()))
    return refuse(why, "This level cannot be read, so it cannot be edited.");
  source->name = pack.levelNames[static_cast<size_t>(number - 1)];
  if (sentences) source->hint = sentences->of(number);
  // The name is free now but may be taken before the first save; freeName lets saveLevel choose
  // again. The directory need not exist yet, as saveLevel makes it.
  source->target.path = freeLevelPath(dir, source->name);
  source->target.create = true;
  source->target.freeName = true;
  return true;
}

std::unique_ptr<EditModel> modelOf(const EditSource &source) {
  if (source.record.empty())
    return EditModel::newLevel(source.sizeX, source.sizeY, source.sizeZ, source.name);
  std::istringstream in(source.record);
  std::unique_ptr<LevelMap> map(loadLevelFromStream(in, nullptr));
  return EditModel::of(std::move(map), source.name, source.hint);
}

std::string myLevelsDirectory() {
  const std::string dir = gameDataDirectory();
  return dir.empty() ? dir : dir + "/my-levels";
}

std::string safeFileName(const std::string &levelName) {
  std::string name;
  for (unsigned char c : levelName) {
    // Works byte by byte and keeps ASCII only, so a UTF-8 letter counts as other characters. "Über
    // 2!" gives "ber-2": the two bytes of the first letter add nothing at the start, the space
    // becomes '-', and the '-' for '!' is taken off the end.
    if (std::isalnum(c) && c < 0x80)
      name += static_cast<char>(c);
    else if (!name.empty() && name.back() != '-')
      name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "level" : name;
}

std::string freeLevelPath(const std::string &dir, const std::string &levelName) {
  const std::string stem = dir + "/" + safeFileName(levelName);
  std::string path = stem + ".lvl";
  struct stat st;
  // With NAME.lvl and NAME-2.lvl there, the result is NAME-3.lvl. lstat counts a dangling link as
  // taken, and its failing for any reason ends the search, so a directory not yet made gives
  // NAME.lvl.
  for (int n = 2; lstat(path.c_str(), &st) == 0; n++) path = stem + "-" + std::to_string(n) + ".lvl";
  return path;
}

bool levelText(const EditModel &model, const std::string &title, const std::vector<int> &solution,
               std::string *text) {
  std::string head, level, keys;
  // All three parts are made before `text` is touched, so a failure leaves the caller's string as
  // it was.
  if (!textHead(title, &head) || !writeTextLevel(model.name(), model.level(), &level, model.hint()) ||
      !writeSolution(solution, &keys))
    return false;
  *text = head + level + keys;
  return true;
}

std::vector<int> solutionFor(const EditSource &source, const EditModel &model, const std::vector<int> *proved) {
  if (proved) return *proved;
  // Compares the record bytes, not whether edits were made: a change that is undone brings the
  // original solution back.
  if (!source.solution.empty() && model.record() == source.record) return source.solution;
  return {};
}

bool saveLevel(EditModel &model, EditTarget *target, const std::vector<int> &solution, std::string *why) {
  std::string text;
  // The text is made before anything on disk is touched, so a level that cannot be written leaves
  // no directory or file behind.
  if (target->format == EditFormat::text && !levelText(model, target->title, solution, &text))
    return refuse(why, "Not saved: the level cannot be written as a level text.");
  if (target->freeName) {
    const int error = makeDirectories(directoryOf(target->path));
    if (error) return refuse(why, "Not saved: " + directoryOf(target->path) + ": " + std::strerror(error) + ".");
  }
  LevelMap &map = model.scene();
  int error = 0;
  // Goes round again only when a copy finds its name taken: it picks the next free one and tries
  // that. Success, another error, or a taken name the user chose ends the loop.
  for (;;) {
    if (target->format == EditFormat::record)
      error = putFile(target->path, !target->create,
                      [&map](const std::string &scratch) { return saveLevelToDisk(scratch.c_str(), &map) == 1; });
    else
      error = putFile(target->path, !target->create, text);
    // A copy never takes the place of a file that came meanwhile.
    if (error != EEXIST || !target->freeName) break;
    target->path = freeLevelPath(directoryOf(target->path), model.name());
  }
  if (error) {
    const std::string &path = target->path;
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return refuse(why, "Not saved: " + name + ": " + (error == EEXIST ? "a file of that name has come there" : std::strerror(error)) + ".");
  }
  // The file is now the editor's own, so later saves to this target replace it instead of failing
  // with EEXIST.
  target->create = false;
  return true;
}
