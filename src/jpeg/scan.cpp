#include "jpeg/scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/block.h"
#include "jpeg/decode.h"
#include "jpeg/idct.h"
#include "jpeg/pixels.h"

namespace {

// Zigzag position -> natural position.
struct natural_order_table {
  int at[64];
  natural_order_table() {
    for (int i = 0; i < 64; ++i) at[jpeg_zigzag[i]] = i;
  }
};
const natural_order_table natural_of;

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
                       const int *quant, int *prediction, int *out, jpeg_idct_fn idct) {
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


}  // namespace

void fast_scan(jpeg_context *ctx, const scan_layout &lay, BITMAP *bmp) {
  fast_table dc_tab[2], ac_tab[2];
  for (int t = 0; t < 2; ++t) {
    dc_tab[t].build(ctx->huff + t * 256);
    ac_tab[t].build(ctx->huff + 512 + t * 256);
  }
  bit_reader br;
  br.data = ctx->data_start;
  br.len = ctx->data_length;
  br.p = static_cast<size_t>(ctx->pos - ctx->data_start);
  if (ctx->data_length == JPEG_UNBOUNDED) {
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

  const mcu_writer out(bmp, lay);
  const jpeg_idct_fn idct = pick_idct();
  const fast_table &ydc = dc_tab[ctx->luma_dc], &yac = ac_tab[ctx->luma_ac];
  const fast_table &cdc = dc_tab[ctx->chroma_dc], &cac = ac_tab[ctx->chroma_ac];
  const int *yq = ctx->quant[ctx->luma_quant];
  const int *cq = ctx->quant[ctx->chroma_quant];

  int blocks[6][64];
  int pred[3] = {0, 0, 0};
  mcu_cursor at(ctx, lay);
  do {
    for (int b = 0; b < lay.luma; ++b) fast_block(br, ydc, yac, yq, &pred[0], blocks[b], idct);
    if (lay.colour) {
      fast_block(br, cdc, cac, cq, &pred[1], blocks[4], idct);
      fast_block(br, cdc, cac, cq, &pred[2], blocks[5], idct);
    }
    out.write(at.x(), at.y(), blocks);
    if (at.step()) {
      pred[0] = pred[1] = pred[2] = 0;
      br.restart();
    }
  } while (!at.done());
}
