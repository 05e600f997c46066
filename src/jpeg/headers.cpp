#include "jpeg/headers.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "jpeg/reader.h"

namespace {

// Headers must be found within this many bytes of the start.
const size_t HEADER_SEARCH_LIMIT = 10000;

int read_soi(jpeg_context *ctx) {
  jpeg_reader(ctx).skip(1);
  return 0;
}

// Only whether there is a restart interval, and its length, matter; the
// segment's own length is not looked at.
int read_dri(jpeg_context *ctx) {
  jpeg_reader in(ctx);
  if (!in.has(5)) return JPEG_TRUNCATED;
  in.skip(3);
  ctx->restart_interval = in.u16();
  return 0;
}

int skip_com(jpeg_context *ctx) {
  jpeg_reader in(ctx);
  if (!in.has(3)) return JPEG_TRUNCATED;
  in.skip(1);
  int length = in.u16();
  // The length counts its own two bytes. One too short to hold them leaves
  // nothing to skip: the bytes after it are no marker, so the search steps
  // over them just the same.
  size_t rest = length > 2 ? static_cast<size_t>(length - 2) : 0;
  if (!in.has(rest)) return JPEG_TRUNCATED;
  in.skip(rest);
  return 0;
}

struct marker_handler {
  int code;
  int bit;  // of jpeg_context::markers
  int (*read)(jpeg_context *ctx);
};

const marker_handler handlers[] = {
    {0xC0, JPEG_M_SOF, read_sof0}, {0xC1, JPEG_M_SOF, read_sof0}, {0xC4, JPEG_M_DHT, read_dht},
    {0xD8, JPEG_M_SOI, read_soi},  {0xDA, JPEG_M_SOS, read_sos},  {0xDB, JPEG_M_DQT, read_dqt},
    {0xDD, JPEG_M_DRI, read_dri},  {0xE0, JPEG_M_APP0, read_app0}, {0xFE, 0, skip_com},
};

const marker_handler *handler_for(int code) {
  for (const marker_handler &h : handlers)
    if (h.code == code) return &h;
  return nullptr;
}

}  // namespace

bool parse_headers(jpeg_context *ctx, const unsigned char *data, size_t length,
                   scan_layout *layout) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->data_start = data;
  ctx->pos = data;
  ctx->data_length = length;

  jpeg_reader in(ctx);
  do {
    if (!in.has(1)) return false;
    if (in.byte() != 0xFF) continue;
    if (!in.has(1)) return false;
    const marker_handler *h = handler_for(in.peek());
    if (!h) return false;
    ctx->markers |= h->bit;
    if (h->read(ctx) != 0) return false;
  } while (!(ctx->markers & JPEG_M_SOS) && in.offset() <= HEADER_SEARCH_LIMIT);

  if ((ctx->markers & JPEG_M_NEEDED) != JPEG_M_NEEDED) return false;

  if (ctx->scan_components == 3) {
    // Only the layouts the scan loop draws correctly; anything else would come
    // out as a scrambled picture.
    switch (ctx->luma_sampling) {
      case 0x11: *layout = {1, 1, 8, 8}; break;
      case 0x21: *layout = {2, 1, 16, 8}; break;
      case 0x22: *layout = {4, 1, 16, 16}; break;
      default: return false;
    }
    if (ctx->chroma_sampling != 0x11) return false;
  } else {
    *layout = {1, 0, 8, 8};
  }

  // create_bitmap_ex computes the size in an int; so does the depth conversion
  // at up to 4 bytes a pixel.
  uint64_t pixels = static_cast<uint64_t>(ctx->image_width) * ctx->image_height;
  if (pixels * 4 > static_cast<uint64_t>(INT_MAX)) return false;

  if (length != JPEG_UNBOUNDED) {
    // Every block takes at least two bits (a DC code and an EOB code). Data too
    // short for that cannot be this frame's scan; refusing it also keeps a few
    // bytes from asking for a huge picture decoded out of nothing.
    uint64_t mcus = static_cast<uint64_t>((ctx->image_width + layout->mcu_w - 1) / layout->mcu_w) *
                    ((ctx->image_height + layout->mcu_h - 1) / layout->mcu_h);
    uint64_t blocks = mcus * (layout->luma + 2 * layout->colour);
    uint64_t scan_bytes = length - in.offset();
    if (blocks > 4 * scan_bytes) return false;
  }
  return true;
}

// ---- segment readers ---------------------------------------------------------
// Each starts at the marker's code byte, which is followed by the segment's
// length (two bytes, high first, counting themselves) except where noted.

int read_sof0(jpeg_context *ctx) {
  jpeg_reader in(ctx);
  if (!in.has(9)) return JPEG_TRUNCATED;
  in.skip(3);
  if (in.byte() != 8) return 2;
  ctx->image_height = in.u16();
  ctx->image_width = in.u16();
  int n = in.byte();
  for (int i = 0; i < n; ++i) {
    if (!in.has(3)) return JPEG_TRUNCATED;
    // An unknown component ends the list where it stands; the header search
    // goes on from its identifier.
    int id = in.peek();
    if (id < 1 || id > 3) break;
    in.skip(1);
    int sampling = in.byte(), table = in.byte();
    if (id == 1) {
      ctx->luma_blocks = (sampling >> 4) * (sampling & 15);
      ctx->luma_sampling = sampling;
      ctx->luma_quant = table;
    } else {
      ctx->chroma_quant = table;
      if (ctx->chroma_sampling == 0 || ctx->chroma_sampling == 0x11) ctx->chroma_sampling = sampling;
    }
  }
  if (ctx->image_width == 0 || ctx->image_height == 0) return 4;
  if (ctx->luma_quant > 1 || ctx->chroma_quant > 1) return 3;
  return 0;
}

namespace {

// One table of a DHT or DQT segment, from in's position on; left is what
// the segment's length leaves for it. Sets *used to the bytes it took.
// 0, or a segment reader's failure code.
typedef int (*table_reader)(jpeg_context *ctx, jpeg_reader &in, int left, int *used);

// DHT and DQT segments hold one table after another until their length is
// used up.
int read_tables(jpeg_context *ctx, table_reader read_one) {
  jpeg_reader in(ctx);
  if (!in.has(3)) return JPEG_TRUNCATED;
  in.skip(1);
  int length = in.u16();
  for (int consumed = 2; consumed < length;) {
    int used = 0;
    int result = read_one(ctx, in, length - consumed, &used);
    if (result != 0) return result;
    consumed += used;
  }
  return 0;
}

int read_huffman_table(jpeg_context *ctx, jpeg_reader &in, int left, int *used) {
  if (!in.has(17)) return JPEG_TRUNCATED;
  int class_number = in.byte();
  int cls = class_number >> 4, num = class_number & 15;
  if (cls > 1 || num > 1) return 1;
  int counts[17] = {0};
  int total = 0;
  for (int l = 1; l <= 16; ++l) {
    counts[l] = in.byte();
    total += counts[l];
  }
  if (total > 256) return 2;
  if (17 + total > left) return 3;
  if (!in.has(static_cast<size_t>(total))) return JPEG_TRUNCATED;

  huffman_entry *table = ctx->huff + cls * 512 + num * 256;
  int code = 0, e = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < counts[l]; ++i, ++e, ++code) {
      table[e].code = code;
      table[e].value = in.byte();
      table[e].length = l;
    }
    code <<= 1;
  }
  // A table defined again with fewer codes must not keep the old ones.
  for (; e < 256; ++e) table[e] = huffman_entry{0, 0, 0};
  *used = 17 + total;
  return 0;
}

int read_quant_table(jpeg_context *ctx, jpeg_reader &in, int, int *used) {
  if (!in.has(1)) return JPEG_TRUNCATED;
  int precision_number = in.byte();
  int precision = precision_number >> 4, num = precision_number & 15;
  if (num > 1 || precision != 0) return 1;
  if (!in.has(64)) return JPEG_TRUNCATED;
  for (int i = 0; i < 64; ++i) ctx->quant[num][i] = in.byte();
  zigzag_reorder(ctx->quant[num]);
  *used = 65;
  return 0;
}

}  // namespace

int read_dht(jpeg_context *ctx) { return read_tables(ctx, read_huffman_table); }

int read_dqt(jpeg_context *ctx) { return read_tables(ctx, read_quant_table); }

int read_sos(jpeg_context *ctx) {
  jpeg_reader in(ctx);
  if (!in.has(4)) return JPEG_TRUNCATED;
  in.skip(3);
  int n = in.byte();
  if (n != 1 && n != 3) return 2;
  ctx->scan_components = n;
  for (int i = 0; i < n; ++i) {
    if (!in.has(2)) return JPEG_TRUNCATED;
    int id = in.byte(), tables = in.byte();
    int dc = tables >> 4, ac = tables & 15;
    if (id == 1) {
      ctx->luma_dc = dc;
      ctx->luma_ac = ac;
    } else if (id == 2 || id == 3) {
      ctx->chroma_dc = dc;
      ctx->chroma_ac = ac;
    } else {
      return 3;
    }
    if (dc > 1 || ac > 1) return 4;
  }
  // Spectral selection and successive approximation: fixed in a baseline scan.
  if (!in.has(3)) return JPEG_TRUNCATED;
  in.skip(3);
  return 0;
}

// The segment is left by the size of its fields and thumbnail, not by its
// length.
int read_app0(jpeg_context *ctx) {
  jpeg_reader in(ctx);
  if (!in.has(3)) return JPEG_TRUNCATED;
  in.skip(1);
  if (in.u16() <= 15) return 1;
  if (!in.has(14)) return JPEG_TRUNCATED;
  if (!in.next_are("JFIF\0", 5)) return 1;
  in.skip(5);
  if (in.byte() != 1) return 1;  // major version; any minor one will do
  in.skip(6);                    // minor version, units, two densities
  int thumb_w = in.byte(), thumb_h = in.byte();
  size_t thumb = 3u * thumb_w * thumb_h;
  if (!in.has(thumb)) return JPEG_TRUNCATED;
  in.skip(thumb);
  return 0;
}
