// The inverse DCTs the fast scan decoder picks from by processor; each gives
// do_idct's results bit for bit.
#ifndef ISOBOX_JPEG_IDCT_H
#define ISOBOX_JPEG_IDCT_H

#include <cstdint>

// rows / cols: bit i set when row / column i of the coefficients may be
// non-zero; the parts known to be zero may be skipped.
typedef void (*jpeg_idct_fn)(int *block, const int *quant, unsigned rows, unsigned cols);

// The fastest one this processor runs.
jpeg_idct_fn pick_idct();

// The value of every sample of a block whose only non-zero coefficient is
// the DC value dc, as do_idct computes it.
inline int dc_only_sample(int dc, int q) {
  uint32_t w = (static_cast<uint32_t>(dc) * static_cast<uint32_t>(q)) << 2;
  return (static_cast<int32_t>((w << 13) + 131072u) >> 18) + 128;
}

// Every IDCT this processor runs, so that tests can hold each of them to
// do_idct. Fills at most max entries, returns how many there are.
struct jpeg_idct_variant {
  const char *name;
  jpeg_idct_fn run;
};
int jpeg_idct_variants(jpeg_idct_variant *out, int max);

#endif
