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
//
// Several games may run at once for one user. A save therefore never
// writes what this game alone knows: under an advisory lock on the file
// beside it ("progress.lock"), it reads the file as it now is, merges what
// this game solved into it (a level's best is the smaller of the two) and
// writes the whole into a new file renamed over the old one. The layout,
// the limits and the rules are in docs/formats.md.
#ifndef ISOBOX_LEVELIO_PROGRESS_H
#define ISOBOX_LEVELIO_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class LevelManager;
class LevelSentences;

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

  // The limits of a line, which the reader holds every line to: a level
  // number from 1 to 65535 and a best of at most 999,999,999 moves (nine
  // digits).
  static constexpr int largestNumber = 65535;
  static constexpr int mostMoves = 999999999;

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
  // only; a damaged one is set aside under the first of "progress.bad",
  // "progress.bad.2", "progress.bad.3", ... that does not exist yet, said
  // in one line, and the record starts empty. False when a line was said.
  bool load(const std::string &path);
  // Reads the file again as it now is and takes in what other games saved
  // since (a level's best being the smaller); what this game solved stays.
  // A problem is said as load says it, but a line only once in a row.
  // False when there is nowhere to keep the record or the file cannot be
  // read (save then refuses to write over it).
  bool reload();

  // The fewest moves the level was solved in, or -1.
  int best(const LevelKey &level) const;
  // The same, with the solves of the level's earlier versions counted: the
  // records `earlier` of the same pack, at whatever number they were. The
  // smallest best of them all, or -1.
  int best(const LevelKey &level, const std::vector<uint64_t> &earlier) const;
  // Takes a best of an earlier version over as the level's own (in memory:
  // the next save writes it under the level's key, and the earlier
  // version's line stays). True when the level's best changed.
  bool carryOver(const LevelKey &level, const std::vector<uint64_t> &earlier);
  // A completed level, in `moves` (more than mostMoves count as mostMoves);
  // `*before` gets the best before it (-1 the first time), as the file now
  // has it. The record changes in memory only: save writes it.
  Solved solved(const LevelKey &level, int moves, int *before);

  // Under the lock, takes in the file as it now is and writes the merged
  // record into a new file beside it, on the disk before it is renamed
  // into place. False when it is not kept on disk (nowhere to keep it, the
  // file cannot be read or written, another game kept the lock for all of
  // lockWait); the first failure of a run is said in one line, the rest in
  // none. A level whose key the file cannot hold (a pack without a title, a
  // number beyond 65535) is kept for this run only.
  bool save();
  // Whether something solved is not on the disk yet: a save failed, or
  // none has been made since.
  bool unsaved() const { return unsaved_; }

  // Where the lines go: standard error unless a test catches them.
  std::function<void(const std::string &line)> say;
  // How long a save waits for another game to finish its own.
  std::chrono::milliseconds lockWait{2000};

  const std::string &path() const { return path_; }
  // Whether save writes to the file at all.
  bool keepsOnDisk() const { return keep_; }
  size_t size() const { return best_.size(); }

 private:
  enum Read { READ_MERGED, READ_NO_FILE, READ_REFUSED };
  Read takeIn(bool locked);
  bool setAside(const std::string &why, bool locked);
  void merge(const std::map<LevelKey, int> &read);
  bool complain(const std::string &line);
  bool complainOnce(const std::string &line);

  std::string path_;
  bool keep_ = false;
  bool saveFailed_ = false;
  bool unsaved_ = false;
  std::string lastSaid_;
  int said_ = 0;
  std::map<LevelKey, int> best_;
};

// The best of every level of the attached pack, entry i for level i + 1
// (-1: not solved), a solve of an earlier version of a level that
// `sentences` (null: none) lists counting for it. Such a best is carried
// over, so that the next save keeps it under the level's own key.
std::vector<int> packBests(Progress &progress, LevelManager &pack, const LevelSentences *sentences);

// The line the "Well done!" screen shows: "First solved in N moves.", "New
// best: N moves." (N the moves of this attempt) or "Best: N moves." (N the
// best before it); "1 move." for one.
std::string solvedLine(Progress::Solved how, int moves, int before);

#endif
