/*
 * Starts programs with fork and exec, each leading its own process group, and follows them until
 * they end. The constructor adds each new group to one process-wide list, which the signal
 * handlers walk to kill what is still there and from which the destructor takes its own entry.
 * Output lands in two files read back on demand, while ready lines come through a pipe into a
 * buffer: readLine cuts whole lines from it, nextReady strips the prefix, and the other ready
 * checks build on those two. A child is reaped once, by ends or by the destructor, and the reaped
 * flag keeps the two apart.
 */
#include "window/processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/level_bytes.h"

namespace wintest {
namespace {

std::vector<pid_t> &startedGroups() {
  static std::vector<pid_t> groups;
  return groups;
}
void killStartedGroups() {
  // A negative pid addresses the whole group, so whatever the program started itself goes with it.
  for (pid_t g : startedGroups()) kill(-g, SIGKILL);
}
void onStop(int sig) {
  killStartedGroups();
  // With the default action back, the raised signal ends this process, so its parent sees a death
  // by signal and not an ordinary exit status.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Written before the handler can run: nothing is formatted inside it.
char watchdogMessage[256];

void onWatchdog(int) {
  killStartedGroups();
  ssize_t ignored = write(2, watchdogMessage, std::strlen(watchdogMessage));
  (void)ignored;
  // _exit skips the atexit hooks and static destructors, which must not run from a handler that
  // may have interrupted anything.
  _exit(1);
}

std::string childName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string s;
  std::getline(in, s);
  return s;
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    pid_t pid = std::atoi(e->d_name);
    // Entries that are not processes, such as "self", give 0 from atoi.
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may itself hold spaces and parentheses, so the last ')' marks its
    // end: "42 (a) b) S 7" leaves "S 7", state S and parent 7. A process gone since readdir leaves
    // the line empty and is passed over.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(pid);
  }
  closedir(d);
  return out;
}

// Each argument in cmdline ends with a NUL, and empty ones are kept: "a\0\0b\0" gives "a", "" and
// "b". A process without a command line gives an empty vector.
std::vector<std::string> cmdlineOf(pid_t pid) {
  std::string all = lvbytes::readFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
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
                               const std::string &outPath, const std::string &errPath, int keepFd)
    : outPath(outPath), errPath(errPath) {
  guardStartedGroups();
  // Both ends close on exec, so that no other program this process starts
  // (xdotool, a second game) holds the pipe open; the child alone keeps its
  // write end across the exec.
  int ready[2] = {-1, -1};
  // Without a pipe both ends stay -1: the program still starts, but readLine then fails at once.
  if (pipe2(ready, O_CLOEXEC) != 0) ready[0] = ready[1] = -1;
  // Until its exec the child has this process's handlers: a stop sent to
  // it then (a test that signals a game at once) would kill every group
  // this process started, its X server among them. So the signals wait
  // until the child has put the defaults back.
  sigset_t handled, before;
  sigemptyset(&handled);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM}) sigaddset(&handled, sig);
  sigprocmask(SIG_BLOCK, &handled, &before);
  pid = fork();
  if (pid == 0) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM}) signal(sig, SIG_DFL);
    // The signal mask survives exec, so without this the program would run with these five signals
    // blocked.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    setpgid(0, 0);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // chdir comes after the opens, so relative output paths are taken from the test's directory
    // and not from cwd. Status 126 means this setup failed, 127 below that the exec did.
    if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Descriptors 0 to 2 have just been replaced by the dup2 calls, so a write end with such a
    // number is no longer the pipe.
    if (ready[1] > 2 && fcntl(ready[1], F_SETFD, 0) == 0) setenv("ISOBOX_READY_FD", std::to_string(ready[1]).c_str(), 1);
    if (keepFd > 2) fcntl(keepFd, F_SETFD, 0);
    setenv("ISOBOX_NO_START_PAUSE", "1", 1);
    // Applied last, so that the caller's entries win over the two hooks set above.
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
    // The signals are still blocked here, so no handler can walk the vector while it grows, and
    // one that arrived since the fork will find the new group listed.
    startedGroups().push_back(pid);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // While this process held a write end, the read end would never report end of file after the
  // program is gone.
  if (ready[1] >= 0) close(ready[1]);
  readyFd = ready[0];
}

StartedProgram::~StartedProgram() {
  if (readyFd >= 0) close(readyFd);
  if (pid > 0 && !reaped) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it never got into its own group
    waitpid(pid, &status, 0);
  }
  auto &g = startedGroups();
  // Once reaped, the number may be given to another process, so it must not stay in the list of
  // groups to kill.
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
      // The leader is gone, but its children may live on in the group.
      kill(-pid, SIGKILL);
      return true;
    }
    // The clock is read after waitpid, so even a limit of 0 gets one real look; waitMessageBox
    // relies on that.
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int StartedProgram::exitStatus() const {
  if (!reaped) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string StartedProgram::out() const { return lvbytes::readFile(outPath); }
std::string StartedProgram::err() const { return lvbytes::readFile(errPath); }

std::string StartedProgram::waitMessageBox(std::chrono::milliseconds limit, pid_t *box) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (pid_t c : childrenOf(pid))
      if (childName(c) == "xmessage") {
        // The arguments are empty if the box has gone since the scan; the search then goes on. The
        // text is taken from the last argument.
        std::vector<std::string> args = cmdlineOf(c);
        if (!args.empty()) {
          *box = c;
          return args.back();
        }
      }
    // This also reaps a program that has ended, so its exit status is known afterwards.
    if (ends(std::chrono::milliseconds(0))) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

bool StartedProgram::readLine(std::chrono::milliseconds limit, std::string *line) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  for (;;) {
    // The buffer is searched before the pipe, so lines that came in one read are handed out one by
    // one, even after the pipe has closed. From "ready a\nready b" the first call takes "ready a",
    // and "ready b" waits for its newline.
    const size_t nl = readyBuf.find('\n');
    if (nl != std::string::npos) {
      *line = readyBuf.substr(0, nl);
      readyBuf.erase(0, nl + 1);
      return true;
    }
    if (readyFd < 0 || readyClosed) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p = {readyFd, POLLIN, 0};
    // A negative timeout would make poll wait for ever, so a passed deadline becomes 0, which
    // still picks up what is already there.
    const int n = poll(&p, 1, int(std::max<long long>(0, left)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buf[256];
    const ssize_t got = read(readyFd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 means that no write end is open any more; a last line without its newline is
    // never returned.
    if (got <= 0) {
      readyClosed = true;
      return false;
    }
    readyBuf.append(buf, size_t(got));
  }
}

std::string StartedProgram::nextReady(std::chrono::milliseconds limit) {
  std::string line;
  if (!readLine(limit, &line)) return "";
  // A line without the prefix comes back marked with "?", so the caller sees it as an unexpected
  // screen and not as silence.
  if (line.rfind("ready ", 0) != 0) return "?" + line;
  return line.substr(6);
}

::testing::AssertionResult StartedProgram::awaitReady(const std::string &screen, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers all passes of the loop, so a run of notices cannot stretch the wait.
  const auto end = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const std::string got = nextReady(std::max(left, std::chrono::milliseconds(0)));
    if (got == screen) return ::testing::AssertionSuccess();
    if (got == "notice") continue;
    if (got.empty())
      return ::testing::AssertionFailure() << "the game never said \"ready " << screen << "\" ("
                                           << (readyClosed ? "it closed the pipe" : "nothing came in time")
                                           << "); its stderr: " << err();
    return ::testing::AssertionFailure() << "the game said \"ready " << got << "\" where \"ready " << screen
                                         << "\" was awaited";
  }
}

std::vector<std::string> StartedProgram::unreadReady() {
  std::vector<std::string> out;
  for (std::string s; !(s = nextReady(std::chrono::milliseconds(0))).empty();) out.push_back(s);
  return out;
}

::testing::AssertionResult StartedProgram::noNewWait(const std::string &after) {
  // Reading takes the lines out of the buffer, so a later awaitReady will not see them. Notices
  // count here like any other line.
  const std::vector<std::string> lines = unreadReady();
  if (lines.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << "after " << after << " the program began to wait anew:";
  for (const std::string &l : lines) r << " \"ready " << l << "\"";
  return r;
}

}  // namespace wintest
