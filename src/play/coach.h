// The play loop's coach: one worker thread, kept for the whole attempt,
// that searches beside the loop, so that the screen and the keys never
// wait for it. H asks for the next key of a fewest-moves solution; after
// every move a check asks whether the level can still be finished, once
// the player has left the keys alone for a moment. The loop looks for the
// answer on each pass of its wait and never blocks on it.
//
// The coach keeps the last solution it found, as the positions along it:
// from any of them, however the player got there (keys, undo, a restart),
// H is answered at once and no check is needed. It goes only when a newer
// solution takes its place or the coach goes.
#ifndef ISOBOX_PLAY_COACH_H
#define ISOBOX_PLAY_COACH_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "solver/solver.h"

// The lines the play loop shows in the scene's top left corner.
extern const char *const thinkingLine;
extern const char *const deadEndLine;
extern const char *const notShortestLine;

class Coach {
 public:
  enum Task { NONE, HINT, CHECK };

  // What one question may cost. The hint's player is waiting for it; the
  // check runs behind the moves while the player thinks, so it gets less.
  struct Limits {
    double seconds;
    size_t maxMemory;
    int threads;  // 0: one per core
  };
  static Limits hintLimits();
  static Limits checkLimits();
  // How long the keys must rest after a move before its check starts: a
  // player walking on asks for no search that the next key would stop.
  static constexpr std::chrono::milliseconds checkPause{150};

  struct Answer {
    Task task = NONE;
    // HINT: the key to play (already turned for the camera), or -1 with
    // `status` saying why there is none (the limit that ended the last
    // search, `seconds` and `maxMemory` giving the hint's limits).
    int key = -1;
    solver::SolveResult::Status status = solver::SolveResult::UNPLAYABLE;
    // HINT with a key: whether it is of a fewest-moves solution; when that
    // search gave up, it is the quick search's, a way but not the shortest.
    bool shortest = true;
    // HINT: given from the solution kept, without a search.
    bool atOnce = false;
    double seconds = 0;
    size_t maxMemory = 0;
    // CHECK: whether the level can still be finished.
    solver::Finishable finishable = solver::Finishable::UNKNOWN;
  };

  Coach() : Coach(hintLimits(), checkLimits()) {}
  Coach(Limits hint, Limits check);
  // Stops a search still running and waits for the worker.
  ~Coach();
  Coach(const Coach &) = delete;
  Coach &operator=(const Coach &) = delete;

  // Each asks about `record` from `from` in place of the question before,
  // whose answer is never given, and returns at once; a search running for
  // the question before is stopped. The worker searches one question at a
  // time, so no two searches hold memory at once.
  //
  // askHint: true when the answer is there already (from the solution
  // kept): take() gives it now.
  bool askHint(const std::string &record, const solver::StartPosition &from, int camera);
  // askCheck: false when the position lies on a solution kept, so that
  // there is nothing to check: nothing is asked.
  bool askCheck(const std::string &record, const solver::StartPosition &from);
  // Stops the running search and forgets the question, at once: the play
  // loop redraws without waiting for it. The search sees its stop flag
  // within a few milliseconds, or after the world it is reading when it
  // sets up.
  void cancel();

  // The task asked for whose answer has not been taken; NONE when idle.
  Task asked() const;
  // The answer, once there is one; false while the search runs or waits
  // for the pause, or when nothing was asked. An answer is given once.
  bool take(Answer *answer);

  // What the worker has done so far: the searches it ran, and the threads
  // the coach started, the worker's own and the searches' helpers.
  long searchesRun() const { return searches_.load(); }
  long threadsStarted() const { return threads_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Question {
    unsigned long id = 0;
    Task task = NONE;
    std::string record;
    solver::StartPosition from;
    int camera = 0;
    Clock::time_point notBefore;
  };
  // A solution found from some position: its keys under camera 0, and for
  // every position along it the key to play there (keys.size() where it
  // ends).
  struct Way {
    std::string record;
    std::vector<int> keys;
    std::unordered_map<std::string, size_t> at;
    bool shortest = true;
    bool passes(const std::string &record, const solver::StartPosition &p, size_t *index) const;
  };
  friend void capCoachSearches(Coach &coach, long fewestMoves, long quick);

  // Under mutex_: forgets the question asked, stopping its search, and
  // asks a new one; its id.
  unsigned long replace(Task task);
  void forget();
  void work();
  Answer serve(const Question &q);
  solver::SolveResult search(const std::string &record, solver::SolveOptions options);
  void keep(Way *way, const Question &q, const std::vector<int> &keys, bool shortest);

  const Limits hint_, check_;
  // Positions each search may store; only the tests set them lower.
  long fewestCap_, quickCap_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Question> waiting_;  // asked, not yet started
  unsigned long nextId_ = 0;
  unsigned long asked_ = 0;  // the question whose answer the loop waits for; 0: none
  Task askedTask_ = NONE;
  bool answered_ = false;
  Answer answer_;
  unsigned long running_ = 0;  // the question being searched; 0: none
  bool quit_ = false;
  std::atomic<bool> stop_{false};  // the running search's cancel flag
  // The last solution a hint found, and the last one a check found (the
  // quick search's, which answers checks only).
  Way hintWay_, checkWay_;
  std::atomic<long> searches_{0}, threads_{0};
  std::thread worker_;  // last: it starts once everything above is there
};

// The options of a search under these limits that `cancel` stops: time and
// memory end it, not a count of states. The level editor's verdict
// searches with the hint's.
solver::SolveOptions searchOptions(const Coach::Limits &limits, const std::atomic<bool> *cancel);

// The line that an answer puts on the screen, empty for one that shows
// nothing (a fewest-moves key, a check that found a way or gave up).
std::string answerLine(const Coach::Answer &answer);

#endif
