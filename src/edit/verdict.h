// What the editor says about the level as it stands, found on a thread of
// its own after every edit so that editing never waits for it: the
// warnings the level tool's build would give, then the solver's verdict
// (solvable in N moves, no solution, or not proven within the caps). The
// search is the H hint's: the fewest-moves search of the solver with the
// hint's limits and a cancel flag, which the next edit raises.
#ifndef ISOBOX_EDIT_VERDICT_H
#define ISOBOX_EDIT_VERDICT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "play/coach.h"

class EditModel;

// The problems a build of the level text would report, errors and
// warnings alike (the game's own checks: levelio/textlevel.h,
// play/startcheck.h), each as one sentence without its file and line.
std::vector<std::string> buildWarnings(const std::string &text);

struct Verdict {
  enum State { checking, solvable, noSolution, notProven, unplayable } state = checking;
  int moves = 0;
  std::vector<int> keys;  // solvable: a fewest-moves solution
  std::string why;        // notProven: the cap reached; unplayable: why
};
// "Checking...", "Solvable in 9 moves", "No solution", "Not proven: ..."
std::string verdictLine(const Verdict &verdict);
// The verdict of a search that ended so under these limits.
Verdict verdictOf(const solver::SolveResult &result, const Coach::Limits &limits);

class LevelChecker {
 public:
  explicit LevelChecker(Coach::Limits limits = Coach::hintLimits());
  // Cancels what runs and waits for the thread.
  ~LevelChecker();
  LevelChecker(const LevelChecker &) = delete;
  LevelChecker &operator=(const LevelChecker &) = delete;

  // Checks the level whose contents are named `contents` (its text and its
  // record) in place of the one checked before, whose search is cancelled
  // and which never answers again.
  void check(uint64_t contents, const std::string &text, const std::string &record);
  // The same for the model's level as it stands, as a level text under
  // `title`: what the editor hands over after every edit.
  void check(const EditModel &model, const std::string &title);

  struct Report {
    uint64_t contents = 0;
    bool warningsKnown = false;
    std::vector<std::string> warnings;
    Verdict verdict;  // checking until the search has ended
  };
  // What has become known of the level last asked about, in the order it
  // became known, one report a take: its warnings, then its verdict.
  // False when nothing more has.
  bool take(Report *report);

 private:
  struct Job {
    uint64_t contents = 0;
    std::string text, record;
  };
  void work();
  void publish(const Report &report);

  Coach::Limits limits_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool pending_ = false;
  Job job_;
  uint64_t asked_ = 0;  // the contents of the last check asked for
  std::deque<Report> reports_;  // about asked_, not taken yet
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

#endif
