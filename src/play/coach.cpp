#include "play/coach.h"

#include <limits>

const char *const thinkingLine = "Thinking...";
const char *const deadEndLine = "No way to finish from here: undo or restart.";
const char *const noHintLine = "No hint found in time.";

Coach::Limits Coach::hintLimits() {
  // The player waits for the hint: every core, for as long as a player
  // waits without wondering whether the game has hung.
  return Limits{5.0, size_t(512) << 20, 0};
}

Coach::Limits Coach::checkLimits() {
  // Runs after every move whether the player wants it or not, so it stays
  // small: two cores, a few seconds, and the game's idle cost comes back
  // as soon as it answers.
  return Limits{3.0, size_t(256) << 20, 2};
}

Coach::Coach(Limits hint, Limits check) : hint_(hint), check_(check) {}

Coach::~Coach() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void Coach::cancel() {
  if (!job_ || forgotten_) return;
  job_->cancel.store(true, std::memory_order_relaxed);
  forgotten_ = true;
}

void Coach::askHint(const std::string &record, const solver::StartPosition &from, int camera) {
  start(HINT, record, from, camera);
}

void Coach::askCheck(const std::string &record, const solver::StartPosition &from) {
  start(CHECK, record, from, 0);
}

void Coach::start(Task task, const std::string &record, const solver::StartPosition &from, int camera) {
  cancel();
  // The search before, cancelled or done, goes to the new search's thread,
  // which waits for it: the play loop never does.
  std::thread before = std::move(worker_);
  std::unique_ptr<Job> beforeJob = std::move(job_);
  job_ = std::make_unique<Job>();
  job_->task = task;
  forgotten_ = false;
  const solver::SolveOptions options = searchOptions(task == HINT ? hint_ : check_, &job_->cancel);
  // The worker gets copies of everything: the play loop may load another
  // level or leave while it searches.
  worker_ = std::thread([job = job_.get(), before = std::move(before), beforeJob = std::move(beforeJob), task, record,
                         from, camera, options]() mutable {
    if (before.joinable()) before.join();
    beforeJob.reset();
    Answer &a = job->answer;
    a.task = task;
    if (task == HINT)
      a.key = solver::hintKey(record, from, camera, options, &a.status);
    else
      a.finishable = solver::canFinish(record, from, options);
    job->done.store(true, std::memory_order_release);
  });
}

solver::SolveOptions searchOptions(const Coach::Limits &limits, const std::atomic<bool> *cancel) {
  solver::SolveOptions options;
  options.timeLimit = limits.seconds;
  options.maxMemory = limits.maxMemory;
  options.threads = limits.threads;
  // Time and memory end a search in the game, not a count of states.
  options.maxStates = std::numeric_limits<long>::max();
  options.cancel = cancel;
  return options;
}

Coach::Task Coach::asked() const { return job_ && !forgotten_ ? job_->task : NONE; }

bool Coach::take(Answer *answer) {
  if (!job_ || forgotten_ || !job_->done.load(std::memory_order_acquire)) return false;
  worker_.join();
  *answer = job_->answer;
  job_.reset();
  return true;
}

std::string answerLine(const Coach::Answer &answer) {
  using solver::SolveResult;
  if (answer.task == Coach::CHECK) return answer.finishable == solver::Finishable::NO ? deadEndLine : "";
  if (answer.task != Coach::HINT || answer.key >= 0) return "";
  switch (answer.status) {
    case SolveResult::NO_SOLUTION: return deadEndLine;
    // Already complete: nothing to say, nothing to do.
    case SolveResult::SOLVED: return "";
    default: return noHintLine;
  }
}
