/*
 * Turns problem lists and search results into the editor's wording, and runs both checks of a
 * level on one worker thread. A check replaces the single job slot and raises the cancel flag. The
 * worker takes the job, publishes its warnings, searches, then publishes again with the verdict,
 * and the caller polls for these reports. The lock guards the job, the flags and the queue, but is
 * not held while a level is checked or searched, so callers don't wait for a search.
 */
#include "edit/verdict.h"

#include <cctype>
#include <cstdio>

#include "edit/editfile.h"
#include "edit/model.h"
#include "levelio/textlevel.h"
#include "play/startcheck.h"

namespace {

// "warning: nothing holds the box at ..." as a sentence of its own.
std::string sentenceOf(const TextProblem &p) {
  static const std::string warning = "warning: ";
  // A message shorter than the prefix just compares unequal, so it is kept whole.
  std::string s = p.message.compare(0, warning.size(), warning) == 0 ? p.message.substr(warning.size()) : p.message;
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

std::vector<std::string> buildWarnings(const std::string &text) {
  TextLevels got;
  std::vector<TextProblem> errors, warnings;
  if (readTextLevels("level", text, &got, &errors)) {
    for (const TextLevel &lv : got.levels) {
      checkPlayable(lv, &errors, &warnings);
      std::string record;
      // Errors pile up over all levels of the text, so after the first one no later level has its
      // start checked either.
      if (errors.empty() && recordOfText(lv, &record, &errors)) checkStart(lv, record, &warnings);
    }
  }
  std::vector<std::string> lines;
  for (const TextProblem &p : errors) lines.push_back(sentenceOf(p));
  for (const TextProblem &p : warnings) lines.push_back(sentenceOf(p));
  return lines;
}

std::string verdictLine(const Verdict &v) {
  switch (v.state) {
    case Verdict::checking: return "Checking...";
    case Verdict::solvable: return "Solvable in " + std::to_string(v.moves) + (v.moves == 1 ? " move" : " moves");
    case Verdict::noSolution: return "No solution";
    case Verdict::notProven: return "Not proven: " + v.why;
    case Verdict::unplayable: return "Not playable: " + v.why;
  }
  // Reached only by a state outside the enum.
  return "";
}

Verdict verdictOf(const solver::SolveResult &r, const Coach::Limits &limits) {
  using solver::SolveResult;
  Verdict v;
  switch (r.status) {
    case SolveResult::SOLVED:
      v.state = Verdict::solvable;
      v.moves = r.moves;
      v.keys = r.keys;
      break;
    case SolveResult::NO_SOLUTION: v.state = Verdict::noSolution; break;
    case SolveResult::TIME_LIMIT:
      v.state = Verdict::notProven;
      v.why = "time limit (" + secondsText(limits.seconds) + ")";
      break;
    case SolveResult::MEMORY_LIMIT:
      v.state = Verdict::notProven;
      // Bytes to MiB: 268435456 >> 20 gives 256.
      v.why = "memory cap (" + std::to_string(limits.maxMemory >> 20) + " MiB)";
      break;
    case SolveResult::LIMIT_REACHED:
      v.state = Verdict::notProven;
      v.why = "cap of positions (" + std::to_string(r.statesExplored) + ")";
      break;
    case SolveResult::CANCELLED: v.state = Verdict::checking; break;
    case SolveResult::UNPLAYABLE:
      v.state = Verdict::unplayable;
      v.why = r.why;
      break;
  }
  return v;
}

// The thread starts in the initializer list and uses the other members at once, so worker_ must
// stay the last one declared.
LevelChecker::LevelChecker(Coach::Limits limits) : limits_(limits), worker_([this] { work(); }) {}

LevelChecker::~LevelChecker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    // Raised under the lock, so the worker can't clear it afterwards: it either sees stop_ first
    // or has already cleared the flag for its current job.
    cancel_.store(true);
  }
  wake_.notify_all();
  worker_.join();
}

void LevelChecker::check(uint64_t contents, const std::string &text, const std::string &record) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Overwrites a job not yet taken, so of several quick edits only the last is checked.
    job_ = Job{contents, text, record};
    pending_ = true;
    asked_ = contents;
    reports_.clear();
    cancel_.store(true);
  }
  wake_.notify_all();
}

void LevelChecker::check(const EditModel &model, const std::string &title) {
  std::string text;
  levelText(model, title, {}, &text);
  check(model.contents(), text, model.record());
}

bool LevelChecker::take(Report *report) {
  std::lock_guard<std::mutex> hold(lock_);
  if (reports_.empty()) return false;
  *report = reports_.front();
  reports_.pop_front();
  return true;
}

void LevelChecker::publish(const Report &report) {
  std::lock_guard<std::mutex> hold(lock_);
  // An answer about a level that has changed since is never given.
  if (pending_ || report.contents != asked_) return;
  reports_.push_back(report);
}

void LevelChecker::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stop_ || pending_; });
      if (stop_) return;
      job = std::move(job_);
      pending_ = false;
      // Cleared together with taking the job; a check that comes later raises it again and so
      // stops this job's search.
      cancel_.store(false);
    }
    Report report;
    report.contents = job.contents;
    report.warnings = buildWarnings(job.text);
    report.warningsKnown = true;
    publish(report);
    const solver::SolveResult result = solver::solveLevel(job.record, searchOptions(limits_, &cancel_));
    // No verdict to give: a newer job or the stop is waiting at the top of the loop.
    if (result.status == solver::SolveResult::CANCELLED) continue;
    report.verdict = verdictOf(result, limits_);
    publish(report);
  }
}
