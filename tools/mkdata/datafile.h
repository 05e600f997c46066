// A writer for Allegro 4's datafile format, unpacked form: the magic numbers,
// the object count, and for every object its NAME property, type, sizes and
// data, all numbers big-endian.
#ifndef ISOBOX_MKDATA_DATAFILE_H
#define ISOBOX_MKDATA_DATAFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace mkdata {

struct DatObject {
  std::string name;
  uint32_t type = 0;  // four characters, as DAT_ID builds them
  std::vector<uint8_t> data;
};

constexpr uint32_t datId(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t kDatBitmap = datId('B', 'M', 'P', ' ');
constexpr uint32_t kDatFont = datId('F', 'O', 'N', 'T');
constexpr uint32_t kDatData = datId('D', 'A', 'T', 'A');
constexpr uint32_t kDatSample = datId('S', 'A', 'M', 'P');

// A 24-bit BITMAP object's data: depth, width, height, then R, G, B of
// every pixel, rows from the top.
std::vector<uint8_t> bitmapObjectData(const Image& img);

DatObject bitmapObject(const std::string& name, const Image& img);

// A SAMPLE object: 16 bits, mono, at `rate` Hz. The library keeps sample
// points unsigned (silence is 0x8000), low byte first.
DatObject sampleObject(const std::string& name, const std::vector<int16_t>& pcm, int rate);

// The bytes of a whole datafile holding `objects` in this order.
std::vector<uint8_t> datafileBytes(const std::vector<DatObject>& objects);

}  // namespace mkdata

#endif
