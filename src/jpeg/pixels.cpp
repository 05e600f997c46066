#include "jpeg/pixels.h"

#include <allegro/internal/aintern.h>

#include <cstring>

#include "jpeg/block.h"
#include "jpeg/jpeg.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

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
// fmt comes by value: the pixels are stored through char pointers, which
// may alias anything in memory, so a format behind a reference would be
// loaded again for every row.
template <int H, int V>
void draw_colour_mcu(BITMAP *bmp, int x0, int y0, int cols, int rows, const int (*blocks)[64],
                     const pixel_format fmt, const colour_tables &tab) {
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
                     const pixel_format fmt) {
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

}  // namespace

pixel_format::pixel_format(int r, int g, int b) : rs(r), gs(g), bs(b) {
    bytes = r % 8 == 0 && g % 8 == 0 && b % 8 == 0 && r <= 16 && g <= 16 && b <= 16 &&
            r != g && g != b && r != b && r >= 0 && g >= 0 && b >= 0;
#if defined(ALLEGRO_BIG_ENDIAN)
    ro = 2 - r / 8, go = 2 - g / 8, bo = 2 - b / 8;
#else
    ro = r / 8, go = g / 8, bo = b / 8;
#endif
}

colour_tables::colour_tables() {
  for (int v = 0; v < 256; ++v) {
    double cr_r = cr_to_r(v), cb_b = cb_to_b(v);
    r[v] = floor_int(cr_r);
    b[v] = floor_int(cb_b);
    r_near[v] = near_integer(cr_r, r[v]);
    b_near[v] = near_integer(cb_b, b[v]);
  }
}

mcu_writer::mcu_writer(BITMAP *bmp, const scan_layout &layout)
    : bmp_(bmp), layout_(layout), fmt_(_rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24) {}

void mcu_writer::write(int x, int y, const int (*blocks)[64]) const {
  int cols = bmp_->w - x < layout_.mcu_w ? bmp_->w - x : layout_.mcu_w;
  int rows = bmp_->h - y < layout_.mcu_h ? bmp_->h - y : layout_.mcu_h;
  if (!layout_.colour)
    draw_grey_block(bmp_, x, y, cols, rows, blocks[0], fmt_);
  else if (layout_.luma == 4)
    draw_colour_mcu<2, 2>(bmp_, x, y, cols, rows, blocks, fmt_, tab_);
  else if (layout_.luma == 2)
    draw_colour_mcu<2, 1>(bmp_, x, y, cols, rows, blocks, fmt_, tab_);
  else
    draw_colour_mcu<1, 1>(bmp_, x, y, cols, rows, blocks, fmt_, tab_);
}

void putpixel_lc(BITMAP *bmp, int x, int y, int Y, int Cb, int Cr) {
  int r, g, b;
  ycc_to_rgb(Y, cr_to_r(Cr), cb_to_g(Cb), cr_to_g(Cr), cb_to_b(Cb), &r, &g, &b);
  putpixel(bmp, x, y, makecol24(r, g, b));
}

void putpixel_grey(BITMAP *bmp, int x, int y, int Y) {
  int v = clamp255(Y);
  putpixel(bmp, x, y, makecol24(v, v, v));
}
