// Where a level the editor opens comes from and where it is saved: a level
// text or a level file given with --edit, a level of a pack copied into a
// new file, or a new level; saved as a level text (with its name, hint and
// a solution when one is known) or, when it came from one, as a level file.
// Every file is read by the game's own readers and written whole by the
// game's writers (levelio).
#ifndef ISOBOX_EDIT_EDITFILE_H
#define ISOBOX_EDIT_EDITFILE_H

#include <memory>
#include <string>
#include <vector>

class EditModel;
class LevelManager;
class LevelSentences;

enum class EditFormat { text, record };

struct EditTarget {
  std::string path;
  EditFormat format = EditFormat::text;
  // The file is not there yet: its first save makes it and never writes
  // over a file that has come there meanwhile. A copy from the menu then
  // takes the next free name instead.
  bool create = false;
  bool freeName = false;
  // The 'title' line of the level text it came from, kept.
  std::string title;
};

// What the editor opens.
struct EditSource {
  EditTarget target;
  // The level's record; empty for a new level of the size below.
  std::string record;
  std::string name, hint;
  // The solution the level's text gave: saved again as long as the level
  // is the one it solves.
  std::vector<int> solution;
  int sizeX = 8, sizeY = 8, sizeZ = 3;
};

// What the command line asks for: --edit FILE [--size WxDxH] [--level N]
// [--save-as NEW].
struct EditRequest {
  std::string file;
  bool sizeGiven = false;
  int sizeX = 8, sizeY = 8, sizeZ = 3;
  int level = 0;  // 0: not given
  std::string saveAs;
};

// Reads what the editor is to open, before any window opens. False with
// one line in `why` for a FILE that cannot be edited so: a pack without
// --level and --save-as, a file with a fault, a NEW that exists.
bool prepareEdit(const EditRequest &request, EditSource *source, std::string *why);

// A copy of level `number` of `pack`, with its sentence of `sentences`
// (which may be null) as its hint, to be saved as a new level text in the
// directory `dir`, named after the level. False with the reason in `why`.
bool prepareCopy(LevelManager &pack, int number, const LevelSentences *sentences, const std::string &dir,
                 EditSource *source, std::string *why);

// The model of what was prepared. Made once the art is loaded: the level's
// objects take their images when they are made.
std::unique_ptr<EditModel> modelOf(const EditSource &source);

// Where the player's levels are kept: "my-levels" in the game's data
// directory; empty when there is none.
std::string myLevelsDirectory();
// A file name for a level of this name: letters and digits as they are,
// any run of other characters one '-', none at either end; "level" when
// nothing is left.
std::string safeFileName(const std::string &levelName);
// The first of DIR/NAME.lvl, DIR/NAME-2.lvl, ... that is not there.
std::string freeLevelPath(const std::string &dir, const std::string &levelName);

// The level text the model is saved as: the title, the level and, when
// `solution` holds keys, its solution. False when the level cannot be
// written so.
bool levelText(const EditModel &model, const std::string &title, const std::vector<int> &solution,
               std::string *text);

// The solution the saved text gets: `proved`, the keys the solver found
// for the level as it stands (null while it is not proved), else the one
// the level came with as long as it is still that level; else none.
std::vector<int> solutionFor(const EditSource &source, const EditModel &model, const std::vector<int> *proved);

// Saves the level where the target says (a copy may move on to a free
// name, which then goes into the target). False with the reason, in one
// line for the screen; the file is then as it was.
bool saveLevel(EditModel &model, EditTarget *target, const std::vector<int> &solution, std::string *why);

#endif
