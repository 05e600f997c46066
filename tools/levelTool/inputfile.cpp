/*
 * Checks a path with stat, then reads its content into a string block by block, up to a byte
 * limit.
 */
#include "levelTool/inputfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace levelTool {

namespace {

bool statOf(const std::string &file, struct stat *st, std::string *why) {
  if (stat(file.c_str(), st) != 0) {
    *why = "cannot be opened";
    return false;
  }
  // A directory opens like a file and reads as nothing: it would pass for
  // an empty input.
  if (S_ISDIR(st->st_mode)) {
    *why = "is a directory";
    return false;
  }
  return true;
}

}  // namespace

bool isSeekableFile(const std::string &file, bool *seekable, std::string *why) {
  struct stat st;
  if (!statOf(file, &st, why)) return false;
  *seekable = S_ISREG(st.st_mode);
  return true;
}

bool readInputFile(const std::string &file, std::string *bytes, std::string *why, size_t most) {
  struct stat st;
  if (!statOf(file, &st, why)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    *why = "cannot be opened";
    return false;
  }
  bytes->clear();
  // Only a regular file's st_size gives the length of its content; for a pipe the string simply
  // grows as blocks arrive.
  if (S_ISREG(st.st_mode)) bytes->reserve(std::min(static_cast<size_t>(st.st_size), most));
  if (!readRest(in, bytes, most)) {
    *why = "cannot be read";
    return false;
  }
  return true;
}

bool readRest(std::istream &in, std::string *bytes, size_t most) {
  char chunk[1 << 16];
  while (bytes->size() < most) {
    // Bytes already in the string count towards the limit: with 10 held and most at 16, at most 6
    // more are read.
    const size_t want = std::min(most - bytes->size(), sizeof chunk);
    in.read(chunk, static_cast<std::streamsize>(want));
    bytes->append(chunk, static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  // Reaching the end sets eof and fail but not bad, so a short last block still counts as success.
  return !in.bad();
}

}  // namespace levelTool
