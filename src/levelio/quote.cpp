/*
 * Escapes the input byte by byte, so a multi-byte UTF-8 character becomes several \xNN groups.
 */
#include "levelio/quote.h"

#include <cstdio>

std::string quotedInput(std::string_view input) {
  std::string out = "'";
  const size_t shown = input.size() < quotedInputLength ? input.size() : quotedInputLength;
  for (size_t i = 0; i < shown; i++) {
    // Where char is signed, byte 0xE9 would otherwise sign-extend and reach %02X as FFFFFFE9.
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  out += "'";
  if (shown < input.size()) out += "...";
  return out;
}

