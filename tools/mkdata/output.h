// Writing the generated files so that a failure never leaves a half-written
// file behind: each file is written to a temporary file in its own directory
// and renamed over the target only when every temporary file is complete.
#ifndef ISOBOX_MKDATA_OUTPUT_H
#define ISOBOX_MKDATA_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Returns false with a message naming the file when any step fails; then
// no temporary file remains.
bool writeFiles(const std::vector<OutputFile>& files, std::string& error);

}  // namespace mkdata

#endif
