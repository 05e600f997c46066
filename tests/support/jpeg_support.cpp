/*
 * Supplies the JPEG tests with input and comparisons. Pictures are read, written or computed as
 * plain sample arrays, and real JPEG files are cut into segments that can be edited and joined
 * again. The builder appends header segments directly to its output, while entropy-coded bits
 * gather in an accumulator that reaches the output one full byte at a time. Hence dht must come
 * before the symbols that use its table, and flush, rst or eoi must end the bit data before
 * another marker follows.
 */
#include "support/jpeg_support.h"

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void jpeg_start_allegro() {
  static bool started = false;
  if (!started) {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) abort();
    started = true;
  }
  // Set on every call, not just the first, because the depth is global and other code may have
  // changed it since.
  set_color_depth(24);
}

// A file that cannot be opened gives the same empty result as an empty file.
jpeg_bytes jpeg_read_file(const std::string &path) {
  jpeg_bytes data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

void jpeg_write_file(const std::string &path, const jpeg_bytes &data) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

bool jpeg_run(const std::string &command) { return std::system(command.c_str()) == 0; }

// Skips white space and '#' comments, then reads one decimal number. On success *i rests on the
// character just after the last digit, so the caller still has to step over the separator before
// the pixels.
static bool pnm_token(const jpeg_bytes &d, size_t *i, int *value) {
  while (*i < d.size()) {
    if (d[*i] == '#') {
      while (*i < d.size() && d[*i] != '\n') ++*i;
    } else if (d[*i] == ' ' || d[*i] == '\n' || d[*i] == '\r' || d[*i] == '\t') {
      ++*i;
    } else {
      break;
    }
  }
  if (*i >= d.size() || d[*i] < '0' || d[*i] > '9') return false;
  int v = 0;
  while (*i < d.size() && d[*i] >= '0' && d[*i] <= '9') v = v * 10 + (d[(*i)++] - '0');
  *value = v;
  return true;
}

bool jpeg_read_pnm(const std::string &path, jpeg_picture *out) {
  jpeg_bytes d = jpeg_read_file(path);
  if (d.size() < 3 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return false;
  size_t i = 2;
  int w, h, maxval;
  if (!pnm_token(d, &i, &w) || !pnm_token(d, &i, &h) || !pnm_token(d, &i, &maxval)) return false;
  if (maxval != 255) return false;
  ++i;  // the single white space after maxval
  out->w = w;
  out->h = h;
  out->channels = d[1] == '6' ? 3 : 1;
  // Computed in size_t and checked against the file's length, so a truncated picture is refused
  // before the copy; bytes after the last pixel are ignored.
  size_t n = static_cast<size_t>(w) * h * out->channels;
  if (d.size() < i + n) return false;
  out->px.assign(d.begin() + i, d.begin() + i + n);
  return true;
}

void jpeg_write_pnm(const std::string &path, const jpeg_picture &pic) {
  char head[64];
  int len = snprintf(head, sizeof head, "P%c\n%d %d\n255\n", pic.channels == 3 ? '6' : '5', pic.w,
                     pic.h);
  jpeg_bytes d(head, head + len);
  d.insert(d.end(), pic.px.begin(), pic.px.end());
  jpeg_write_file(path, d);
}

jpeg_picture jpeg_synthetic(int w, int h, int channels, unsigned seed) {
  jpeg_picture p;
  p.w = w;
  p.h = h;
  p.channels = channels;
  p.px.resize(static_cast<size_t>(w) * h * channels);
  unsigned rnd = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rnd = rnd * 1664525u + 1013904223u;
      // Takes the top byte of the generator's state and maps it to -4..4. One grain value serves
      // all the channels of a pixel.
      int grain = static_cast<int>((rnd >> 24) % 9) - 4;
      for (int c = 0; c < channels; ++c) {
        double v = 128 + 45 * std::sin((x + 3 * c + seed) / (5.0 + c)) *
                             std::cos((y - 2 * c) / (7.0 + seed % 5));
        if (((x + 5 * c) / 9 + (y + seed) / 7) % 3 == 0) v += 30;   // hard-edged patches
        if ((x + c) % 11 == 0) v -= 25;                               // one-pixel stripes
        v += grain;
        int iv = static_cast<int>(v);
        // The terms above add up to between 54 and 207, so the clamp only matters if their
        // amplitudes are changed.
        p.px[(static_cast<size_t>(y) * w + x) * channels + c] =
            static_cast<unsigned char>(iv < 40 ? 40 : iv > 215 ? 215 : iv);
      }
    }
  }
  return p;
}

void jpeg_rgb(BITMAP *bmp, int x, int y, int *r, int *g, int *b) {
  int c = getpixel(bmp, x, y);
  *r = getr24(c);
  *g = getg24(c);
  *b = getb24(c);
}

bool jpeg_same_pixels(BITMAP *a, BITMAP *b) {
  if (!a || !b) return !a && !b;
  if (a->w != b->w || a->h != b->h || bitmap_color_depth(a) != bitmap_color_depth(b)) return false;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x)
      if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
  return true;
}

// ---- segments ----------------------------------------------------------------

jpeg_bytes jpeg_file::join() const {
  jpeg_bytes d;
  for (const jpeg_segment &s : segments) d.insert(d.end(), s.bytes.begin(), s.bytes.end());
  d.insert(d.end(), scan.begin(), scan.end());
  return d;
}

int jpeg_file::find(int marker, int nth) const {
  // nth counts down only on a matching marker, because && skips the decrement otherwise:
  // find(0xC4, 1) passes the first DHT and returns the second.
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].marker == marker && nth-- == 0) return static_cast<int>(i);
  return -1;
}

// Walks from marker to marker until SOS and succeeds only there; everything after it, including
// any EOI, becomes scan. On failure, out keeps the segments read so far. For a file it accepts,
// join gives back the same bytes.
bool jpeg_split(const jpeg_bytes &d, jpeg_file *out) {
  out->segments.clear();
  out->scan.clear();
  size_t i = 0;
  while (i + 1 < d.size()) {
    if (d[i] != 0xFF) return false;
    int m = d[i + 1];
    // SOI is a bare marker without a length field, so it cannot take the general path below.
    if (m == 0xD8) {
      out->segments.push_back({m, jpeg_bytes(d.begin() + i, d.begin() + i + 2)});
      i += 2;
      continue;
    }
    if (i + 3 >= d.size()) return false;
    // The length counts its own two bytes but not the marker: a DQT with one 8-bit table says 67
    // and takes up 69 bytes, hence the 2 + len below.
    size_t len = (d[i + 2] << 8) | d[i + 3];
    if (i + 2 + len > d.size()) return false;
    out->segments.push_back({m, jpeg_bytes(d.begin() + i, d.begin() + i + 2 + len)});
    i += 2 + len;
    if (m == 0xDA) {
      out->scan.assign(d.begin() + i, d.end());
      return true;
    }
  }
  return false;
}

jpeg_segment jpeg_make_segment(int marker, const jpeg_bytes &body) {
  jpeg_segment s;
  s.marker = marker;
  // The two length bytes count themselves, so an empty body gives a length of 2.
  size_t len = body.size() + 2;
  s.bytes = {0xFF, static_cast<unsigned char>(marker), static_cast<unsigned char>(len >> 8),
             static_cast<unsigned char>(len & 0xFF)};
  s.bytes.insert(s.bytes.end(), body.begin(), body.end());
  return s;
}

// ---- builder -------------------------------------------------------------------

jpeg_builder &jpeg_builder::soi() {
  out_.insert(out_.end(), {0xFF, 0xD8});
  return *this;
}

jpeg_builder &jpeg_builder::app0_jfif(int tw, int th) {
  jpeg_bytes body = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1,
                     static_cast<unsigned char>(tw), static_cast<unsigned char>(th)};
  // The thumbnail holds three bytes per pixel; the default 0 x 0 size adds none.
  for (int i = 0; i < 3 * tw * th; ++i) body.push_back(static_cast<unsigned char>(i * 7));
  return raw(jpeg_make_segment(0xE0, body).bytes);
}

jpeg_builder &jpeg_builder::dqt(int id, int value) {
  jpeg_bytes body = {static_cast<unsigned char>(id)};
  // The id byte leaves the precision nibble at 0 for ids 0 to 3, which means one byte per entry,
  // so value must fit in 8 bits.
  for (int i = 0; i < 64; ++i) body.push_back(static_cast<unsigned char>(value));
  return raw(jpeg_make_segment(0xDB, body).bytes);
}

jpeg_builder &jpeg_builder::sof0(int w, int h, const std::vector<component> &comps) {
  jpeg_bytes body = {8, static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
                     static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
                     static_cast<unsigned char>(comps.size())};
  for (const component &c : comps) {
    body.push_back(static_cast<unsigned char>(c.id));
    body.push_back(static_cast<unsigned char>(c.sampling));
    body.push_back(static_cast<unsigned char>(c.quant));
  }
  return raw(jpeg_make_segment(0xC0, body).bytes);
}

jpeg_builder &jpeg_builder::dht(int cls, int id, const std::vector<int> &counts,
                                const std::vector<int> &symbols) {
  jpeg_bytes body = {static_cast<unsigned char>(cls << 4 | id)};
  for (int l = 0; l < 16; ++l)
    body.push_back(static_cast<unsigned char>(l < static_cast<int>(counts.size()) ? counts[l] : 0));
  for (int s : symbols) body.push_back(static_cast<unsigned char>(s));
  // Only tables 0 and 1 of each class are remembered for symbol(); other ids still go into the
  // file.
  if (cls <= 1 && id <= 1) {
    table &t = tables_[cls][id];
    t.code.assign(256, 0);
    t.length.assign(256, 0);
    // Canonical codes count upwards within a length and gain a zero bit on moving to the next.
    // With counts {0, 0, 0, 12} the code stays 0 through lengths 1 to 3, then the twelve symbols
    // get 0000 to 1011.
    int code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
      int n = l - 1 < static_cast<int>(counts.size()) ? counts[l - 1] : 0;
      for (int i = 0; i < n && k < symbols.size(); ++i, ++k, ++code) {
        t.code[symbols[k] & 0xFF] = code;
        t.length[symbols[k] & 0xFF] = l;
      }
      code <<= 1;
    }
  }
  return raw(jpeg_make_segment(0xC4, body).bytes);
}

jpeg_builder &jpeg_builder::sos(const std::vector<scan_component> &comps) {
  jpeg_bytes body = {static_cast<unsigned char>(comps.size())};
  for (const scan_component &c : comps) {
    body.push_back(static_cast<unsigned char>(c.id));
    body.push_back(static_cast<unsigned char>(c.tables));
  }
  // Spectral range 0 to 63 with no successive approximation, the values a baseline scan requires.
  body.insert(body.end(), {0, 63, 0});
  return raw(jpeg_make_segment(0xDA, body).bytes);
}

jpeg_builder &jpeg_builder::dri(int interval) {
  return raw(jpeg_make_segment(
                 0xDD, {static_cast<unsigned char>(interval >> 8),
                        static_cast<unsigned char>(interval & 0xFF)})
                 .bytes);
}

jpeg_builder &jpeg_builder::raw(const jpeg_bytes &bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

void jpeg_builder::put_byte(unsigned b) {
  out_.push_back(static_cast<unsigned char>(b));
  // Without the zero, a decoder would take the 0xFF for the start of a marker.
  if (b == 0xFF) out_.push_back(0x00);
}

// Appends the low n bits of value, highest first, so bits(5, 3) adds 1, 0, 1. A part-filled byte
// waits in acc_ and is continued by the next call.
jpeg_builder &jpeg_builder::bits(unsigned value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    acc_ = (acc_ << 1) | ((value >> i) & 1);
    if (++nacc_ == 8) {
      put_byte(acc_);
      acc_ = 0;
      nacc_ = 0;
    }
  }
  return *this;
}

jpeg_builder &jpeg_builder::symbol(int cls, int id, int sym) {
  const table &t = tables_[cls][id];
  if (t.length.empty() || t.length[sym] == 0) abort();  // a test writing a code it never defined
  return bits(static_cast<unsigned>(t.code[sym]), t.length[sym]);
}

// Writes the size category s, the number of bits in the magnitude, followed by s extra bits. A
// difference of 3 has s = 2 and bits 11; -3 becomes -3 + 4 - 1 = 0, giving bits 00. Zero has
// category 0 and no extra bits.
jpeg_builder &jpeg_builder::dc(int table, int diff) {
  int mag = diff < 0 ? -diff : diff;
  int s = 0;
  while ((1 << s) <= mag) ++s;
  symbol(0, table, s);
  if (s) bits(static_cast<unsigned>(diff < 0 ? diff + (1 << s) - 1 : diff), s);
  return *this;
}

jpeg_builder &jpeg_builder::eob(int table) { return symbol(1, table, 0x00); }

jpeg_builder &jpeg_builder::flush() {
  // With three bits pending this adds five ones (31 in 5 bits). Going through bits() means a byte
  // that ends up as 0xFF still gets its stuffed zero. On a byte boundary nothing is added.
  if (nacc_) bits((1u << (8 - nacc_)) - 1, 8 - nacc_);
  return *this;
}

jpeg_builder &jpeg_builder::rst(int n) {
  flush();
  // Restart markers cycle through 0xD0 to 0xD7, so only the low three bits of n count.
  out_.insert(out_.end(), {0xFF, static_cast<unsigned char>(0xD0 + (n & 7))});
  return *this;
}

jpeg_builder &jpeg_builder::eoi() {
  flush();
  out_.insert(out_.end(), {0xFF, 0xD9});
  return *this;
}

jpeg_builder &jpeg_builder::simple_tables(int id) {
  // Category 0 gets the code 0000 and EOB the single bit 0, so a block with no DC change and no AC
  // terms is five zero bits.
  dht(0, id, {0, 0, 0, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  return dht(1, id, {1}, {0x00});
}

jpeg_builder &jpeg_builder::grey_header(int w, int h, int quant) {
  soi().app0_jfif().dqt(0, quant).sof0(w, h, {{1, 0x11, 0}}).simple_tables(0);
  return sos({{1, 0x00}});
}

jpeg_builder &jpeg_builder::colour_header(int w, int h, int luma_sampling, int quant) {
  soi().app0_jfif().dqt(0, quant);
  sof0(w, h, {{1, luma_sampling, 0}, {2, 0x11, 0}, {3, 0x11, 0}}).simple_tables(0);
  return sos({{1, 0x00}, {2, 0x00}, {3, 0x00}});
}

jpeg_exact_copy::jpeg_exact_copy(const unsigned char *data, size_t size)
    : p(static_cast<unsigned char *>(std::malloc(size ? size : 1))), n(size) {
  if (size) std::memcpy(p, data, size);
}

jpeg_exact_copy::~jpeg_exact_copy() { std::free(p); }
