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
  bool trusted;     // two-argument form: stop prefetching at the closing marker
  size_t p;         // next raw byte to load
  uint64_t buf;     // unread bits, most significant first
  int n;            // number of unread bits in buf
  unsigned loaded;  // bytes loaded so far
  size_t ring[8];   // raw offset each of the last 8 loaded bytes was taken from

  void fill() {
    while (n <= 56) {
      unsigned b = 0;
      if (trusted && p < len && data[p] == 0xFF) {
        // With no length given, never read ahead past a marker that ends the
        // scan: a valid file's bits never come from there, and the buffer may
        // end right after it.
        unsigned next = data[p + 1];
        if (next != 0x00 && (next < 0xD0 || next > 0xD7)) len = p;
      }
      ring[loaded++ & 7] = p;
      if (p < len) {
        b = data[p++];
        if (b == 0xFF && p < len) ++p;
      }
      buf |= static_cast<uint64_t>(b) << (56 - n);
      n += 8;
    }
  }
  void need(int bits) {
    if (n < bits) fill();
  }
  void skip(int k) {
    buf <<= k;
    n -= k;
  }
  // k bits, 1 to 16.
  unsigned take(int k) {
    unsigned v = static_cast<unsigned>(buf >> (64 - k));
    skip(k);
    return v;
  }
  int extend(int size) {
    if (size == 0) return 0;
    int v = static_cast<int>(take(size));
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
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
  }

  // The caller has made sure at least 16 bits are buffered.
  int decode(bit_reader &br) const {
    unsigned e = lut[br.buf >> 55];
    if (e) {
      br.skip(static_cast<int>(e >> 8));
      return static_cast<int>(e & 0xFF);
    }
    unsigned bits = static_cast<unsigned>(br.buf >> 48);
    for (int l = 10; l <= 16; ++l) {
      unsigned code = bits >> (16 - l);
      unsigned k = code - first_code[l];
      if (k < count[l]) {
        br.skip(l);
        return entries[index[l] + static_cast<int>(k)].value;
      }
    }
    br.skip(16);
    return -1;
  }
};

// Decodes one block into 64 samples; the same result as decode_block.
inline void fast_block(bit_reader &br, const fast_table &dct, const fast_table &act,
                       const int *quant, int *prediction, int *out) {
  br.need(32);
  int s = dct.decode(br);
  *prediction = add_wrapping(*prediction, br.extend(s & 15));
  int dc = *prediction;

  int coef[64];
  std::memset(coef, 0, sizeof coef);
  coef[0] = dc;
  bool ac = false;
  for (int k = 1; k <= 63;) {
    br.need(32);
    int r = act.decode(br);
    if (r < 0) {
      damage_block(out);
      return;
    }
    int v = br.extend(r & 15);
    if (r == 0) break;
    if (r == 0xF0) {
      k += 16;
      continue;
    }
    k += r >> 4;
    if (k <= 63) {
      coef[natural_of.at[k]] = v;
      ac |= v != 0;
      ++k;
    }
  }
  if (!ac) {
    int v = dc_only_sample(dc, quant[0]);
    for (int i = 0; i < 64; ++i) out[i] = v;
    return;
  }
  std::memcpy(out, coef, sizeof coef);
  do_idct(out, quant);
}

struct pixel_format {
  int rs, gs, bs;
  unsigned pack(int r, int g, int b) const {
    return (static_cast<unsigned>(r) << rs) | (static_cast<unsigned>(g) << gs) |
           (static_cast<unsigned>(b) << bs);
  }
};

inline void put3(unsigned char *p, unsigned c) { WRITE3BYTES(p, c); }

// Draws one colour MCU. H, V: luminance blocks across and down (1 or 2).
template <int H, int V>
void draw_colour_mcu(BITMAP *bmp, int x0, int y0, int cols, int rows, const int (*blocks)[64],
                     const pixel_format &fmt) {
  const int *cb = blocks[4];
  const int *cr = blocks[5];
  // Chroma terms per chroma sample, computed once per MCU.
  double crr[64], cbg[64], crg[64], cbb[64];
  for (int i = 0; i < 64; ++i) {
    crr[i] = cr_to_r(cr[i]);
    cbg[i] = cb_to_g(cb[i]);
    crg[i] = cr_to_g(cr[i]);
    cbb[i] = cb_to_b(cb[i]);
  }
  for (int py = 0; py < rows; ++py) {
    unsigned char *line = bmp->line[y0 + py] + x0 * 3;
    const int crow = (V == 2 ? (py >> 1) : py) * 8;
    for (int px = 0; px < cols; ++px) {
      const int *yb = blocks[H == 2 ? ((py >> 3) * 2 + (px >> 3)) : 0];
      int Y = yb[(py & 7) * 8 + (px & 7)];
      int ci = crow + (H == 2 ? (px >> 1) : px);
      int r, g, b;
      ycc_to_rgb(Y, crr[ci], cbg[ci], crg[ci], cbb[ci], &r, &g, &b);
      put3(line + px * 3, fmt.pack(r, g, b));
    }
  }
}

void draw_grey_block(BITMAP *bmp, int x0, int y0, int cols, int rows, const int *block,
                     const pixel_format &fmt) {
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
  br.trusted = trusted;
  br.p = offset_of(ctx, ctx->pos);
  br.buf = 0;
  br.n = 0;
  br.loaded = 0;

  const pixel_format fmt = {_rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24};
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
    for (int b = 0; b < lay.luma; ++b) fast_block(br, ydc, yac, yq, &pred[0], blocks[b]);
    if (lay.colour) {
      fast_block(br, cdc, cac, cq, &pred[1], blocks[4]);
      fast_block(br, cdc, cac, cq, &pred[2], blocks[5]);
      int cols = w - x < lay.mcu_w ? w - x : lay.mcu_w;
      int rows = h - y < lay.mcu_h ? h - y : lay.mcu_h;
      if (lay.luma == 4)
        draw_colour_mcu<2, 2>(bmp, x, y, cols, rows, blocks, fmt);
      else if (lay.luma == 2)
        draw_colour_mcu<2, 1>(bmp, x, y, cols, rows, blocks, fmt);
      else
        draw_colour_mcu<1, 1>(bmp, x, y, cols, rows, blocks, fmt);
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
