// The one bounded reader of the JPEG data: the header parser, every segment
// reader and the bit-at-a-time reader of the scan read through it.
#ifndef ISOBOX_JPEG_READER_H
#define ISOBOX_JPEG_READER_H

#include <cstddef>

#include "jpeg/jpeg.h"

// Reads the data at ctx->pos and moves pos along. With a known data length it
// reads nothing at or past data_start + data_length and never moves pos
// beyond that: there every byte reads as 0. With JPEG_UNBOUNDED the caller
// vouches for the data, and only has() tells the end apart.
class jpeg_reader {
 public:
  explicit jpeg_reader(jpeg_context *ctx) : ctx_(ctx) {}

  // Of pos from the first byte of the data.
  size_t offset() const { return static_cast<size_t>(ctx_->pos - ctx_->data_start); }
  // True when the n bytes from pos on lie inside the data.
  bool has(size_t n) const;
  // The byte at pos, which stays.
  int peek() const { return has(1) ? *ctx_->pos : 0; }
  // The byte at pos; pos steps over it.
  int byte();
  // Two bytes, high byte first.
  int u16();
  // Moves pos on by n bytes, stopping at the end of the data.
  void skip(size_t n);
  // True when the n bytes from pos on are these.
  bool next_are(const char *bytes, size_t n) const;

 private:
  jpeg_context *ctx_;
};

// Inline: the bit-at-a-time reader of the scan comes here for every byte.

inline bool jpeg_reader::has(size_t n) const {
  if (ctx_->data_length == JPEG_UNBOUNDED) return true;
  size_t off = offset();
  return off <= ctx_->data_length && ctx_->data_length - off >= n;
}

inline void jpeg_reader::skip(size_t n) {
  if (ctx_->data_length == JPEG_UNBOUNDED) {
    ctx_->pos += n;
    return;
  }
  size_t off = offset();
  if (off >= ctx_->data_length || ctx_->data_length - off <= n)
    ctx_->pos = ctx_->data_start + ctx_->data_length;
  else
    ctx_->pos += n;
}

#endif
