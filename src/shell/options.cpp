/*
 * Turns the command line into a Settings value without printing or exiting: problems end up as one
 * line in its error field, which the caller must look at. readArguments walks the arguments once,
 * handing those with a value to small readers that check the text and store the result. Rules
 * between options are tested after the walk, so their order on the command line does not matter.
 */
#include "shell/options.h"

#include <cstdlib>
#include <cstring>

const char *const standardPackFile = "levels/standard.pck";
const char *const challengePackFile = "levels/challenge.pck";

// The ranges and defaults are typed out here by hand, so a change to maxScale, frameRoomX,
// frameRoomY or the limits in readSize has to be repeated in this text.
const char *const usageText =
    "Usage: isobox [-w] [--scale N|auto] [--help] [FILE]\n"
    "       isobox [-w] [--scale N|auto] --edit FILE [--size WxDxH]\n"
    "       isobox [-w] [--scale N|auto] --edit FILE --level N --save-as NEW\n"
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
    "  --edit FILE     make or change a level in the level editor: FILE is a level text\n"
    "                  or a level file and is saved as what it is; a FILE that is not\n"
    "                  there is a new level, saved there as a level text\n"
    "  --size WxDxH    the width, depth and height of a new level, each from 1 to 127\n"
    "                  (8x8x3 unless given)\n"
    "  --level N       with --edit of a pack or another file of several levels: its\n"
    "                  level N, which --save-as saves\n"
    "  --save-as NEW   with --edit: save into NEW, a file that is not there yet\n"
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
  // Zero can stand for a bad value because minScale is 1 and scaleAuto is negative. The length
  // test comes first, so "12" and the empty string are refused before the digit is compared.
  if (std::strlen(text) != 1 || text[0] < '0' + minScale || text[0] > '0' + maxScale) return 0;
  return text[0] - '0';
}

static_assert(maxScale <= 9, "a factor is read as one digit");

// Keeps the first problem only; later ones often follow from it, and the caller prints a single
// line.
void fail(Settings &s, const std::string &line) {
  if (s.error.empty()) s.error = line;
}

// "8x8x3": three whole numbers from 1 to 127.
void readSize(Settings &s, const char *text) {
  int sizes[3] = {0, 0, 0};
  const char *at = text;
  bool good = true;
  for (int i = 0; i < 3 && good; i++) {
    // At most four digits are taken, so n stays below 10000 and cannot overflow. With a fifth
    // digit the separator test fails, since that digit is neither an x nor the end.
    int n = 0, digits = 0;
    while (*at >= '0' && *at <= '9' && digits < 4) n = n * 10 + (*at++ - '0'), digits++;
    // The first two numbers must be followed by x or X and the third by the end of the text, so
    // "8x8" and "8x8x3x" are both refused.
    good = digits > 0 && n >= 1 && n <= 127 && (i == 2 ? *at == '\0' : (*at == 'x' || *at == 'X'));
    // On a text that ends early this steps past the terminator, but good is then false and the
    // loop stops before reading there.
    if (i < 2) at++;
    sizes[i] = n;
  }
  if (!good) return fail(s, std::string("--size takes WxDxH, three whole numbers from 1 to 127 such as 8x8x3, not \"") +
                                text + "\"");
  // Nothing is stored until all three numbers have passed, so a bad size leaves the earlier
  // settings as they were.
  s.editing.sizeGiven = true;
  s.editing.sizeX = sizes[0];
  s.editing.sizeY = sizes[1];
  s.editing.sizeZ = sizes[2];
}

void readLevel(Settings &s, const char *text) {
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // An empty text, trailing characters and a leading sign are refused. A number too large for long
  // comes back from strtol as its limit, which the upper bound catches.
  if (!*text || *end || text[0] == '+' || text[0] == '-' || n < 1 || n > 65535)
    return fail(s, std::string("--level takes a level number from 1 to 65535, not \"") + text + "\"");
  s.editing.level = static_cast<int>(n);
}

void readFile(Settings &s, const char *option, const char *text, std::string *into) {
  if (!*text) return fail(s, std::string(option) + " needs a FILE, not an empty name");
  *into = text;
}

// The options that take a value, as "--name value" or "--name=value".
struct ValueOption {
  const char *name;
  const char *needs;
  void (*read)(Settings &, const char *);
};
const ValueOption valueOptions[] = {
    {"--edit", "a FILE", [](Settings &s, const char *v) {
       // Set even when the file name turns out empty, so the checks at the end of readArguments
       // still see that editing was asked for.
       s.edit = true;
       readFile(s, "--edit", v, &s.editing.file);
     }},
    {"--size", "a size WxDxH", readSize},
    {"--level", "a level number", readLevel},
    {"--save-as", "a file NEW", [](Settings &s, const char *v) { readFile(s, "--save-as", v, &s.editing.saveAs); }},
};

// True when `a` is one of them; its value is read (the next argument when
// it is not given after '=').
bool readValueOption(Settings &s, int argc, const char *const *argv, int *i) {
  const char *a = argv[*i];
  for (const ValueOption &o : valueOptions) {
    const size_t n = std::strlen(o.name);
    // The character after the name must end the argument or be '=', so "--levels" is not taken for
    // "--level".
    if (std::strncmp(a, o.name, n) != 0 || (a[n] != '\0' && a[n] != '=')) continue;
    // With '=' the value may be empty and its reader judges it. Otherwise the next argument is
    // consumed whatever it looks like, and moving *i keeps the caller from reading it again.
    if (a[n] == '=') o.read(s, a + n + 1);
    else if (*i + 1 < argc) o.read(s, argv[++*i]);
    else fail(s, std::string(o.name) + " needs " + o.needs);
    // Means the option was recognised, even if its value was missing or bad.
    return true;
  }
  return false;
}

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
    } else if (readValueOption(s, argc, argv, &i)) {
    } else if (a[0] != '-' && a[0] != '\0') {
      // A second pack is an error, whereas a repeated option such as --scale simply replaces the
      // earlier value.
      if (s.pack.empty()) s.pack = a;
      else if (s.error.empty())
        s.error = std::string("one level pack at a time: \"") + s.pack + "\" and \"" + a + "\" were given";
    }
  }
  if (s.edit && !s.pack.empty())
    fail(s, "--edit edits one file and plays none: \"" + s.pack + "\" was given beside it");
  // Level 0 means none was given, since readLevel accepts only numbers from 1 up.
  if (!s.edit && (s.editing.sizeGiven || s.editing.level || !s.editing.saveAs.empty()))
    fail(s, "--size, --level and --save-as go with --edit FILE");
  return s;
}
