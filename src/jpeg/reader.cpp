/*
 * Builds byte, word and signature reads on peek, skip and has.
 */
#include "jpeg/reader.h"

#include <cstring>

int jpeg_reader::byte() {
  int b = peek();
  skip(1);
  return b;
}

// The high byte needs its own statement: operands of | have no fixed order.
int jpeg_reader::u16() {
  int high = byte();
  return (high << 8) | byte();
}

bool jpeg_reader::next_are(const char *bytes, size_t n) const {
  return has(n) && std::memcmp(ctx_->pos, bytes, n) == 0;
}
