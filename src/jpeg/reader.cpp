#include "jpeg/reader.h"

#include <cstring>

bool jpeg_reader::has(size_t n) const {
  if (ctx_->data_length == JPEG_UNBOUNDED) return true;
  size_t off = offset();
  return off <= ctx_->data_length && ctx_->data_length - off >= n;
}

int jpeg_reader::peek() const { return has(1) ? *ctx_->pos : 0; }

int jpeg_reader::byte() {
  int b = peek();
  skip(1);
  return b;
}

int jpeg_reader::u16() {
  int high = byte();
  return (high << 8) | byte();
}

void jpeg_reader::skip(size_t n) {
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

bool jpeg_reader::next_are(const char *bytes, size_t n) const {
  return has(n) && std::memcmp(ctx_->pos, bytes, n) == 0;
}
