// Baseline JPEG decoder.
//
// Two scan decoders share the header parser, the IDCT and the colour
// formulas: the plain one (next_bit, huffman_decode, decode_block,
// putpixel_lc) reads one bit at a time and draws one pixel at a time; the fast
// one, used by load_memory_jpg, keeps a 64-bit bit buffer, looks short codes
// up in a table and writes whole rows straight into the bitmap. Both give the
// same pixels for every input, corrupt or not; the tests and the fuzzer hold
// them to that.
#include "jpeg/jpeg.h"

#include <allegro/internal/aintern.h>

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define JPEG_HAVE_AVX2 1
#endif

const int jpeg_zigzag[64] = {
    0,  1,  5,  6,  14, 15, 27, 28,  //
    2,  4,  7,  13, 16, 26, 29, 42,  //
    3,  8,  12, 17, 25, 30, 41, 43,  //
    9,  11, 18, 24, 31, 40, 44, 53,  //
    10, 19, 23, 32, 39, 45, 52, 54,  //
    20, 22, 33, 38, 46, 51, 55, 60,  //
    21, 34, 37, 47, 50, 56, 59, 61,  //
    35, 36, 48, 49, 57, 58, 62, 63,
};

#if defined(__GNUC__)
#define JPEG_ALWAYS __attribute__((always_inline))
#else
#define JPEG_ALWAYS
#endif
#define JPEG_HOT inline JPEG_ALWAYS

namespace {

// Headers must be found within this many bytes of the start.
const size_t HEADER_SEARCH_LIMIT = 10000;

// Zigzag position -> natural position.
struct natural_order_table {
  int at[64];
  natural_order_table() {
    for (int i = 0; i < 64; ++i) at[jpeg_zigzag[i]] = i;
  }
};
const natural_order_table natural_of;

// ---- bounded access to the data -------------------------------------------

size_t offset_of(const jpeg_context *ctx, const unsigned char *p) {
  return static_cast<size_t>(p - ctx->data_start);
}

// True when n bytes starting at p lie inside the data.
bool have(const jpeg_context *ctx, const unsigned char *p, size_t n) {
  if (ctx->data_length == JPEG_UNBOUNDED) return true;
  size_t off = offset_of(ctx, p);
  return off <= ctx->data_length && ctx->data_length - off >= n;
}

// Moves pos forward by n, but never past the end of the data.
void advance(jpeg_context *ctx, size_t n) {
  if (ctx->data_length == JPEG_UNBOUNDED) {
    ctx->pos += n;
    return;
  }
  size_t off = offset_of(ctx, ctx->pos);
  if (off >= ctx->data_length || ctx->data_length - off <= n)
    ctx->pos = ctx->data_start + ctx->data_length;
  else
    ctx->pos += n;
}

// The byte at pos, or 0 once the data has ended.
int byte_at_pos(const jpeg_context *ctx) {
  return have(ctx, ctx->pos, 1) ? *ctx->pos : 0;
}

int read16(const unsigned char *p) { return (p[0] << 8) | p[1]; }

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- the fixed-point IDCT -------------------------------------------------
// The arithmetic is 32-bit and, on corrupt data, overflows. It is done in
// unsigned (wrapping) arithmetic with arithmetic right shifts, which is what
// 32-bit two's complement hardware does, without undefined behaviour.

inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }

inline void idct_1d(const uint32_t in[8], uint32_t out[8]) {
  // Even part.
  uint32_t z1 = (in[2] + in[6]) * 4433u;
  uint32_t t2 = z1 - in[6] * 15137u;
  uint32_t t3 = z1 + in[2] * 6270u;
  uint32_t t0 = (in[0] + in[4]) << 13;
  uint32_t t1 = (in[0] - in[4]) << 13;
  uint32_t e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
  // Odd part.
  uint32_t a = in[7], b = in[5], c = in[3], d = in[1];
  uint32_t z5 = (a + b + c + d) * 9633u;
  uint32_t za = (a + d) * static_cast<uint32_t>(-7373);
  uint32_t zb = (b + c) * static_cast<uint32_t>(-20995);
  uint32_t zc = (a + c) * static_cast<uint32_t>(-16069) + z5;
  uint32_t zd = (b + d) * static_cast<uint32_t>(-3196) + z5;
  uint32_t p0 = a * 2446u + za + zc;
  uint32_t p1 = b * 16819u + zb + zd;
  uint32_t p2 = c * 25172u + zb + zc;
  uint32_t p3 = d * 12299u + za + zd;
  out[0] = e0 + p3;
  out[7] = e0 - p3;
  out[1] = e1 + p2;
  out[6] = e1 - p2;
  out[2] = e2 + p1;
  out[5] = e2 - p1;
  out[3] = e3 + p0;
  out[4] = e3 - p0;
}

// The value of every sample of a block whose only non-zero coefficient is
// the DC value dc, as do_idct computes it.
inline int dc_only_sample(int dc, int q) {
  uint32_t w = (static_cast<uint32_t>(dc) * static_cast<uint32_t>(q)) << 2;
  return sar((w << 13) + 131072u, 18) + 128;
}

void damage_block(int *block) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) block[r * 8 + c] = (r == c || r + c == 7) ? 255 : 0;
}

inline int add_wrapping(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// ---- colour -----------------------------------------------------------------
// Kept in one place so the fast path cannot drift from putpixel_lc.

inline double cr_to_r(int Cr) { return 1.402 * (Cr - 128); }
inline double cb_to_g(int Cb) { return 0.34414 * (Cb - 128); }
inline double cr_to_g(int Cr) { return 0.71414 * (Cr - 128); }
inline double cb_to_b(int Cb) { return 1.772 * (Cb - 128); }

inline void ycc_to_rgb(int Y, double crr, double cbg, double crg, double cbb, int *r, int *g,
                       int *b) {
  *r = clamp255(static_cast<int>(Y + crr));
  *g = clamp255(static_cast<int>(Y - cbg - crg));
  *b = clamp255(static_cast<int>(Y + cbb));
}

// ---- header parsing, shared by both decoders --------------------------------

struct scan_layout {
  int luma;     // luminance blocks per MCU
  int colour;   // 1 for Y, Cb, Cr; 0 for greyscale
  int mcu_w, mcu_h;
};

// Runs the header search. Returns false when the data is no JPEG we decode.
bool parse_headers(jpeg_context *ctx, const unsigned char *data, size_t length,
                   scan_layout *layout) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->data_start = data;
  ctx->pos = data;
  ctx->data_length = length;

  do {
    if (!have(ctx, ctx->pos, 1)) return false;
    int b = *ctx->pos++;
    if (b != 0xFF) continue;
    if (!have(ctx, ctx->pos, 1)) return false;
    switch (*ctx->pos) {
      case 0xC0:
      case 0xC1:
        ctx->markers |= JPEG_M_SOF;
        if (read_sof0(ctx) != 0) return false;
        break;
      case 0xC4:
        ctx->markers |= JPEG_M_DHT;
        if (read_dht(ctx) != 0) return false;
        break;
      case 0xD8:
        ctx->markers |= JPEG_M_SOI;
        ++ctx->pos;
        break;
      case 0xDA:
        ctx->markers |= JPEG_M_SOS;
        if (read_sos(ctx) != 0) return false;
        break;
      case 0xDB:
        ctx->markers |= JPEG_M_DQT;
        if (read_dqt(ctx) != 0) return false;
        break;
      case 0xDD:
        ctx->markers |= JPEG_M_DRI;
        if (!have(ctx, ctx->pos, 5)) return false;
        ctx->restart_interval = read16(ctx->pos + 3);
        ctx->pos += 5;
        break;
      case 0xE0:
        ctx->markers |= JPEG_M_APP0;
        if (read_app0(ctx) != 0) return false;
        break;
      case 0xFE: {
        if (!have(ctx, ctx->pos, 3)) return false;
        size_t skip = 1 + static_cast<size_t>(read16(ctx->pos + 1));
        if (!have(ctx, ctx->pos, skip)) return false;
        ctx->pos += skip;
        break;
      }
      default:
        return false;
    }
  } while (!(ctx->markers & JPEG_M_SOS) && offset_of(ctx, ctx->pos) <= HEADER_SEARCH_LIMIT);

  if ((ctx->markers & JPEG_M_NEEDED) != JPEG_M_NEEDED) return false;

  if (ctx->scan_components == 3) {
    // Only the layouts the scan loop draws correctly; anything else would come
    // out as a scrambled picture.
    switch (ctx->luma_sampling) {
      case 0x11: *layout = {1, 1, 8, 8}; break;
      case 0x21: *layout = {2, 1, 16, 8}; break;
      case 0x22: *layout = {4, 1, 16, 16}; break;
      default: return false;
    }
    if (ctx->chroma_sampling != 0x11) return false;
  } else {
    *layout = {1, 0, 8, 8};
  }

  // create_bitmap_ex computes the size in an int; so does the depth conversion
  // at up to 4 bytes a pixel.
  uint64_t pixels = static_cast<uint64_t>(ctx->image_width) * ctx->image_height;
  if (pixels * 4 > static_cast<uint64_t>(INT_MAX)) return false;

  if (length != JPEG_UNBOUNDED) {
    // Every block takes at least two bits (a DC code and an EOB code). Data too
    // short for that cannot be this frame's scan; refusing it also keeps a few
    // bytes from asking for a huge picture decoded out of nothing.
    uint64_t mcus = static_cast<uint64_t>((ctx->image_width + layout->mcu_w - 1) / layout->mcu_w) *
                    ((ctx->image_height + layout->mcu_h - 1) / layout->mcu_h);
    uint64_t blocks = mcus * (layout->luma + 2 * layout->colour);
    uint64_t scan_bytes = length - offset_of(ctx, ctx->pos);
    if (blocks > 4 * scan_bytes) return false;
  }
  return true;
}

// ---- the fast scan decoder ---------------------------------------------------

// Bit reader with the same byte semantics as next_bit: the byte after every
// 0xFF is skipped, whatever it is, and bytes past the end read as zero.
struct bit_reader {
  const unsigned char *data;
  size_t len;       // end of readable data
  size_t p;         // next raw byte to load
  uint64_t buf;     // unread bits, most significant first; the rest zero
  int n;            // number of unread bits in buf
  unsigned loaded;  // bytes loaded so far
  size_t ring[8];   // raw offset each of the last 8 loaded bytes was taken from

  void fill() {
    // Eight bytes at once when none of them is 0xFF.
    if (len - p >= 8 && p < len) {
      uint64_t v;
      std::memcpy(&v, data + p, 8);
#if !defined(ALLEGRO_BIG_ENDIAN)
      v = __builtin_bswap64(v);
#endif
      uint64_t inv = ~v;
      if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
        int k = (64 - n) >> 3;
        int rest = 64 - n - 8 * k;
        buf |= ((v >> n) >> rest) << rest;
        for (int i = 0; i < k; ++i) ring[(loaded + i) & 7] = p + i;
        loaded += k;
        p += k;
        n += 8 * k;
        return;
      }
    }
    while (n <= 56) {
      unsigned b = 0;
      ring[loaded++ & 7] = p;
      if (p < len) {
        b = data[p++];
        if (b == 0xFF && p < len) ++p;
      }
      buf |= static_cast<uint64_t>(b) << (56 - n);
      n += 8;
    }
  }
  // Same effect as the restart step of the plain decoder: drop the rest of the
  // current byte, skip the two marker bytes, read on from there.
  void restart() {
    size_t first = (n >= 8) ? ring[(loaded - static_cast<unsigned>(n / 8)) & 7] : p;
    p = (len - first <= 2 || first >= len) ? len : first + 2;
    buf = 0;
    n = 0;
  }
};

struct fast_table {
  uint16_t lut[512];  // next 9 bits -> (length << 8) | value; 0 when longer or absent
  // For AC tables: next 9 bits -> (coefficient << 16) | (run << 8) | bits used,
  // when they hold a whole code and its value bits; 0 otherwise.
  int32_t ac[512];
  unsigned first_code[17];
  unsigned count[17];
  int index[17];
  const huffman_entry *entries;

  void build(const huffman_entry *table) {
    entries = table;
    std::memset(lut, 0, sizeof lut);
    for (int l = 0; l <= 16; ++l) count[l] = first_code[l] = 0, index[l] = 0;
    // read_dht fills a table by increasing length with consecutive codes.
    for (int i = 0; i < 256; ++i) {
      const huffman_entry &e = table[i];
      if (e.length < 1 || e.length > 16) continue;
      if (count[e.length]++ == 0) {
        first_code[e.length] = static_cast<unsigned>(e.code);
        index[e.length] = i;
      }
      if (e.length <= 9 && e.code < (1 << e.length)) {
        int shift = 9 - e.length;
        for (int j = e.code << shift; j < (e.code + 1) << shift; ++j)
          lut[j] = static_cast<uint16_t>((e.length << 8) | (e.value & 0xFF));
      }
    }
    for (int j = 0; j < 512; ++j) {
      ac[j] = 0;
      unsigned e = lut[j];
      if (!e) continue;
      int len = static_cast<int>(e >> 8), sym = static_cast<int>(e & 0xFF);
      int size = sym & 15;
      if (size == 0 || len + size > 9) continue;
      int v = (j >> (9 - len - size)) & ((1 << size) - 1);
      if (v < (1 << (size - 1))) v = v - (1 << size) + 1;
      ac[j] = static_cast<int32_t>((static_cast<uint32_t>(v) << 16) |
                                   (static_cast<uint32_t>(sym >> 4) << 8) |
                                   static_cast<uint32_t>(len + size));
    }
  }

  // buf holds at least 16 unread bits.
  int decode(uint64_t &buf, int &n) const {
    unsigned e = lut[buf >> 55];
    if (e) {
      buf <<= e >> 8;
      n -= static_cast<int>(e >> 8);
      return static_cast<int>(e & 0xFF);
    }
    unsigned bits = static_cast<unsigned>(buf >> 48);
    for (int l = 10; l <= 16; ++l) {
      unsigned code = bits >> (16 - l);
      unsigned k = code - first_code[l];
      if (k < count[l]) {
        buf <<= l;
        n -= l;
        return entries[index[l] + static_cast<int>(k)].value;
      }
    }
    buf <<= 16;
    n -= 16;
    return -1;
  }
};

#if defined(__SSE2__)
// do_idct on four columns (pass 1) or four rows (pass 2) at a time. SSE2 has
// no 32-bit multiply keeping the low half, so it is put together from two
// 32 x 32 -> 64 multiplies; the low 32 bits are the same for signed values.
JPEG_HOT __m128i mulk(__m128i a, const __m128i &k) {
  __m128i even = _mm_mul_epu32(a, k);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

JPEG_HOT __m128i mul32(__m128i a, __m128i b) {
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

JPEG_HOT void idct_1d_x4(const __m128i *in, __m128i *out) {
  const __m128i k4433 = _mm_set1_epi32(4433), k15137 = _mm_set1_epi32(15137),
                k6270 = _mm_set1_epi32(6270), k9633 = _mm_set1_epi32(9633),
                km7373 = _mm_set1_epi32(-7373), km20995 = _mm_set1_epi32(-20995),
                km16069 = _mm_set1_epi32(-16069), km3196 = _mm_set1_epi32(-3196),
                k2446 = _mm_set1_epi32(2446), k16819 = _mm_set1_epi32(16819),
                k25172 = _mm_set1_epi32(25172), k12299 = _mm_set1_epi32(12299);
  __m128i z1 = mulk(_mm_add_epi32(in[2], in[6]), k4433);
  __m128i t2 = _mm_sub_epi32(z1, mulk(in[6], k15137));
  __m128i t3 = _mm_add_epi32(z1, mulk(in[2], k6270));
  __m128i t0 = _mm_slli_epi32(_mm_add_epi32(in[0], in[4]), 13);
  __m128i t1 = _mm_slli_epi32(_mm_sub_epi32(in[0], in[4]), 13);
  __m128i e0 = _mm_add_epi32(t0, t3), e3 = _mm_sub_epi32(t0, t3);
  __m128i e1 = _mm_add_epi32(t1, t2), e2 = _mm_sub_epi32(t1, t2);
  __m128i a = in[7], b = in[5], c = in[3], d = in[1];
  __m128i z5 = mulk(_mm_add_epi32(_mm_add_epi32(a, b), _mm_add_epi32(c, d)), k9633);
  __m128i za = mulk(_mm_add_epi32(a, d), km7373);
  __m128i zb = mulk(_mm_add_epi32(b, c), km20995);
  __m128i zc = _mm_add_epi32(mulk(_mm_add_epi32(a, c), km16069), z5);
  __m128i zd = _mm_add_epi32(mulk(_mm_add_epi32(b, d), km3196), z5);
  __m128i p0 = _mm_add_epi32(mulk(a, k2446), _mm_add_epi32(za, zc));
  __m128i p1 = _mm_add_epi32(mulk(b, k16819), _mm_add_epi32(zb, zd));
  __m128i p2 = _mm_add_epi32(mulk(c, k25172), _mm_add_epi32(zb, zc));
  __m128i p3 = _mm_add_epi32(mulk(d, k12299), _mm_add_epi32(za, zd));
  out[0] = _mm_add_epi32(e0, p3);
  out[7] = _mm_sub_epi32(e0, p3);
  out[1] = _mm_add_epi32(e1, p2);
  out[6] = _mm_sub_epi32(e1, p2);
  out[2] = _mm_add_epi32(e2, p1);
  out[5] = _mm_sub_epi32(e2, p1);
  out[3] = _mm_add_epi32(e3, p0);
  out[4] = _mm_sub_epi32(e3, p0);
}

// idct_1d_x4 with in[4] to in[7] zero: the same sums with the zero terms
// left out.
JPEG_HOT void idct_1d_x4_half(const __m128i *in, __m128i *out) {
  const __m128i k4433 = _mm_set1_epi32(4433), k6270 = _mm_set1_epi32(6270),
                k9633 = _mm_set1_epi32(9633), km7373 = _mm_set1_epi32(-7373),
                km20995 = _mm_set1_epi32(-20995), km16069 = _mm_set1_epi32(-16069),
                km3196 = _mm_set1_epi32(-3196), k25172 = _mm_set1_epi32(25172),
                k12299 = _mm_set1_epi32(12299);
  __m128i z1 = mulk(in[2], k4433);
  __m128i t2 = z1;
  __m128i t3 = _mm_add_epi32(z1, mulk(in[2], k6270));
  __m128i t0 = _mm_slli_epi32(in[0], 13);
  __m128i e0 = _mm_add_epi32(t0, t3), e3 = _mm_sub_epi32(t0, t3);
  __m128i e1 = _mm_add_epi32(t0, t2), e2 = _mm_sub_epi32(t0, t2);
  __m128i c = in[3], d = in[1];
  __m128i z5 = mulk(_mm_add_epi32(c, d), k9633);
  __m128i za = mulk(d, km7373);
  __m128i zb = mulk(c, km20995);
  __m128i zc = _mm_add_epi32(mulk(c, km16069), z5);
  __m128i zd = _mm_add_epi32(mulk(d, km3196), z5);
  __m128i p0 = _mm_add_epi32(za, zc);
  __m128i p1 = _mm_add_epi32(zb, zd);
  __m128i p2 = _mm_add_epi32(mulk(c, k25172), _mm_add_epi32(zb, zc));
  __m128i p3 = _mm_add_epi32(mulk(d, k12299), _mm_add_epi32(za, zd));
  out[0] = _mm_add_epi32(e0, p3);
  out[7] = _mm_sub_epi32(e0, p3);
  out[1] = _mm_add_epi32(e1, p2);
  out[6] = _mm_sub_epi32(e1, p2);
  out[2] = _mm_add_epi32(e2, p1);
  out[5] = _mm_sub_epi32(e2, p1);
  out[3] = _mm_add_epi32(e3, p0);
  out[4] = _mm_sub_epi32(e3, p0);
}

JPEG_HOT void transpose4(__m128i &r0, __m128i &r1, __m128i &r2, __m128i &r3) {
  __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
  __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t1);
  r1 = _mm_unpackhi_epi64(t0, t1);
  r2 = _mm_unpacklo_epi64(t2, t3);
  r3 = _mm_unpackhi_epi64(t2, t3);
}

// m[r * 2 + h]: row r, columns 4h to 4h + 3. Transposes the 8 x 8 matrix.
JPEG_HOT void transpose8(__m128i *m) {
  __m128i a0 = m[0], a1 = m[2], a2 = m[4], a3 = m[6];      // rows 0-3, cols 0-3
  __m128i b0 = m[1], b1 = m[3], b2 = m[5], b3 = m[7];      // rows 0-3, cols 4-7
  __m128i c0 = m[8], c1 = m[10], c2 = m[12], c3 = m[14];   // rows 4-7, cols 0-3
  __m128i d0 = m[9], d1 = m[11], d2 = m[13], d3 = m[15];   // rows 4-7, cols 4-7
  transpose4(a0, a1, a2, a3);
  transpose4(b0, b1, b2, b3);
  transpose4(c0, c1, c2, c3);
  transpose4(d0, d1, d2, d3);
  m[0] = a0, m[2] = a1, m[4] = a2, m[6] = a3;
  m[1] = c0, m[3] = c1, m[5] = c2, m[7] = c3;
  m[8] = b0, m[10] = b1, m[12] = b2, m[14] = b3;
  m[9] = d0, m[11] = d1, m[13] = d2, m[15] = d3;
}

// Same results as do_idct, bit for bit, including the column shortcut.
// rows, cols: bit i set when row (column) i may hold a non-zero coefficient;
// the parts known to be zero are skipped, which changes nothing: a zero
// column gives zeros, and zero inputs add nothing to the sums.
void fast_idct(int *block, const int *quant, unsigned rows, unsigned cols) {
  __m128i m[16];
  const __m128i zero = _mm_setzero_si128();
  for (int h = 0; h < 2; ++h) {
    if (((cols >> (4 * h)) & 15) == 0) {
      for (int r = 0; r < 8; ++r) m[r * 2 + h] = zero;
      continue;
    }
    __m128i in[8], out[8];
    __m128i ac = zero;
    for (int r = 0; r < 8; ++r) {
      __m128i coef = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + r * 8 + h * 4));
      if (r) ac = _mm_or_si128(ac, coef);
      in[r] = mul32(coef, _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + r * 8 + h * 4)));
    }
    __m128i shortcut = _mm_cmpeq_epi32(ac, zero);
    __m128i dc = _mm_and_si128(shortcut, _mm_slli_epi32(in[0], 2));
    if (rows & 0xF0)
      idct_1d_x4(in, out);
    else
      idct_1d_x4_half(in, out);
    const __m128i round = _mm_set1_epi32(1024);
    for (int r = 0; r < 8; ++r) {
      __m128i v = _mm_srai_epi32(_mm_add_epi32(out[r], round), 11);
      m[r * 2 + h] = _mm_or_si128(dc, _mm_andnot_si128(shortcut, v));
    }
  }
  transpose8(m);
  const __m128i round = _mm_set1_epi32(131072), centre = _mm_set1_epi32(128);
  for (int g = 0; g < 2; ++g) {
    __m128i in[8], out[8];
    for (int j = 0; j < 8; ++j) in[j] = m[j * 2 + g];
    if (cols & 0xF0)
      idct_1d_x4(in, out);
    else
      idct_1d_x4_half(in, out);
    for (int j = 0; j < 8; ++j)
      m[j * 2 + g] = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(out[j], round), 18), centre);
  }
  transpose8(m);
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(block + r * 8 + h * 4), m[r * 2 + h]);
}
#else
void fast_idct(int *block, const int *quant, unsigned, unsigned) { do_idct(block, quant); }
#endif

#if defined(JPEG_HAVE_AVX2)
// do_idct with eight lanes: a whole row (pass 1) or column (pass 2) per
// vector. Compiled for AVX2 and only called where the processor has it.
#define JPEG_AVX2 __attribute__((target("avx2"), always_inline)) inline

JPEG_AVX2 void idct_1d_x8(const __m256i *in, __m256i *out) {
  __m256i z1 = _mm256_mullo_epi32(_mm256_add_epi32(in[2], in[6]), _mm256_set1_epi32(4433));
  __m256i t2 = _mm256_sub_epi32(z1, _mm256_mullo_epi32(in[6], _mm256_set1_epi32(15137)));
  __m256i t3 = _mm256_add_epi32(z1, _mm256_mullo_epi32(in[2], _mm256_set1_epi32(6270)));
  __m256i t0 = _mm256_slli_epi32(_mm256_add_epi32(in[0], in[4]), 13);
  __m256i t1 = _mm256_slli_epi32(_mm256_sub_epi32(in[0], in[4]), 13);
  __m256i e0 = _mm256_add_epi32(t0, t3), e3 = _mm256_sub_epi32(t0, t3);
  __m256i e1 = _mm256_add_epi32(t1, t2), e2 = _mm256_sub_epi32(t1, t2);
  __m256i a = in[7], b = in[5], c = in[3], d = in[1];
  __m256i z5 = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d)),
                                  _mm256_set1_epi32(9633));
  __m256i za = _mm256_mullo_epi32(_mm256_add_epi32(a, d), _mm256_set1_epi32(-7373));
  __m256i zb = _mm256_mullo_epi32(_mm256_add_epi32(b, c), _mm256_set1_epi32(-20995));
  __m256i zc = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_add_epi32(a, c), _mm256_set1_epi32(-16069)), z5);
  __m256i zd = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_add_epi32(b, d), _mm256_set1_epi32(-3196)), z5);
  __m256i p0 = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(2446)),
                                _mm256_add_epi32(za, zc));
  __m256i p1 = _mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(16819)),
                                _mm256_add_epi32(zb, zd));
  __m256i p2 = _mm256_add_epi32(_mm256_mullo_epi32(c, _mm256_set1_epi32(25172)),
                                _mm256_add_epi32(zb, zc));
  __m256i p3 = _mm256_add_epi32(_mm256_mullo_epi32(d, _mm256_set1_epi32(12299)),
                                _mm256_add_epi32(za, zd));
  out[0] = _mm256_add_epi32(e0, p3);
  out[7] = _mm256_sub_epi32(e0, p3);
  out[1] = _mm256_add_epi32(e1, p2);
  out[6] = _mm256_sub_epi32(e1, p2);
  out[2] = _mm256_add_epi32(e2, p1);
  out[5] = _mm256_sub_epi32(e2, p1);
  out[3] = _mm256_add_epi32(e3, p0);
  out[4] = _mm256_sub_epi32(e3, p0);
}

JPEG_AVX2 void transpose8x8(__m256i *r) {
  __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

__attribute__((target("avx2"))) void fast_idct_avx2(int *block, const int *quant, unsigned,
                                                    unsigned) {
  __m256i in[8], out[8];
  const __m256i zero = _mm256_setzero_si256();
  __m256i ac = zero;
  for (int r = 0; r < 8; ++r) {
    __m256i coef = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + r * 8));
    if (r) ac = _mm256_or_si256(ac, coef);
    in[r] = _mm256_mullo_epi32(coef,
                               _mm256_loadu_si256(reinterpret_cast<const __m256i *>(quant + r * 8)));
  }
  __m256i shortcut = _mm256_cmpeq_epi32(ac, zero);
  __m256i dc = _mm256_and_si256(shortcut, _mm256_slli_epi32(in[0], 2));
  idct_1d_x8(in, out);
  for (int r = 0; r < 8; ++r) {
    __m256i v = _mm256_srai_epi32(_mm256_add_epi32(out[r], _mm256_set1_epi32(1024)), 11);
    in[r] = _mm256_or_si256(dc, _mm256_andnot_si256(shortcut, v));
  }
  transpose8x8(in);
  idct_1d_x8(in, out);
  for (int j = 0; j < 8; ++j)
    out[j] = _mm256_add_epi32(
        _mm256_srai_epi32(_mm256_add_epi32(out[j], _mm256_set1_epi32(131072)), 18),
        _mm256_set1_epi32(128));
  transpose8x8(out);
  for (int r = 0; r < 8; ++r)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + r * 8), out[r]);
}
#endif

typedef void (*idct_fn)(int *block, const int *quant, unsigned rows, unsigned cols);

idct_fn pick_idct() {
#if defined(JPEG_HAVE_AVX2)
  if (__builtin_cpu_supports("avx2")) return fast_idct_avx2;
#endif
  return fast_idct;
}

inline int extend_bits(uint64_t &buf, int &n, int size) {
  if (size == 0) return 0;
  int v = static_cast<int>(buf >> (64 - size));
  buf <<= size;
  n -= size;
  return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

inline void zero_block(int *out) {
#if defined(__SSE2__)
  // Written out: as a loop the compiler turns it into a memset call, slower
  // for 256 bytes than these sixteen stores.
  const __m128i z = _mm_setzero_si128();
  __m128i *o = reinterpret_cast<__m128i *>(out);
  _mm_storeu_si128(o + 0, z), _mm_storeu_si128(o + 1, z), _mm_storeu_si128(o + 2, z);
  _mm_storeu_si128(o + 3, z), _mm_storeu_si128(o + 4, z), _mm_storeu_si128(o + 5, z);
  _mm_storeu_si128(o + 6, z), _mm_storeu_si128(o + 7, z), _mm_storeu_si128(o + 8, z);
  _mm_storeu_si128(o + 9, z), _mm_storeu_si128(o + 10, z), _mm_storeu_si128(o + 11, z);
  _mm_storeu_si128(o + 12, z), _mm_storeu_si128(o + 13, z), _mm_storeu_si128(o + 14, z);
  _mm_storeu_si128(o + 15, z);
#else
  for (int i = 0; i < 64; ++i) out[i] = 0;
#endif
}

// Decodes one block into 64 samples; the same result as decode_block.
inline void fast_block(bit_reader &br, const fast_table &dct, const fast_table &act,
                       const int *quant, int *prediction, int *out, idct_fn idct) {
  // The bit buffer lives in locals here, out of reach of the block stores.
  uint64_t buf = br.buf;
  int n = br.n;
  auto refill = [&]() JPEG_ALWAYS {
    if (n < 32) {
      br.buf = buf;
      br.n = n;
      br.fill();
      buf = br.buf;
      n = br.n;
    }
  };
  refill();
  int s = dct.decode(buf, n);
  *prediction = add_wrapping(*prediction, extend_bits(buf, n, s & 15));
  const int dc = *prediction;

  zero_block(out);
  out[0] = dc;
  bool ac = false;
  unsigned rows = 1, cols = 1;
  for (int k = 1; k <= 63;) {
    refill();
    int32_t f = act.ac[buf >> 55];
    if (f) {
      int used = f & 0xFF;
      buf <<= used;
      n -= used;
      k += (f >> 8) & 0xFF;
      if (k <= 63) {
        int at = natural_of.at[k];
        out[at] = f >> 16;
        rows |= 1u << (at >> 3);
        cols |= 1u << (at & 7);
        ac = true;
        ++k;
      }
      continue;
    }
    int r = act.decode(buf, n);
    if (r < 0) {
      damage_block(out);
      br.buf = buf;
      br.n = n;
      return;
    }
    int v = extend_bits(buf, n, r & 15);
    if (r == 0) break;
    if (r == 0xF0) {
      k += 16;
      continue;
    }
    k += r >> 4;
    if (k <= 63) {
      int at = natural_of.at[k];
      out[at] = v;
      if (v) {
        rows |= 1u << (at >> 3);
        cols |= 1u << (at & 7);
        ac = true;
      }
      ++k;
    }
  }
  br.buf = buf;
  br.n = n;
  if (!ac) {
    int v = dc_only_sample(dc, quant[0]);
    for (int i = 0; i < 64; ++i) out[i] = v;
    return;
  }
  idct(out, quant, rows, cols);
}

struct pixel_format {
  int rs, gs, bs;
  // With the channels on byte boundaries (as always at 24 bits), the byte
  // each one lands in; bytes is false otherwise.
  bool bytes;
  int ro, go, bo;
  pixel_format(int r, int g, int b) : rs(r), gs(g), bs(b) {
    bytes = r % 8 == 0 && g % 8 == 0 && b % 8 == 0 && r <= 16 && g <= 16 && b <= 16 &&
            r != g && g != b && r != b && r >= 0 && g >= 0 && b >= 0;
#if defined(ALLEGRO_BIG_ENDIAN)
    ro = 2 - r / 8, go = 2 - g / 8, bo = 2 - b / 8;
#else
    ro = r / 8, go = g / 8, bo = b / 8;
#endif
  }
  unsigned pack(int r, int g, int b) const {
    return (static_cast<unsigned>(r) << rs) | (static_cast<unsigned>(g) << gs) |
           (static_cast<unsigned>(b) << bs);
  }
};

inline void put3(unsigned char *p, unsigned c) { WRITE3BYTES(p, c); }

// Colour terms of one chroma sample, in integers where that is exact.
//
// R is clamp(trunc(Y + c)) with c = 1.402 * (Cr - 128) in doubles. Y + c is
// rounded once, with an error far below 1e-6 at these magnitudes. So when c
// is not within 1e-6 of an integer, the rounded sum lies on the same side of
// every integer as the exact one and the result is clamp(Y + floor(c)) (a
// negative sum clamps to 0 either way); when c is exactly an integer, so is
// the sum. The same holds for B, and for G with its two chroma terms taken
// together (two roundings, still far below 1e-6). Chroma values whose terms
// are near an integer without being one take the double formulas pixel by
// pixel; among the usual 0 to 255 only two (Cb, Cr) pairs do, for G.
struct chroma_terms {
  int r, g, b;
  bool exact;  // true: use the double formulas
};

// floor for the magnitudes met here (far inside int range).
inline int floor_int(double v) {
  int i = static_cast<int>(v);
  return i - (v < i);
}

// True when v is within 1e-6 of an integer without being one.
inline bool near_integer(double v, int fl) {
  double f = v - fl;
  return f != 0 && (f < 1e-6 || f > 1 - 1e-6);
}

// The chroma terms of chroma values 0 to 255, built once per decode.
struct colour_tables {
  int r[256], b[256];
  bool r_near[256], b_near[256];
  colour_tables() {
    for (int v = 0; v < 256; ++v) {
      double cr_r = cr_to_r(v), cb_b = cb_to_b(v);
      r[v] = floor_int(cr_r);
      b[v] = floor_int(cb_b);
      r_near[v] = near_integer(cr_r, r[v]);
      b_near[v] = near_integer(cb_b, b[v]);
    }
  }
};

inline chroma_terms make_terms(int Cb, int Cr, const colour_tables &tab) {
  chroma_terms t;
  if (static_cast<unsigned>(Cb) < 256 && static_cast<unsigned>(Cr) < 256) {
    t.r = tab.r[Cr];
    t.b = tab.b[Cb];
    // 0.34414 (Cb - 128) + 0.71414 (Cr - 128) is s / 50000 for the integer s
    // below; its doubles lie within 1e-12 of that. Unless s / 50000 is an
    // integer, it is at least 1 / 50000 from one, and the floor of the
    // double sum is the floor of -s / 50000. s = 0 (both terms 0) is exact.
    int s = 17207 * (Cb - 128) + 35707 * (Cr - 128);
    unsigned u = static_cast<unsigned>(10000000 - s);  // positive: |s| < 7e6
    t.g = static_cast<int>(u / 50000u) - 200;
    t.exact = tab.r_near[Cr] || tab.b_near[Cb] || (u % 50000u == 0 && s != 0);
    return t;
  }
  double cr_r = cr_to_r(Cr), cb_b = cb_to_b(Cb);
  t.r = floor_int(cr_r);
  t.b = floor_int(cb_b);
  double cbg = cb_to_g(Cb), crg = cr_to_g(Cr);
  double g = -cbg - crg;
  t.g = floor_int(g);
  // An integer sum of two non-integer terms went through two roundings.
  bool single = cbg == 0 || crg == 0;
  double f = g - t.g;
  t.exact = near_integer(cr_r, t.r) || near_integer(cb_b, t.b) ||
            (f < 1e-6 && !(single && f == 0)) || f > 1 - 1e-6;
  return t;
}

#if defined(__SSE2__) && !defined(ALLEGRO_BIG_ENDIAN)
#define JPEG_SIMD_ROWS 1

// Y + term for 16 pixels (four vectors of four), clamped to 0..255 bytes: the
// saturating packs int32 -> int16 -> uint8 are exactly that clamp.
JPEG_HOT __m128i add_clamp16(const __m128i *y, const __m128i *t) {
  __m128i a = _mm_packs_epi32(_mm_add_epi32(y[0], t[0]), _mm_add_epi32(y[1], t[1]));
  __m128i b = _mm_packs_epi32(_mm_add_epi32(y[2], t[2]), _mm_add_epi32(y[3], t[3]));
  return _mm_packus_epi16(a, b);
}

// Writes n pixels (at most 16) whose bytes 0, 1, 2 come from c0, c1, c2.
// Pairs of pixels are squeezed into six bytes of each 64-bit half and stored
// eight bytes at a time; the two spare bytes land on the next pixel, written
// afterwards. Only with room (more pixels follow in the row) is that done in
// the bitmap itself; otherwise through a staging row.
JPEG_HOT void store_row(unsigned char *line, __m128i c0, __m128i c1, __m128i c2, int n,
                        bool room) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
  __m128i lo2 = _mm_unpacklo_epi8(c2, zero), hi2 = _mm_unpackhi_epi8(c2, zero);
  __m128i px[4] = {_mm_unpacklo_epi16(lo01, lo2), _mm_unpackhi_epi16(lo01, lo2),
                   _mm_unpacklo_epi16(hi01, hi2), _mm_unpackhi_epi16(hi01, hi2)};
  const __m128i low3 = _mm_set1_epi64x(0xFFFFFF), high3 = _mm_set1_epi64x(0xFFFFFF000000ll);
  unsigned char staged[16 * 3 + 8];
  const bool direct = room && (n & 3) == 0;
  unsigned char *dst = direct ? line : staged;
  for (int q = 0; q < (n + 3) / 4; ++q) {
    __m128i v = _mm_or_si128(_mm_and_si128(px[q], low3),
                             _mm_and_si128(_mm_srli_epi64(px[q], 8), high3));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + q * 12), v);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + q * 12 + 6), _mm_srli_si128(v, 8));
  }
  if (!direct) std::memcpy(line, staged, n * 3);
}
#endif

// Draws one colour MCU. H, V: luminance blocks across and down (1 or 2).
template <int H, int V>
void draw_colour_mcu(BITMAP *bmp, int x0, int y0, int cols, int rows, const int (*blocks)[64],
                     const pixel_format &fmt, const colour_tables &tab) {
  const int *cb = blocks[4];
  const int *cr = blocks[5];
  int tr[64], tg[64], tb[64];
  bool exact = false;
  for (int i = 0; i < 64; ++i) {
    chroma_terms t = make_terms(cb[i], cr[i], tab);
    tr[i] = t.r, tg[i] = t.g, tb[i] = t.b;
    exact |= t.exact;
  }
  if (__builtin_expect(exact, 0)) {
    for (int py = 0; py < rows; ++py) {
      unsigned char *line = bmp->line[y0 + py] + x0 * 3;
      for (int px = 0; px < cols; ++px) {
        int Y = blocks[(py >> 3) * H + (px >> 3)][(py & 7) * 8 + (px & 7)];
        int ci = (V == 2 ? (py >> 1) : py) * 8 + (H == 2 ? (px >> 1) : px);
        int r, g, b;
        ycc_to_rgb(Y, cr_to_r(cr[ci]), cb_to_g(cb[ci]), cr_to_g(cr[ci]), cb_to_b(cb[ci]), &r, &g,
                   &b);
        put3(line + px * 3, fmt.pack(r, g, b));
      }
    }
    return;
  }
#if defined(JPEG_SIMD_ROWS)
  if (fmt.bytes) {
    const bool room = x0 + cols < bmp->w;
    const __m128i zero = _mm_setzero_si128();
    for (int py = 0; py < rows; ++py) {
      const int crow = (V == 2 ? (py >> 1) : py) * 8;
      const int *ya = blocks[(py >> 3) * H] + (py & 7) * 8;
      __m128i y[4], t[3][4];
      y[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ya));
      y[1] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ya + 4));
      if (H == 2) {
        const int *yb = blocks[(py >> 3) * H + 1] + (py & 7) * 8;
        y[2] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(yb));
        y[3] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(yb + 4));
      } else {
        y[2] = y[3] = zero;
      }
      const int *terms[3] = {tr + crow, tg + crow, tb + crow};
      for (int c = 0; c < 3; ++c) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(terms[c]));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(terms[c] + 4));
        if (H == 2) {
          // Each chroma sample covers two pixels across.
          t[c][0] = _mm_unpacklo_epi32(a, a);
          t[c][1] = _mm_unpackhi_epi32(a, a);
          t[c][2] = _mm_unpacklo_epi32(b, b);
          t[c][3] = _mm_unpackhi_epi32(b, b);
        } else {
          t[c][0] = a, t[c][1] = b, t[c][2] = t[c][3] = zero;
        }
      }
      __m128i ch[3];
      ch[fmt.ro] = add_clamp16(y, t[0]);
      ch[fmt.go] = add_clamp16(y, t[1]);
      ch[fmt.bo] = add_clamp16(y, t[2]);
      store_row(bmp->line[y0 + py] + x0 * 3, ch[0], ch[1], ch[2], cols, room);
    }
    return;
  }
#endif
  for (int py = 0; py < rows; ++py) {
    unsigned char *line = bmp->line[y0 + py] + x0 * 3;
    const int crow = (V == 2 ? (py >> 1) : py) * 8;
    for (int px = 0; px < cols; ++px) {
      int Y = blocks[(py >> 3) * H + (px >> 3)][(py & 7) * 8 + (px & 7)];
      int ci = crow + (H == 2 ? (px >> 1) : px);
      put3(line + px * 3,
           fmt.pack(clamp255(Y + tr[ci]), clamp255(Y + tg[ci]), clamp255(Y + tb[ci])));
    }
  }
}

void draw_grey_block(BITMAP *bmp, int x0, int y0, int cols, int rows, const int *block,
                     const pixel_format &fmt) {
#if defined(JPEG_SIMD_ROWS)
  if (fmt.bytes) {
    const bool room = x0 + cols < bmp->w;
    const __m128i zero = _mm_setzero_si128();
    const __m128i none[4] = {zero, zero, zero, zero};
    for (int py = 0; py < rows; ++py) {
      __m128i y[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + py * 8)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + py * 8 + 4)), zero,
                      zero};
      __m128i v = add_clamp16(y, none);
      store_row(bmp->line[y0 + py] + x0 * 3, v, v, v, cols, room);
    }
    return;
  }
#endif
  for (int py = 0; py < rows; ++py) {
    unsigned char *line = bmp->line[y0 + py] + x0 * 3;
    for (int px = 0; px < cols; ++px) {
      int v = clamp255(block[py * 8 + px]);
      put3(line + px * 3, fmt.pack(v, v, v));
    }
  }
}

void fast_scan(jpeg_context *ctx, const scan_layout &lay, BITMAP *bmp, bool trusted) {
  fast_table dc_tab[2], ac_tab[2];
  for (int t = 0; t < 2; ++t) {
    dc_tab[t].build(ctx->huff + t * 256);
    ac_tab[t].build(ctx->huff + 512 + t * 256);
  }
  bit_reader br;
  br.data = ctx->data_start;
  br.len = ctx->data_length;
  br.p = offset_of(ctx, ctx->pos);
  if (trusted) {
    // With no length given, the reader must not run ahead past the data: it
    // stops at the marker that ends the scan, whose bits a valid file's
    // scan never uses.
    size_t q = br.p;
    for (;;) {
      if (br.data[q] != 0xFF) {
        ++q;
        continue;
      }
      unsigned next = br.data[q + 1];
      if (next != 0x00 && (next < 0xD0 || next > 0xD7)) break;
      q += 2;
    }
    br.len = q;
  }
  br.buf = 0;
  br.n = 0;
  br.loaded = 0;

  const pixel_format fmt(_rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24);
  const colour_tables tab;
  const idct_fn idct = pick_idct();
  const fast_table &ydc = dc_tab[ctx->luma_dc], &yac = ac_tab[ctx->luma_ac];
  const fast_table &cdc = dc_tab[ctx->chroma_dc], &cac = ac_tab[ctx->chroma_ac];
  const int *yq = ctx->quant[ctx->luma_quant];
  const int *cq = ctx->quant[ctx->chroma_quant];
  const bool restarts = (ctx->markers & JPEG_M_DRI) && ctx->restart_interval > 0;

  int blocks[6][64];
  int pred[3] = {0, 0, 0};
  int x = 0, y = 0, since_restart = 0;
  const int w = ctx->image_width, h = ctx->image_height;
  do {
    for (int b = 0; b < lay.luma; ++b) fast_block(br, ydc, yac, yq, &pred[0], blocks[b], idct);
    if (lay.colour) {
      fast_block(br, cdc, cac, cq, &pred[1], blocks[4], idct);
      fast_block(br, cdc, cac, cq, &pred[2], blocks[5], idct);
      int cols = w - x < lay.mcu_w ? w - x : lay.mcu_w;
      int rows = h - y < lay.mcu_h ? h - y : lay.mcu_h;
      if (lay.luma == 4)
        draw_colour_mcu<2, 2>(bmp, x, y, cols, rows, blocks, fmt, tab);
      else if (lay.luma == 2)
        draw_colour_mcu<2, 1>(bmp, x, y, cols, rows, blocks, fmt, tab);
      else
        draw_colour_mcu<1, 1>(bmp, x, y, cols, rows, blocks, fmt, tab);
    } else {
      draw_grey_block(bmp, x, y, w - x < 8 ? w - x : 8, h - y < 8 ? h - y : 8, blocks[0], fmt);
    }
    x += lay.mcu_w;
    if (x >= w) {
      x = 0;
      y += lay.mcu_h;
    }
    if (restarts && ++since_restart == ctx->restart_interval) {
      since_restart = 0;
      pred[0] = pred[1] = pred[2] = 0;
      br.restart();
    }
  } while (y < h);
}

// ---- the plain scan decoder ----------------------------------------------------

void plain_scan(jpeg_context *ctx, const scan_layout &lay, BITMAP *bmp) {
  int blocks[6][64];
  int pred[3] = {0, 0, 0};
  int x = 0, y = 0, since_restart = 0;
  const bool restarts = (ctx->markers & JPEG_M_DRI) && ctx->restart_interval > 0;
  do {
    for (int b = 0; b < lay.luma; ++b)
      decode_block(ctx, blocks[b], ctx->luma_dc, ctx->luma_ac, ctx->luma_quant, &pred[0]);
    if (lay.colour) {
      decode_block(ctx, blocks[4], ctx->chroma_dc, ctx->chroma_ac, ctx->chroma_quant, &pred[1]);
      decode_block(ctx, blocks[5], ctx->chroma_dc, ctx->chroma_ac, ctx->chroma_quant, &pred[2]);
    }
    for (int b = 0; b < lay.luma; ++b) {
      int bx = (b & 1) * 8, by = (b >> 1) * 8;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          int px = bx + c, py = by + r;
          int Y = blocks[b][r * 8 + c];
          if (lay.colour) {
            int ci = lay.luma == 4 ? (py >> 1) * 8 + (px >> 1)
                     : lay.luma == 2 ? py * 8 + (px >> 1)
                                     : py * 8 + px;
            putpixel_lc(bmp, x + px, y + py, Y, blocks[4][ci], blocks[5][ci]);
          } else {
            int v = clamp255(Y);
            putpixel(bmp, x + px, y + py, makecol24(v, v, v));
          }
        }
      }
    }
    x += lay.mcu_w;
    if (x >= ctx->image_width) {
      x = 0;
      y += lay.mcu_h;
    }
    if (restarts && ++since_restart == ctx->restart_interval) {
      since_restart = 0;
      pred[0] = pred[1] = pred[2] = 0;
      advance(ctx, 2);
      ctx->bit_pos = 0;
    }
  } while (y < ctx->image_height);
}

// Brings the 24-bit picture to the depth the caller wants. 8-bit output is
// mapped onto the 3-3-2 palette, so that the palette handed back is the one
// the bitmap's indices refer to (the library's own conversion would build an
// optimised palette instead, lost when the caller passed no palette).
BITMAP *to_depth(BITMAP *bmp, RGB *pal, int depth) {
  if (depth == 24) return bmp;
  if (depth != 8) return _fixup_loaded_bitmap(bmp, pal, depth);
  BITMAP *b8 = create_bitmap_ex(8, bmp->w, bmp->h);
  if (!b8) {
    destroy_bitmap(bmp);
    return nullptr;
  }
  RGB_MAP map;
  create_rgb_table(&map, pal, nullptr);
  RGB_MAP *old = rgb_map;
  rgb_map = &map;
  blit(bmp, b8, 0, 0, 0, 0, bmp->w, bmp->h);
  rgb_map = old;
  destroy_bitmap(bmp);
  return b8;
}

BITMAP *decode(const void *data, size_t length, RGB *pal, bool plain) {
  if (!data) return nullptr;
  jpeg_context ctx;
  scan_layout lay;
  if (!parse_headers(&ctx, static_cast<const unsigned char *>(data), length, &lay)) return nullptr;

  int depth = _color_load_depth(24, 0);
  BITMAP *bmp = create_bitmap_ex(24, ctx.image_width, ctx.image_height);
  if (!bmp) return nullptr;

  if (plain) {
    ctx.bit_pos = 8;
    ctx.cur_byte = byte_at_pos(&ctx);
    // A first byte of 0xFF is followed by a stuffed zero like any other.
    if (ctx.cur_byte == 0xFF) advance(&ctx, 1);
    plain_scan(&ctx, lay, bmp);
  } else {
    fast_scan(&ctx, lay, bmp, length == JPEG_UNBOUNDED);
  }

  PALETTE own;
  RGB *p = pal ? pal : own;
  generate_332_palette(p);
  return to_depth(bmp, p, depth);
}

}  // namespace

// ---- the IDCT variants, for the tests ---------------------------------------------

namespace {
void scalar_idct(int *block, const int *quant, unsigned, unsigned) { do_idct(block, quant); }
}  // namespace

int jpeg_idct_variants(jpeg_idct_variant *out, int max) {
  jpeg_idct_variant all[3];
  int n = 0;
  all[n++] = {"scalar", scalar_idct};
#if defined(__SSE2__)
  all[n++] = {"sse2", fast_idct};
#endif
#if defined(JPEG_HAVE_AVX2)
  if (__builtin_cpu_supports("avx2")) all[n++] = {"avx2", fast_idct_avx2};
#endif
  for (int i = 0; i < n && i < max; ++i) out[i] = all[i];
  return n;
}

// ---- public entry points ---------------------------------------------------------

BITMAP *load_memory_jpg(const void *data, long length, RGB *pal) {
  if (length <= 0) return nullptr;
  return decode(data, static_cast<size_t>(length), pal, false);
}

BITMAP *load_memory_jpg(const void *data, RGB *pal) {
  return decode(data, JPEG_UNBOUNDED, pal, false);
}

BITMAP *load_memory_jpg_reference(const void *data, long length, RGB *pal) {
  if (length <= 0) return nullptr;
  return decode(data, static_cast<size_t>(length), pal, true);
}

BITMAP *load_jpg(const char *filename, RGB *pal) {
  if (!filename) return nullptr;
  uint64_t size = file_size_ex(filename);
  if (size == 0 || size > static_cast<uint64_t>(LONG_MAX)) return nullptr;
  void *buf = _al_malloc(static_cast<size_t>(size));
  if (!buf) return nullptr;
  PACKFILE *f = pack_fopen(filename, "r");
  if (!f) {
    _al_free(buf);
    return nullptr;
  }
  long got = pack_fread(buf, static_cast<long>(size), f);
  pack_fclose(f);
  BITMAP *bmp = got > 0 ? load_memory_jpg(buf, got, pal) : nullptr;
  _al_free(buf);
  return bmp;
}

// ---- entropy-coded data -----------------------------------------------------------

int next_bit(jpeg_context *ctx) {
  if (--ctx->bit_pos < 0) {
    ctx->bit_pos = 7;
    advance(ctx, 1);
    ctx->cur_byte = byte_at_pos(ctx);
    if (ctx->cur_byte == 0xFF) advance(ctx, 1);
  }
  return (ctx->cur_byte >> ctx->bit_pos) & 1;
}

int get_bits(jpeg_context *ctx, int n) {
  if (n <= 0) return 0;
  if (n > 16) n = 16;
  int v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | next_bit(ctx);
  return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

int huffman_decode(jpeg_context *ctx, const huffman_entry *table) {
  int code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code << 1) | next_bit(ctx);
    for (int i = 0; i < 256; ++i) {
      if (table[i].length > len) break;
      if (table[i].length == len && table[i].code == code) return table[i].value;
    }
  }
  return -1;
}

// ---- blocks ---------------------------------------------------------------------------

void zigzag_reorder(int *values) {
  int old[64];
  std::memcpy(old, values, sizeof old);
  for (int i = 0; i < 64; ++i) values[i] = old[jpeg_zigzag[i]];
}

void do_idct(int *block, const int *quant) {
  int32_t ws[64];
  uint32_t in[8], out[8];
  for (int c = 0; c < 8; ++c) {
    bool ac_zero = true;
    for (int r = 1; r < 8; ++r) ac_zero &= block[r * 8 + c] == 0;
    if (ac_zero) {
      int32_t dc = static_cast<int32_t>(
          (static_cast<uint32_t>(block[c]) * static_cast<uint32_t>(quant[c])) << 2);
      for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r)
      in[r] = static_cast<uint32_t>(block[r * 8 + c]) * static_cast<uint32_t>(quant[r * 8 + c]);
    idct_1d(in, out);
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = sar(out[r] + 1024u, 11);
  }
  for (int r = 0; r < 8; ++r) {
    const int32_t *row = ws + r * 8;
    int *dst = block + r * 8;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      // The full transform of such a row gives eight times this value.
      int v = sar((static_cast<uint32_t>(row[0]) << 13) + 131072u, 18) + 128;
      for (int j = 0; j < 8; ++j) dst[j] = v;
      continue;
    }
    for (int j = 0; j < 8; ++j) in[j] = static_cast<uint32_t>(row[j]);
    idct_1d(in, out);
    for (int j = 0; j < 8; ++j) dst[j] = sar(out[j] + 131072u, 18) + 128;
  }
}

int decode_block(jpeg_context *ctx, int *block, int dc, int ac, int q, int *prediction) {
  if (dc < 0 || dc > 1 || ac < 0 || ac > 1 || q < 0 || q > 1) {
    damage_block(block);
    return 1;
  }
  int s = huffman_decode(ctx, ctx->huff + dc * 256);
  *prediction = add_wrapping(*prediction, get_bits(ctx, s & 15));
  block[0] = *prediction;

  const huffman_entry *act = ctx->huff + 512 + ac * 256;
  int k = 1;
  while (k <= 63) {
    int r = huffman_decode(ctx, act);
    if (r < 0) {
      damage_block(block);
      return 1;
    }
    int run = r >> 4, size = r & 15;
    int value = get_bits(ctx, size);
    if (run == 0 && size == 0) {
      while (k <= 63) block[k++] = 0;
      break;
    }
    if (run == 15 && size == 0) {
      for (int j = 0; j < 16; ++j, ++k)
        if (k <= 63) block[k] = 0;
      continue;
    }
    for (int j = 0; j < run && k <= 63; ++j) block[k++] = 0;
    if (k <= 63) block[k++] = value;
  }
  zigzag_reorder(block);
  do_idct(block, ctx->quant[q]);
  return 0;
}

// ---- segment readers ------------------------------------------------------------------

int read_sof0(jpeg_context *ctx) {
  const unsigned char *p = ctx->pos;
  if (!have(ctx, p, 9)) return JPEG_TRUNCATED;
  if (p[3] != 8) return 2;
  ctx->image_height = read16(p + 4);
  ctx->image_width = read16(p + 6);
  int n = p[8];
  p += 9;
  for (int i = 0; i < n; ++i) {
    if (!have(ctx, p, 3)) return JPEG_TRUNCATED;
    int id = p[0];
    if (id == 1) {
      ctx->luma_blocks = (p[1] >> 4) * (p[1] & 15);
      ctx->luma_sampling = p[1];
      ctx->luma_quant = p[2];
    } else if (id == 2 || id == 3) {
      ctx->chroma_quant = p[2];
      if (ctx->chroma_sampling == 0 || ctx->chroma_sampling == 0x11) ctx->chroma_sampling = p[1];
    } else {
      break;
    }
    p += 3;
  }
  ctx->pos = p;
  if (ctx->image_width == 0 || ctx->image_height == 0) return 4;
  if (ctx->luma_quant > 1 || ctx->chroma_quant > 1) return 3;
  return 0;
}

int read_dht(jpeg_context *ctx) {
  const unsigned char *p = ctx->pos;
  if (!have(ctx, p, 3)) return JPEG_TRUNCATED;
  int length = read16(p + 1);
  int consumed = 2;
  p += 3;
  while (consumed < length) {
    if (!have(ctx, p, 17)) return JPEG_TRUNCATED;
    int cls = p[0] >> 4, num = p[0] & 15;
    if (cls > 1 || num > 1) return 1;
    int total = 0;
    for (int l = 0; l < 16; ++l) total += p[1 + l];
    if (total > 256) return 2;
    if (consumed + 17 + total > length) return 3;
    if (!have(ctx, p, 17 + static_cast<size_t>(total))) return JPEG_TRUNCATED;

    huffman_entry *table = ctx->huff + cls * 512 + num * 256;
    const unsigned char *sym = p + 17;
    int code = 0, e = 0;
    for (int l = 1; l <= 16; ++l) {
      for (int i = 0; i < p[l]; ++i, ++e, ++code) {
        table[e].code = code;
        table[e].value = sym[e];
        table[e].length = l;
      }
      code <<= 1;
    }
    // A table defined again with fewer codes must not keep the old ones.
    for (; e < 256; ++e) table[e] = huffman_entry{0, 0, 0};

    p += 17 + total;
    consumed += 17 + total;
  }
  ctx->pos = p;
  return 0;
}

int read_dqt(jpeg_context *ctx) {
  const unsigned char *p = ctx->pos;
  if (!have(ctx, p, 3)) return JPEG_TRUNCATED;
  int length = read16(p + 1);
  int consumed = 2;
  p += 3;
  while (consumed < length) {
    if (!have(ctx, p, 1)) return JPEG_TRUNCATED;
    int precision = p[0] >> 4, num = p[0] & 15;
    if (num > 1 || precision != 0) return 1;
    if (!have(ctx, p, 65)) return JPEG_TRUNCATED;
    for (int i = 0; i < 64; ++i) ctx->quant[num][i] = p[1 + i];
    zigzag_reorder(ctx->quant[num]);
    p += 65;
    consumed += 65;
  }
  ctx->pos = p;
  return 0;
}

int read_sos(jpeg_context *ctx) {
  const unsigned char *p = ctx->pos;
  if (!have(ctx, p, 4)) return JPEG_TRUNCATED;
  int n = p[3];
  if (n != 1 && n != 3) return 2;
  ctx->scan_components = n;
  p += 4;
  for (int i = 0; i < n; ++i) {
    if (!have(ctx, p, 2)) return JPEG_TRUNCATED;
    int id = p[0], dc = p[1] >> 4, ac = p[1] & 15;
    if (id == 1) {
      ctx->luma_dc = dc;
      ctx->luma_ac = ac;
    } else if (id == 2 || id == 3) {
      ctx->chroma_dc = dc;
      ctx->chroma_ac = ac;
    } else {
      return 3;
    }
    if (dc > 1 || ac > 1) return 4;
    p += 2;
  }
  if (!have(ctx, p, 3)) return JPEG_TRUNCATED;
  ctx->pos = p + 3;
  return 0;
}

int read_app0(jpeg_context *ctx) {
  const unsigned char *p = ctx->pos;
  if (!have(ctx, p, 3)) return JPEG_TRUNCATED;
  if (read16(p + 1) <= 15) return 1;
  if (!have(ctx, p, 17)) return JPEG_TRUNCATED;
  if (std::memcmp(p + 3, "JFIF\0", 5) != 0) return 1;
  if (p[8] != 1) return 1;
  size_t thumb = 3u * p[15] * p[16];
  if (!have(ctx, p, 17 + thumb)) return JPEG_TRUNCATED;
  ctx->pos = p + 17 + thumb;
  return 0;
}

// ---- pixels ----------------------------------------------------------------------------

void putpixel_lc(BITMAP *bmp, int x, int y, int Y, int Cb, int Cr) {
  int r, g, b;
  ycc_to_rgb(Y, cr_to_r(Cr), cb_to_g(Cb), cr_to_g(Cr), cb_to_b(Cb), &r, &g, &b);
  putpixel(bmp, x, y, makecol24(r, g, b));
}
