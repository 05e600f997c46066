// The files the level tool reads, as it opens them: one message for a file
// that cannot be opened or is a directory, whatever the command.
#ifndef ISOBOX_TOOLS_LEVELTOOL_INPUTFILE_H
#define ISOBOX_TOOLS_LEVELTOOL_INPUTFILE_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace levelTool {

// Whether the file can be read where it lies, seeking in it as the game's
// readers do: a regular file. Anything else (a pipe, /dev/stdin, a
// terminal) is read once from its start. False with `why` for a file that
// cannot be opened or is a directory.
bool isSeekableFile(const std::string &file, bool *seekable, std::string *why);

// Reads the file from its start: all of it, or its first `most` bytes.
// False with `why` ("cannot be opened", "is a directory", "cannot be
// read").
bool readInputFile(const std::string &file, std::string *bytes, std::string *why, size_t most = SIZE_MAX);
// Appends what is left of the stream, or up to `most` bytes in all, to
// `bytes`. False when reading failed.
bool readRest(std::istream &in, std::string *bytes, size_t most = SIZE_MAX);

}  // namespace levelTool

#endif
