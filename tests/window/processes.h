// Programs that the window tests start: each in a process group of its own,
// so that it goes with everything it started, and all of them taken along
// when the test process is stopped or runs past its watchdog.
#ifndef ISOBOX_TESTS_WINDOW_PROCESSES_H
#define ISOBOX_TESTS_WINDOW_PROCESSES_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

// Installs, once per process, the handlers that kill every started group:
// on SIGTERM, SIGINT, SIGHUP and SIGPIPE (a ctest timeout, a closed output
// pipe), at exit, and on SIGALRM, the watchdog, which also says so on
// stderr and ends the process with status 1. Arm the watchdog with alarm().
void guardStartedGroups();

// Environment changes for a started program: a value sets, none unsets.
using Env = std::map<std::string, std::optional<std::string>>;

// One program in its own process group, in the working directory `cwd`,
// with stdin from /dev/null and its output caught in two files. A program
// name without a slash is looked up in PATH.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string> &argv, const std::string &cwd, const Env &env,
                 const std::string &outPath, const std::string &errPath);
  // Kills the group unless the program has been seen to end.
  ~StartedProgram();
  StartedProgram(const StartedProgram &) = delete;
  StartedProgram &operator=(const StartedProgram &) = delete;

  // Whether the program ended within the limit (looked at once more when
  // the limit has passed); its status and endedAt are then known, and
  // whatever it left behind in its group is killed.
  bool ends(std::chrono::milliseconds limit);
  // The exit status, or 128 + signal; -1 while it runs.
  int exitStatus() const;
  std::string out() const;
  std::string err() const;

  pid_t pid = -1;
  std::chrono::steady_clock::time_point endedAt;

 private:
  std::string outPath, errPath;
  int status = 0;
  bool reaped = false;
};

}  // namespace wintest

#endif
