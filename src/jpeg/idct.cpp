// The fixed-point inverse DCT after Loeffler, Ligtenberg and Moschytz: the
// plain do_idct, and the same sums four (SSE2) or eight (AVX2) lanes at a
// time for the fast scan decoder.
#include "jpeg/idct.h"

#include "jpeg/block.h"
#include "jpeg/jpeg.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
// Set by compiler and architecture, not by the build's own instruction set: the AVX2 code is
// compiled through a target attribute even in a plain SSE2 build, and a check at run time decides
// whether it is called.
#define JPEG_HAVE_AVX2 1
#endif

namespace {

// ---- the fixed-point IDCT -------------------------------------------------
// The arithmetic is 32-bit and, on corrupt data, overflows. It is done in
// unsigned (wrapping) arithmetic with arithmetic right shifts, which is what
// 32-bit two's complement hardware does, without undefined behaviour.

inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }

// One 8-point transform. The constants are fractions scaled by 8192 (4433 stands for about 0.541),
// so in[0] and in[4] are shifted left by 13 to match the products they are added to. The outputs
// still carry that factor of 8192; the caller rounds and shifts it away.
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
  // A negative constant cast to unsigned is its value modulo 2^32, so the product has the same 32
  // bits as the signed one and wraps instead of overflowing.
  uint32_t za = (a + d) * static_cast<uint32_t>(-7373);
  uint32_t zb = (b + c) * static_cast<uint32_t>(-20995);
  uint32_t zc = (a + c) * static_cast<uint32_t>(-16069) + z5;
  uint32_t zd = (b + d) * static_cast<uint32_t>(-3196) + z5;
  // Each odd output term is one input's own product plus two of the shared sums, which saves
  // multiplications. The vector versions must keep the same grouping of inputs and constants.
  uint32_t p0 = a * 2446u + za + zc;
  uint32_t p1 = b * 16819u + zb + zd;
  uint32_t p2 = c * 25172u + zb + zc;
  uint32_t p3 = d * 12299u + za + zd;
  // Outputs i and 7 - i share the even term and differ only in the sign of the odd one.
  out[0] = e0 + p3;
  out[7] = e0 - p3;
  out[1] = e1 + p2;
  out[6] = e1 - p2;
  out[2] = e2 + p1;
  out[5] = e2 - p1;
  out[3] = e3 + p0;
  out[4] = e3 - p0;
}


}  // namespace

// Works in place: block goes in as coefficients and comes out as samples, both row by row, and the
// samples are not clamped to 0..255. Columns are done first, into ws, then rows. With a lone DC of
// 10 and a quantiser of 16, column 0 of ws becomes 160 << 2 = 640 in each row, and each sample is
// ((640 << 13) + 131072 >> 18) + 128 = 148.
void do_idct(int *block, const int *quant) {
  int32_t ws[64];
  uint32_t in[8], out[8];
  for (int c = 0; c < 8; ++c) {
    bool ac_zero = true;
    for (int r = 1; r < 8; ++r) ac_zero &= block[r * 8 + c] == 0;
    // With only in[0] set, the full path gives (in[0] << 13) rounded and shifted by 11, which is
    // in[0] << 2 as long as nothing overflows. At 262144 the shift by 13 wraps and the full path
    // would give -1048576 where this gives 1048576. The vector versions therefore have to take
    // this shortcut for the same columns, not just for speed.
    if (ac_zero) {
      int32_t dc = static_cast<int32_t>(
          (static_cast<uint32_t>(block[c]) * static_cast<uint32_t>(quant[c])) << 2);
      for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r)
      in[r] = static_cast<uint32_t>(block[r * 8 + c]) * static_cast<uint32_t>(quant[r * 8 + c]);
    idct_1d(in, out);
    // 1024 is half of 2^11, so the shift rounds. Taking off 11 of the 13 fraction bits keeps two
    // for the row pass, the same scale as the << 2 above.
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = sar(out[r] + 1024u, 11);
  }
  for (int r = 0; r < 8; ++r) {
    const int32_t *row = ws + r * 8;
    int *dst = block + r * 8;
    // With row[1] to row[7] zero, idct_1d puts row[0] << 13 in all eight outputs, so this gives
    // the same samples as the path below, even when the shift wraps. That is why the vector
    // versions can do without a row shortcut.
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      // The full transform of such a row gives eight times this value.
      int v = sar((static_cast<uint32_t>(row[0]) << 13) + 131072u, 18) + 128;
      for (int j = 0; j < 8; ++j) dst[j] = v;
      continue;
    }
    for (int j = 0; j < 8; ++j) in[j] = static_cast<uint32_t>(row[j]);
    idct_1d(in, out);
    // The shift of 18 removes the 13 bits of the constants, the two kept by the column pass and
    // the factor of 8 that the two passes build up; 131072 is half of 2^18. Adding 128 moves
    // samples centred on zero to the middle of 0..255.
    for (int j = 0; j < 8; ++j) dst[j] = sar(out[j] + 131072u, 18) + 128;
  }
}

namespace {

#if defined(__SSE2__)
// do_idct on four columns (pass 1) or four rows (pass 2) at a time. SSE2 has
// no 32-bit multiply keeping the low half, so it is put together from two
// 32 x 32 -> 64 multiplies; the low 32 bits are the same for signed values.
JPEG_HOT __m128i mulk(__m128i a, const __m128i &k) {
  // _mm_mul_epu32 multiplies lanes 0 and 2 only. Lanes 1 and 3 are moved down for the second
  // multiply; k needs no such move because it holds the same value in all its lanes.
  __m128i even = _mm_mul_epu32(a, k);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
  // The shuffles bring the low half of each 64-bit product to lanes 0 and 1, and the unpack
  // interleaves them back into the order 0, 1, 2, 3.
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// mulk for a second factor that differs from lane to lane, as the quantisers do, so b is shifted
// along with a.
JPEG_HOT __m128i mul32(__m128i a, __m128i b) {
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The outputs of the 1-D transform from its even part e and odd part p.
JPEG_HOT void combine_x4(const __m128i *e, const __m128i *p, __m128i *out) {
#pragma GCC unroll 4
  // The odd terms run backwards: e[0] goes with p[3], e[3] with p[0], as in idct_1d.
  for (int i = 0; i < 4; ++i) {
    out[i] = _mm_add_epi32(e[i], p[3 - i]);
    out[7 - i] = _mm_sub_epi32(e[i], p[3 - i]);
  }
}

// idct_1d on four independent transforms: in[i] holds input i of each, one per lane. The sums have
// to stay in step with idct_1d, or the results stop matching do_idct.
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
  const __m128i e[4] = {e0, e1, e2, e3}, p[4] = {p0, p1, p2, p3};
  combine_x4(e, p, out);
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
  // With in[6] zero, t2 loses its own product; with in[4] zero, t0 and t1 are equal, so t0 serves
  // for both.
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
  // in[7] and in[5] are zero, but p0 and p1 are not: the shared sums still bring in in[1] and
  // in[3].
  __m128i p0 = _mm_add_epi32(za, zc);
  __m128i p1 = _mm_add_epi32(zb, zd);
  __m128i p2 = _mm_add_epi32(mulk(c, k25172), _mm_add_epi32(zb, zc));
  __m128i p3 = _mm_add_epi32(mulk(d, k12299), _mm_add_epi32(za, zd));
  const __m128i e[4] = {e0, e1, e2, e3}, p[4] = {p0, p1, p2, p3};
  combine_x4(e, p, out);
}

// Transposes in place, one row per register. The first unpacks pair up elements of two rows, the
// second ones join the pairs: r0 ends as element 0 of the old r0, r1, r2 and r3.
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
  // All sixteen vectors are copied out first, since the stores below overwrite places that other
  // quarters are read from.
  __m128i a0 = m[0], a1 = m[2], a2 = m[4], a3 = m[6];      // rows 0-3, cols 0-3
  __m128i b0 = m[1], b1 = m[3], b2 = m[5], b3 = m[7];      // rows 0-3, cols 4-7
  __m128i c0 = m[8], c1 = m[10], c2 = m[12], c3 = m[14];   // rows 4-7, cols 0-3
  __m128i d0 = m[9], d1 = m[11], d2 = m[13], d3 = m[15];   // rows 4-7, cols 4-7
  transpose4(a0, a1, a2, a3);
  transpose4(b0, b1, b2, b3);
  transpose4(c0, c1, c2, c3);
  transpose4(d0, d1, d2, d3);
  m[0] = a0, m[2] = a1, m[4] = a2, m[6] = a3;
  // Each quarter is transposed in itself; the top right and bottom left ones also change places.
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
    // Bits 0 to 3 of cols cover the left half, 4 to 7 the right. A clear bit for a column that
    // does hold a coefficient would lose that coefficient here.
    if (((cols >> (4 * h)) & 15) == 0) {
      for (int r = 0; r < 8; ++r) m[r * 2 + h] = zero;
      continue;
    }
    __m128i in[8], out[8];
    __m128i ac = zero;
    for (int r = 0; r < 8; ++r) {
      __m128i coef = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + r * 8 + h * 4));
      // Row 0 is left out, so a lane of ac stays zero just when its column has no coefficient
      // below the DC. As in do_idct, the coefficients are tested, not their products with the
      // quantisers.
      if (r) ac = _mm_or_si128(ac, coef);
      in[r] = mul32(coef, _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + r * 8 + h * 4)));
    }
    __m128i shortcut = _mm_cmpeq_epi32(ac, zero);
    // shortcut is all ones in the lanes of DC-only columns and zero elsewhere, so dc is already
    // zero in the lanes that need the full result.
    __m128i dc = _mm_and_si128(shortcut, _mm_slli_epi32(in[0], 2));
    if (rows & 0xF0)
      idct_1d_x4(in, out);
    else
      idct_1d_x4_half(in, out);
    const __m128i round = _mm_set1_epi32(1024);
    for (int r = 0; r < 8; ++r) {
      __m128i v = _mm_srai_epi32(_mm_add_epi32(out[r], round), 11);
      // Picks per lane: dc where the shortcut holds, the transformed value elsewhere.
      m[r * 2 + h] = _mm_or_si128(dc, _mm_andnot_si128(shortcut, v));
    }
  }
  // Pass 2 needs input j of four rows in one vector. After the transpose, m[j * 2 + g] holds
  // column j of rows 4g to 4g + 3.
  transpose8(m);
  const __m128i round = _mm_set1_epi32(131072), centre = _mm_set1_epi32(128);
  for (int g = 0; g < 2; ++g) {
    __m128i in[8], out[8];
    for (int j = 0; j < 8; ++j) in[j] = m[j * 2 + g];
    // When these bits are clear, pass 1 has filled columns 4 to 7 with zeros, so the half
    // transform's condition on in[4] to in[7] is met.
    if (cols & 0xF0)
      idct_1d_x4(in, out);
    else
      idct_1d_x4_half(in, out);
    for (int j = 0; j < 8; ++j)
      m[j * 2 + g] = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(out[j], round), 18), centre);
  }
  // The results lie column by column; this puts them back in row order for the stores.
  transpose8(m);
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(block + r * 8 + h * 4), m[r * 2 + h]);
}
#else
// The masks only allow work to be skipped, so ignoring them gives the same samples.
void fast_idct(int *block, const int *quant, unsigned, unsigned) { do_idct(block, quant); }
#endif

#if defined(JPEG_HAVE_AVX2)
// do_idct with eight lanes: a whole row (pass 1) or column (pass 2) per
// vector. Compiled for AVX2 and only called where the processor has it.
#define JPEG_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The sums of idct_1d once more. AVX2 has a 32-bit multiply that keeps the low half, so mulk is
// not needed.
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
  const __m256i e[4] = {e0, e1, e2, e3}, p[4] = {p0, p1, p2, p3};
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    out[i] = _mm256_add_epi32(e[i], p[3 - i]);
    out[7 - i] = _mm256_sub_epi32(e[i], p[3 - i]);
  }
}

// The unpacks work within each 128-bit half, so u0 holds column 0 of rows 0 to 3 in its low half
// and column 4 in its high half, and u4 the same for rows 4 to 7. The last step joins low halves
// (0x20) into rows 0 to 3 of the result and high halves (0x31) into rows 4 to 7.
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

// Transforms the whole block whatever the masks say. The loads and stores are unaligned ones, so
// block and quant need no 32-byte alignment.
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
    // The same choice per column as in fast_idct; in is reused to carry the pass 1 results into
    // pass 2.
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

// Gives do_idct the signature of jpeg_idct_fn.
void scalar_idct(int *block, const int *quant, unsigned, unsigned) { do_idct(block, quant); }

}  // namespace

// The AVX2 choice is made at run time; between SSE2 and plain do_idct, the build has already
// decided what fast_idct is.
jpeg_idct_fn pick_idct() {
#if defined(JPEG_HAVE_AVX2)
  if (__builtin_cpu_supports("avx2")) return fast_idct_avx2;
#endif
  return fast_idct;
}

int jpeg_idct_variants(jpeg_idct_variant *out, int max) {
  // Sized for the three entries below; another variant needs more room here.
  jpeg_idct_variant all[3];
  int n = 0;
  all[n++] = {"scalar", scalar_idct};
#if defined(__SSE2__)
  // Listed only with SSE2, because otherwise fast_idct is do_idct again and would repeat the
  // scalar entry.
  all[n++] = {"sse2", fast_idct};
#endif
#if defined(JPEG_HAVE_AVX2)
  if (__builtin_cpu_supports("avx2")) all[n++] = {"avx2", fast_idct_avx2};
#endif
  // n is returned uncut, so a result above max tells the caller that entries were left out; with
  // max 0, out is not touched.
  for (int i = 0; i < n && i < max; ++i) out[i] = all[i];
  return n;
}
