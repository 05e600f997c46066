// What the player has solved, kept from one run to the next: for every
// level solved, the fewest moves it was solved in.
//
// The file is plain text, written whole after every completed level:
//
//   isobox progress 1
//   <pack title>\t<level number>\t<record hash>\t<fewest moves>
//   ...
//
// one line per level, every line ended by a newline. The title is the
// pack's own, with a backslash written "\\" and the control characters as
// "\t", "\n", "\r" or "\xHH"; the record hash is recordHash() of the level's
// record in 16 lowercase hex digits, so that a level whose record changed
// starts again without a best. Anything else in the file makes it damaged:
// it is set aside, never read half.
#ifndef ISOBOX_LEVELIO_PROGRESS_H
#define ISOBOX_LEVELIO_PROGRESS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

class LevelManager;

// One level: its pack's title, its number in the pack and the hash of its
// record.
struct LevelKey {
  std::string pack;
  int number = 0;
  uint64_t record = 0;
  bool operator<(const LevelKey &o) const {
    return std::tie(pack, number, record) < std::tie(o.pack, o.number, o.record);
  }
};

// FNV-1a, 64 bits.
uint64_t recordHash(const std::string &bytes);

// The key of level `number` of the attached pack; its record hash is 0 when
// the record cannot be read.
LevelKey levelKey(LevelManager &pack, int number);

class Progress {
 public:
  // What a completed level means for its best.
  enum Solved {
    FIRST,     // solved for the first time
    NEW_BEST,  // in fewer moves than ever before
    NO_BETTER  // in as many moves as the best, or more
  };

  // Where the file lies: "$XDG_DATA_HOME/isobox/progress", or
  // "$HOME/.local/share/isobox/progress" when XDG_DATA_HOME is unset, empty
  // or relative; empty when there is no HOME either.
  static std::string defaultPath(const char *xdgDataHome, const char *home);
  static std::string defaultPath();

  // An empty record that remembers for this run only, until load.
  Progress();

  // Reads the file at `path` (empty: there is nowhere to keep it) and saves
  // there from now on. A missing file is an empty record. An unreadable
  // one, or no path, says so in one line and keeps the record for this run
  // only; a damaged one is renamed to `path` + ".bad", said in one line,
  // and the record starts empty. False when a line was said.
  bool load(const std::string &path);

  // The fewest moves the level was solved in, or -1.
  int best(const LevelKey &level) const;
  // A completed level, in `moves`; `*before` gets the best before it (-1
  // the first time). The record changes in memory only: save writes it.
  Solved solved(const LevelKey &level, int moves, int *before);

  // Writes the whole record into a new file beside the old one and renames
  // it into place. False when it is not kept on disk (nowhere to keep it,
  // or it could not be written); the first failure of a run is said in one
  // line, the rest in none.
  bool save();

  // Where the lines go: standard error unless a test catches them.
  std::function<void(const std::string &line)> say;

  const std::string &path() const { return path_; }
  // Whether save writes to the file at all.
  bool keepsOnDisk() const { return keep_; }
  size_t size() const { return best_.size(); }

 private:
  bool parse(const std::string &text, std::string *why);
  bool complain(const std::string &line);

  std::string path_;
  bool keep_ = false;
  bool saveFailed_ = false;
  std::map<LevelKey, int> best_;
};

// The line the "Well done!" screen shows: "First solved in N moves.", "New
// best: N moves." (N the moves of this attempt) or "Best: N moves." (N the
// best before it); "1 move." for one.
std::string solvedLine(Progress::Solved how, int moves, int before);

#endif
