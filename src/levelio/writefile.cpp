/*
 * Puts files in place whole, so that the final name does not show a half-written text. Both
 * replaceFile and putFile fill a scratch file in the target's directory, flush it to disk, and
 * then give it its final name by rename or link. Failures come back as errno values, with 0 for
 * success.
 */
#include "levelio/writefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// write may take fewer bytes than asked, so the loop goes on from what was put; an interrupted
// call is repeated.
bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

std::string directoryOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int makeDirectories(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = directoryOf(dir);
  // The recursion ends at "/" or ".", which are their own parents here.
  if (parent != dir) {
    const int error = makeDirectories(parent);
    if (error) return error;
  }
  if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return 0;
  return errno;
}

namespace {

// The new name reaches the disk with its directory.
void syncDirectoryOf(const std::string &path) {
  const int dir = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// A scratch file beside `path` (0600, as mkostemp makes it), filled by
// `fill` through its descriptor, on the disk, and then in place: renamed
// over `path`, or linked to it only where nothing is. 0, or the errno that
// stopped it, and then no scratch file is left behind.
int throughScratch(const std::string &path, bool replace, const std::function<int(int fd, const std::string &)> &fill) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fill(fd, temp);
  // Flushed before the rename, so that after a crash the new name does not lead to contents that
  // had not reached the disk.
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && replace && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // link fails with EEXIST when the name has appeared in the meantime, where rename would
  // overwrite it.
  if (!error && !replace && link(temp.c_str(), path.c_str()) != 0) error = errno;
  // After a successful link the scratch name is a second name of the same file, so it goes as
  // well.
  if (error || !replace) unlink(temp.c_str());
  if (!error) syncDirectoryOf(path);
  return error;
}

}  // namespace

// Sets no mode, so the result has the scratch file's 0600 whatever the old file had.
int replaceFile(const std::string &path, const std::string &text) {
  return throughScratch(path, true, [&text](int fd, const std::string &) { return writeAll(fd, text) ? 0 : errno ? errno : EIO; });
}

int putFile(const std::string &given, bool replace, const std::function<bool(const std::string &scratch)> &write) {
  std::string path = given;
  struct stat st;
  const bool exists = stat(given.c_str(), &st) == 0;
  if (exists && !replace) return EEXIST;
  if (exists && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  char real[PATH_MAX];
  // Through a symbolic link the file it leads to is replaced, and the link itself stays.
  if (exists && realpath(given.c_str(), real)) path = real;
  mode_t mode = exists ? st.st_mode & 07777 : 0;
  if (!exists) {
    // The umask can be read only by setting it, so it is put back at once: 022 gives a new file
    // 0644.
    mode = umask(0);
    umask(mode);
    mode = 0666 & ~mode;
  }
  return throughScratch(path, replace, [&](int fd, const std::string &scratch) {
    if (fchmod(fd, mode) != 0) return errno;
    errno = 0;
    return write(scratch) ? 0 : errno ? errno : EIO;
  });
}

int putFile(const std::string &path, bool replace, const std::string &bytes) {
  return putFile(path, replace, [&bytes](const std::string &scratch) {
    const int fd = open(scratch.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    return close(fd) == 0 && written;
  });
}
