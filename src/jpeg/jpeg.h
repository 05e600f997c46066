// Baseline JPEG (JFIF) decoder for the background picture.
//
// Handles one sequential Huffman-coded scan, interleaved Y/Cb/Cr with 4:2:0,
// 4:2:2 or 4:4:4 sampling, or a single component; 8-bit samples; Huffman and
// quantisation tables 0 and 1; restart markers. Everything else gives null.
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
  int markers;                      // JPEG_M_* bits of the markers met so far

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

// Bits of jpeg_context::markers.
enum {
  JPEG_M_SOF = 0x01,
  JPEG_M_DHT = 0x02,
  JPEG_M_SOI = 0x04,
  JPEG_M_SOS = 0x08,
  JPEG_M_DQT = 0x10,
  JPEG_M_APP0 = 0x20,
  JPEG_M_DRI = 0x40,
  JPEG_M_NEEDED = 0x3F
};

// Result of a segment reader when its bytes run past the end of the data.
const int JPEG_TRUNCATED = 9;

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

// The same decode, bit by bit through decode_block and pixel by pixel through
// putpixel_lc. It is the yardstick the fast path above is held to (tests and
// the fuzzer compare their pixels); the game does not call it.
BITMAP *load_memory_jpg_reference(const void *data, long length, RGB *pal);

// Entropy-coded data.
int next_bit(jpeg_context *ctx);
int get_bits(jpeg_context *ctx, int n);
int huffman_decode(jpeg_context *ctx, const huffman_entry *table);

// Blocks.
extern const int jpeg_zigzag[64];  // natural position -> zigzag position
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

// The IDCTs the fast path picks from by processor, each giving do_idct's
// results bit for bit; listed so that tests can hold every one of them to
// that. rows / cols: bit i set when row / column i of the coefficients may be
// non-zero. Fills at most max entries, returns how many there are.
struct jpeg_idct_variant {
  const char *name;
  void (*run)(int *block, const int *quant, unsigned rows, unsigned cols);
};
int jpeg_idct_variants(jpeg_idct_variant *out, int max);

// Converts one pixel from Y, Cb, Cr (unclamped) to RGB and draws it.
void putpixel_lc(BITMAP *bmp, int x, int y, int Y, int Cb, int Cr);

#endif
