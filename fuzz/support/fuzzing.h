// What the fuzz targets share: the library started without a system driver,
// as the headless rules run, and the check that ends a run on a property
// that does not hold, so that libFuzzer keeps the input that broke it.
#ifndef ISOBOX_FUZZ_SUPPORT_FUZZING_H
#define ISOBOX_FUZZ_SUPPORT_FUZZING_H

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// For LLVMFuzzerInitialize: memory bitmaps, no screen, no timer.
inline void startLibrary() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) std::abort();
}

// Aborts with "TARGET: what" on standard error unless `ok`.
inline void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
  std::abort();
}

}  // namespace fuzzing

#endif
