// What a program prints as its result goes to standard output, and a write
// that did not get there (a full disk, /dev/full, a closed pipe whose
// SIGPIPE is ignored) must not end in success. The C library keeps only
// that some write failed, not why, and a large write that fails leaves
// nothing behind for the last flush to fail on again: so every write of a
// result goes through here and the first failure's reason is kept, and
// the stream is flushed and closed, checked, at the very end.
#ifndef ISOBOX_SHELL_STANDARDOUTPUT_H
#define ISOBOX_SHELL_STANDARDOUTPUT_H

#include <string>

// printf and fwrite onto standard output.
void printOut(const char *format, ...) __attribute__((format(printf, 1, 2)));
void writeOut(const std::string &bytes);
// Sends what is buffered on its way, before a message on standard error
// that must come after it.
void flushOut();

// The program's exit status once standard output has been flushed and
// closed: `status` when all that was printed was written, else 1, after
// one line "PROGRAM: standard output: cannot be written: REASON" on
// standard error. Nothing may be printed afterwards. A standard output
// that was closed when the program started counts as written when
// nothing was printed on it.
int finishOut(const char *program, int status);

#endif
