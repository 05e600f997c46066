/*
 * Hands decode_jpeg a scan routine that works through one MCU at a time. An MCU's luma blocks and,
 * in colour, its two chroma blocks are all decoded before any pixel is drawn, because a pixel
 * combines samples from each. The DC predictors carry over between MCUs until a restart marker.
 */
#include "reference/jpeg_reference.h"

#include <cstddef>

#include "jpeg/decode.h"
#include "jpeg/jpeg.h"
#include "jpeg/pixels.h"
#include "jpeg/reader.h"

namespace {

// A jpeg_scan_decoder.
void plain_scan(jpeg_context *ctx, const scan_layout &lay, BITMAP *bmp) {
  jpeg_reader in(ctx);
  ctx->bit_pos = 8;
  ctx->cur_byte = in.peek();
  // A first byte of 0xFF is followed by a stuffed zero like any other.
  if (ctx->cur_byte == 0xFF) in.skip(1);

  int blocks[6][64];
  int pred[3] = {0, 0, 0};
  mcu_cursor at(ctx, lay);
  do {
    for (int b = 0; b < lay.luma; ++b)
      decode_block(ctx, blocks[b], ctx->luma_dc, ctx->luma_ac, ctx->luma_quant, &pred[0]);
    if (lay.colour) {
      decode_block(ctx, blocks[4], ctx->chroma_dc, ctx->chroma_ac, ctx->chroma_quant, &pred[1]);
      decode_block(ctx, blocks[5], ctx->chroma_dc, ctx->chroma_ac, ctx->chroma_quant, &pred[2]);
    }
    for (int b = 0; b < lay.luma; ++b) {
      int bx = (b & 1) * 8, by = (b >> 1) * 8;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          int px = bx + c, py = by + r;
          int Y = blocks[b][r * 8 + c];
          if (lay.colour) {
            // Subsampled chroma is shared by neighbouring pixels: with four luma blocks, px 13, py
            // 6 reads sample 3 * 8 + 6 = 30.
            int ci = lay.luma == 4 ? (py >> 1) * 8 + (px >> 1)
                     : lay.luma == 2 ? py * 8 + (px >> 1)
                                     : py * 8 + px;
            putpixel_lc(bmp, at.x() + px, at.y() + py, Y, blocks[4][ci], blocks[5][ci]);
          } else {
            putpixel_grey(bmp, at.x() + px, at.y() + py, Y);
          }
        }
      }
    }
    if (at.step()) {
      // DC values are coded as differences, and a restart begins them again from zero.
      pred[0] = pred[1] = pred[2] = 0;
      // Reading resumes at the first byte after the marker's two bytes.
      in.skip(2);
      ctx->bit_pos = 0;
    }
  } while (!at.done());
}

}  // namespace

BITMAP *load_memory_jpg_reference(const void *data, long length, RGB *pal) {
  // Checked before the cast, which would turn a negative length into a huge size.
  if (length <= 0) return nullptr;
  return decode_jpeg(data, static_cast<size_t>(length), pal, plain_scan);
}
