// Helpers for the JPEG decoder's tests: files and commands, PNM pictures,
// synthetic source pictures, a segment editor for real JPEG files and a
// builder for small hand-made ones.
#ifndef ISOBOX_TESTS_JPEG_SUPPORT_H
#define ISOBOX_TESTS_JPEG_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

struct BITMAP;

using jpeg_bytes = std::vector<unsigned char>;

// Starts the library without drivers (once) and sets 24-bit colour loading.
void jpeg_start_allegro();

jpeg_bytes jpeg_read_file(const std::string &path);
void jpeg_write_file(const std::string &path, const jpeg_bytes &data);
// Runs a shell command; true when it exits with status 0.
bool jpeg_run(const std::string &command);

// An 8-bit PNM picture: channels 1 (PGM) or 3 (PPM), rows top first.
struct jpeg_picture {
  int w = 0, h = 0, channels = 0;
  std::vector<unsigned char> px;
  int at(int x, int y, int c) const { return px[(y * w + x) * channels + c]; }
};
bool jpeg_read_pnm(const std::string &path, jpeg_picture *out);
void jpeg_write_pnm(const std::string &path, const jpeg_picture &pic);

// Synthetic colour sources: smooth shading, hard edges, stripes of one pixel
// and a little grain, every channel inside 40..215 so that the decoded samples
// stay inside 0..255 (the decoder converts unclamped samples, libjpeg clamps
// them first). seed varies the picture.
jpeg_picture jpeg_synthetic(int w, int h, int channels, unsigned seed);

// Decoded pixel (r, g, b) of a 24-bit bitmap.
void jpeg_rgb(BITMAP *bmp, int x, int y, int *r, int *g, int *b);
// True when both are null, or both have the same size and pixels.
bool jpeg_same_pixels(BITMAP *a, BITMAP *b);

// Segments of a JPEG file up to and including SOS; `scan` is everything after
// the SOS segment.
struct jpeg_segment {
  int marker;        // the code byte, e.g. 0xC0
  jpeg_bytes bytes;  // the whole segment from its 0xFF
};
struct jpeg_file {
  std::vector<jpeg_segment> segments;
  jpeg_bytes scan;
  jpeg_bytes join() const;
  int find(int marker, int nth = 0) const;  // index into segments, or -1
};
bool jpeg_split(const jpeg_bytes &data, jpeg_file *out);
// A segment with a length field: 0xFF, marker, length, body.
jpeg_segment jpeg_make_segment(int marker, const jpeg_bytes &body);

// Builds small JPEG files by hand. Huffman tables are given as counts per
// length and symbols, as in a DHT segment; symbols are then written with the
// same canonical codes.
class jpeg_builder {
 public:
  jpeg_builder &soi();
  jpeg_builder &app0_jfif(int thumb_w = 0, int thumb_h = 0);
  jpeg_builder &dqt(int id, int value);  // every entry the same
  struct component {
    int id, sampling, quant;
  };
  jpeg_builder &sof0(int w, int h, const std::vector<component> &comps);
  jpeg_builder &dht(int cls, int id, const std::vector<int> &counts,
                    const std::vector<int> &symbols);
  struct scan_component {
    int id, tables;  // tables: dc << 4 | ac
  };
  jpeg_builder &sos(const std::vector<scan_component> &comps);
  jpeg_builder &dri(int interval);
  jpeg_builder &raw(const jpeg_bytes &bytes);

  // Entropy-coded data (after sos); bytes 0xFF get their stuffed zero.
  jpeg_builder &bits(unsigned value, int n);
  jpeg_builder &symbol(int cls, int id, int sym);
  // A DC difference with DC table `table` and an EOB with AC table `table`.
  jpeg_builder &dc(int table, int diff);
  jpeg_builder &eob(int table);
  // Pads the last byte with 1 bits (as encoders do).
  jpeg_builder &flush();
  jpeg_builder &rst(int n);  // flush, then the restart marker
  jpeg_builder &eoi();

  // The standard small tables used by dc()/eob(): DC table `id` with the
  // twelve categories 0..11 at 4 bits each, AC table `id` with EOB only
  // ("0"): any AC code starting with 1 is missing from it.
  jpeg_builder &simple_tables(int id);

  // Greyscale header: SOI, APP0, DQT 0 (all `quant`), SOF0, simple tables 0,
  // SOS for component 1.
  jpeg_builder &grey_header(int w, int h, int quant = 1);
  // Colour header: sampling of component 1 (0x11, 0x21, 0x22), chroma 1 x 1,
  // one quantisation table 0 (all `quant`), simple tables 0 for all.
  jpeg_builder &colour_header(int w, int h, int luma_sampling, int quant = 1);

  jpeg_bytes bytes() const { return out_; }

 private:
  struct table {
    std::vector<int> code, length;  // by symbol, length 0 = absent
  };
  table tables_[2][2];
  jpeg_bytes out_;
  unsigned acc_ = 0;
  int nacc_ = 0;
  void put_byte(unsigned b);
};

// Exactly-sized heap copy of data[0 .. n-1], so that AddressSanitizer sees a
// read past its end.
struct jpeg_exact_copy {
  explicit jpeg_exact_copy(const unsigned char *data, size_t n);
  ~jpeg_exact_copy();
  jpeg_exact_copy(const jpeg_exact_copy &) = delete;
  jpeg_exact_copy &operator=(const jpeg_exact_copy &) = delete;
  unsigned char *p;
  size_t n;
};

#endif
