/*
 * Forks and runs programs for the tests and ties their lives to that of the test process. The
 * constructor puts each child into a process group whose id is its pid and lists that id in one
 * static vector; the signal handlers and the exit hook walk the list and send SIGKILL to every
 * group on it. ends() polls for the child and reaps it, exitStatus() decodes what was stored then,
 * and the destructor kills a child not yet reaped and takes its id off the list.
 */
#include "window/processes.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/level_bytes.h"

namespace wintest {
namespace {

std::vector<pid_t> &startedGroups() {
  static std::vector<pid_t> groups;
  return groups;
}
void killStartedGroups() {
  for (pid_t g : startedGroups()) kill(-g, SIGKILL);
}
void onStop(int sig) {
  killStartedGroups();
  // With the default action back in place, the raised signal ends the process itself, so the
  // parent sees the real signal and not an exit status.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Written before the handler can run: nothing is formatted inside it.
char watchdogMessage[256];

void onWatchdog(int) {
  killStartedGroups();
  ssize_t ignored = write(2, watchdogMessage, std::strlen(watchdogMessage));
  (void)ignored;
  _exit(1);
}

}  // namespace

void guardStartedGroups() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::snprintf(watchdogMessage, sizeof watchdogMessage, "\n%s: a test ran past its watchdog\n",
                program_invocation_short_name);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, onStop);
  signal(SIGALRM, onWatchdog);
  std::atexit(killStartedGroups);
}

StartedProgram::StartedProgram(const std::vector<std::string> &argv, const std::string &cwd, const Env &env,
                               const std::string &outPath, const std::string &errPath)
    : outPath(outPath), errPath(errPath) {
  guardStartedGroups();
  pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // A child that cannot be set up leaves with 126 and one whose program cannot be executed with
    // 127, the numbers a shell uses; both reach the test through exitStatus().
    if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Applied before execvp, so a PATH set here also decides where the program is found.
    for (const auto &[name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::vector<char *> cargv;
    for (const std::string &a : argv) cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  if (pid > 0) {
    // Both sides set the group, so that it exists whichever runs first.
    setpgid(pid, pid);
    startedGroups().push_back(pid);
  }
}

StartedProgram::~StartedProgram() {
  if (pid > 0 && !reaped) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it never got into its own group
    waitpid(pid, &status, 0);
  }
  auto &g = startedGroups();
  g.erase(std::remove(g.begin(), g.end(), pid), g.end());
}

bool StartedProgram::ends(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  if (reaped) return true;
  if (pid <= 0) return false;
  const auto end = Clock::now() + limit;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      endedAt = Clock::now();
      kill(-pid, SIGKILL);
      return true;
    }
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int StartedProgram::exitStatus() const {
  if (!reaped) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string StartedProgram::out() const { return lvbytes::readFile(outPath); }
std::string StartedProgram::err() const { return lvbytes::readFile(errPath); }

}  // namespace wintest
