// Baseline JPEG (JFIF) decoder for the background picture.
//
// Handles one sequential Huffman-coded scan, interleaved Y/Cb/Cr with 4:2:0,
// 4:2:2 or 4:4:4 sampling, or a single component; 8-bit samples; Huffman and
// quantisation tables 0 and 1; restart markers. Everything else gives null.
//
// The game calls load_memory_jpg. The stages below it are declared here as
// well, each usable on its own context: the bit reader, the Huffman lookup,
// one block from bits to samples, the segment readers and the colour pixel.
#ifndef ISOBOX_JPEG_JPEG_H
#define ISOBOX_JPEG_JPEG_H

#include <allegro.h>
#include <cstddef>

// One code of a Huffman table. Unused entries have length 0.
struct huffman_entry {
  int code;    // the code bits, right-aligned
  int value;   // the symbol
  int length;  // 1 to 16; 0 when the entry is not defined
};

// Working record of one decode; zero-filled at the start of every call.
struct jpeg_context {
  const unsigned char *data_start;  // first byte of the JPEG data
  const unsigned char *pos;         // read position (headers: the byte examined;
                                    // scan: the byte whose bits are being read)
  int bit_pos;                      // bits of cur_byte not read yet
  int cur_byte;                     // byte being read bit by bit
  int image_width;
  int image_height;
  int scan_components;              // 1 or 3
  // DC 0 at 0..255, DC 1 at 256..511, AC 0 at 512..767, AC 1 at 768..1023.
  huffman_entry huff[1024];
  int quant[2][64];                 // natural (row by row) order
  int luma_blocks;                  // luminance blocks per MCU (h x v of component 1)
  int luma_quant;
  int chroma_quant;
  int luma_ac;
  int chroma_ac;
  int luma_dc;
  int chroma_dc;
  int markers;                      // bit set of the markers met so far

  // Bytes readable from data_start. Reads at or past this offset see the end
  // of the data: an error in the headers, zero bits in the scan.
  // JPEG_UNBOUNDED when the caller did not say how long the data is.
  size_t data_length;
  int restart_interval;             // MCUs between restart markers (DRI); 0 = none
  int luma_sampling;                // sampling byte (h << 4 | v) of component 1
  int chroma_sampling;              // 0x11 when every chroma component is 1 x 1,
                                    // otherwise the first other sampling byte seen
};

const size_t JPEG_UNBOUNDED = static_cast<size_t>(-1);

// Decodes a complete JPEG file held in memory into a new bitmap (owned by the
// caller) at the colour depth _color_load_depth(24, 0) asks for, or returns
// null. pal, when not null, receives the 3-3-2 palette; 8-bit output uses its
// indices.
//
// The three-argument form never reads outside data[0 .. length-1]: data that
// ends inside the headers gives null, data that ends inside the scan reads as
// zero bits. A frame too large for the data to possibly fill gives null.
// The two-argument form trusts the data to be a whole, valid file.
BITMAP *load_memory_jpg(const void *data, long length, RGB *pal);
BITMAP *load_memory_jpg(const void *data, RGB *pal);

// Reads the named file and decodes it, bounded by the file's size.
BITMAP *load_jpg(const char *filename, RGB *pal);

// Entropy-coded data, one bit at a time from ctx->pos.
int next_bit(jpeg_context *ctx);
int get_bits(jpeg_context *ctx, int n);
int huffman_decode(jpeg_context *ctx, const huffman_entry *table);

// Blocks.
void zigzag_reorder(int *values);
void do_idct(int *block, const int *quant);
// 0, or 1 when an AC code is not in the table: the block then holds the
// damage cross (255 on both diagonals, 0 elsewhere) as samples.
int decode_block(jpeg_context *ctx, int *block, int dc, int ac, int q, int *prediction);

// Segment readers: pos at the marker's code byte; 0 on success, a failure
// code otherwise; pos is left after what was parsed.
int read_sof0(jpeg_context *ctx);
int read_dht(jpeg_context *ctx);
int read_dqt(jpeg_context *ctx);
int read_sos(jpeg_context *ctx);
int read_app0(jpeg_context *ctx);

// Converts one pixel from Y, Cb, Cr (unclamped) to RGB and draws it.
void putpixel_lc(BITMAP *bmp, int x, int y, int Y, int Cb, int Cr);

#endif
