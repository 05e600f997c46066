// How the game and the level tool open a file they read. A FIFO where a
// file belongs blocks the opening until some writer comes (forever, as a
// rule), /dev/zero never ends, a socket cannot be read at all: each of them
// hung or fed a reader until it ran out of memory. So a file is looked at
// before it is opened, opened without waiting (O_NONBLOCK), and only then
// judged by what the opened descriptor is (fstat): its name may have come to
// stand for something else in between. Every reader of a file goes through
// here, so that each refuses the same things in the same words.
#ifndef ISOBOX_LEVELIO_READFILE_H
#define ISOBOX_LEVELIO_READFILE_H

#include <cstddef>
#include <fstream>
#include <string>

// Why a file was not read.
struct InputProblem {
  // The errno of the step that failed (ENOENT: there is no such file,
  // EISDIR: a directory, EFBIG: more than the reader takes); 0 when `kind`
  // says what is wrong.
  int error = 0;
  // What stands where a regular file belongs: "a FIFO", "a character
  // device", "a block device" or "a socket"; null for the others.
  const char *kind = nullptr;
  // Whether the file was opened and a read of it failed.
  bool whileReading = false;
  bool none() const { return error == 0 && kind == nullptr; }
  // What follows "cannot read FILE: ", as one clause: "No such file or
  // directory", "it is a FIFO, not a regular file".
  std::string text() const;
};

// What a reader takes for a file.
enum InputKinds {
  // The game's files: a regular file and nothing else.
  regularFilesOnly,
  // The level tool's inputs: also a pipe (a FIFO), and whatever the tool
  // was given as its standard input (/dev/stdin, a terminal among them),
  // which it reads as a shell user expects. A FIFO other than standard
  // input is opened as before, waiting for its writer as "cat" would.
  filesPipesAndStandardInput,
};

// The file at `path`, opened for reading in blocking mode: its descriptor,
// which the caller closes, or -1 with `problem` set.
int openInputFile(const std::string &path, InputKinds kinds, InputProblem *problem);

// A stream on the regular file at `path`, for the readers that seek in it.
// False with `problem` set, the stream closed.
bool openInputStream(std::ifstream &stream, const std::string &path, InputProblem *problem);

// Reads the file from its start: all of it when it holds at most `most`
// bytes, else its first `most` + 1, so that the caller sees that there is
// more. False with `problem` set.
bool readFileUpTo(const std::string &path, InputKinds kinds, size_t most, std::string *bytes,
                   InputProblem *problem);

// Appends to `bytes` what the descriptor still holds, until `bytes` has
// `most` bytes in all. False, with `error` set, when a read failed.
bool readFrom(int fd, size_t most, std::string *bytes, int *error);

// Reads the whole of a regular file of at most `largest` bytes; a larger
// one is the problem EFBIG (none of the game's own files is near it).
bool readWholeFile(const std::string &path, size_t largest, std::string *text, InputProblem *problem);

#endif
