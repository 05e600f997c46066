/*
 * Picks the command named by the first argument and runs it, and holds the commands info and play
 * themselves; the others come from elsewhere through the same table. Both open their file through
 * a LevelSource, which hides whether it is a level file or a pack. info reads maps and counts
 * their objects. play loads a level into a Game, lets an Attempt handle one key at a time and
 * prints the difference between the states before and after. Results go to standard output,
 * problems through fileError or usageError, and the return value is the exit status.
 */
#include "levelTool/commands.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levelTool/keys.h"
#include "levelTool/levelfile.h"
#include "levelTool/options.h"
#include "levelTool/output.h"
#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "levelio/quote.h"
#include "levelio/record.h"
#include "levelio/textlevel.h"
#include "objects/keys.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/game.h"
#include "shell/standardoutput.h"
#include "world/level.h"

namespace levelTool {

namespace {

// Kept in step with the table of commands by hand: a command added there does not show up here by
// itself.
const char *const toolHelp =
    "usage: isobox-tool COMMAND [ARGS]\n"
    "Reads and plays isobox levels without a screen.\n"
    "\n"
    "commands:\n"
    "  info FILE      grid size, stored layers and object counts of a level file,\n"
    "                 or title, level count and every level of a level pack\n"
    "  play FILE [--level N] [--save OUT] KEY...\n"
    "                 play keys on a level as the game does and print what changes\n"
    "  build SOURCE... -o PACK [--title TITLE]\n"
    "                 text levels into a level pack and the index of their hints\n"
    "                 beside it (or, with --record, a level file)\n"
    "  export PACK|LEVEL [--level N] [-o FILE]\n"
    "                 a pack, one of its levels or a level file back to text\n"
    "  render PACK|LEVEL [--level N] [--camera C] -o FILE.png\n"
    "                 draw a level with the game's renderer and art\n"
    "  solve LEVEL|PACK [--level N] [--fast] [--max-states M] [--max-memory BYTES]\n"
    "        [--time-limit S] [--threads N]\n"
    "                 the fewest moves that complete a level (with --fast: any\n"
    "                 solution, found quickly), as keys for play\n"
    "  import-xsb FILE.xsb [--level N | --all] -o OUT\n"
    "                 a 2D Sokoban board as a level file, or every board as a pack\n"
    "  help [COMMAND] this text, or the help of a command\n"
    "\n"
    "Run 'isobox-tool COMMAND --help' for the details of a command.\n"
    "Invalid input is reported on standard error as 'FILE: what is wrong';\n"
    "the exit status is then 1. A FILE may also be a pipe, such as /dev/stdin.\n"
    "Every file a command writes is written beside its target and renamed into\n"
    "place once it is complete, so a failed write, a full disk or a stop by\n"
    "Ctrl-C leaves the old file as it was.\n";

// The line shapes promised here are produced by infoLevel, infoPack and summary; a change to one
// of those formats has to be made here as well.
const char *const infoHelp =
    "usage: isobox-tool info FILE\n"
    "\n"
    "FILE is a level file (magic \"MORVFILE\") or a level pack (\"MORVPACK\").\n"
    "For a level file, prints\n"
    "  level: FILE\n"
    "  size=XxYxZ layers=L walls=W figures=F boxes=B marks=M stairs=S\n"
    "where L is the number of layers stored in the file.\n"
    "For a pack, prints\n"
    "  pack: FILE\n"
    "  title=\"TITLE\" levels=N\n"
    "and one line per level:\n"
    "  level 1 \"NAME\": size=... layers=... walls=... (as above)\n"
    "A level of the pack that cannot be read shows 'invalid: WHY' instead of\n"
    "its counts. Every problem is also reported on standard error as one line\n"
    "'FILE: what is wrong' (for a pack level, 'FILE: level N \"NAME\": ...'),\n"
    "and the exit status is then 1.\n";

// Ends in the middle of a line on purpose: playCommand appends the list of key names and the final
// newline, so the names come from the key table and are not repeated here.
const char *const playHelpHead =
    "usage: isobox-tool play FILE [--level N] [--save OUT] KEY...\n"
    "\n"
    "Loads a level file, or level N of a level pack, and plays the keys in the\n"
    "game's own turn order: the world settles (gravity, then the marks are\n"
    "counted); the attempt ends when every mark carries a box, the figure has\n"
    "died or ESC was pressed; otherwise one key is handled: R reloads the\n"
    "level, Z turns the camera anticlockwise, X clockwise, ESC gives up, U or\n"
    "BACKSPACE takes the last move back and SHIFT+U makes it again, and every\n"
    "other key then goes to the figure (which ignores R, Z and X). After a\n"
    "death, as on the game's outcome screen, U or BACKSPACE takes the fatal\n"
    "move back and the attempt goes on; any other key ends it.\n"
    "\n"
    "Output:\n"
    "  start: end=... moves=... marks=S/T camera=C figure=X,Y,Z facing=F\n"
    "      the state the game shows before the first key;\n"
    "  K NAME: FIELD=VALUE...\n"
    "      for key number K, what it changed once the world has settled again,\n"
    "      or 'no change' (figure=none once the figure has died), with\n"
    "      '(undone)', '(redone)' or '(reloaded)' after a key that did so;\n"
    "  ignored N keys after the attempt ended: NAME...\n"
    "      when keys are left over;\n"
    "  end=PLAYING|DIED|COMPLETED|ABORTED moves=N marks=S/T\n"
    "      always the last line: the state after the last key and one more\n"
    "      settling of the world, as the game would show it.\n"
    "A level without a figure cannot be played (exit status 1).\n"
    "\n"
    "options:\n"
    "  --level N   the level number (from 1) when FILE is a pack\n"
    "  --save OUT  write the resulting map as a level file\n"
    "\n"
    "keys (case does not matter, a KEY_ prefix is allowed):\n  ";

// A name as it stands in the pack, quoted as text levels quote it, so that
// one level stays one line.
std::string quoted(const std::string &s) { return quotedText(s); }

// Gives the one line of figures that a level file and each level of a pack share. The grid size
// comes from the map, the number of stored layers from the report of the reading.
std::string summary(const LevelMap *map, const LevelReadReport &report) {
  // Objects by the class of their code.
  std::map<std::string, int> count;
  // Each column is walked from the ground to its own top layer, that one included; a column whose
  // top is negative adds nothing.
  for (int x = 0; x < map->sizeX; x++)
    for (int y = 0; y < map->sizeY; y++)
      for (int z = 0; z <= map->topLayer[x][y]; z++) {
        const Cell *c = map->cells[x][y][z];
        // Counts every object of a cell, not just the first, so a box on a mark adds to both.
        // Codes of the same class fall together, and an object without a code is left out.
        for (int i = 0; i < c->count; i++)
          if (const ObjectCode *row = objectCodeOf(c->objs[i])) count[row->className]++;
      }
  // Indexing the map with a class that never occurred creates the entry with 0, so absent kinds
  // print as 0.
  const int walls = count["PlainWall"], figures = count["Player"], boxes = count["Box"];
  const int marks = count["XMark"], stairs = count["Stairs"];
  // Nine numbers of at most 11 characters each and the fixed words stay well below 256, so the
  // line is never cut.
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "size=%dx%dx%d layers=%d walls=%d figures=%d boxes=%d marks=%d stairs=%d",
                map->sizeX, map->sizeY, map->sizeZ, report.storedLayers < 0 ? 0 : report.storedLayers,
                walls, figures, boxes, marks, stairs);
  return buf;
}

int infoLevel(LevelSource &source) {
  // Level number 0 stands for no number given, the same value that playCommand starts from when
  // --level is absent.
  ChosenLevel level;
  std::string why;
  if (!source.choose(0, &level, &why)) return fileError(source.file(), why);
  // The record is read once more from memory, this time with a report, because the summary needs
  // the count of stored layers that only the report holds.
  std::istringstream in(level.record);
  LevelReadReport report;
  std::unique_ptr<LevelMap> map(loadLevelFromStream(in, nullptr, &report));
  printOut("level: %s\n%s\n", source.file().c_str(), summary(map.get(), report).c_str());
  return 0;
}

// Lists every level even when some cannot be read. Such a level gets its 'invalid' line in the
// listing and a second one among the errors, and a single one is enough for exit status 1.
int infoPack(LevelSource &source) {
  LevelManager &pack = source.pack();
  const std::string &file = source.file();
  printOut("pack: %s\ntitle=%s levels=%d\n", file.c_str(), quoted(pack.packTitle).c_str(), pack.levelCount);
  std::vector<std::string> problems;
  // Levels are numbered from 1, while the vectors of names and offsets start at 0, hence the n -
  // 1.
  for (int n = 1; n <= pack.levelCount; n++) {
    const std::string &name = pack.levelNames[n - 1];
    LevelReadReport report;
    std::unique_ptr<LevelMap> map(pack.loadLevel(n, nullptr, &report));
    if (map) {
      printOut("level %d %s: %s\n", n, quoted(name).c_str(), summary(map.get(), report).c_str());
    } else {
      // The report is filled by the failed loading as well, which is where the reason comes from;
      // the byte offset tells where in the pack to look.
      std::string what = levelProblemText(report) + " (record at byte " + std::to_string(pack.levelOffsets[n - 1]) + ")";
      printOut("level %d %s: invalid: %s\n", n, quoted(name).c_str(), what.c_str());
      problems.push_back("level " + std::to_string(n) + " " + quoted(name) + ": " + what);
    }
  }
  // Held back until the listing is complete, so that the errors follow it as one block.
  for (const std::string &p : problems) fileError(file, p);
  return problems.empty() ? 0 : 1;
}

// What the game shows of an attempt, and where the figure is.
struct Shown {
  int8_t end = PLAYING;
  int moves = 0;
  int satisfied = 0;
  unsigned required = 0;
  int camera = 0;
  // Stays "none" when the game has no figure, or has one that stands in no cell.
  std::string figure = "none";
  std::string facing = "-";
};

const char *endName(int8_t e) {
  switch (e) {
    case PLAYING: return "PLAYING";
    case DIED: return "DIED";
    case COMPLETED: return "COMPLETED";
    case ABORTED: return "ABORTED";
    default: return "UNKNOWN";
  }
}

// Copies plain values out of the game instead of keeping pointers, so a state taken before a key
// can still be compared after that key has replaced the map or the figure. Without a map or a
// figure the defaults stand.
Shown shown(const Game &game) {
  static const char *const facings[4] = {"NORTH", "EAST", "SOUTH", "WEST"};
  Shown s;
  s.end = game.endState;
  if (game.levelMap) {
    s.satisfied = game.levelMap->satisfiedCount;
    s.required = game.levelMap->requirementCount;
    s.camera = game.levelMap->camera;
  }
  if (game.player) {
    s.moves = game.player->moves;
    // The range is tested before the value is used as an index into the four names; anything else
    // leaves the facing at "-".
    if (game.player->facing >= 0 && game.player->facing < 4) s.facing = facings[game.player->facing];
    if (const Cell *c = game.player->cell)
      s.figure = std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z);
  }
  return s;
}

std::string marks(const Shown &s) {
  return std::to_string(s.satisfied) + "/" + std::to_string(s.required);
}

std::string fullState(const Shown &s) {
  return std::string("end=") + endName(s.end) + " moves=" + std::to_string(s.moves) +
         " marks=" + marks(s) + " camera=" + std::to_string(s.camera) + " figure=" + s.figure +
         " facing=" + s.facing;
}

// Names only the fields that differ, with their new values and in the order of fullState. A step
// from 1,1,1 to 2,1,1 that was the first move and turned nothing gives "moves=1 figure=2,1,1".
std::string changes(const Shown &a, const Shown &b) {
  std::string out;
  auto add = [&](const std::string &field) {
    if (!out.empty()) out += ' ';
    out += field;
  };
  if (a.end != b.end) add(std::string("end=") + endName(b.end));
  if (a.moves != b.moves) add("moves=" + std::to_string(b.moves));
  // Either half of the pair is enough to print both, because the marks are shown as one field,
  // S/T.
  if (a.satisfied != b.satisfied || a.required != b.required) add("marks=" + marks(b));
  if (a.camera != b.camera) add("camera=" + std::to_string(b.camera));
  if (a.figure != b.figure) add("figure=" + b.figure);
  if (a.facing != b.facing) add("facing=" + b.facing);
  return out.empty() ? "no change" : out;
}

// The play loop's attempt without a screen: the world settles at the top
// of every turn, then one key; a line for each key, and the state the game
// would show at the end. Returns 1 when a reload (R) found the level
// unreadable, else 0.
int playAttempt(Game &game, LevelSource &source, const ChosenLevel &level, const std::vector<int> &keys) {
  Attempt attempt(game);
  // Beginning comes before the first state is taken, so the start line shows the world once it has
  // settled, and the first key is compared with that.
  bool going = attempt.begin();
  Shown before = shown(game);
  printOut("start: %s\n", fullState(before).c_str());
  size_t next = 0;
  bool reloadFailed = false;
  while (next < keys.size()) {
    const int key = keys[next];
    // An ended attempt only hears the keys the outcome screen after a
    // death hears: those that take the fatal move back.
    if (!going && !(game.endState == DIED && attempt.canUndo() && keyRole(key) == KeyRole::undo)) break;
    // Counted only after the test above has let the key through. A refused key thus stays in the
    // rest that is listed as ignored, and the printed number starts at 1.
    next++;
    Attempt::Effect effect;
    going = attempt.play(key, &effect);
    // An attempt may end at once by giving up; the same effect from another key is taken to be a
    // restart that could not read its level.
    reloadFailed = effect == Attempt::ENDED && keyRole(key) != KeyRole::giveUp;
    Shown now = shown(game);
    std::string line = std::to_string(next) + " " + keyName(key) + ": ";
    if (reloadFailed) {
      line += "reload failed: " + source.whyNotRead(level);
    } else {
      line += changes(before, now);
      if (effect == Attempt::UNDONE) line += " (undone)";
      if (effect == Attempt::REDONE) line += " (redone)";
      // The effect is a single value and this test excludes the other two, so a line carries at
      // most one of the three notes.
      if (keyRole(key) == KeyRole::restart && effect != Attempt::UNDONE && effect != Attempt::REDONE)
        line += " (reloaded)";
    }
    printOut("%s\n", line.c_str());
    // Each line tells what its own key changed, not what has changed since the start.
    before = now;
    // With no level to go on with, the loop stops; the keys that remain are reported below like
    // those after any other end.
    if (reloadFailed) break;
  }
  // With 5 keys of which 3 were heard, `next` is 3 and the line reads "ignored 2 keys", followed
  // by the names of the fourth and fifth.
  if (next < keys.size()) {
    std::string rest;
    for (size_t i = next; i < keys.size(); i++) rest += " " + keyName(keys[i]);
    printOut("ignored %zu key%s after the attempt ended:%s\n", keys.size() - next,
             keys.size() - next == 1 ? "" : "s", rest.c_str());
  }
  return reloadFailed ? 1 : 0;
}

}  // namespace

int infoCommand(int argc, char **argv) {
  std::string file;
  const CommandLine line{"info", infoHelp, {}, "FILE", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  // A result of 0 or more is an exit status already settled, for help or for a wrong argument; a
  // negative one means that the command should go on. playCommand relies on the same rule.
  if (parsed >= 0) return parsed;
  LevelSource source;
  std::string why;
  if (!source.open(file, &why)) return fileError(file, why);
  return source.isPack() ? infoPack(source) : infoLevel(source);
}

int playCommand(int argc, char **argv) {
  std::string saveTo;
  std::vector<std::string> args;
  int number = 0;
  // All plain arguments land in `args`: the file first, then the keys in the order in which they
  // are to be played. The number and the save path are filled through the options.
  const CommandLine line{"play",
                         std::string(playHelpHead) + keyNameList() + "\n",
                         {{"--level", levelNumberValue(&number)}, {"--save", textValue(&saveTo)}},
                         "FILE",
                         nullptr,
                         &args};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;
  const std::string file = args[0];
  // Asked before anything is read or played, so that --save cannot replace the very level that is
  // being played.
  if (!saveTo.empty() && outputIsAnInput(saveTo, {file})) return 1;
  std::vector<int> keys;
  for (size_t i = 1; i < args.size(); i++) {
    // Every name is looked up before the level is opened, so a misspelt key stops the command with
    // nothing played and nothing printed about the level.
    const int k = keyFromName(args[i]);
    if (k < 0) return usageError("play", "unknown key name " + quotedInput(args[i]));
    keys.push_back(k);
  }

  LevelSource source;
  ChosenLevel level;
  std::string why;
  // The order counts: a level can be chosen only from a source that was opened, and || stops at
  // the first failure, whose reason is then in `why`.
  if (!source.open(file, &why) || !source.choose(number, &level, &why)) return fileError(file, why);
  Game game;
  source.load(&game, level);
  if (!game.levelMap) return fileError(file, source.whyNotRead(level));
  if (!game.player)
    return fileError(file, std::string(level.fromPack ? "level " + std::to_string(level.number) + " " : "") +
                               "has no figure, so it cannot be played");

  int status = playAttempt(game, source, level, keys);
  // Saving happens even if a reload failed during play. The record is first built in memory, so a
  // map that cannot be encoded never gets as far as the output file.
  if (!saveTo.empty()) {
    std::ostringstream record;
    // From here on an empty `why` means success: the branches below either set a reason or clear
    // it once the file is written.
    why.clear();
    if (!game.levelMap) why = "no level to save";
    else if (!writeLevelRecord(record, *game.levelMap)) why = "cannot be written: an object has no code";
    else if (writeOutputFile(saveTo, record.str(), &why)) why.clear();
    if (why.empty()) {
      printOut("saved: %s\n", saveTo.c_str());
    } else {
      fileError(saveTo, why);
      // A failed save changes the exit status but does not return, since the end line has to
      // follow as the last line in every case.
      status = 1;
    }
  }
  // Taken afresh from the game, so it also holds when no key was given or heard.
  const Shown last = shown(game);
  printOut("end=%s moves=%d marks=%s\n", endName(last.end), last.moves, marks(last).c_str());
  return status;
}

namespace {

// Every command has the signature of main, but its argv[0] is the name of the command rather than
// of the program.
struct Command {
  const char *name;
  int (*run)(int argc, char **argv);
};

// Every command, in the order of the help text.
const Command commands[] = {
    {"info", infoCommand},     {"play", playCommand},     {"build", buildCommand},
    {"export", exportCommand}, {"render", renderCommand},
    {"solve", solveCommand},   {"import-xsb", importXsbCommand},
};

// Names must match exactly, case included. The result points into the constant table and needs no
// freeing; it is null for an unknown name.
const Command *commandNamed(const std::string &name) {
  for (const Command &c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int run(int argc, char **argv) {
  if (argc < 2) return usageError(nullptr, "no command given");
  std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    writeOut(toolHelp);
    return 0;
  }
  if (command == "help") {
    // "help --help" asks what help does, which the tool's help says.
    if (argc < 3 || std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h") {
      writeOut(toolHelp);
      return 0;
    }
    // An array that can be written to, because the commands take char ** and a string literal is
    // constant.
    char helpArg[] = "--help";
    char *forward[] = {argv[2], helpArg};
    // "help play" is carried out as "play --help", with an argv of just those two, so each command
    // keeps its help text to itself. This path returns before the library is set up.
    if (const Command *c = commandNamed(argv[2])) return c->run(2, forward);
    return usageError(nullptr, "unknown command " + quotedInput(argv[2]));
  }
  // Looked up before the library is installed, so a mistyped command costs nothing but the
  // message.
  const Command *c = commandNamed(command);
  if (!c) return usageError(nullptr, "unknown command " + quotedInput(command));
  // The objects take their images from the catalogue; the tool loads no
  // art unless it draws, and the library only has to be there.
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
  // Dropping the program's own name makes the command name argv[0], the same shape as the pair
  // forwarded for help.
  return c->run(argc - 1, argv + 1);
}

}  // namespace levelTool
