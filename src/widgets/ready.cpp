#include "widgets/ready.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The descriptor, read once; -1 when there is none or it has failed.
int readyFd() {
  static int fd = [] {
    const char *v = std::getenv("ISOBOX_READY_FD");
    if (!v || !*v) return -1;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end || n < 0 || n > 1 << 20) return -1;
    // A driver that goes away must not take the game along with SIGPIPE:
    // the write then fails and the hook falls silent.
    signal(SIGPIPE, SIG_IGN);
    return int(n);
  }();
  return fd;
}

}  // namespace

void announceReady(const char *screen) {
  static bool failed = false;
  const int fd = readyFd();
  if (fd < 0 || failed) return;
  const std::string line = std::string("ready ") + screen + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      return;
    }
    done += size_t(n);
  }
}
