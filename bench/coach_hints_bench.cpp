// The game's coach as the play loop uses it, headless: how long H takes to
// give its key, on every level of the two packs and of Microban and
// Microban II (Debian's cavepacker-data; without it those two are left
// out). For each level, with the coach's own limits for a hint:
//
//   first    H at the level's start, a new coach
//   next     H again after the first hint's key was played (the next key on
//            the way the coach found)
//   ten      H ten counted moves in (along the quick search's solution from
//            the start), a new coach, as a player who asks only now
//   tennext  H again after that key
//
// Each is the wall-clock time from the question to the answer taken, as the
// play loop polls for it. Per collection: how many gave a key (and how many
// of those were marked as not the shortest), the median and the worst.
// The searches get as many threads as the process may run on (taskset
// -c 0,1 makes it two), so that a run under taskset is a two-core machine.
//
//   coach_hints_bench [--collections LIST] [--first K] [--levels FILE]
//
// LIST: standard, challenge, microban, microban2 (default all); --first K
// takes the first K levels of each; --levels FILE writes one line a level.
#include <allegro.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "levelio/pack.h"
#include "levelio/record.h"
#include "objects/player.h"
#include "play/attempt.h"
#include "play/coach.h"
#include "play/game.h"
#include "solver/solver.h"
#include "support/bench_support.h"
#include "support/cavepacker.h"
#include "world/level.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether a hint's key was marked as not the shortest; a coach that knows
// no such mark never gives one.
template <typename A, typename = void>
struct Mark {
  static bool notShortest(const A &) { return false; }
};
template <typename A>
struct Mark<A, std::void_t<decltype(std::declval<A>().shortest)>> {
  static bool notShortest(const A &a) { return a.key >= 0 && !a.shortest; }
};

struct Level {
  std::string name, record;
};

std::vector<Level> pack(const std::string &path, size_t first) {
  LevelManager p;
  std::vector<Level> levels;
  if (p.attachToLevelPack(path) != 0) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return levels;
  }
  for (int n = 1; n <= static_cast<int>(p.levelNames.size()); n++) {
    if (first && levels.size() >= first) break;
    levels.push_back({std::to_string(n) + " " + p.levelNames[static_cast<size_t>(n - 1)], levelRecordBytes(p, n)});
  }
  return levels;
}

std::vector<Level> collection(const char *prefix, size_t first) {
  std::vector<Level> levels;
  for (const cavepacker::Board &b : cavepacker::collection(prefix, first))
    levels.push_back({b.file.substr(0, b.file.rfind('.')), b.record});
  return levels;
}

int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// One level in a Game of its own, played through an attempt as in the loop.
struct Play {
  Game game;
  std::unique_ptr<Attempt> attempt;
  bool start(const std::string &record) {
    std::istringstream in(record);
    game.levelMap = loadLevelFromStream(in, &game);
    if (!game.levelMap || !game.player) return false;
    attempt = std::make_unique<Attempt>(game);
    return attempt->begin();
  }
  bool here(solver::StartPosition *p) const { return solver::currentPosition(*game.levelMap, p); }
};

struct Asked {
  double ms = -1;  // -1: not asked
  int key = -1;
  bool notShortest = false;
  solver::SolveResult::Status status = solver::SolveResult::UNPLAYABLE;
};

Asked hintFrom(Coach &coach, const std::string &record, Play &play) {
  Asked a;
  solver::StartPosition from;
  if (!play.attempt->playing() || !play.here(&from)) return a;
  const Clock::time_point t = Clock::now();
  coach.askHint(record, from, play.game.levelMap->camera);
  Coach::Answer answer;
  while (!coach.take(&answer)) std::this_thread::sleep_for(std::chrono::microseconds(100));
  a.ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  a.key = answer.key;
  a.status = answer.status;
  a.notShortest = Mark<Coach::Answer>::notShortest(answer);
  return a;
}

// H, its key played, and H again.
void twoHints(const std::string &record, Play &play, Asked *first, Asked *next, Coach::Limits limits) {
  Coach coach(limits, Coach::checkLimits());
  *first = hintFrom(coach, record, play);
  if (first->key < 0 || play.attempt->press(first->key) != Attempt::MOVED) return;
  *next = hintFrom(coach, record, play);
}

struct Row {
  Asked first, next, ten, tenNext;
};

struct Column {
  std::vector<double> ms;
  int asked = 0, keys = 0, notShortest = 0;
  void add(const Asked &a) {
    if (a.ms < 0) return;
    asked++;
    ms.push_back(a.ms);
    keys += a.key >= 0;
    notShortest += a.notShortest;
  }
  std::string text() const {
    if (!asked) return "-";
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    char b[96];
    std::snprintf(b, sizeof b, "%d/%d (%d) %.1f / %.0f", keys, asked, notShortest, s[s.size() / 2], s.back());
    return b;
  }
};

const char *statusName(const Asked &a) {
  if (a.ms < 0) return "-";
  if (a.key >= 0) return a.notShortest ? "key-not-shortest" : "key";
  if (a.status == solver::SolveResult::SOLVED) return "complete";
  return cavepacker::statusName(a.status);
}

}  // namespace

int main(int argc, char **argv) {
  std::string only = ",standard,challenge,microban,microban2,", levelsFile;
  size_t first = 0;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--collections" && i + 1 < argc) only = "," + std::string(argv[++i]) + ",";
    else if (a == "--first" && i + 1 < argc) first = static_cast<size_t>(std::max(0, std::atoi(argv[++i])));
    else if (a == "--levels" && i + 1 < argc) levelsFile = argv[++i];
    else if (a.rfind("--benchmark", 0) == 0) continue;  // scripts/bench.sh's flags for the others
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 1;
    }
  }
  benchStart();
  const int cores = usableCores();
  Coach::Limits limits = Coach::hintLimits();
  limits.threads = cores;
  std::printf("hint limits %.1f s, %zu MiB, %d threads (the cores this process may use)\n", limits.seconds,
              limits.maxMemory >> 20, cores);
  std::FILE *perLevel = levelsFile.empty() ? nullptr : std::fopen(levelsFile.c_str(), "w");

  struct Source {
    const char *name;
    std::vector<Level> levels;
  };
  std::vector<Source> sources;
  auto wanted = [&](const char *n) { return only.find("," + std::string(n) + ",") != std::string::npos; };
  if (wanted("standard")) sources.push_back({"standard", pack("levels/standard.pck", first)});
  if (wanted("challenge")) sources.push_back({"challenge", pack("levels/challenge.pck", first)});
  if (!std::filesystem::is_directory(cavepacker::mapsDir) && (wanted("microban") || wanted("microban2")))
    std::printf("Microban skipped: %s is absent (apt-get install cavepacker-data)\n", cavepacker::mapsDir);
  if (wanted("microban")) sources.push_back({"microban", collection("microban01_", first)});
  if (wanted("microban2")) sources.push_back({"microban2", collection("microban02_", first)});

  std::printf("%-10s %6s  %-28s %-28s %-28s %-28s\n", "levels", "count", "first: keys/asked (not", "next",
              "ten", "tennext");
  std::printf("%-10s %6s  %-28s\n", "", "", "shortest) median / worst ms");
  for (const Source &source : sources) {
    if (source.levels.empty()) continue;
    Column cFirst, cNext, cTen, cTenNext;
    for (const Level &l : source.levels) {
      Row row;
      Play play;
      if (play.start(l.record)) twoHints(l.record, play, &row.first, &row.next, limits);
      // Ten counted moves in along the quick search's solution from the
      // start (fewer when it finishes sooner), found outside the clock.
      Play ten;
      if (ten.start(l.record)) {
        solver::SolveOptions o;
        o.fast = true;
        o.timeLimit = 30;
        o.maxStates = 2000000000L;
        o.maxMemory = limits.maxMemory;
        o.threads = cores;
        const solver::SolveResult r = solver::solveLevel(l.record, o);
        if (r.status == solver::SolveResult::SOLVED) {
          const int goal = std::min(10, r.moves - 1);
          for (size_t k = 0; k < r.keys.size() && ten.game.player->moves < goal; k++) ten.attempt->press(r.keys[k]);
          if (goal > 0) twoHints(l.record, ten, &row.ten, &row.tenNext, limits);
        }
      }
      cFirst.add(row.first);
      cNext.add(row.next);
      cTen.add(row.ten);
      cTenNext.add(row.tenNext);
      if (perLevel) {
        std::fprintf(perLevel, "%s %s first %s %.1f next %s %.1f ten %s %.1f tennext %s %.1f\n", source.name,
                     l.name.c_str(), statusName(row.first), row.first.ms, statusName(row.next), row.next.ms,
                     statusName(row.ten), row.ten.ms, statusName(row.tenNext), row.tenNext.ms);
        std::fflush(perLevel);
      }
    }
    std::printf("%-10s %6zu  %-28s %-28s %-28s %-28s\n", source.name, source.levels.size(), cFirst.text().c_str(),
                cNext.text().c_str(), cTen.text().c_str(), cTenNext.text().c_str());
    std::fflush(stdout);
  }
  if (perLevel) std::fclose(perLevel);
  return 0;
}
