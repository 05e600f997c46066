// One block from the entropy-coded data to samples, a bit at a time: the
// plain way, which the fast scan decoder must match.
#include "jpeg/block.h"

#include <cstring>

#include "jpeg/jpeg.h"
#include "jpeg/reader.h"

// Turns the bit stream held in ctx into 64 coefficients in scan order, puts them in natural order
// and hands them to the inverse transform. Codes and values alike are drawn through next_bit,
// whose bit_pos and cur_byte carry over from one block to the next, so blocks must be decoded in
// stream order. The running DC prediction belongs to the caller.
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

void zigzag_reorder(int *values) {
  int old[64];
  std::memcpy(old, values, sizeof old);
  // Needs the copy, since writing in place would overwrite values still to be read: values[8]
  // takes old[2].
  for (int i = 0; i < 64; ++i) values[i] = old[jpeg_zigzag[i]];
}

// ---- entropy-coded data -------------------------------------------------------

int next_bit(jpeg_context *ctx) {
  if (--ctx->bit_pos < 0) {
    ctx->bit_pos = 7;
    jpeg_reader in(ctx);
    // The position rests on the byte in use, so it moves on before the peek; after 0xFF it also
    // passes the stuffed byte.
    in.skip(1);
    ctx->cur_byte = in.peek();
    if (ctx->cur_byte == 0xFF) in.skip(1);
  }
  return (ctx->cur_byte >> ctx->bit_pos) & 1;
}

int get_bits(jpeg_context *ctx, int n) {
  if (n <= 0) return 0;
  if (n > 16) n = 16;
  int v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | next_bit(ctx);
  // A leading 0 bit marks a negative value: with n = 3, bits 010 give 2 - 8 + 1 = -5.
  return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

int huffman_decode(jpeg_context *ctx, const huffman_entry *table) {
  int code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code << 1) | next_bit(ctx);
    for (int i = 0; i < 256; ++i) {
      // Relies on the entries being sorted by ascending length.
      if (table[i].length > len) break;
      if (table[i].length == len && table[i].code == code) return table[i].value;
    }
  }
  return -1;
}

// ---- blocks ---------------------------------------------------------------------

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
    // For r = 0x35, three zeros precede a 5-bit value; the bounds on k keep an overlong run inside
    // the block.
    for (int j = 0; j < run && k <= 63; ++j) block[k++] = 0;
    if (k <= 63) block[k++] = value;
  }
  zigzag_reorder(block);
  do_idct(block, ctx->quant[q]);
  return 0;
}
