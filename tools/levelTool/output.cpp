#include "levelTool/output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "levelTool/options.h"
#include "shell/stopsignals.h"

namespace levelTool {

namespace {

// The scratch files that exist at the moment, for the signal handler to
// remove: only async-signal-safe calls may touch them there, so they are
// fixed buffers, filled while the signals are blocked.
constexpr int scratchSlots = 4;
char scratchPath[scratchSlots][PATH_MAX];
volatile sig_atomic_t scratchInUse[scratchSlots];

extern "C" void removeScratchAndStop(int sig) {
  for (int i = 0; i < scratchSlots; i++)
    if (scratchInUse[i]) unlink(scratchPath[i]);
  // The handler was reset on entry: the signal ends the program as it
  // would have without us, and its exit status says so.
  raise(sig);
}

void installHandlerOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : stopSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup and the like
    setSignalHandler(sig, removeScratchAndStop, SA_RESETHAND);
  }
}

// Blocks the stop signals while it lives, so that a scratch file never
// exists unregistered.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stopSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
  sigset_t old_;
};

// A scratch file beside the target, removed again unless it was renamed
// into place.
class Scratch {
 public:
  bool create(const std::string &target, std::string *why) {
    std::string pattern = target + ".XXXXXX";
    if (pattern.size() >= PATH_MAX) {
      *why = "cannot be written: the name is too long";
      return false;
    }
    installHandlerOnce();
    SignalsHeld held;
    slot_ = -1;
    for (int i = 0; i < scratchSlots && slot_ < 0; i++)
      if (!scratchInUse[i]) slot_ = i;
    if (slot_ < 0) {
      *why = "cannot be written: too many files at once";
      return false;
    }
    std::memcpy(scratchPath[slot_], pattern.c_str(), pattern.size() + 1);
    fd_ = mkstemp(scratchPath[slot_]);
    if (fd_ < 0) {
      *why = std::string("cannot be written: cannot create a file beside it (") + std::strerror(errno) + ")";
      return false;
    }
    scratchInUse[slot_] = 1;
    return true;
  }

  int fd() const { return fd_; }
  const char *path() const { return scratchPath[slot_]; }

  // Closes the file; false with errno when what was written did not get
  // out.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

  void released() {
    SignalsHeld held;
    scratchInUse[slot_] = 0;
  }

  ~Scratch() {
    if (fd_ >= 0) ::close(fd_);
    if (slot_ >= 0 && scratchInUse[slot_]) {
      SignalsHeld held;
      unlink(scratchPath[slot_]);
      scratchInUse[slot_] = 0;
    }
  }

 private:
  int slot_ = -1;
  int fd_ = -1;
};

bool writeAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string failed() { return std::string("cannot be written: ") + std::strerror(errno); }

// For tests of a stop while the scratch file exists: with
// ISOBOX_TOOL_HOLD_OUTPUT set to a number of seconds, the writer waits
// that long (or until a signal ends it) once the file is complete, and
// says so on standard error.
void holdForTests(const char *scratch) {
  const char *hold = std::getenv("ISOBOX_TOOL_HOLD_OUTPUT");
  if (!hold) return;
  std::fprintf(stderr, "isobox-tool: holding %s\n", scratch);
  std::fflush(stderr);
  for (long s = std::strtol(hold, nullptr, 10); s > 0; s--) sleep(1);
}

// Opens the file a link names (making it when it is not there) and writes
// it there.
bool writeInPlace(const std::string &target, const std::string &bytes, std::string *why) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0666);
  if (fd < 0 || !writeAll(fd, bytes)) {
    *why = failed();
    if (fd >= 0) close(fd);
    return false;
  }
  if (close(fd) != 0) {
    *why = failed();
    return false;
  }
  return true;
}

}  // namespace

bool outputIsAnInput(const std::string &output, const std::vector<std::string> &inputs) {
  struct stat out;
  if (stat(output.c_str(), &out) != 0 || S_ISCHR(out.st_mode) || S_ISDIR(out.st_mode)) return false;
  for (const std::string &input : inputs) {
    struct stat in;
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      fileError(output, "is the same file as the input " + input + "; nothing was written");
      return true;
    }
  }
  return false;
}

bool writeOutputFile(const std::string &given, const std::string &bytes, std::string *why) {
  struct stat st;
  const bool exists = stat(given.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *why = "is a directory";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) return writeInPlace(given, bytes, why);
  std::string target = given;
  struct stat link;
  if (lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file the link names is the one to replace, not the link; a link
    // to nothing, or to a file with no name of its own (/proc/self/fd/N of
    // a deleted file), is written through.
    char real[PATH_MAX];
    struct stat named;
    if (!exists || !realpath(given.c_str(), real) || stat(real, &named) != 0 || named.st_ino != st.st_ino ||
        named.st_dev != st.st_dev)
      return writeInPlace(given, bytes, why);
    target = real;
  }

  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  Scratch scratch;
  if (!scratch.create(target, why)) return false;
  if (!writeAll(scratch.fd(), bytes) || fsync(scratch.fd()) != 0 || fchmod(scratch.fd(), mode) != 0 ||
      !scratch.close()) {
    *why = failed();
    return false;
  }
  holdForTests(scratch.path());
  if (std::rename(scratch.path(), target.c_str()) != 0) {
    *why = failed();
    return false;
  }
  scratch.released();
  // The new name on the disk as well; a failure here loses nothing.
  const int dir = open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace levelTool
