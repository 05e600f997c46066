// The game's data files, checked before the library reads them. Allegro's
// datafile loader believes every count and size it meets: a file cut short
// crashes it, or hands back objects of their declared size that the file
// never filled. So the whole file is read into memory, its structure is
// walked down to the bytes of every bitmap, font, sample and MIDI object,
// and only then is the library given exactly those bytes to load.
#ifndef ISOBOX_SHELL_DATACHECK_H
#define ISOBOX_SHELL_DATACHECK_H

#include <allegro.h>

#include <cstddef>
#include <string>
#include <vector>

// Larger files (and compressed files that unpack to more) are refused
// before anything else is looked at: the game's own are tens of kilobytes.
extern const size_t maxDatafileBytes;

// Nested datafiles deeper than this are refused.
extern const int maxDatafileNesting;

struct DatafileCheck {
  // Empty when the file is sound; otherwise one line saying what is wrong
  // and at which byte (of the unpacked data, for a compressed file).
  std::string fault;
  // When sound: the file as the library is to read it, always in the
  // uncompressed form ("slh." first), so that what was checked is what is
  // loaded.
  std::vector<unsigned char> plain;
  bool ok() const { return fault.empty(); }
};

// Checks the bytes of a whole datafile as it lies on disk: an uncompressed
// one ("slh." and "ALL."), or one compressed as a whole ("slh!"), which is
// unpacked in memory (unpackLzss) and then checked.
DatafileCheck checkDatafile(std::vector<unsigned char> file);

// The LZSS stream after the four-byte "slh!" magic of `file`, unpacked as
// the library unpacks it (a ring of 4096 bytes, the first byte written at
// 4078, a flags byte before every eight tokens, a set bit a literal byte,
// a clear one two bytes naming 3 to 18 bytes of the ring to repeat). A
// reference to ring bytes that the library leaves uncleared and that the
// stream has not written yet is a fault, and so is unpacking to more than
// maxDatafileBytes: then the result is empty and `fault` says why.
std::vector<unsigned char> unpackLzss(const std::vector<unsigned char> &file, std::string &fault);

// The library's loader run over `plain` as checkDatafile leaves it, from
// memory. Null, with `fault` set, when the bytes cannot be handed over or
// the library refuses them.
DATAFILE *loadDatafileBytes(const std::vector<unsigned char> &plain, std::string &fault);

// Reads the datafile at `path`, checks it and loads exactly the checked
// bytes. Null, with `fault` set ("the file cannot be opened", "truncated:
// ...", ...), when any of it fails.
DATAFILE *loadCheckedDatafile(const char *path, std::string &fault);

#endif
