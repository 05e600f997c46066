// Programs that the packaging tests run to look at what the build made
// (dpkg-deb, lintian, groff, the validators, the game's own programs), and
// the size of a PNG picture that one of them wrote or the project holds.
#ifndef ISOBOX_TESTS_SUPPORT_PROGRAMS_H
#define ISOBOX_TESTS_SUPPORT_PROGRAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/level_bytes.h"

namespace programs {

// Runs `program` with `args` in the working directory of the test, its
// output caught in a scratch directory of its own.
lvbytes::ProgramRun run(const std::string &program, const std::vector<std::string> &args);

// The first line of what it printed on standard output, without its end.
std::string firstLine(const lvbytes::ProgramRun &r);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string &text);

// The width and height in the header of PNG bytes; false when they are no
// PNG picture.
bool pngSize(const std::string &bytes, uint32_t *width, uint32_t *height);

}  // namespace programs

#endif
