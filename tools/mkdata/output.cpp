/*
 * Works in two passes: the first creates and fills one temporary file per target, the second
 * renames them. Both go through `files` in the same order, so temps[i] belongs to files[i]. A
 * failure in the first pass leaves the targets as they were.
 */
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mkdata {
namespace {

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the bytes, so the next round goes on from there.
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool writeFiles(const std::vector<OutputFile>& files, std::string& error) {
  std::vector<std::string> temps;
  auto dropTemps = [&](size_t from) {
    for (size_t i = from; i < temps.size(); ++i) ::unlink(temps[i].c_str());
  };
  for (const OutputFile& f : files) {
    std::string tmpl = f.path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      error = "cannot create " + f.path + ": " + std::strerror(errno);
      dropTemps(0);
      return false;
    }
    temps.emplace_back(name.data());
    // mkstemp creates the file for its owner alone; the mode is widened here.
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, f.bytes);
    const int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      error = "cannot write " + f.path + ": " + std::strerror(savedErrno ? savedErrno : errno);
      dropTemps(0);
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].path.c_str()) != 0) {
      error = "cannot replace " + files[i].path + ": " + std::strerror(errno);
      // Temporaries below i already carry their final names, so only the rest are unlinked.
      dropTemps(i);
      return false;
    }
  }
  return true;
}

}  // namespace mkdata
