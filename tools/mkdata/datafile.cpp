/*
 * Serialises pictures, sound samples and raw data into datafile bytes. The object makers build
 * each payload with its own small header, and datafileBytes then wraps finished payloads with
 * their names, types and sizes. Both layers write their numbers through the big-endian helpers.
 */
#include "datafile.h"

namespace mkdata {
namespace {

void put16(std::vector<uint8_t>& d, int v) {
  d.push_back(uint8_t(v >> 8));
  d.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& d, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) d.push_back(uint8_t(v >> s));
}

constexpr uint32_t kNoPackMagic = 0x736C682Eu;  // F_NOPACK_MAGIC
constexpr uint32_t kDatMagic = datId('A', 'L', 'L', '.');
constexpr uint32_t kProp = datId('p', 'r', 'o', 'p');
constexpr uint32_t kName = datId('N', 'A', 'M', 'E');

}  // namespace

std::vector<uint8_t> bitmapObjectData(const Image& img) {
  std::vector<uint8_t> d;
  d.reserve(6 + size_t(img.w) * img.h * 3);
  put16(d, 24);
  put16(d, img.w);
  put16(d, img.h);
  for (const Rgb& c : img.px) {
    d.push_back(uint8_t(c.r));
    d.push_back(uint8_t(c.g));
    d.push_back(uint8_t(c.b));
  }
  return d;
}

DatObject bitmapObject(const std::string& name, const Image& img) {
  return DatObject{name, kDatBitmap, bitmapObjectData(img)};
}

DatObject sampleObject(const std::string& name, const std::vector<int16_t>& pcm, int rate) {
  std::vector<uint8_t> d;
  d.reserve(8 + pcm.size() * 2);
  put16(d, 16);
  put16(d, rate);
  put32(d, uint32_t(pcm.size()));
  for (int16_t v : pcm) {
    // Adding 32768 in int moves the signed range onto the unsigned one: -32768 becomes 0, 0
    // becomes 0x8000 and 32767 becomes 0xFFFF.
    const uint16_t u = uint16_t(int(v) + 32768);
    d.push_back(uint8_t(u));
    d.push_back(uint8_t(u >> 8));
  }
  return DatObject{name, kDatSample, d};
}

// The file starts with 12 bytes, and each object takes 24 more plus its name and data. A 32 x 36
// bitmap named box has 6 + 3456 data bytes, so alone it gives 12 + 24 + 3 + 3462 = 3501.
std::vector<uint8_t> datafileBytes(const std::vector<DatObject>& objects) {
  std::vector<uint8_t> d;
  put32(d, kNoPackMagic);
  put32(d, kDatMagic);
  put32(d, uint32_t(objects.size()));
  for (const DatObject& o : objects) {
    put32(d, kProp);
    put32(d, kName);
    put32(d, uint32_t(o.name.size()));
    d.insert(d.end(), o.name.begin(), o.name.end());
    put32(d, o.type);
    put32(d, uint32_t(o.data.size()));  // size in the file
    put32(d, uint32_t(o.data.size()));  // unpacked size: positive, not compressed
    d.insert(d.end(), o.data.begin(), o.data.end());
  }
  return d;
}

}  // namespace mkdata
