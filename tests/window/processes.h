// Programs that the window tests start: each in a process group of its own,
// so that it goes with everything it started, and all of them taken along
// when the test process is stopped or runs past its watchdog.
#ifndef ISOBOX_TESTS_WINDOW_PROCESSES_H
#define ISOBOX_TESTS_WINDOW_PROCESSES_H

#include <gtest/gtest.h>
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
//
// Every program gets the game's test hooks: a pipe whose write end it
// inherits as ISOBOX_READY_FD, on which the game says "ready SCREEN" each
// time it begins to wait for the player, and ISOBOX_NO_START_PAUSE=1; `env`
// may set either otherwise (a value of none unsets it). Programs that are
// not the game pass both over. `keepFd`, when not -1, is one more
// descriptor of this process that the program inherits under its own
// number.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string> &argv, const std::string &cwd, const Env &env,
                 const std::string &outPath, const std::string &errPath, int keepFd = -1);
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

  // The message box the library opens for allegro_message under X (an
  // xmessage child): its text, once it is up; empty, and `box` untouched,
  // when none came within the limit or the program ended first.
  std::string waitMessageBox(std::chrono::milliseconds limit, pid_t *box);

  // The screen of the next ready line, waited for up to `limit`; empty
  // when none came in time or the program closed the pipe (it ended).
  std::string nextReady(std::chrono::milliseconds limit);
  // Waits, bounded, for the ready line of `screen`. A "notice" line (the
  // coach spoke while a turn waited, no key was read) is passed over unless
  // `screen` is "notice"; any other screen is a failure, for the game then
  // waits elsewhere than the test believes.
  ::testing::AssertionResult awaitReady(const std::string &screen,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The ready lines the program has written and no wait has read yet,
  // taken now without waiting.
  std::vector<std::string> unreadReady();
  // That there are none: nothing the test did `after` the last ready line
  // read made the program begin a new wait (a click that must do nothing,
  // a notice that must not come).
  ::testing::AssertionResult noNewWait(const std::string &after);

  pid_t pid = -1;
  std::chrono::steady_clock::time_point endedAt;

 private:
  // One whole line from the pipe within the limit, without its newline.
  bool readLine(std::chrono::milliseconds limit, std::string *line);

  std::string outPath, errPath;
  int status = 0;
  bool reaped = false;
  int readyFd = -1;      // our end of the ready pipe
  std::string readyBuf;  // what has come of a line not yet ended
  bool readyClosed = false;
};

}  // namespace wintest

#endif
