// The files the level tool reads, as it opens them: one message for a file
// that cannot be opened, is a directory, a device or a socket, whatever the
// command. The judging is the game's own (levelio/readfile.h); the tool
// also takes a pipe and its standard input.
#ifndef ISOBOX_TOOLS_LEVELTOOL_INPUTFILE_H
#define ISOBOX_TOOLS_LEVELTOOL_INPUTFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace levelTool {

// Opens an input: its descriptor, which the caller closes, or -1 with `why`
// ("cannot be opened", "is a directory", "is a character device, not a
// file or a pipe"). `seekable` says whether it is a regular file, which the
// tool reads where it lies, seeking in it as the game's readers do;
// anything else (a pipe, /dev/stdin, a terminal) is read once from its
// start.
int openInput(const std::string &file, bool *seekable, std::string *why);

// Reads the file from its start: all of it, or its first `most` bytes.
// False with `why` ("cannot be opened", "is a directory", "cannot be
// read", ...).
bool readInputFile(const std::string &file, std::string *bytes, std::string *why, size_t most = SIZE_MAX);

}  // namespace levelTool

#endif
