// The reader of the hints beside a pack on arbitrary input: it never
// crashes, a refusal always says why and keeps nothing, every line it
// accepts is within its limits (sentence, fewest moves, earlier versions),
// and the writer gives back an index that reads as the same hints.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "levelio/sentences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<LevelHint> hints;
  std::string why;
  if (!readHintsText(text, &hints, &why)) {
    if (why.empty() || !hints.empty()) std::abort();
    return 0;
  }
  if (!looksLikeHints(text)) std::abort();
  for (size_t i = 0; i < hints.size(); i++) {
    const LevelHint &h = hints[i];
    if (h.number < 1 || h.number > 65535 || (i > 0 && h.number <= hints[i - 1].number)) std::abort();
    if (h.text.size() > maxHintLength || h.text.find('\0') != std::string::npos) std::abort();
    if (h.fewest < -1 || h.fewest > maxFewestMoves || h.earlier.size() > maxEarlierVersions) std::abort();
    if (h.text.empty() && h.fewest < 0 && h.earlier.empty()) std::abort();
  }
  // Hex digits of either case and "\x" escapes of printable bytes are
  // read, but the writer has one spelling for each: compare what it reads.
  std::vector<LevelHint> again;
  std::string written;
  if (!hintsText(hints, &written)) std::abort();
  if (!readHintsText(written, &again, &why) || again.size() != hints.size()) std::abort();
  for (size_t i = 0; i < hints.size(); i++)
    if (again[i].number != hints[i].number || again[i].record != hints[i].record || again[i].text != hints[i].text ||
        again[i].fewest != hints[i].fewest || again[i].earlier != hints[i].earlier)
      std::abort();
  return 0;
}
