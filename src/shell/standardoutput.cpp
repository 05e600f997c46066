#include "shell/standardoutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

bool failed = false;
// Why the first write failed, as errno said then; 0 when it said nothing.
int reason = 0;

void noteFailure() {
  if (failed) return;
  failed = true;
  reason = errno;
}

}  // namespace

void printOut(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(stdout, format, args);
  va_end(args);
  if (written < 0) noteFailure();
}

void writeOut(const std::string &bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) noteFailure();
}

void flushOut() {
  if (std::fflush(stdout) != 0) noteFailure();
}

int finishOut(const char *program, int status) {
  // A C++ stream writes through the same stdout, but keeps its own state.
  std::cout.flush();
  if (std::cout.fail()) noteFailure();
  flushOut();
  // Some write that did not come through here failed: the stream knows
  // that much, if not why.
  if (std::ferror(stdout)) noteFailure();
  errno = 0;
  // The close is the last chance for a file system that reports a failed
  // write late (NFS); a descriptor that was never open had nothing to
  // take when nothing was printed.
  if (std::fclose(stdout) != 0 && (failed || errno != EBADF)) noteFailure();
  if (!failed) return status;
  if (reason != 0)
    std::fprintf(stderr, "%s: standard output: cannot be written: %s\n", program, std::strerror(reason));
  else
    std::fprintf(stderr, "%s: standard output: cannot be written\n", program);
  return 1;
}
