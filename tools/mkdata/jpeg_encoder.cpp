/*
 * Turns an Image into a complete JPEG byte stream. encodeJpeg scales the quantisation tables,
 * writes the header segments, then walks the picture in 16 x 16 units, handing 8 x 8 blocks of
 * level-shifted samples to encodeBlock. That transforms, quantises and Huffman-codes each block
 * through one BitWriter, which appends to the same vector as the headers. The tables written in
 * the headers must be the ones used for coding, since a decoder has nothing else to go by.
 */
#include "jpeg_encoder.h"

#include <algorithm>
#include <cmath>

namespace mkdata {
namespace {

const int kZigzag[64] = {  // zigzag position -> natural position
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Example tables of the standard (Annex K), natural order.
const int kLumaQ[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChromaQ[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry i of a Bits array is the number of codes that are i + 1 bits long; the matching Vals array
// lists the symbols in order of code length. The counts must add up to the length of Vals, 12 here
// and 162 for the AC tables.
const uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumaVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Code lookup by symbol. It keeps the bits and vals pointers for writeDht, so those arrays must
// outlive it. Symbols not in vals keep length 0, and put would then write nothing for them.
struct HuffTable {
  const uint8_t* bits;
  const uint8_t* vals;
  int count;
  uint16_t code[256] = {};
  uint8_t len[256] = {};

  HuffTable(const uint8_t* b, const uint8_t* v) : bits(b), vals(v), count(0) {
    for (int i = 0; i < 16; ++i) count += b[i];
    int k = 0, c = 0;
    // Canonical codes: count up within one length, double when moving to the next. For
    // kDcLumaBits, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110.
    for (int l = 1; l <= 16; ++l) {
      for (int i = 0; i < b[l - 1]; ++i, ++k) {
        code[v[k]] = uint16_t(c++);
        len[v[k]] = uint8_t(l);
      }
      c <<= 1;
    }
  }
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Writes the low n bits, highest first; anything above them is ignored, and n = 0 writes
  // nothing.
  void put(uint32_t bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((bits >> i) & 1u);
      if (++count_ == 8) emit();
    }
  }
  void flush() {  // pads the last byte with one bits
    while (count_ != 0) put(1, 1);
  }

 private:
  void emit() {
    out_.push_back(uint8_t(acc_));
    // Inside the scan an FF byte must be followed by 00, or a decoder would read it as the start
    // of a marker.
    if (acc_ == 0xFF) out_.push_back(0);
    acc_ = 0;
    count_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// Orthonormal DCT basis scaled by 2^13 and rounded: the only use of
// floating point, and far from any rounding boundary.
struct DctBasis {
  int64_t a[8][8];
  DctBasis() {
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) {
        const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
        a[u][x] = std::llround(8192.0 * 0.5 * cu * std::cos((2 * x + 1) * u * pi / 16.0));
      }
  }
};

// Two passes of the one-dimensional transform: columns into tmp, then rows. In the result u is the
// vertical and v the horizontal frequency. A flat block of 100 gives 800 at position 0 and zeros
// elsewhere. The sums need 64 bits: that 800 is about 5.4e10 before the final shift.
void fdct(const int in[64], int out[64]) {
  static const DctBasis basis;
  int64_t tmp[64];
  for (int u = 0; u < 8; ++u)  // rows of A times the block
    for (int x = 0; x < 8; ++x) {
      int64_t s = 0;
      for (int y = 0; y < 8; ++y) s += basis.a[u][y] * in[y * 8 + x];
      tmp[u * 8 + x] = s;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      int64_t s = 0;
      for (int x = 0; x < 8; ++x) s += tmp[u * 8 + x] * basis.a[v][x];
      // s carries 2^26; round to the nearest integer, halves away from zero.
      const int64_t half = int64_t(1) << 25;
      out[u * 8 + v] = int(s >= 0 ? (s + half) >> 26 : -((-s + half) >> 26));
    }
}

// Quality 50 leaves the base table as it is. At 75 the scale is 50, so 16 becomes (800 + 50) / 100
// = 8; at 25 it is 200 and 16 becomes 32. At 100 the scale is 0 and the lower clamp makes every
// entry 1, which keeps the division in encodeBlock valid; the upper clamp keeps entries within a
// byte.
void scaleTable(const int base[64], int quality, int out[64]) {
  quality = std::clamp(quality, 1, 100);
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i) out[i] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
}

// Bits needed for the absolute value: 0 gives 0, while 5 and -5 both give 3.
int magnitudeBits(int v) {
  int a = v < 0 ? -v : v, n = 0;
  while (a) { ++n; a >>= 1; }
  return n;
}

// Codes one block. pred is the previous quantised DC value of the same component and is updated
// here, so blocks must be passed in the order they appear in the scan.
void encodeBlock(BitWriter& bw, const int samples[64], const int q[64], int& pred, const HuffTable& dc,
                 const HuffTable& ac) {
  int coef[64];
  fdct(samples, coef);
  int zz[64];
  for (int i = 0; i < 64; ++i) {
    const int c = coef[kZigzag[i]], d = q[kZigzag[i]];
    // Rounds to the nearest multiple, halves away from zero and alike for both signs: -25 with a
    // step of 10 gives -3.
    zz[i] = c >= 0 ? (c + d / 2) / d : -((-c + d / 2) / d);
  }
  const int diff = zz[0] - pred;
  pred = zz[0];
  int n = magnitudeBits(diff);
  bw.put(dc.code[n], dc.len[n]);
  // A negative value is sent as value + 2^n - 1, so its first bit is 0 where a positive one has 1.
  // With n = 2, -3 is sent as 00, -2 as 01, 2 as 10 and 3 as 11.
  if (n) bw.put(uint32_t(diff < 0 ? diff + (1 << n) - 1 : diff), n);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    if (zz[k] == 0) { ++run; continue; }
    // A symbol has four bits for the run, so longer runs first use F0, which stands for 16 zeros.
    // Eighteen zeros and then a 5 become F0, symbol 23 hex and the bits 101.
    while (run > 15) { bw.put(ac.code[0xF0], ac.len[0xF0]); run -= 16; }
    n = magnitudeBits(zz[k]);
    const int sym = (run << 4) | n;
    bw.put(ac.code[sym], ac.len[sym]);
    bw.put(uint32_t(zz[k] < 0 ? zz[k] + (1 << n) - 1 : zz[k]), n);
    run = 0;
  }
  // Zeros up to the end of the block take this single end-of-block code. It is left out when the
  // last coefficient is nonzero, as the block is then already full.
  if (run) bw.put(ac.code[0x00], ac.len[0x00]);
}

void put16(std::vector<uint8_t>& o, int v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}

void marker(std::vector<uint8_t>& o, uint8_t code) {
  o.push_back(0xFF);
  o.push_back(code);
}

void writeDht(std::vector<uint8_t>& o, int cls, int id, const HuffTable& t) {
  marker(o, 0xC4);
  // A segment length counts its own two bytes but not the marker: 31 for a DC table, 181 for an AC
  // table.
  put16(o, 2 + 1 + 16 + t.count);
  o.push_back(uint8_t((cls << 4) | id));
  o.insert(o.end(), t.bits, t.bits + 16);
  o.insert(o.end(), t.vals, t.vals + t.count);
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const Image& img, int quality) {
  int ql[64], qc[64];
  scaleTable(kLumaQ, quality, ql);
  scaleTable(kChromaQ, quality, qc);
  const HuffTable dcL(kDcLumaBits, kDcVals), dcC(kDcChromaBits, kDcVals);
  const HuffTable acL(kAcLumaBits, kAcLumaVals), acC(kAcChromaBits, kAcChromaVals);

  std::vector<uint8_t> o;
  marker(o, 0xD8);  // SOI
  marker(o, 0xE0);  // APP0, JFIF 1.01, no units, 1:1, no thumbnail
  put16(o, 16);
  o.insert(o.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0});
  put16(o, 1);
  put16(o, 1);
  o.push_back(0);
  o.push_back(0);
  for (int t = 0; t < 2; ++t) {  // DQT, 8-bit tables in zigzag order
    marker(o, 0xDB);
    put16(o, 2 + 65);
    o.push_back(uint8_t(t));
    const int* q = t == 0 ? ql : qc;
    for (int i = 0; i < 64; ++i) o.push_back(uint8_t(q[kZigzag[i]]));
  }
  marker(o, 0xC0);  // SOF0
  put16(o, 8 + 3 * 3);
  o.push_back(8);
  put16(o, img.h);
  put16(o, img.w);
  o.push_back(3);
  // Three bytes per component: id, sampling factors, quantisation table. Y is 2 x 2 with table 0;
  // Cb and Cr are 1 x 1 with table 1. The block order in the scan below depends on these factors.
  o.insert(o.end(), {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  writeDht(o, 0, 0, dcL);
  writeDht(o, 1, 0, acL);
  writeDht(o, 0, 1, dcC);
  writeDht(o, 1, 1, acC);
  marker(o, 0xDA);  // SOS
  put16(o, 6 + 2 * 3);
  o.push_back(3);
  o.insert(o.end(), {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

  // Colour conversion as in JFIF, in 16-bit fixed point. Pixels beyond the
  // picture repeat its last column and row.
  auto sample = [&](int x, int y) { return img.at(std::min(x, img.w - 1), std::min(y, img.h - 1)); };
  // The luma weights add up to 65536, so white stays 255. The chroma weights add up to 0, so every
  // grey gives exactly 128.
  auto lumaOf = [](Rgb c) { return (19595 * c.r + 38470 * c.g + 7471 * c.b + 32768) >> 16; };
  auto cbOf = [](Rgb c) { return ((-11059 * c.r - 21709 * c.g + 32768 * c.b + 32768) >> 16) + 128; };
  auto crOf = [](Rgb c) { return ((32768 * c.r - 27439 * c.g - 5329 * c.b + 32768) >> 16) + 128; };

  BitWriter bw(o);
  // One predictor per component, carried through the whole scan because there are no restart
  // markers.
  int predY = 0, predCb = 0, predCr = 0;
  int block[64];
  for (int my = 0; my < img.h; my += 16)
    for (int mx = 0; mx < img.w; mx += 16) {
      // Four luma blocks, left to right and then top to bottom: b = 2 is the lower left one. Cb
      // and Cr follow, each covering the whole 16 x 16 area.
      for (int b = 0; b < 4; ++b) {
        const int bx = mx + (b & 1) * 8, by = my + (b >> 1) * 8;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) block[y * 8 + x] = lumaOf(sample(bx + x, by + y)) - 128;
        encodeBlock(bw, block, ql, predY, dcL, acL);
      }
      for (int comp = 0; comp < 2; ++comp) {
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            int sum = 0;
            for (int k = 0; k < 4; ++k) {
              const Rgb c = sample(mx + 2 * x + (k & 1), my + 2 * y + (k >> 1));
              sum += comp == 0 ? cbOf(c) : crOf(c);
            }
            // Mean of a 2 x 2 group of converted pixels, rounded, then shifted to be centred on
            // zero like the luma samples.
            block[y * 8 + x] = ((sum + 2) >> 2) - 128;
          }
        encodeBlock(bw, block, qc, comp == 0 ? predCb : predCr, dcC, acC);
      }
    }
  // Must come before the end marker, which goes straight into the vector and would otherwise
  // overtake the bits still waiting in the writer.
  bw.flush();
  marker(o, 0xD9);  // EOI
  return o;
}

}  // namespace mkdata
