#include "shell/options.h"

#include <cstring>

const char *const standardPackFile = "levels/standard.pck";
const char *const challengePackFile = "levels/challenge.pck";

const char *const usageText =
    "Usage: isobox [-w] [--scale N|auto] [--help] [FILE]\n"
    "\n"
    "  FILE            the levels to play instead of levels/standard.pck: a level pack,\n"
    "                  a level file, a level text or a 2D Sokoban collection (.xsb),\n"
    "                  told by what the file holds, whatever its name\n"
    "  -w              play in a window instead of the full screen\n"
    "  --scale N       show the picture N times as large (N from 1 to 6), by whole pixels;\n"
    "                  a window is then N x 640 by N x 480 pixels (--scale=N works too)\n"
    "  --scale auto    the largest N whose window, with 40 x 80 pixels to spare for its\n"
    "                  frame and the desktop's panels, fits the desktop\n"
    "  --help          print this and exit\n"
    "  --mute          start without sound (M turns it on); for this run only, never kept\n"
    "  --no-animation  show every turn at once, without motion (A turns it on); for this\n"
    "                  run only, never kept\n"
    "\n"
    "A window is 640 x 480 unless --scale says otherwise; a --scale N too large for the\n"
    "desktop gives way to the largest that fits. Full screen, where the display cannot\n"
    "switch to 640 x 480, the picture fills the desktop at the largest N that fits (or at\n"
    "--scale N, when it fits), centred on black.\n";

namespace {

const char *const scaleValues = "a whole number from 1 to 6 or auto";

// The factor that `text` names, or 0 when it names none.
int scaleValue(const char *text) {
  if (std::strcmp(text, "auto") == 0) return scaleAuto;
  if (std::strlen(text) != 1 || text[0] < '0' + minScale || text[0] > '0' + maxScale) return 0;
  return text[0] - '0';
}

static_assert(maxScale <= 9, "a factor is read as one digit");

void readScale(Settings &s, const char *text) {
  int value = scaleValue(text);
  if (value != 0) s.scale = value;
  else if (s.error.empty()) s.error = std::string("--scale takes ") + scaleValues + ", not \"" + text + "\"";
}

}  // namespace

Settings readArguments(int argc, const char *const *argv) {
  Settings s;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "-w") == 0) {
      s.windowed = true;
    } else if (std::strcmp(a, "--help") == 0) {
      s.help = true;
    } else if (std::strcmp(a, "--mute") == 0) {
      s.mute = true;
    } else if (std::strcmp(a, "--no-animation") == 0) {
      s.still = true;
    } else if (std::strcmp(a, "--scale") == 0) {
      if (i + 1 < argc) readScale(s, argv[++i]);
      else if (s.error.empty()) s.error = std::string("--scale needs a value: ") + scaleValues;
    } else if (std::strncmp(a, "--scale=", 8) == 0) {
      readScale(s, a + 8);
    } else if (a[0] != '-' && a[0] != '\0') {
      if (s.pack.empty()) s.pack = a;
      else if (s.error.empty())
        s.error = std::string("one level pack at a time: \"") + s.pack + "\" and \"" + a + "\" were given";
    }
  }
  return s;
}
