/*
 * Runs a program in a throwaway scratch directory and takes its output apart by lines, and reads
 * the size out of a PNG header.
 */
#include "support/programs.h"

#include <sstream>

namespace programs {

lvbytes::ProgramRun run(const std::string &program, const std::vector<std::string> &args) {
  lvbytes::TempDir scratch;
  return lvbytes::runProgram(program, args, scratch);
}

std::string firstLine(const lvbytes::ProgramRun &r) { return r.out.substr(0, r.out.find('\n')); }

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool pngSize(const std::string &bytes, uint32_t *width, uint32_t *height) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  // Each byte passes through uint8_t first: a signed char from 0x80 up would otherwise fill the
  // higher bits with ones. The bytes 00 00 01 02 give 258.
  auto be32 = [&](size_t i) {
    return uint32_t(uint8_t(bytes[i])) << 24 | uint32_t(uint8_t(bytes[i + 1])) << 16 |
           uint32_t(uint8_t(bytes[i + 2])) << 8 | uint8_t(bytes[i + 3]);
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

}  // namespace programs
