#include "levelio/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

const char *kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

bool isStandardInput(const struct stat &st) {
  struct stat in;
  return fstat(STDIN_FILENO, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino;
}

// Whether a reader of `kinds` reads what `st` describes; else `problem`
// says why not.
bool readable(const struct stat &st, InputKinds kinds, InputProblem *problem) {
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) {
    problem->error = EISDIR;
    return false;
  }
  if (kinds == filesPipesAndStandardInput && (S_ISFIFO(st.st_mode) || isStandardInput(st))) return true;
  problem->kind = kindOf(st.st_mode);
  return false;
}

int failed(InputProblem *problem, int error) {
  problem->error = error;
  return -1;
}

}  // namespace

std::string InputProblem::text() const {
  if (kind) return std::string("it is ") + kind + ", not a regular file";
  return std::strerror(error);
}

int openInputFile(const std::string &path, InputKinds kinds, InputProblem *problem) {
  *problem = InputProblem();
  // A look at the name first, so that a device is not even opened; what
  // counts is the look at the descriptor below.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return failed(problem, errno);
  if (!readable(st, kinds, problem)) return -1;
  // A FIFO the tool was named waits for its writer, as it always has; the
  // pipe of standard input already has one, or has had it.
  const bool waits = S_ISFIFO(st.st_mode) && !isStandardInput(st);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (waits ? 0 : O_NONBLOCK));
  if (fd < 0) return failed(problem, errno);
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !readable(opened, kinds, problem)) {
    if (problem->none()) problem->error = errno;
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    return failed(problem, error);
  }
  return fd;
}

bool openInputStream(std::ifstream &stream, const std::string &path, InputProblem *problem) {
  if (stream.is_open()) stream.close();
  stream.clear();
  const int fd = openInputFile(path, regularFilesOnly, problem);
  if (fd < 0) return false;
  // The stream opens the very file that was judged, through the descriptor;
  // only where /proc is missing does it go by the name again.
  stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    stream.clear();
    stream.open(path, std::ios::in | std::ios::binary);
  }
  close(fd);
  if (stream.is_open()) return true;
  stream.clear();
  problem->error = EIO;
  return false;
}

bool readFrom(int fd, size_t most, std::string *bytes, int *error) {
  char buf[1 << 16];
  while (bytes->size() < most) {
    const size_t left = most - bytes->size();
    const ssize_t got = read(fd, buf, left < sizeof buf ? left : sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      return false;
    }
    if (got == 0) break;
    bytes->append(buf, static_cast<size_t>(got));
  }
  return true;
}

bool readFileUpTo(const std::string &path, InputKinds kinds, size_t most, std::string *bytes,
                  InputProblem *problem) {
  bytes->clear();
  const int fd = openInputFile(path, kinds, problem);
  if (fd < 0) return false;
  if (!readFrom(fd, most == SIZE_MAX ? most : most + 1, bytes, &problem->error)) problem->whileReading = true;
  close(fd);
  return problem->none();
}

bool readWholeFile(const std::string &path, size_t largest, std::string *text, InputProblem *problem) {
  if (!readFileUpTo(path, regularFilesOnly, largest, text, problem)) return false;
  if (text->size() <= largest) return true;
  text->clear();
  problem->error = EFBIG;
  return false;
}
