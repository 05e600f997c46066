/*
 * Builds the bytes of an Allegro datafile by appending to one vector from front to back.
 * bitmapObject wraps an image as an object, and datafileBytes writes the header and then each
 * object behind its name, type and sizes.
 */
#include "datafile.h"

namespace mkdata {
namespace {

// Keeps the low 16 bits only: 640 is 0x0280 and goes out as 0x02, 0x80.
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
  // Three 16-bit fields make the 6, so a 32 x 36 tile takes 6 + 3456 = 3462 bytes.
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
