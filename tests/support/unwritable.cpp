/*
 * Takes write permission from a directory and, for root, also sets its immutable flag; the
 * destructor undoes both.
 */
#include "support/unwritable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lvbytes {

namespace {

bool setImmutable(const std::string &dir, bool on, std::string *why) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  // The flags are read first so that the other ones are written back unchanged.
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done && why) *why = dir + ": cannot be made immutable: " + std::strerror(errno);
  if (fd >= 0) close(fd);
  return done;
}

}  // namespace

UnwritableDirectory::UnwritableDirectory(const std::string &dir) : dir_(dir) {
  if (chmod(dir.c_str(), 0555) != 0) why_ = dir + ": " + std::strerror(errno);
  if (why_.empty() && geteuid() == 0) immutable_ = setImmutable(dir, true, &why_);
}

UnwritableDirectory::~UnwritableDirectory() {
  // The flag goes first: while it is set, Linux refuses a chmod even from root, which is also why
  // the constructor sets it last.
  if (immutable_) setImmutable(dir_, false, nullptr);
  chmod(dir_.c_str(), 0755);
}

}  // namespace lvbytes
