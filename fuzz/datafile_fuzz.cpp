// Fuzzes the data file check and holds the library to it: whatever the
// check lets through must load with Allegro's own loader from the checked
// bytes, and every loaded object is then used the way the game uses its
// own (bitmaps drawn and every pixel read, fonts written with, the bytes of
// data, samples and tracks read to their declared ends). The library's
// blocks come from the sanitizer's allocator, so a block shorter than its
// object says is caught when this code reads it.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/datacheck.h"
#include "support/fuzzing.h"

namespace {

// The game runs at any of these depths, and loading converts every bitmap
// to the depth set: each input is loaded at one of them.
const int depths[4] = {32, 24, 16, 15};
BITMAP *canvases[4] = {};
BITMAP *canvas = nullptr;
volatile unsigned sink = 0;

unsigned sum(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  unsigned s = 0;
  for (size_t i = 0; i < n; i++) s = s * 31 + b[i];
  return s;
}

void useBitmap(BITMAP *b) {
  const size_t rowBytes = size_t(b->w) * ((bitmap_color_depth(b) + 7) / 8);
  for (int y = 0; y < b->h; y++) sink += sum(b->line[y], rowBytes);
  for (int at : {0, -3, canvas->w - 2}) {
    draw_sprite(canvas, b, at, at);
    blit(b, canvas, 0, 0, at, at, b->w, b->h);
  }
}

// The characters of the ranges, as the game writes its texts: in one
// colour, and in the font's own colours.
void useFont(FONT *f) {
  const int ranges = get_font_ranges(f);
  for (int r = 0; r < ranges && r < 16; r++) {
    const int first = get_font_range_begin(f, r), last = get_font_range_end(f, r);
    static char text[256 * 6 + 8];
    int used = 0;
    for (int c = first; c <= last && c < first + 256; c++) used += usetc(text + used, c);
    usetc(text + used, 0);
    for (int at : {0, -3, canvas->w - 2}) {
      textout_ex(canvas, f, text, at, at, makecol(255, 255, 0), -1);
      textout_ex(canvas, f, text, at, at, -1, makecol(0, 0, 0));
    }
    sink += unsigned(text_length(f, text) + text_height(f));
  }
}

void use(const DATAFILE *df) {
  for (int i = 0; df[i].type != DAT_END; i++) {
    const DATAFILE &o = df[i];
    const char *name = get_datafile_property(&o, DAT_NAME);
    sink += sum(name, std::strlen(name));
    switch (o.type) {
      case DAT_FILE: use(static_cast<const DATAFILE *>(o.dat)); break;
      case DAT_BITMAP: useBitmap(static_cast<BITMAP *>(o.dat)); break;
      case DAT_FONT: useFont(static_cast<FONT *>(o.dat)); break;
      case DAT_SAMPLE: {
        const SAMPLE *s = static_cast<const SAMPLE *>(o.dat);
        sink += sum(s->data, size_t(s->len) * (s->stereo ? 2 : 1) * (s->bits == 8 ? 1 : 2));
        break;
      }
      case DAT_MIDI: {
        const MIDI *m = static_cast<const MIDI *>(o.dat);
        for (const auto &t : m->track)
          if (t.len > 0) sink += sum(t.data, size_t(t.len));
        break;
      }
      default: sink += sum(o.dat, size_t(o.size)); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::startLibrary();
  for (int i = 0; i < 4; i++) {
    set_color_depth(depths[i]);
    canvases[i] = create_bitmap(64, 64);
    if (!canvases[i]) abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DatafileCheck check = checkDatafile(std::vector<unsigned char>(data, data + size));
  if (!check.ok()) {
    if (check.fault.empty() || check.fault.find('\n') != std::string::npos) abort();
    return 0;
  }
  set_color_depth(depths[size % 4]);
  canvas = canvases[size % 4];
  std::string fault;
  DATAFILE *df = loadDatafileBytes(check.plain, fault);
  if (!df) {
    std::fprintf(stderr, "the check passed a datafile the library refuses: %s\n", fault.c_str());
    abort();
  }
  use(df);
  unload_datafile(df);
  return 0;
}
