// Decoding a 640 x 480 4:2:0 picture (the size of the game's background):
// our decoder against libjpeg-turbo's, in the same run, on the same bytes;
// and our decoder on the game's background itself.
// libjpeg-turbo decodes with the settings whose pixels our tests compare
// against (integer IDCT, no fancy upsampling); its default, smoothed
// upsampling is measured too for reference.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "jpeg/jpeg.h"
#include "reference/jpeg_reference.h"

namespace {

const int W = 640, H = 480;

// A photograph-like synthetic picture: smooth light, a few hard-edged shapes
// and fine grain, so that the file has the entropy of a real background.
std::vector<unsigned char> make_picture() {
  std::vector<unsigned char> rgb(W * H * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      double r = 110 + 70 * std::sin(x / 53.0) * std::cos(y / 71.0);
      double g = 100 + 60 * std::sin((x + y) / 97.0);
      double b = 120 + 50 * std::cos((x - 2 * y) / 41.0);
      if ((x / 80 + y / 60) % 3 == 0) r += 40, g -= 30;
      double dx = x - 400, dy = y - 220;
      if (dx * dx + dy * dy < 90 * 90) b += 60, g += 20;
      seed = seed * 1664525u + 1013904223u;
      int grain = static_cast<int>((seed >> 24) % 17) - 8;
      unsigned char *p = &rgb[(y * W + x) * 3];
      double v[3] = {r + grain, g + grain, b + grain};
      for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k]);
    }
  }
  return rgb;
}

std::vector<unsigned char> encode_420(const std::vector<unsigned char> &rgb, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = W;
  c.image_height = H;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.comp_info[0].h_samp_factor = 2;
  c.comp_info[0].v_samp_factor = 2;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char *>(&rgb[c.next_scanline * W * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<unsigned char> file(out, out + out_size);
  jpeg_destroy_compress(&c);
  free(out);
  return file;
}

const std::vector<unsigned char> &picture() {
  static const std::vector<unsigned char> file = [] {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) abort();
    set_color_depth(24);
    return encode_420(make_picture(), 85);
  }();
  return file;
}

typedef BITMAP *(*decoder)(const void *data, long length, RGB *pal);

// One decode of the file per iteration.
void decode_each(benchmark::State &state, const std::vector<unsigned char> &file, decoder decode) {
  if (file.empty()) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) {
    BITMAP *bmp = decode(file.data(), static_cast<long>(file.size()), nullptr);
    if (!bmp) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(bmp->line[0][0]);
    destroy_bitmap(bmp);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_isobox_load_memory_jpg(benchmark::State &state) {
  decode_each(state, picture(), load_memory_jpg);
}

// The game's own background, "gameback" of data/backs.dat, as start-up
// decodes it (without the depth conversion: the library is at 24 bits).
const std::vector<unsigned char> &game_background() {
  static const std::vector<unsigned char> bytes = [] {
    picture();  // starts the library
    std::vector<unsigned char> out;
    DATAFILE *df = load_datafile(ISOBOX_SOURCE_DIR "/data/backs.dat");
    if (!df) return out;
    DATAFILE *obj = find_datafile_object(df, "gameback");
    if (obj && obj->type == DAT_DATA) {
      const unsigned char *p = static_cast<const unsigned char *>(obj->dat);
      out.assign(p, p + obj->size);
    }
    unload_datafile(df);
    return out;
  }();
  return bytes;
}

void BM_isobox_game_background(benchmark::State &state) {
  decode_each(state, game_background(), load_memory_jpg);
}

void libjpeg_decode(benchmark::State &state, bool fancy) {
  const std::vector<unsigned char> &file = picture();
  std::vector<unsigned char> out(W * H * 3);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &out[d.output_scanline * W * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out[0]);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_libjpeg_turbo_int_nosmooth(benchmark::State &state) { libjpeg_decode(state, false); }
void BM_libjpeg_turbo_default(benchmark::State &state) { libjpeg_decode(state, true); }

// A second time through the plain bit-at-a-time decoder, to show what the
// fast path buys.
void BM_isobox_plain_reference(benchmark::State &state) {
  decode_each(state, picture(), load_memory_jpg_reference);
}

}  // namespace

BENCHMARK(BM_isobox_load_memory_jpg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_isobox_game_background)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libjpeg_turbo_int_nosmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libjpeg_turbo_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_isobox_plain_reference)->Unit(benchmark::kMillisecond);
