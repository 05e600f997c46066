#include "play/coach.h"
#include "play/coachhook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

const char *const thinkingLine = "Thinking...";
const char *const deadEndLine = "No way to finish from here: undo or restart.";
const char *const notShortestLine = "Hint: a way to finish (not the shortest).";

namespace {

// A position as the key of a kept solution's table: boxes are all alike,
// so their order carries nothing.
std::string positionKey(const solver::StartPosition &p) {
  std::vector<uint32_t> boxes = p.boxes;
  std::sort(boxes.begin(), boxes.end());
  std::string key(sizeof(uint32_t) * (boxes.size() + 1) + 1, '\0');
  char *at = &key[0];
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) *at++ = static_cast<char>(v >> (8 * i));
  };
  put(p.figure);
  *at++ = static_cast<char>(p.facing);
  for (uint32_t b : boxes) put(b);
  return key;
}

}  // namespace

Coach::Limits Coach::hintLimits() {
  // The player waits for the hint: every core, for as long as a player
  // waits without wondering whether the game has hung.
  return Limits{5.0, size_t(512) << 20, 0};
}

Coach::Limits Coach::checkLimits() {
  // Runs behind the moves whether the player wants it or not, so it stays
  // small: the worker's own thread (a move never starts one), a few
  // seconds, and the game's idle cost comes back as soon as it answers.
  return Limits{3.0, size_t(256) << 20, 1};
}

Coach::Coach(Limits hint, Limits check)
    : hint_(hint), check_(check), fewestCap_(std::numeric_limits<long>::max()),
      quickCap_(std::numeric_limits<long>::max()) {
  threads_.store(1);
  worker_ = std::thread([this] { work(); });
}

Coach::~Coach() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    forget();
    quit_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

bool Coach::Way::passes(const std::string &r, const solver::StartPosition &p, size_t *index) const {
  if (keys.empty() || r != record) return false;
  const auto found = at.find(positionKey(p));
  if (found == at.end()) return false;
  *index = found->second;
  return true;
}

void Coach::forget() {
  asked_ = 0;
  askedTask_ = NONE;
  answered_ = false;
  waiting_.reset();
  if (running_) stop_.store(true, std::memory_order_relaxed);
}

unsigned long Coach::replace(Task task) {
  forget();
  asked_ = ++nextId_;
  askedTask_ = task;
  return asked_;
}

bool Coach::askHint(const std::string &record, const solver::StartPosition &from, int camera) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned long id = replace(HINT);
  size_t i = 0;
  if (hintWay_.passes(record, from, &i) && i < hintWay_.keys.size()) {
    answer_ = Answer();
    answer_.task = HINT;
    answer_.key = solver::keyUnderCamera(hintWay_.keys[i], camera);
    answer_.status = solver::SolveResult::SOLVED;
    answer_.shortest = hintWay_.shortest;
    answer_.atOnce = true;
    answered_ = true;
    return true;
  }
  waiting_ = Question{id, HINT, record, from, camera, Clock::now()};
  wake_.notify_one();
  return false;
}

bool Coach::askCheck(const std::string &record, const solver::StartPosition &from) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = 0;
  if (hintWay_.passes(record, from, &i) || checkWay_.passes(record, from, &i)) {
    forget();
    return false;
  }
  const unsigned long id = replace(CHECK);
  waiting_ = Question{id, CHECK, record, from, 0, Clock::now() + checkPause};
  wake_.notify_one();
  return true;
}

void Coach::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  forget();
}

Coach::Task Coach::asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return askedTask_;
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

bool Coach::take(Answer *answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!asked_ || !answered_) return false;
  *answer = answer_;
  asked_ = 0;
  askedTask_ = NONE;
  answered_ = false;
  return true;
}

void Coach::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (!waiting_) {
      wake_.wait(lock);
      continue;
    }
    // A check waits for the pause; a newer question or a cancel meanwhile
    // wakes the worker to look again.
    if (Clock::now() < waiting_->notBefore) {
      wake_.wait_until(lock, waiting_->notBefore);
      continue;
    }
    const Question q = std::move(*waiting_);
    waiting_.reset();
    running_ = q.id;
    stop_.store(false, std::memory_order_relaxed);
    lock.unlock();
    const Answer a = serve(q);
    lock.lock();
    running_ = 0;
    if (q.id == asked_) {
      answer_ = a;
      answered_ = true;
    }
  }
}

solver::SolveResult Coach::search(const std::string &record, solver::SolveOptions options) {
  options.cancel = &stop_;
  const solver::SolveResult r = solver::solveLevel(record, options);
  searches_.fetch_add(1);
  threads_.fetch_add(std::max(0, r.threads - 1));
  return r;
}

void Coach::keep(Way *way, const Question &q, const std::vector<int> &keys, bool shortest) {
  const std::vector<solver::StartPosition> along = solver::positionsAlong(q.record, q.from, keys);
  if (along.empty()) return;
  Way w;
  w.record = q.record;
  w.keys = keys;
  w.shortest = shortest;
  // The position asked from, as the loop read it, and each one as the
  // attempt leaves it; where a position comes again, the later key, which
  // is nearer the end.
  w.at[positionKey(q.from)] = 0;
  for (size_t i = 0; i < along.size(); i++) w.at[positionKey(along[i])] = i;
  std::lock_guard<std::mutex> lock(mutex_);
  *way = std::move(w);
}

Coach::Answer Coach::serve(const Question &q) {
  using solver::SolveResult;
  Answer a;
  a.task = q.task;
  solver::SolveOptions o;
  o.from = q.from;
  // Time and memory end a search in the game, not a count of states.
  if (q.task == CHECK) {
    o.fast = true;
    o.timeLimit = check_.seconds;
    o.maxMemory = check_.maxMemory;
    o.threads = check_.threads;
    o.maxStates = quickCap_;
    const SolveResult r = search(q.record, o);
    if (r.status == SolveResult::SOLVED) {
      a.finishable = solver::Finishable::YES;
      keep(&checkWay_, q, r.keys, false);
    } else if (r.status == SolveResult::NO_SOLUTION) {
      a.finishable = solver::Finishable::NO;
    }
    a.status = r.status;
    return a;
  }

  // The hint: the fewest moves, and when that search gives up, the key of
  // the quick search's way: the last check's, when the position lies on
  // it, else searched for in the time left, a fifth of it at least.
  a.seconds = hint_.seconds;
  a.maxMemory = hint_.maxMemory;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hint_.seconds));
  o.maxMemory = hint_.maxMemory;
  o.threads = hint_.threads;
  std::vector<int> quick;
  bool quickFound = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t i = 0;
    if (checkWay_.passes(q.record, q.from, &i)) {
      quick.assign(checkWay_.keys.begin() + static_cast<std::ptrdiff_t>(i), checkWay_.keys.end());
      quickFound = true;
    }
  }
  o.fast = false;
  o.timeLimit = quickFound ? hint_.seconds : hint_.seconds * 4 / 5;
  o.maxStates = fewestCap_;
  const SolveResult fewest = search(q.record, o);
  a.status = fewest.status;
  switch (fewest.status) {
    case SolveResult::SOLVED:
      // Without keys: complete already, nothing to do.
      if (fewest.keys.empty()) return a;
      a.key = solver::keyUnderCamera(fewest.keys[0], q.camera);
      keep(&hintWay_, q, fewest.keys, true);
      return a;
    // Proved, stopped, or not searchable: the quick search would say the
    // same.
    case SolveResult::NO_SOLUTION:
    case SolveResult::CANCELLED:
    case SolveResult::UNPLAYABLE: return a;
    default: break;
  }
  if (!quickFound) {
    // A fewest-moves search that overran its part (a slow set-up on a busy
    // machine) still leaves the quick one its fifth: the player is owed a
    // try of both before "No hint found".
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    o.fast = true;
    o.timeLimit = std::max(left, hint_.seconds / 5);
    o.maxStates = quickCap_;
    const SolveResult r = search(q.record, o);
    a.status = r.status;
    if (r.status != SolveResult::SOLVED || r.keys.empty()) return a;
    quick = r.keys;
  }
  a.key = solver::keyUnderCamera(quick[0], q.camera);
  a.status = SolveResult::SOLVED;
  a.shortest = false;
  keep(&hintWay_, q, quick, false);
  return a;
}

std::string answerLine(const Coach::Answer &answer) {
  using solver::SolveResult;
  if (answer.task == Coach::CHECK) return answer.finishable == solver::Finishable::NO ? deadEndLine : "";
  if (answer.task != Coach::HINT) return "";
  if (answer.key >= 0) return answer.shortest ? "" : notShortestLine;
  char amount[48];
  switch (answer.status) {
    case SolveResult::NO_SOLUTION: return deadEndLine;
    // Already complete: nothing to say, nothing to do.
    case SolveResult::SOLVED: return "";
    case SolveResult::TIME_LIMIT:
      std::snprintf(amount, sizeof amount, "%g s", answer.seconds);
      return std::string("No hint found: the search gave up after ") + amount + ".";
    case SolveResult::MEMORY_LIMIT:
      if (answer.maxMemory >= (size_t(1) << 20))
        std::snprintf(amount, sizeof amount, "%zu MB", answer.maxMemory >> 20);
      else
        std::snprintf(amount, sizeof amount, "%zu KB", answer.maxMemory >> 10);
      return std::string("No hint found: the search ran out of memory (") + amount + ").";
    default: return "No hint found.";
  }
}

void capCoachSearches(Coach &coach, long fewestMoves, long quick) {
  std::lock_guard<std::mutex> lock(coach.mutex_);
  coach.fewestCap_ = fewestMoves;
  coach.quickCap_ = quick;
}

namespace {

// A count of positions, or none for an empty text; false for anything else.
bool capFrom(const std::string &text, long *cap) {
  if (text.empty()) return true;
  char *end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || n < 1 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  *cap = n;
  return true;
}

}  // namespace

void capCoachSearchesFromEnvironment(Coach &coach) {
  const char *v = std::getenv("ISOBOX_COACH_CAPS");
  if (!v) return;
  const std::string text = v;
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return;
  long fewest = std::numeric_limits<long>::max(), quick = fewest;
  if (capFrom(text.substr(0, comma), &fewest) && capFrom(text.substr(comma + 1), &quick))
    capCoachSearches(coach, fewest, quick);
}
