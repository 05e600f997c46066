#include "levelTool/inputfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "levelio/readfile.h"

namespace levelTool {

int openInput(const std::string &file, bool *seekable, std::string *why) {
  InputProblem problem;
  const int fd = openInputFile(file, filesPipesAndStandardInput, &problem);
  if (fd < 0) {
    // A directory opens like a file and reads as nothing: it would pass for
    // an empty input. A device would be read without end.
    if (problem.kind)
      *why = std::string("is ") + problem.kind + ", not a file or a pipe";
    else
      *why = problem.error == EISDIR ? "is a directory" : "cannot be opened";
    return -1;
  }
  struct stat st;
  *seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return fd;
}

bool readInputFile(const std::string &file, std::string *bytes, std::string *why, size_t most) {
  bool seekable = false;
  const int fd = openInput(file, &seekable, why);
  if (fd < 0) return false;
  bytes->clear();
  struct stat st;
  if (seekable && fstat(fd, &st) == 0) bytes->reserve(std::min(static_cast<size_t>(st.st_size), most));
  int error = 0;
  const bool read = readFrom(fd, most, bytes, &error);
  close(fd);
  if (!read) *why = "cannot be read";
  return read;
}

}  // namespace levelTool
