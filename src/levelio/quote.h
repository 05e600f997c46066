// A piece of input as a message quotes it: whatever the input holds, the
// message stays one short line of plain text.
#ifndef ISOBOX_LEVELIO_QUOTE_H
#define ISOBOX_LEVELIO_QUOTE_H

#include <string>
#include <string_view>

// At most this many bytes of the input are quoted; "..." stands for the rest.
constexpr size_t quotedInputLength = 40;

// The input in single quotes: printable ASCII as it is (a backslash as
// \\), every other byte as \xNN; of a longer input only the first 40
// bytes, with "..." after the quote: 'abc', '\x00b', 'aaa(40 a)aaa'...
std::string quotedInput(std::string_view input);

#endif
