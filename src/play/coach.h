// The play loop's coach: one search at a time on a thread of its own, so
// that the screen and the keys never wait for it. H asks for the next key
// of a fewest-moves solution; after every move a check asks whether the
// level can still be finished. The loop looks for the answer on each pass
// of its wait and never blocks on it.
#ifndef ISOBOX_PLAY_COACH_H
#define ISOBOX_PLAY_COACH_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "solver/solver.h"

// The lines the play loop shows in the scene's top left corner.
extern const char *const thinkingLine;
extern const char *const deadEndLine;
extern const char *const noHintLine;

class Coach {
 public:
  enum Task { NONE, HINT, CHECK };

  // What one search may cost. The hint's player is waiting for it; the
  // check runs behind every move while the player thinks, so it gets less.
  struct Limits {
    double seconds;
    size_t maxMemory;
    int threads;  // 0: one per core
  };
  static Limits hintLimits();
  static Limits checkLimits();

  struct Answer {
    Task task = NONE;
    // HINT: the key to play (already turned for the camera), or -1 with
    // `status` saying why there is none.
    int key = -1;
    solver::SolveResult::Status status = solver::SolveResult::UNPLAYABLE;
    // CHECK: whether the level can still be finished.
    solver::Finishable finishable = solver::Finishable::UNKNOWN;
  };

  Coach() : Coach(hintLimits(), checkLimits()) {}
  Coach(Limits hint, Limits check);
  // Cancels a search still running and waits for its thread (and so for
  // every search asked for before).
  ~Coach();
  Coach(const Coach &) = delete;
  Coach &operator=(const Coach &) = delete;

  // Each starts a search of `record` from `from` in place of the one
  // running, whose answer is never given. They return at once: the new
  // search's thread waits for the one before it to end before it sets up
  // its own worlds, so that no two hold memory at once.
  void askHint(const std::string &record, const solver::StartPosition &from, int camera);
  void askCheck(const std::string &record, const solver::StartPosition &from);
  // Stops the running search and forgets it, at once: the play loop
  // redraws without waiting for it. The search sees its cancel flag within
  // a few milliseconds, or after the world it is reading when it sets up.
  void cancel();

  // The task asked for whose answer has not been taken; NONE when idle.
  Task asked() const;
  // The answer, once the search has ended; false while it runs or when
  // nothing was asked. An answer is given once.
  bool take(Answer *answer);

 private:
  struct Job {
    Task task = NONE;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    Answer answer;  // written by the worker before done
  };
  void start(Task task, const std::string &record, const solver::StartPosition &from, int camera);

  Limits hint_, check_;
  // The last search asked for, and its thread; a cancelled one stays here
  // (forgotten) until the next search's thread takes it over and waits for
  // it, or the coach goes.
  std::unique_ptr<Job> job_;
  std::thread worker_;
  bool forgotten_ = false;
};

// The options of a search under these limits that `cancel` stops: time and
// memory end it, not a count of states. The level editor's verdict
// searches with the hint's.
solver::SolveOptions searchOptions(const Coach::Limits &limits, const std::atomic<bool> *cancel);

// The line that an answer puts on the screen, empty for one that shows
// nothing (a key to play, a check that found a way or gave up).
std::string answerLine(const Coach::Answer &answer);

#endif
