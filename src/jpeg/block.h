// What both scan decoders share about blocks of 64 values: the zigzag order,
// the marker drawn for a damaged block, wrapping sums, and the forced
// inlining of their hottest helpers.
#ifndef ISOBOX_JPEG_BLOCK_H
#define ISOBOX_JPEG_BLOCK_H

// Natural position -> zigzag position.
extern const int jpeg_zigzag[64];

// Fills the block with the damage cross: 255 on both diagonals, 0 elsewhere.
inline void damage_block(int *block) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) block[r * 8 + c] = (r == c || r + c == 7) ? 255 : 0;
}

// A sum of DC differences may leave the int range on corrupt data; it wraps
// as the 32-bit hardware would, without undefined behaviour.
inline int add_wrapping(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

#if defined(__GNUC__)
#define JPEG_ALWAYS __attribute__((always_inline))
#else
#define JPEG_ALWAYS
#endif
#define JPEG_HOT inline JPEG_ALWAYS

#endif
