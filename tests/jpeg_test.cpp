// The JPEG decoder: pictures from the distribution's encoders compared with
// libjpeg-turbo's djpeg, hand-made files for exact values, every failure case,
// truncated and corrupted data, colour depths and the file loader.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "jpeg/block.h"
#include "jpeg/headers.h"
#include "jpeg/idct.h"
#include "jpeg/jpeg.h"
#include "reference/jpeg_reference.h"
#include "support/jpeg_support.h"

namespace {

struct bitmap_deleter {
  void operator()(BITMAP *b) const {
    if (b) destroy_bitmap(b);
  }
};
using bitmap_ptr = std::unique_ptr<BITMAP, bitmap_deleter>;

// Bounded decode of an exactly-sized copy, so that a read past the end is an
// AddressSanitizer error.
bitmap_ptr decode(const jpeg_bytes &data, RGB *pal = nullptr) {
  jpeg_exact_copy copy(data.data(), data.size());
  return bitmap_ptr(load_memory_jpg(copy.p, static_cast<long>(copy.n), pal));
}

bitmap_ptr decode_plain(const jpeg_bytes &data) {
  jpeg_exact_copy copy(data.data(), data.size());
  return bitmap_ptr(load_memory_jpg_reference(copy.p, static_cast<long>(copy.n), nullptr));
}

// A context over an exact copy, with the bit reader at its first byte, as
// the decode leaves it after the headers.
jpeg_context context_over(const jpeg_exact_copy &copy) {
  jpeg_context ctx{};
  ctx.data_start = ctx.pos = copy.p;
  ctx.data_length = copy.n;
  ctx.bit_pos = 8;
  ctx.cur_byte = copy.n ? copy.p[0] : 0;
  return ctx;
}

class Jpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    jpeg_start_allegro();
    dir_ = std::string(ISOBOX_BINARY_DIR) + "/jpeg_test_tmp/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { set_color_depth(24); }

  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Writes the source picture and encodes it with the shell command `encoder`
  // ({in} and {out} stand for the file names). Returns the JPEG's bytes.
  jpeg_bytes encode(const jpeg_picture &src, const std::string &name, std::string encoder) {
    std::string in = path(name + (src.channels == 3 ? ".ppm" : ".pgm"));
    std::string out = path(name + ".jpg");
    jpeg_write_pnm(in, src);
    for (size_t at; (at = encoder.find("{in}")) != std::string::npos;) encoder.replace(at, 4, in);
    for (size_t at; (at = encoder.find("{out}")) != std::string::npos;) encoder.replace(at, 5, out);
    EXPECT_TRUE(jpeg_run(encoder)) << encoder;
    return jpeg_read_file(out);
  }

  // libjpeg-turbo's decode of the same bytes: integer IDCT, chroma repeated.
  jpeg_picture reference(const jpeg_bytes &jpg, const std::string &name,
                         const std::string &options = "-dct int -nosmooth") {
    std::string in = path(name + ".ref.jpg"), out = path(name + ".ref.pnm");
    jpeg_write_file(in, jpg);
    jpeg_picture pic;
    EXPECT_TRUE(jpeg_run("djpeg " + options + " -pnm -outfile " + out + " " + in));
    EXPECT_TRUE(jpeg_read_pnm(out, &pic));
    return pic;
  }

  std::string dir_;
};

// How our colour pixels stand to djpeg's.
struct colour_stats {
  int max_diff[3] = {0, 0, 0};  // largest |ours - djpeg| per channel
  int above = 0;                // channel values where ours is the larger
  long differing_pixels = 0;    // pixels with any channel different
  long differing_values = 0;    // channel values different
  long pixels = 0;
  double share() const { return pixels ? 100.0 * differing_pixels / pixels : 0; }
  double value_share() const { return pixels ? 100.0 * differing_values / (3.0 * pixels) : 0; }
};

colour_stats compare(BITMAP *bmp, const jpeg_picture &ref) {
  colour_stats s;
  for (int y = 0; y < ref.h; ++y) {
    for (int x = 0; x < ref.w; ++x) {
      int v[3];
      jpeg_rgb(bmp, x, y, &v[0], &v[1], &v[2]);
      bool differs = false;
      for (int c = 0; c < 3; ++c) {
        int d = v[c] - ref.at(x, y, ref.channels == 3 ? c : 0);
        if (d) differs = true, ++s.differing_values;
        if (d > 0) ++s.above;
        if (std::abs(d) > s.max_diff[c]) s.max_diff[c] = std::abs(d);
      }
      s.differing_pixels += differs;
      ++s.pixels;
    }
  }
  return s;
}

// ---- against libjpeg-turbo ------------------------------------------------------

// Colour: djpeg rounds its fixed-point colour conversion to nearest, we
// truncate the floating-point one, so a channel may come out 1 lower, never
// higher and never further off. Measured on these pictures: largest
// difference 1 in every channel; 80 to 88 % of the pixels have some channel
// 1 lower (the one pixel of the 1 x 1 picture does), 40 to 51 % of the
// channel values. A fault in the IDCT, the coefficient order, the chroma
// upsampling or the colour formulas moves values by more than 1
// (SmoothedChromaIsCaught shows the bound catching a mere change of
// upsampling), and a bias of one level shows in the share of values.
TEST_F(Jpeg, ColourLayoutsMatchDjpeg) {
  struct layout_case {
    const char *name;
    int w, h;
    const char *encoder;
    int mcu_w, mcu_h;  // to check the frame really has this layout
  };
  const layout_case cases[] = {
      {"cjpeg_420_64x48", 64, 48, "cjpeg -sample 2x2 -quality 90 -outfile {out} {in}", 16, 16},
      {"cjpeg_422_64x48", 64, 48, "cjpeg -sample 2x1 -quality 90 -outfile {out} {in}", 16, 8},
      {"cjpeg_444_64x48", 64, 48, "cjpeg -sample 1x1 -quality 90 -outfile {out} {in}", 8, 8},
      {"cjpeg_420_20x10", 20, 10, "cjpeg -sample 2x2 -outfile {out} {in}", 16, 16},
      {"cjpeg_420_q50_120x72", 120, 72, "cjpeg -sample 2x2 -quality 50 -outfile {out} {in}", 16,
       16},
      {"im_420_37x23", 37, 23, "convert {in} -sampling-factor 2x2 -quality 92 {out}", 16, 16},
      {"im_422_37x23", 37, 23, "convert {in} -sampling-factor 2x1 -quality 92 {out}", 16, 8},
      {"im_444_37x23", 37, 23, "convert {in} -sampling-factor 1x1 -quality 92 {out}", 8, 8},
      {"im_420_1x1", 1, 1, "convert {in} -sampling-factor 2x2 {out}", 16, 16},
      {"im_420_250x3", 250, 3, "convert {in} -sampling-factor 2x2 {out}", 16, 16},
      {"im_422_3x250", 3, 250, "convert {in} -sampling-factor 2x1 {out}", 16, 8},
  };
  unsigned seed = 1;
  for (const layout_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_bytes jpg = encode(jpeg_synthetic(c.w, c.h, 3, seed++), c.name, c.encoder);
    jpeg_file parts;
    ASSERT_TRUE(jpeg_split(jpg, &parts));
    const jpeg_bytes &sof = parts.segments[parts.find(0xC0)].bytes;
    int luma = sof[11];
    EXPECT_EQ(c.mcu_w, (luma >> 4) * 8);
    EXPECT_EQ(c.mcu_h, (luma & 15) * 8);

    bitmap_ptr ours = decode(jpg);
    ASSERT_TRUE(ours);
    ASSERT_EQ(c.w, ours->w);
    ASSERT_EQ(c.h, ours->h);
    jpeg_picture ref = reference(jpg, c.name);
    ASSERT_EQ(c.w, ref.w);
    colour_stats s = compare(ours.get(), ref);
    std::cout << c.name << ": largest difference R " << s.max_diff[0] << " G " << s.max_diff[1]
              << " B " << s.max_diff[2] << ", pixels differing " << s.share()
              << " %, channel values differing " << s.value_share() << " %\n";
    if (s.pixels >= 100) {
      EXPECT_LT(s.value_share(), 65);
    }
    EXPECT_LE(s.max_diff[0], 1);
    EXPECT_LE(s.max_diff[1], 1);
    EXPECT_LE(s.max_diff[2], 1);
    EXPECT_EQ(0, s.above);
    EXPECT_TRUE(jpeg_same_pixels(ours.get(), decode_plain(jpg).get()));
  }
}

TEST_F(Jpeg, SmoothedChromaIsCaught) {
  jpeg_bytes jpg = encode(jpeg_synthetic(64, 48, 3, 7), "p", "cjpeg -sample 2x2 -outfile {out} {in}");
  bitmap_ptr ours = decode(jpg);
  ASSERT_TRUE(ours);
  colour_stats s = compare(ours.get(), reference(jpg, "fancy", "-dct int"));
  EXPECT_GT(s.max_diff[0] + s.max_diff[1] + s.max_diff[2], 3);
}

TEST_F(Jpeg, GreyMatchesDjpegExactly) {
  struct grey_case {
    const char *name;
    int w, h;
    const char *encoder;
  };
  const grey_case cases[] = {
      {"cjpeg_64x48", 64, 48, "cjpeg -grayscale -quality 90 -outfile {out} {in}"},
      {"cjpeg_q30_13x200", 13, 200, "cjpeg -grayscale -quality 30 -outfile {out} {in}"},
      {"im_37x23", 37, 23, "convert {in} -quality 95 {out}"},
      {"im_1x1", 1, 1, "convert {in} {out}"},
  };
  unsigned seed = 3;
  for (const grey_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_bytes jpg = encode(jpeg_synthetic(c.w, c.h, 1, seed++), c.name, c.encoder);
    bitmap_ptr ours = decode(jpg);
    ASSERT_TRUE(ours);
    ASSERT_EQ(c.w, ours->w);
    ASSERT_EQ(c.h, ours->h);
    jpeg_picture ref = reference(jpg, c.name);
    ASSERT_EQ(1, ref.channels);
    long mismatches = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        int r, g, b;
        jpeg_rgb(ours.get(), x, y, &r, &g, &b);
        mismatches += !(r == g && g == b && r == ref.at(x, y, 0));
      }
    }
    EXPECT_EQ(0, mismatches);
    EXPECT_TRUE(jpeg_same_pixels(ours.get(), decode_plain(jpg).get()));
  }
}

// cjpeg -restart N puts a marker after every N MCU rows; NB after every N
// MCUs. One row is the classic case; the others are honoured too.
TEST_F(Jpeg, RestartIntervalsMatchDjpeg) {
  struct restart_case {
    const char *name;
    int channels;
    const char *encoder;
  };
  const restart_case cases[] = {
      {"row_420", 3, "cjpeg -sample 2x2 -restart 1 -outfile {out} {in}"},
      {"row_grey", 1, "cjpeg -grayscale -restart 1 -outfile {out} {in}"},
      {"every_mcu_422", 3, "cjpeg -sample 2x1 -restart 1B -outfile {out} {in}"},
      {"three_mcus_444", 3, "cjpeg -sample 1x1 -restart 3B -outfile {out} {in}"},
      {"two_rows_grey", 1, "cjpeg -grayscale -restart 2 -outfile {out} {in}"},
  };
  for (const restart_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_bytes jpg = encode(jpeg_synthetic(53, 41, c.channels, 11), c.name, c.encoder);
    jpeg_file parts;
    ASSERT_TRUE(jpeg_split(jpg, &parts));
    ASSERT_GE(parts.find(0xDD), 0);
    int markers = 0;
    for (size_t i = 0; i + 1 < parts.scan.size(); ++i)
      markers += parts.scan[i] == 0xFF && parts.scan[i + 1] >= 0xD0 && parts.scan[i + 1] <= 0xD7;
    EXPECT_GT(markers, 1);

    bitmap_ptr ours = decode(jpg);
    ASSERT_TRUE(ours);
    colour_stats s = compare(ours.get(), reference(jpg, c.name));
    EXPECT_LE(s.max_diff[0], c.channels == 1 ? 0 : 1);
    EXPECT_LE(s.max_diff[1], c.channels == 1 ? 0 : 1);
    EXPECT_LE(s.max_diff[2], c.channels == 1 ? 0 : 1);
    EXPECT_EQ(0, s.above);
    EXPECT_TRUE(jpeg_same_pixels(ours.get(), decode_plain(jpg).get()));
  }
}

// ImageMagick's JPEG writer here adds no JFIF thumbnail, so one is put into
// the APP0 segment of an encoder's file.
TEST_F(Jpeg, ThumbnailInApp0IsSkipped) {
  jpeg_bytes jpg = encode(jpeg_synthetic(40, 24, 3, 5), "t", "cjpeg -sample 2x2 -outfile {out} {in}");
  jpeg_file parts;
  ASSERT_TRUE(jpeg_split(jpg, &parts));
  int app0 = parts.find(0xE0);
  ASSERT_GE(app0, 0);
  jpeg_bytes body(parts.segments[app0].bytes.begin() + 4, parts.segments[app0].bytes.end());
  ASSERT_GE(body.size(), 14u);
  body.resize(14);
  body[12] = 3;  // thumbnail 3 x 2 pixels, RGB
  body[13] = 2;
  for (int i = 0; i < 18; ++i) body.push_back(i % 2 ? 0xFF : 0xD9);  // looks like markers
  parts.segments[app0] = jpeg_make_segment(0xE0, body);
  jpeg_bytes with_thumb = parts.join();

  bitmap_ptr plain = decode(jpg), thumbed = decode(with_thumb);
  ASSERT_TRUE(thumbed);
  EXPECT_TRUE(jpeg_same_pixels(plain.get(), thumbed.get()));
  jpeg_picture ref = reference(with_thumb, "t");  // djpeg takes it too
  EXPECT_EQ(40, ref.w);
}

// Valid files of kinds the decoder does not handle: each gives null.
TEST_F(Jpeg, UnsupportedEncoderOutputGivesNull) {
  jpeg_picture src = jpeg_synthetic(32, 24, 3, 9);
  struct reject_case {
    const char *name;
    jpeg_bytes data;
  };
  std::vector<reject_case> cases;
  cases.push_back({"cjpeg progressive", encode(src, "prog", "cjpeg -progressive -outfile {out} {in}")});
  cases.push_back({"ImageMagick progressive", encode(src, "improg", "convert {in} -interlace Plane {out}")});
  cases.push_back({"arithmetic coding", encode(src, "arith", "cjpeg -arithmetic -outfile {out} {in}")});
  jpeg_bytes coarse = encode(src, "q1", "cjpeg -quality 1 -outfile {out} {in}");
  {
    jpeg_file parts;
    ASSERT_TRUE(jpeg_split(coarse, &parts));
    ASSERT_EQ(0x10, parts.segments[parts.find(0xDB)].bytes[4] & 0xF0) << "expected 16-bit tables";
  }
  cases.push_back({"16-bit quantisation tables", coarse});

  // An EXIF file: APP1 "Exif" in place of the JFIF APP0 (this ImageMagick
  // has no EXIF writer, so the segment is spliced into an encoder's file).
  jpeg_bytes base = encode(src, "base", "cjpeg -sample 2x2 -outfile {out} {in}");
  {
    jpeg_file parts;
    ASSERT_TRUE(jpeg_split(base, &parts));
    jpeg_bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    parts.segments[parts.find(0xE0)] = jpeg_make_segment(0xE1, exif);
    cases.push_back({"EXIF", parts.join()});
  }
  // Headers running past the first 10000 bytes.
  std::string comment = path("comment.txt");
  jpeg_write_file(comment, jpeg_bytes(10100, 'x'));
  ASSERT_TRUE(jpeg_run("wrjpgcom -cfile " + comment + " " + path("base.jpg") + " > " +
                       path("long_com.jpg")));
  cases.push_back({"COM of 10100 bytes", jpeg_read_file(path("long_com.jpg"))});

  for (const reject_case &c : cases) {
    SCOPED_TRACE(c.name);
    reference(c.data, "check");  // a file djpeg reads
    EXPECT_FALSE(decode(c.data));
    EXPECT_FALSE(decode_plain(c.data));
    jpeg_exact_copy copy(c.data.data(), c.data.size());
    EXPECT_EQ(nullptr, load_memory_jpg(copy.p, nullptr));
  }

  // A comment that leaves the headers inside the limit is skipped.
  jpeg_write_file(comment, jpeg_bytes(9000, 'x'));
  ASSERT_TRUE(jpeg_run("wrjpgcom -cfile " + comment + " " + path("base.jpg") + " > " +
                       path("com.jpg")));
  bitmap_ptr with_com = decode(jpeg_read_file(path("com.jpg")));
  ASSERT_TRUE(with_com);
  EXPECT_TRUE(jpeg_same_pixels(with_com.get(), decode(base).get()));
}

// ---- failure cases, on an encoder's file changed one thing at a time ------------

TEST_F(Jpeg, FailureCasesGiveNull) {
  jpeg_bytes base = encode(jpeg_synthetic(32, 32, 3, 2), "base", "cjpeg -sample 2x2 -outfile {out} {in}");
  jpeg_file f;
  ASSERT_TRUE(jpeg_split(base, &f));
  ASSERT_TRUE(decode(base));
  const int sof = f.find(0xC0), sos = f.find(0xDA), app0 = f.find(0xE0), dht = f.find(0xC4),
            dqt = f.find(0xDB);
  ASSERT_TRUE(sof >= 0 && sos >= 0 && app0 >= 0 && dht >= 0 && dqt >= 0);

  auto changed = [&](auto edit) {
    jpeg_file g = f;
    edit(g);
    return g.join();
  };
  auto set_byte = [&](int seg, size_t at, int value) {
    return changed([&](jpeg_file &g) { g.segments[seg].bytes[at] = static_cast<unsigned char>(value); });
  };
  auto insert_before_sos = [&](const jpeg_bytes &raw) {
    return changed([&](jpeg_file &g) {
      jpeg_segment s{0, raw};
      g.segments.insert(g.segments.begin() + g.find(0xDA), s);
    });
  };
  auto without = [&](int marker) {
    return changed([&](jpeg_file &g) {
      for (int i; (i = g.find(marker)) >= 0;) g.segments.erase(g.segments.begin() + i);
    });
  };
  // SOF: FF C0 len(2) precision h(2) w(2) n, then id, sampling, table (from 10).
  // SOS: FF DA len(2) n, then id, tables (from 5).
  jpeg_bytes big_dht_body = {0x10};
  for (int l = 0; l < 16; ++l) big_dht_body.push_back(l == 14 ? 2 : l == 15 ? 255 : 0);
  for (int i = 0; i < 257; ++i) big_dht_body.push_back(static_cast<unsigned char>(i));

  struct failure {
    const char *name;
    jpeg_bytes data;
    bool complete;  // a whole file, safe for the two-argument form
  };
  const std::vector<failure> cases = {
      {"progressive frame (SOF2)", set_byte(sof, 1, 0xC2), true},
      {"lossless frame (SOF3)", set_byte(sof, 1, 0xC3), true},
      {"arithmetic frame (SOF9)", set_byte(sof, 1, 0xC9), true},
      {"APP1 in place of APP0", set_byte(app0, 1, 0xE1), true},
      {"DNL before the scan", insert_before_sos({0xFF, 0xDC, 0x00, 0x04, 0x00, 0x20}), true},
      {"EOI before the scan", insert_before_sos({0xFF, 0xD9}), true},
      {"0xFF 0x00 in the headers", insert_before_sos({0xFF, 0x00}), true},
      {"0xFF 0xFF in the headers", insert_before_sos({0xFF, 0xFF}), true},
      {"precision 12", set_byte(sof, 4, 12), true},
      {"quantisation table 2 in DQT", set_byte(dqt, 4, 0x02), true},
      {"16-bit quantisation table", set_byte(dqt, 4, 0x10), true},
      {"scan of 2 components", set_byte(sos, 4, 2), true},
      {"scan naming component 4", set_byte(sos, 5, 4), true},
      {"APP0 not JFIF", set_byte(app0, 7, 'X'), true},
      {"JFIF major version 2", set_byte(app0, 9, 2), true},
      {"APP0 length 15", set_byte(app0, 3, 15), true},
      {"no SOI", without(0xD8), true},
      {"no SOF", without(0xC0), true},
      {"no DHT", without(0xC4), true},
      {"no DQT", without(0xDB), true},
      {"no APP0", without(0xE0), true},
      {"no SOS", without(0xDA), true},
      // Layouts the scan loop would scramble.
      {"luminance 3 x 1", set_byte(sof, 11, 0x31), true},
      {"luminance 1 x 2", set_byte(sof, 11, 0x12), true},
      {"luminance 4 x 1", set_byte(sof, 11, 0x41), true},
      {"chroma 2 x 1", set_byte(sof, 14, 0x21), true},
      // Table numbers and sizes that would reach outside the tables.
      {"frame quantisation table 2", set_byte(sof, 12, 2), true},
      {"chroma quantisation table 5", set_byte(sof, 18, 5), true},  // Cr, the later named
      {"scan DC table 2", set_byte(sos, 6, 0x20), true},
      {"scan AC table 3", set_byte(sos, 6, 0x03), true},
      {"DHT table number 2", set_byte(dht, 4, 0x02), true},
      {"DHT class 2", set_byte(dht, 4, 0x20), true},
      {"DHT with 257 codes",
       changed([&](jpeg_file &g) { g.segments[g.find(0xC4)] = jpeg_make_segment(0xC4, big_dht_body); }),
       true},
      {"DHT table longer than its segment",
       set_byte(dht, 3, f.segments[dht].bytes[3] - 1), true},
      {"width 0", changed([&](jpeg_file &g) { g.segments[sof].bytes[7] = g.segments[sof].bytes[8] = 0; }),
       true},
      {"height 0", changed([&](jpeg_file &g) { g.segments[sof].bytes[5] = g.segments[sof].bytes[6] = 0; }),
       true},
      // Data that ends inside the headers, and a frame the scan cannot fill.
      {"cut inside a DHT",
       jpeg_bytes(base.begin(), base.begin() + (f.join().size() - f.scan.size() -
                                                f.segments[sos].bytes.size() - 10)),
       false},
      {"8000 x 8000 frame", changed([&](jpeg_file &g) {
         g.segments[sof].bytes[5] = g.segments[sof].bytes[7] = 0x1F;
         g.segments[sof].bytes[6] = g.segments[sof].bytes[8] = 0x40;
       }),
       false},
  };
  for (const failure &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.data));
    EXPECT_FALSE(decode_plain(c.data));
    if (c.complete) {
      jpeg_exact_copy copy(c.data.data(), c.data.size());
      EXPECT_EQ(nullptr, load_memory_jpg(copy.p, nullptr));
    }
  }
  EXPECT_EQ(nullptr, load_memory_jpg(base.data(), 0, nullptr));
  EXPECT_EQ(nullptr, load_memory_jpg(base.data(), -5, nullptr));
  EXPECT_EQ(nullptr, load_memory_jpg(nullptr, 100, nullptr));
}

// ---- worked values, on hand-made files ------------------------------------------

TEST_F(Jpeg, DcOnlyBlocks) {
  struct dc_case {
    int dc;
    int sample;  // from do_idct, unclamped
    int pixel;   // in the decoded greyscale picture
  };
  const dc_case cases[] = {
      {80, 138, 138}, {-80, 118, 118}, {-5, 127, 127}, {0, 128, 128},
      {3, 128, 128},  {4, 129, 129},   {-4, 128, 128}, {2047, 384, 255}, {-2047, -128, 0},
  };
  int ones[64];
  for (int &q : ones) q = 1;
  for (const dc_case &c : cases) {
    SCOPED_TRACE(c.dc);
    int block[64] = {c.dc};
    do_idct(block, ones);
    for (int v : block) EXPECT_EQ(c.sample, v);

    jpeg_builder b;
    b.grey_header(8, 8).dc(0, c.dc).eob(0).eoi();
    bitmap_ptr bmp = decode(b.bytes());
    ASSERT_TRUE(bmp);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(c.pixel, getr24(getpixel(bmp.get(), x, y)));
  }
}

TEST_F(Jpeg, BitReader) {
  struct bits_case {
    const char *name;
    jpeg_bytes data;
    std::vector<int> counts;    // successive get_bits counts
    std::vector<int> expected;  // their results
  };
  const bits_case cases[] = {
      {"010 is -5", {0x40}, {3}, {-5}},
      {"110 is 6", {0xC0}, {3}, {6}},
      {"no bits, then 1", {0x80}, {0, 1}, {0, 1}},
      {"0 is -1", {0x00}, {1}, {-1}},
      {"sixteen ones", {0x7F, 0xFF, 0x00, 0x80}, {1, 16}, {-1, 65535}},
      {"0xFF 0x00 is one byte 0xFF", {0x00, 0xFF, 0x00, 0x80}, {8, 9}, {-255, 511}},
      {"past the end: zero bits", {0xA0}, {8, 8, 4}, {160, -255, -15}},
  };
  for (const bits_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_exact_copy copy(c.data.data(), c.data.size());
    jpeg_context ctx = context_over(copy);
    for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(c.expected[i], get_bits(&ctx, c.counts[i]));
  }

  // huffman_decode: a code is found at its length; no match costs 16 bits.
  jpeg_bytes data = {0xB4, 0xFF, 0x00, 0xFF, 0x00, 0x5A};  // 1011 0100, 16 ones, 0101 1010
  jpeg_exact_copy copy(data.data(), data.size());
  jpeg_context ctx = context_over(copy);
  huffman_entry table[256] = {};
  table[0] = {0, 0x11, 1};  // 0
  table[1] = {2, 0x22, 2};  // 10
  table[2] = {6, 0x33, 3};  // 110
  const int expected[] = {0x22, 0x33, 0x22, 0x11, -1, 0x11, 0x22, 0x33, 0x22};
  for (int e : expected) EXPECT_EQ(e, huffman_decode(&ctx, table));
}

// Each segment reader on its own, from the marker's code byte: its result,
// and where a successful one leaves pos. The data ends where the bytes of a
// case do, in an exact copy, so a read past them is an AddressSanitizer error.
TEST_F(Jpeg, SegmentReaders) {
  auto cat = [](jpeg_bytes a, const jpeg_bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const jpeg_bytes zeros15(15, 0), table64(64, 1);
  const jpeg_bytes jfif = {0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1};
  struct segment_case {
    const char *name;
    int (*read)(jpeg_context *);
    jpeg_bytes data;
    int result;
    long pos;  // offset of pos afterwards, when result is 0
  };
  const segment_case cases[] = {
      {"SOF0", read_sof0, {0xC0, 0, 11, 8, 0, 16, 0, 32, 1, 1, 0x11, 0}, 0, 12},
      {"SOF0 stops at component 4", read_sof0,
       {0xC0, 0, 17, 8, 0, 16, 0, 32, 3, 1, 0x22, 0, 4, 0x11, 1, 2, 0x11, 1}, 0, 12},
      {"SOF0 precision 12", read_sof0, {0xC0, 0, 11, 12, 0, 16, 0, 32, 1, 1, 0x11, 0}, 2, 0},
      {"SOF0 width 0", read_sof0, {0xC0, 0, 11, 8, 0, 16, 0, 0, 1, 1, 0x11, 0}, 4, 0},
      {"SOF0 quantisation table 2", read_sof0, {0xC0, 0, 11, 8, 0, 16, 0, 32, 1, 1, 0x11, 2}, 3, 0},
      {"SOF0 cut in the frame fields", read_sof0, {0xC0, 0, 11, 8, 0, 16, 0, 32}, JPEG_TRUNCATED, 0},
      {"SOF0 cut in a component", read_sof0, {0xC0, 0, 11, 8, 0, 16, 0, 32, 1, 1, 0x11},
       JPEG_TRUNCATED, 0},
      {"DHT with two tables", read_dht,
       cat(cat(cat({0xC4, 0, 38, 0x00, 1}, zeros15), {5, 0x10, 1}), cat(zeros15, {0})), 0, 39},
      {"DHT class 2", read_dht, cat(cat({0xC4, 0, 20, 0x20, 1}, zeros15), {5}), 1, 0},
      {"DHT of 257 codes", read_dht, cat({0xC4, 1, 19, 0x10}, cat(jpeg_bytes(14, 0), {2, 255})), 2, 0},
      {"DHT table longer than its segment", read_dht, cat(cat({0xC4, 0, 19, 0x00, 1}, zeros15), {5}),
       3, 0},
      {"DHT cut in the symbols", read_dht, cat(cat({0xC4, 0, 21, 0x00, 2}, zeros15), {5}),
       JPEG_TRUNCATED, 0},
      {"DHT cut in the counts", read_dht, {0xC4, 0, 20, 0x00, 1, 0, 0}, JPEG_TRUNCATED, 0},
      {"DQT", read_dqt, cat({0xDB, 0, 67, 0x01}, table64), 0, 68},
      {"DQT table 2", read_dqt, cat({0xDB, 0, 67, 0x02}, table64), 1, 0},
      {"DQT of 16 bits", read_dqt, cat({0xDB, 0, 131, 0x10}, cat(table64, table64)), 1, 0},
      {"DQT cut in the table", read_dqt, cat({0xDB, 0, 67, 0x00}, jpeg_bytes(30, 1)), JPEG_TRUNCATED,
       0},
      {"SOS", read_sos, {0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0}, 0, 9},
      {"SOS of 2 components", read_sos, {0xDA, 0, 10, 2, 1, 0x00, 2, 0x11, 0, 63, 0}, 2, 0},
      {"SOS naming component 4", read_sos, {0xDA, 0, 8, 1, 4, 0x00, 0, 63, 0}, 3, 0},
      {"SOS DC table 2", read_sos, {0xDA, 0, 8, 1, 1, 0x20, 0, 63, 0}, 4, 0},
      {"SOS cut in the spectral selection", read_sos, {0xDA, 0, 8, 1, 1, 0x00, 0, 63},
       JPEG_TRUNCATED, 0},
      {"APP0", read_app0, cat(jfif, {0, 0}), 0, 17},
      {"APP0 with a 2 x 1 thumbnail", read_app0, cat(jfif, {2, 1, 9, 9, 9, 9, 9, 9}), 0, 23},
      {"APP0 thumbnail cut", read_app0, cat(jfif, {2, 1, 9, 9, 9, 9, 9}), JPEG_TRUNCATED, 0},
      {"APP0 length 15", read_app0, {0xE0, 0, 15, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0},
       1, 0},
      {"APP0 not JFIF", read_app0, {0xE0, 0, 16, 'J', 'F', 'X', 'X', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}, 1,
       0},
      {"APP0 version 2", read_app0, {0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 2, 0, 0, 0, 1, 0, 1, 0, 0},
       1, 0},
      {"APP0 cut in the identifier", read_app0, {0xE0, 0, 16, 'J', 'F', 'I'}, JPEG_TRUNCATED, 0},
  };
  for (const segment_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_exact_copy copy(c.data.data(), c.data.size());
    jpeg_context ctx = context_over(copy);
    EXPECT_EQ(c.result, c.read(&ctx));
    if (c.result == 0) {
      EXPECT_EQ(c.pos, ctx.pos - copy.p);
    }
  }
}

TEST_F(Jpeg, ZigzagOrder) {
  const int first_row[] = {0, 1, 5, 6, 14, 15, 27, 28};
  const int last_row[] = {35, 36, 48, 49, 57, 58, 62, 63};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first_row[i], jpeg_zigzag[i]);
    EXPECT_EQ(last_row[i], jpeg_zigzag[56 + i]);
  }
  int v[64];
  for (int i = 0; i < 64; ++i) v[i] = 100 + i;  // value = 100 + zigzag position
  zigzag_reorder(v);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(100 + jpeg_zigzag[i], v[i]);
}

// Every IDCT the fast path may run equals do_idct, also where the 32-bit
// arithmetic wraps (corrupt data) and for sparse blocks the fast path passes
// with row and column masks.
TEST_F(Jpeg, IdctVariantsEqualDoIdct) {
  jpeg_idct_variant variants[8];
  int n = jpeg_idct_variants(variants, 8);
  ASSERT_GE(n, 1);
  unsigned rnd = 12345;
  auto next = [&] { return rnd = rnd * 1103515245u + 12345u; };
  for (int trial = 0; trial < 3000; ++trial) {
    int block[64] = {}, quant[64];
    int kind = trial % 5;
    for (int i = 0; i < 64; ++i) {
      quant[i] = 1 + static_cast<int>(next() >> 24);
      int r = i >> 3, c = i & 7;
      bool used = kind == 0 || (kind == 1 && r < 4 && c < 4) || (kind == 2 && c < 4) ||
                  (kind == 3 && r < 4) || (kind == 4 && (next() >> 28) == 0);
      if (!used) continue;
      unsigned v = next();
      if (trial % 7 == 0)
        block[i] = static_cast<int>(v);  // anything at all
      else
        block[i] = static_cast<int>((v >> 16) % 2048) - 1024;
    }
    unsigned rows = 0, cols = 0;
    for (int i = 0; i < 64; ++i)
      if (block[i]) rows |= 1u << (i >> 3), cols |= 1u << (i & 7);
    rows |= 1, cols |= 1;
    int expected[64];
    std::copy(block, block + 64, expected);
    do_idct(expected, quant);
    for (int v = 0; v < n; ++v) {
      int got[64];
      std::copy(block, block + 64, got);
      variants[v].run(got, quant, rows, cols);
      ASSERT_TRUE(std::equal(got, got + 64, expected)) << variants[v].name << " trial " << trial;
    }
  }
}

TEST_F(Jpeg, ColourExamples) {
  struct colour_case {
    int Y, Cb, Cr;
    int r, g, b;
  };
  const colour_case cases[] = {
      {100, 128, 200, 200, 48, 100},
      {300, 128, 128, 255, 255, 255},
      {-20, 128, 128, 0, 0, 0},
      {128, 128, 128, 128, 128, 128},
      {100, 200, 128, 100, 75, 227},
  };
  bitmap_ptr one(create_bitmap_ex(24, 1, 1));
  // The same samples through a decoded 4:4:4 picture, one 8 x 8 block each:
  // with every quantisation value 8, a DC-only block of coefficient D holds
  // samples of 128 + D.
  jpeg_builder b;
  const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
  b.colour_header(8 * count, 8, 0x11, 8);
  int prev[3] = {0, 0, 0};
  for (const colour_case &c : cases) {
    const int s[3] = {c.Y, c.Cb, c.Cr};
    for (int k = 0; k < 3; ++k) {
      b.dc(0, (s[k] - 128) - prev[k]).eob(0);
      prev[k] = s[k] - 128;
    }
  }
  b.eoi();
  bitmap_ptr pic = decode(b.bytes());
  ASSERT_TRUE(pic);
  for (int i = 0; i < count; ++i) {
    const colour_case &c = cases[i];
    SCOPED_TRACE(i);
    putpixel_lc(one.get(), 0, 0, c.Y, c.Cb, c.Cr);
    int r, g, bl;
    jpeg_rgb(one.get(), 0, 0, &r, &g, &bl);
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, bl);
    jpeg_rgb(pic.get(), 8 * i + 3, 5, &r, &g, &bl);
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, bl);
  }
}

// The fast path converts colour in integers where that is exact and with the
// floating-point formulas where it is not; it must agree with putpixel_lc for
// every chroma pair. One 4:4:4 MCU per (Cb, Cr) pair over 0..255, plus pairs
// far outside that range, with luminance spread over -250..509 so that the
// sums cross both clamping edges.
TEST_F(Jpeg, FastColourAgreesForEveryChromaPair) {
  jpeg_builder b;
  const int n = 256 + 16;  // 256 in range, 16 outside on each axis
  b.colour_header(8 * n, 8 * n, 0x11, 8);
  auto chroma = [](int i) { return i < 256 ? i : (i - 256) * 120 - 900; };  // -900..900
  int prev[3] = {0, 0, 0};
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      int cb = chroma(col), cr = chroma(row);
      int y = (cb * 7 + cr * 13 + 5000) % 760 - 250;
      const int s[3] = {y, cb, cr};
      for (int k = 0; k < 3; ++k) {
        b.dc(0, (s[k] - 128) - prev[k]).eob(0);
        prev[k] = s[k] - 128;
      }
    }
  }
  b.eoi();
  bitmap_ptr fast = decode(b.bytes());
  bitmap_ptr plain = decode_plain(b.bytes());
  ASSERT_TRUE(fast);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(jpeg_same_pixels(fast.get(), plain.get()));
}

// An AC code missing from the table: the block shows the damage cross and
// the next block decodes from where the bits stand.
TEST_F(Jpeg, DamageCrossForUnknownAcCode) {
  jpeg_builder b;
  b.grey_header(16, 8).dc(0, 40).bits(0xFFFF, 16);  // no AC code starts with 1
  b.dc(0, 16).eob(0).eoi();                          // prediction 40 + 16
  bitmap_ptr bmp = decode(b.bytes());
  ASSERT_TRUE(bmp);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(x * 10 + y);
      EXPECT_EQ(x == y || x + y == 7 ? 255 : 0, getr24(getpixel(bmp.get(), x, y)));
      EXPECT_EQ(135, getr24(getpixel(bmp.get(), 8 + x, y)));
    }
  }
  EXPECT_TRUE(jpeg_same_pixels(bmp.get(), decode_plain(b.bytes()).get()));

  // decode_block reports it.
  jpeg_bytes data = b.bytes();
  // Past the headers: the entropy-coded data starts after the SOS segment.
  jpeg_file parts;
  ASSERT_TRUE(jpeg_split(data, &parts));
  jpeg_exact_copy copy(parts.scan.data(), parts.scan.size());
  jpeg_context ctx = context_over(copy);
  ctx.huff[0] = {0, 0, 4};  // not the builder's tables: only what these bits need
  for (int s = 0; s < 12; ++s) ctx.huff[s] = {s, s, 4};
  ctx.huff[512] = {0, 0x00, 1};
  for (int &q : ctx.quant[0]) q = 1;
  int block[64], pred = 0;
  EXPECT_EQ(1, decode_block(&ctx, block, 0, 0, 0, &pred));
  EXPECT_EQ(255, block[0]);
  EXPECT_EQ(0, block[1]);
  EXPECT_EQ(255, block[7]);
  EXPECT_EQ(0, decode_block(&ctx, block, 0, 0, 0, &pred));
  EXPECT_EQ(56, pred);
  EXPECT_EQ(135, block[0]);
}

// 16 x 16 and 16 x 8 MCUs over a 20 x 10 picture: two MCUs across; what
// sticks out is dropped. Every luminance block has its own value.
TEST_F(Jpeg, BlocksLandInTheirMcuPositions) {
  struct mcu_case {
    int sampling, blocks;
  };
  for (mcu_case m : {mcu_case{0x22, 4}, mcu_case{0x21, 2}, mcu_case{0x11, 1}}) {
    SCOPED_TRACE(m.sampling);
    const int mw = m.blocks >= 2 ? 16 : 8, mh = m.blocks == 4 ? 16 : 8;
    const int across = (20 + mw - 1) / mw, down = (10 + mh - 1) / mh;
    jpeg_builder b;
    b.colour_header(20, 10, m.sampling, 8);
    int value = 20, prev = 0;
    for (int i = 0; i < across * down; ++i) {
      for (int k = 0; k < m.blocks; ++k) {
        b.dc(0, (value - 128) - prev).eob(0);
        prev = value - 128;
        value += 5;
      }
      b.dc(0, 0).eob(0).dc(0, 0).eob(0);  // neutral chroma
    }
    b.eoi();
    bitmap_ptr bmp = decode(b.bytes());
    ASSERT_TRUE(bmp);
    ASSERT_EQ(20, bmp->w);
    ASSERT_EQ(10, bmp->h);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        int mcu = (y / mh) * across + x / mw;
        int blk = m.blocks == 4 ? ((y % 16) / 8) * 2 + (x % 16) / 8 : (x % mw) / 8;
        int want = 20 + 5 * (mcu * m.blocks + blk);
        int r, g, bl;
        jpeg_rgb(bmp.get(), x, y, &r, &g, &bl);
        ASSERT_TRUE(r == want && g == want && bl == want) << x << "," << y << " " << r;
      }
    }
    EXPECT_TRUE(jpeg_same_pixels(bmp.get(), decode_plain(b.bytes()).get()));
  }
}

// The first byte of the scan is 0xFF, so a stuffed zero follows it.
TEST_F(Jpeg, StuffedZeroAfterFirstByte) {
  jpeg_builder b;
  b.soi().app0_jfif().dqt(0, 1).sof0(16, 8, {{1, 0x11, 0}});
  b.dht(0, 0, {2}, {0, 7}).dht(1, 0, {1}, {0x00}).sos({{1, 0x00}});
  b.dc(0, 127).eob(0);   // 1 1111111 -> 0xFF, then 0x00
  b.dc(0, -127).eob(0);  // back to 0
  b.eoi();
  jpeg_bytes data = b.bytes();
  jpeg_file parts;
  ASSERT_TRUE(jpeg_split(data, &parts));
  ASSERT_EQ(0xFF, parts.scan[0]);
  ASSERT_EQ(0x00, parts.scan[1]);
  bitmap_ptr bmp = decode(data);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(144, getr24(getpixel(bmp.get(), 3, 3)));   // floor((127 + 4) / 8) + 128
  EXPECT_EQ(128, getr24(getpixel(bmp.get(), 11, 3)));
  EXPECT_TRUE(jpeg_same_pixels(bmp.get(), decode_plain(data).get()));
}

// 24 x 16 greyscale, three MCUs a row, every block with DC coefficient 80,
// written as an encoder does: the DC differences restart from 0 after each
// marker. The decoder must reset at the markers and nowhere else.
TEST_F(Jpeg, RestartResetsPredictions) {
  struct restart_case {
    const char *name;
    int interval;  // MCUs between markers; 0: DRI of 0 (no restarts); -1: no DRI
  };
  const restart_case cases[] = {
      {"a marker every row", 3},
      {"a marker every MCU", 1},
      {"a marker every two MCUs, across rows", 2},
      {"DRI of 0", 0},
      {"no DRI", -1},
  };
  for (const restart_case &c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_builder b;
    b.soi().app0_jfif().dqt(0, 1).sof0(24, 16, {{1, 0x11, 0}}).simple_tables(0);
    if (c.interval >= 0) b.dri(c.interval);
    b.sos({{1, 0x00}});
    int pred = 0, marker = 0;
    for (int mcu = 1; mcu <= 6; ++mcu) {
      b.dc(0, 80 - pred).eob(0);
      pred = 80;
      if (c.interval > 0 && mcu % c.interval == 0 && mcu < 6) {
        b.rst(marker++);
        pred = 0;
      }
    }
    b.eoi();
    bitmap_ptr bmp = decode(b.bytes());
    ASSERT_TRUE(bmp);
    for (int y = 0; y < 16; y += 8)
      for (int x = 0; x < 24; x += 8) EXPECT_EQ(138, getr24(getpixel(bmp.get(), x + 2, y + 3)));
    EXPECT_TRUE(jpeg_same_pixels(bmp.get(), decode_plain(b.bytes()).get()));
  }
}

// A Huffman table defined a second time with fewer codes keeps none of the
// old ones: "01" was a code of the first definition only.
TEST_F(Jpeg, RedefinedTableForgetsOldCodes) {
  jpeg_builder b;
  b.soi().app0_jfif().dqt(0, 1).sof0(8, 8, {{1, 0x11, 0}});
  b.dht(0, 0, {0, 0, 0, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  b.dht(1, 0, {0, 2}, {0x00, 0x01});  // 00 EOB, 01 (run 0, size 1)
  b.dht(1, 0, {0, 1}, {0x00});        // 00 EOB only
  b.sos({{1, 0x00}});
  b.dc(0, 0).bits(0x1, 2).bits(1, 1).bits(0x0, 2).eoi();  // 01, a value bit, 00 (EOB)
  bitmap_ptr bmp = decode(b.bytes());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(255, getr24(getpixel(bmp.get(), 0, 0)));  // the damage cross
  EXPECT_EQ(0, getr24(getpixel(bmp.get(), 1, 0)));
  EXPECT_TRUE(jpeg_same_pixels(bmp.get(), decode_plain(b.bytes()).get()));
}

// ---- bounds -----------------------------------------------------------------------

// Every cut of a small picture: null or a picture of the frame's size, never
// a read outside the data (run under AddressSanitizer), and the fast and the
// plain decoder always agree.
TEST_F(Jpeg, EveryCutLength) {
  for (const char *encoder : {"cjpeg -sample 2x2 -restart 1 -outfile {out} {in}",
                              "cjpeg -grayscale -outfile {out} {in}"}) {
    SCOPED_TRACE(encoder);
    jpeg_picture src = jpeg_synthetic(24, 20, encoder[7] == 'g' ? 1 : 3, 4);
    jpeg_bytes jpg = encode(src, "cut", encoder);
    int pictures = 0;
    for (size_t n = 0; n <= jpg.size(); ++n) {
      jpeg_bytes cut(jpg.begin(), jpg.begin() + n);
      bitmap_ptr fast = decode(cut), plain = decode_plain(cut);
      ASSERT_EQ(!fast, !plain) << n;
      if (fast) {
        ++pictures;
        ASSERT_EQ(24, fast->w);
        ASSERT_EQ(20, fast->h);
        ASSERT_TRUE(jpeg_same_pixels(fast.get(), plain.get())) << n;
      }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(decode(jpg));
  }
}

// Corrupt scan bytes: every byte of a small file's scan replaced in turn by a
// few values. The two decoders agree on each.
TEST_F(Jpeg, CorruptScansAgree) {
  jpeg_bytes jpg = encode(jpeg_synthetic(32, 16, 3, 6), "c", "cjpeg -sample 2x1 -restart 1 -outfile {out} {in}");
  jpeg_file parts;
  ASSERT_TRUE(jpeg_split(jpg, &parts));
  const size_t start = jpg.size() - parts.scan.size();
  for (size_t i = start; i < jpg.size(); ++i) {
    for (int v : {0x00, 0xFF, jpg[i] ^ 0x5A, jpg[i] ^ 0x01}) {
      jpeg_bytes bad = jpg;
      bad[i] = static_cast<unsigned char>(v);
      bitmap_ptr fast = decode(bad), plain = decode_plain(bad);
      ASSERT_TRUE(fast && plain);
      ASSERT_TRUE(jpeg_same_pixels(fast.get(), plain.get())) << i << " " << v;
    }
  }
}

// The two-argument form on a whole file sitting at the very end of its
// buffer: it reads nothing after the closing marker.
TEST_F(Jpeg, TwoArgumentFormStopsAtTheEnd) {
  for (const char *encoder : {"cjpeg -sample 2x2 -outfile {out} {in}",
                              "cjpeg -sample 1x1 -restart 1B -outfile {out} {in}",
                              "cjpeg -grayscale -outfile {out} {in}"}) {
    SCOPED_TRACE(encoder);
    jpeg_bytes jpg = encode(jpeg_synthetic(45, 30, 3, 8), "two", encoder);
    jpeg_exact_copy copy(jpg.data(), jpg.size());
    bitmap_ptr two(load_memory_jpg(copy.p, nullptr));
    ASSERT_TRUE(two);
    EXPECT_TRUE(jpeg_same_pixels(two.get(), decode(jpg).get()));
  }
}

// ---- palette, depth, files ------------------------------------------------------------

TEST_F(Jpeg, PaletteAndColourDepths) {
  jpeg_bytes jpg = encode(jpeg_synthetic(40, 24, 3, 12), "d", "cjpeg -sample 2x2 -outfile {out} {in}");
  bitmap_ptr truth = decode(jpg);
  ASSERT_TRUE(truth);
  PALETTE p332;
  generate_332_palette(p332);
  auto is_332 = [&](const PALETTE pal) {
    for (int i = 0; i < 256; ++i)
      if (pal[i].r != p332[i].r || pal[i].g != p332[i].g || pal[i].b != p332[i].b) return false;
    return true;
  };

  for (int depth : {8, 15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    set_color_depth(depth);
    ASSERT_EQ(depth, _color_load_depth(24, 0));
    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i].r = pal[i].g = pal[i].b = 1;
    bitmap_ptr bmp = decode(jpg, pal);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(depth, bitmap_color_depth(bmp.get()));
    EXPECT_TRUE(is_332(pal));
    bitmap_ptr no_pal = decode(jpg);
    ASSERT_TRUE(no_pal);
    EXPECT_TRUE(jpeg_same_pixels(bmp.get(), no_pal.get()));

    int worst[3] = {0, 0, 0};
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) {
        int r, g, b;
        jpeg_rgb(truth.get(), x, y, &r, &g, &b);
        int c = getpixel(bmp.get(), x, y);
        int got[3];
        if (depth == 8) {
          got[0] = pal[c].r * 255 / 63, got[1] = pal[c].g * 255 / 63, got[2] = pal[c].b * 255 / 63;
        } else {
          got[0] = getr_depth(depth, c), got[1] = getg_depth(depth, c), got[2] = getb_depth(depth, c);
        }
        const int want[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], std::abs(got[k] - want[k]));
      }
    }
    // The depth's own precision: exact at 24 and 32, 5 or 6 bits a channel at
    // 15 and 16, 3-3-2 levels at 8.
    const int limit_rg = depth >= 24 ? 0 : depth >= 15 ? 8 : 24;
    const int limit_b = depth >= 24 ? 0 : depth >= 15 ? 8 : 48;
    EXPECT_LE(worst[0], limit_rg);
    EXPECT_LE(worst[1], limit_rg);
    EXPECT_LE(worst[2], limit_b);
  }
}

TEST_F(Jpeg, LoadJpgReadsFiles) {
  jpeg_bytes jpg = encode(jpeg_synthetic(30, 20, 3, 13), "f", "cjpeg -sample 2x1 -outfile {out} {in}");
  bitmap_ptr from_file(load_jpg(path("f.jpg").c_str(), nullptr));
  ASSERT_TRUE(from_file);
  EXPECT_TRUE(jpeg_same_pixels(from_file.get(), decode(jpg).get()));

  PALETTE pal;
  bitmap_ptr with_pal(load_jpg(path("f.jpg").c_str(), pal));
  EXPECT_TRUE(jpeg_same_pixels(from_file.get(), with_pal.get()));

  jpeg_write_file(path("empty.jpg"), {});
  EXPECT_EQ(nullptr, load_jpg(path("empty.jpg").c_str(), nullptr));
  EXPECT_EQ(nullptr, load_jpg(path("missing.jpg").c_str(), nullptr));
  EXPECT_EQ(nullptr, load_jpg(nullptr, nullptr));
  jpeg_write_file(path("text.jpg"), jpeg_bytes(100, 'a'));
  EXPECT_EQ(nullptr, load_jpg(path("text.jpg").c_str(), nullptr));

  // A file cut short is bounded by its size like memory data.
  for (size_t n : {jpg.size() / 3, jpg.size() - 40, jpg.size() - 2}) {
    SCOPED_TRACE(n);
    jpeg_bytes cut(jpg.begin(), jpg.begin() + n);
    jpeg_write_file(path("cut.jpg"), cut);
    bitmap_ptr a(load_jpg(path("cut.jpg").c_str(), nullptr));
    bitmap_ptr b = decode(cut);
    EXPECT_TRUE(jpeg_same_pixels(a.get(), b.get()));
  }
}

}  // namespace
