// The level tool's commands between text levels and bytes: build (text into
// a pack or a level file) and export (a pack or a level file back to text).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "levelTool/commands.h"
#include "levelTool/inputfile.h"
#include "levelTool/levelfile.h"
#include "levelTool/options.h"
#include "levelTool/output.h"
#include "levelTool/packbuild.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/readfile.h"
#include "levelio/sentences.h"
#include "levelio/textlevel.h"
#include "play/startcheck.h"
#include "shell/standardoutput.h"
#include "world/level.h"

namespace levelTool {

namespace {

// The limits in this text are typed as digits, and the 39 appears again in buildCommand's own
// title error, so a changed limit has to be carried to both by hand.
const char *const buildHelp =
    "usage: isobox-tool build SOURCE... -o PACK [--title TITLE] [--no-fewest]\n"
    "       isobox-tool build SOURCE --record -o LEVEL\n"
    "\n"
    "Turns text levels (format: docs/levels.md) into a level pack: the levels of\n"
    "every SOURCE in the order given, each SOURCE holding one or more levels.\n"
    "The pack's title is TITLE, or else the 'title' line of the sources. Each\n"
    "level's record is written and read back by the game's own writer and\n"
    "reader, and every level with a 'solution' is played in the game's turn\n"
    "order: it must be completed on the last key and not before.\n"
    "With --record, the one level of SOURCE becomes a level file of its own\n"
    "(no title and no hint; a solution, if given, is played too).\n"
    "\n"
    "The levels' 'hint' and 'earlier' lines go into an index beside the pack,\n"
    "PACK with .hints in place of .pck (or added to another name), with the\n"
    "fewest moves of each level that the solver proves within 5000000\n"
    "positions (none with --no-fewest, a quick build while a level is being\n"
    "made); the game reads it for the help screen, the menu and the player's\n"
    "solves of earlier versions. With nothing to put there, an index\n"
    "left by an earlier build is removed; a pack that is no regular file (a\n"
    "pipe, /dev/null) gets none.\n"
    "\n"
    "The output is written beside its final name and renamed into place when\n"
    "all is well, so a failed build leaves the old file as it was.\n"
    "Problems are reported as 'FILE:LINE:COLUMN: what is wrong' (exit status 1);\n"
    "warnings ('...: warning: ...', e.g. a level too big for the screen) do not\n"
    "stop the build.\n"
    "\n"
    "options:\n"
    "  -o FILE        the pack (or level file) to write\n"
    "  --title TITLE  the pack's title, 1 to 39 characters\n"
    "  --record       write one level file instead of a pack\n"
    "  --no-fewest    prove no level's fewest moves for the index\n";

const char *const exportHelp =
    "usage: isobox-tool export PACK|LEVEL [--level N] [-o FILE]\n"
    "\n"
    "Writes a level pack, one level of it, or a level file as text levels\n"
    "(format: docs/levels.md), on standard output or into FILE. A pack gives its\n"
    "'title' line and every level (or level N only), with the 'hint' lines of\n"
    "the index beside it; a level file has no name, so its level is named after\n"
    "the file. Building the text again gives the same bytes (and the same\n"
    "index) for every pack and level file that 'build' writes.\n"
    "\n"
    "options:\n"
    "  --level N   only level N (from 1) of a pack\n"
    "  -o FILE     write into FILE instead of standard output\n";

// Leaves *bytes alone when the writer refuses. The pack is made in memory, which lets buildCommand
// replay the bytes before anything reaches the disk.
bool packOf(const std::string &title, const std::vector<PackLevel> &levels, std::string *bytes) {
  std::ostringstream out;
  if (!writeLevelPack(out, title, levels)) return false;
  *bytes = out.str();
  return true;
}

// Plays every recorded solution on the bytes as they will be written,
// through the game's own pack reader, attached once; a level file goes
// into a pack of one for this.
void replaySolutions(const std::vector<TextLevel> &levels, bool record, const std::vector<PackLevel> &records,
                     const std::string &bytes, std::vector<TextProblem> *errors) {
  // The bytes of a pack are replayed just as given. Only with record does the packOf call run and
  // replace this copy; its title "level" serves the check alone and is never written.
  std::string packBytes = bytes, why;
  if (record && !packOf("level", records, &packBytes)) {
    errors->push_back(TextProblem{levels[0].file, levels[0].line, 0, "the level does not fit a pack"});
    return;
  }
  LevelManager pack;
  if (pack.attachToLevelPackData(packBytes, &why) != 0) {
    errors->push_back(TextProblem{levels[0].file, 0, 0, "the pack written cannot be read: " + why});
    return;
  }
  // Levels in a pack count from 1 while the vector counts from 0, so levels[0] is played as level
  // 1. The loop needs errors to be empty on entry, as buildCommand sees to, and it ends after the
  // first replay that adds a problem.
  for (size_t n = 0; errors->empty() && n < levels.size(); n++)
    if (!levels[n].solution.empty()) replaySolution(levels[n], &pack, static_cast<int>(n) + 1, errors);
}

void report(const std::vector<TextProblem> &problems) {
  for (const TextProblem &p : problems) std::fprintf(stderr, "%s\n", p.text().c_str());
}

// The index of the levels' hints beside a pack just written: each level's
// sentence, the fewest moves the solver proves for it and the hashes of its
// earlier versions. Written when some level has any of them, else removed
// when an earlier build left one (a file that is no index is someone
// else's and stays). Only a pack that is a regular file has one:
// /dev/null.hints is nobody's.
bool writeHintsBeside(const std::string &pack, const std::vector<TextLevel> &levels,
                      const std::vector<PackLevel> &records, bool proveFewest, std::vector<TextProblem> *warnings,
                      std::vector<TextProblem> *errors) {
  const std::string index = hintsPathFor(pack);
  struct stat st;
  // The pack must already be written, since this looks at the file on disk. stat follows links, so
  // a link to a regular file counts as one.
  if (stat(pack.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // One warning covers the whole pack, hence the break. The solver is not asked here, so a pack
    // whose levels have neither hints nor earlier versions gets no warning.
    for (const TextLevel &lv : levels)
      if (!lv.hint.empty() || !lv.earlier.empty()) {
        warnings->push_back(TextProblem{pack, 0, 0, "warning: no regular file, so the hints are not written"});
        break;
      }
    return true;
  }
  std::vector<LevelHint> hints;
  for (size_t i = 0; i < levels.size(); i++) {
    // records[i] has to be the record of levels[i], as both are walked by one index. A fewest of
    // -1 stands for no count, and with --no-fewest the solver is not run at all.
    LevelHint h{static_cast<int>(i) + 1, recordHash(records[i].record), levels[i].hint,
                proveFewest ? provenFewestMoves(records[i].record) : -1, levels[i].earlier};
    // Levels with none of the three are left out, so a position in hints is no level number and
    // each entry carries its own. With three levels, only the second having a hint, and
    // --no-fewest, hints holds one entry numbered 2.
    if (!h.text.empty() || h.fewest >= 0 || !h.earlier.empty()) hints.push_back(h);
  }
  std::string why, old, text;
  InputProblem unread;
  // Only a regular file can be an index of ours: a FIFO there is not
  // waited on. Anything else there is someone else's, and stays.
  const bool present = readFileUpTo(index, regularFilesOnly, 64, &old, &unread) || unread.error != ENOENT;
  // Three cases follow: nothing there (present is false), an index that may be replaced or removed
  // (ours), and something that has to stay (present but not ours). A read that fails with an error
  // other than ENOENT still counts as present, so an unreadable file is not taken for a free name.
  const bool ours = present && looksLikeHints(old);
  if (hints.empty()) {
    // When nothing is there, or the file is someone else's, nothing is removed and the build goes
    // on without a warning.
    if (ours && std::remove(index.c_str()) != 0) {
      errors->push_back(TextProblem{index, 0, 0, std::string("the old hints cannot be removed: ") + std::strerror(errno)});
      return false;
    }
    return true;
  }
  // A warning and not an error: the pack is already in place, and the build succeeds without an
  // index.
  if (present && !ours) {
    warnings->push_back(TextProblem{index, 0, 0, "warning: no index of hints, so it stays and the hints are not written"});
    return true;
  }
  // The text is made in memory first, so hints that do not fit leave an earlier index as it was.
  if (!hintsText(hints, &text)) {
    errors->push_back(TextProblem{index, 0, 0, "a level number or a hint is beyond what an index of hints holds"});
    return false;
  }
  if (writeOutputFile(index, text, &why)) return true;
  errors->push_back(TextProblem{index, 0, 0, why});
  return false;
}

// The hints of the index beside a pack, by level number; a damaged index
// is said in a warning and gives none.
struct KeptHint {
  // Empty when the level is listed for its earlier versions alone.
  std::string text;
  std::vector<uint64_t> earlier;
};
std::map<int, KeptHint> hintsBeside(const std::string &pack, LevelManager &manager) {
  LevelSentences hints;
  std::string problem;
  // A load that fails does not end the export. The message goes to standard error, so levels
  // exported on standard output are not mixed with it.
  if (!hints.load(pack, manager, &problem)) std::fprintf(stderr, "isobox-tool: export: %s\n", problem.c_str());
  std::map<int, KeptHint> out;
  // Levels with neither are left out; exportCommand reads a missing number as an empty KeptHint.
  for (int n = 1; n <= manager.levelCount; n++)
    if (!hints.of(n).empty() || !hints.earlier(n).empty()) out[n] = KeptHint{hints.of(n), hints.earlier(n)};
  return out;
}

// The cut counts bytes, not characters. An empty stem becomes "level", so a level taken from a
// file is never left without a name.
std::string baseName(const std::string &path) {
  std::string b = fileStem(path);
  if (b.size() > static_cast<size_t>(maxTextLength)) b.resize(maxTextLength);
  return b.empty() ? "level" : b;
}

}  // namespace

// Problems are collected in errors instead of ending the run at the first one, and the stages
// after the sources are read start only while that list is empty. The order is: read and check the
// sources, make the records, pack them, replay the solutions, write the output, write the index.
// The output is not touched before the replay has passed.
int buildCommand(int argc, char **argv) {
  std::string out, title;
  std::vector<std::string> sources;
  bool haveTitle = false, record = false, noFewest = false;
  const CommandLine line{"build",
                         buildHelp,
                         {{"-o", textValue(&out), nullptr, "no output given (-o FILE)"},
                          {"--title", textValue(&title, &haveTitle)},
                          {"--record", nullptr, &record},
                          {"--no-fewest", nullptr, &noFewest}},
                         "SOURCE",
                         nullptr,
                         &sources};
  const int parsed = parseCommandLine(argc, argv, line);
  // A result of 0 or more is an exit status to hand back, and a negative one means to go on.
  if (parsed >= 0) return parsed;
  if (record && haveTitle) return usageError("build", "a level file has no title (--title with --record)");
  // Asks haveTitle and not whether title is empty, so --title "" reaches this check instead of
  // passing for no title at all.
  if (haveTitle && !fitsTextField(title))
    return usageError("build", "the title must be 1 to 39 characters");
  // A pack gets the index of its hints beside it, written or removed.
  if (outputIsAnInput(out, sources) || (!record && outputIsAnInput(hintsPathFor(out), sources))) return 1;

  std::vector<TextProblem> errors, warnings;
  std::vector<TextLevel> levels;
  // FILE:LINE of the title taken first, for the error about a different one.
  std::string titleFrom;
  for (const std::string &source : sources) {
    std::string text, why;
    // A source that fails does not stop the loop, so the problems of the other sources are
    // reported in the same run.
    if (!readInputFile(source, &text, &why)) {
      errors.push_back(TextProblem{source, 0, 0, why});
      continue;
    }
    TextLevels got;
    if (!readTextLevels(source, text, &got, &errors)) continue;
    if (!got.title.empty() && !haveTitle && !record) {
      if (title.empty()) {
        title = got.title;
        titleFrom = source + ":" + std::to_string(got.titleLine);
      } else if (got.title != title) {
        errors.push_back(TextProblem{source, got.titleLine, 0,
                                     "a title other than the one of " + titleFrom +
                                         " (give the pack's title with --title)"});
      }
    }
    for (TextLevel &lv : got.levels) {
      // Has to come before the move below, which takes the contents of lv.
      checkPlayable(lv, &errors, &warnings);
      levels.push_back(std::move(lv));
    }
  }
  // The level count and the title mean something only when the sources were read without problems;
  // after a failed one these checks could report a lack that is not real. Each tests errors
  // afresh, so at most one of the three speaks.
  if (errors.empty() && record && levels.size() != 1)
    errors.push_back(TextProblem{sources[0], 0, 0,
                                 "a level file holds one level; the sources hold " +
                                     std::to_string(levels.size())});
  if (errors.empty() && !record && title.empty())
    errors.push_back(TextProblem{sources[0], 0, 0,
                                 "the pack has no title: give --title TITLE or a 'title' line"});
  if (errors.empty() && !record && levels.size() > static_cast<size_t>(maxPackLevels))
    errors.push_back(TextProblem{sources[0], 0, 0, "a pack holds at most 65535 levels"});

  std::vector<PackLevel> records;
  if (errors.empty()) {
    for (const TextLevel &lv : levels) {
      std::string bytes;
      // The other levels are still tried after a failure, to report their faults too. A skipped
      // level leaves records shorter than levels, so the steps that pair the two by index run only
      // while errors is empty.
      if (!recordOfText(lv, &bytes, &errors)) continue;
      checkStart(lv, bytes, &warnings);
      records.push_back(PackLevel{lv.name, bytes});
    }
  }
  std::string bytes;
  if (errors.empty() && !record && !packOf(title, records, &bytes))
    errors.push_back(TextProblem{out, 0, 0, "the levels do not fit one pack"});
  // The count check above leaves exactly one level with --record, and its record alone is the
  // whole file, with no pack around it.
  if (errors.empty() && record) bytes = records[0].record;
  if (errors.empty()) replaySolutions(levels, record, records, bytes, &errors);
  // The list is cleared after printing because writeHintsBeside adds to it, and the second report
  // would otherwise repeat these warnings.
  report(warnings);
  warnings.clear();
  std::string why;
  if (errors.empty() && !writeOutputFile(out, bytes, &why)) errors.push_back(TextProblem{out, 0, 0, why});
  // Comes after the pack's write because it examines the pack on disk. Its result can be ignored:
  // each path that returns false has put a problem into errors, which decides the exit status.
  if (errors.empty() && !record) writeHintsBeside(out, levels, records, !noFewest, &warnings, &errors);
  report(warnings);
  if (!errors.empty()) {
    report(errors);
    std::fprintf(stderr, "isobox-tool: build: %zu problem%s, %s not written\n", errors.size(),
                 errors.size() == 1 ? "" : "s", out.c_str());
    return 1;
  }
  if (record)
    printOut("%s: level file, %dx%dx%d, %zu bytes\n", out.c_str(), levels[0].sizeX,
             levels[0].sizeY, levels[0].sizeZ, bytes.size());
  else
    printOut("%s: %zu level%s, %zu bytes\n", out.c_str(), levels.size(),
             levels.size() == 1 ? "" : "s", bytes.size());
  return 0;
}

// Gathers the whole text in memory and puts it out last, so a level that cannot be written leaves
// neither half a file nor half a listing. A number of 0 means that no level was chosen.
int exportCommand(int argc, char **argv) {
  std::string file, out;
  int number = 0;
  const CommandLine line{"export", exportHelp, {{"--level", levelNumberValue(&number)}, {"-o", textValue(&out)}},
                         "FILE", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;

  // Which levels: every level of a pack unless one is chosen.
  LevelSource source;
  std::string why;
  if (!source.open(file, &why)) return fileError(file, why);
  // An empty out means standard output, which cannot clash with an input. For a pack the index
  // beside it is read too, so it may not be the output either.
  if (!out.empty() && outputIsAnInput(out, source.isPack() ? std::vector<std::string>{file, hintsPathFor(file)}
                                                           : std::vector<std::string>{file}))
    return 1;
  // Without --level a pack of five gives 1 to 5, and --level 3 gives 3 to 3. A level file without
  // --level keeps 0 to 0, so the loop runs once and choose gets 0.
  int from = number, to = number;
  if (number == 0 && source.isPack()) {
    from = 1;
    to = source.pack().levelCount;
  }
  std::vector<ChosenLevel> chosen;
  for (int n = from; n <= to; n++) {
    ChosenLevel lv;
    if (!source.choose(n, &lv, &why)) return fileError(file, why);
    chosen.push_back(lv);
  }
  const std::string title = source.isPack() ? source.pack().packTitle : "";
  const std::map<int, KeptHint> hints =
      source.isPack() ? hintsBeside(file, source.pack()) : std::map<int, KeptHint>();

  std::string text;
  if (!textHead(title, &text)) return fileError(file, "the pack's title cannot be written as text");
  for (const ChosenLevel &lv : chosen) {
    // Owns the map for one round of the loop; a null map is caught below together with a failed
    // writeTextLevel.
    std::unique_ptr<LevelMap> map(mapOf(lv, nullptr));
    std::string level;
    // The end of the map stands for no kept hint, both for a level file and for a pack level that
    // has no entry.
    const auto hint = lv.fromPack ? hints.find(lv.number) : hints.end();
    const KeptHint kept = hint == hints.end() ? KeptHint() : hint->second;
    if (!map || !writeTextLevel(lv.fromPack ? lv.name : baseName(file), *map, &level, kept.text, kept.earlier)) {
      return fileError(file, "level " + std::to_string(lv.number) + " cannot be written as text");
    }
    text += "\n" + level;
  }
  if (out.empty()) {
    writeOut(text);
    return 0;
  }
  if (!writeOutputFile(out, text, &why)) return fileError(out, why);
  return 0;
}

}  // namespace levelTool
