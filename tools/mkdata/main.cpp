// isobox-mkdata: draws the game's art, makes its sounds and writes the
// resource data files, and on request preview pictures of them.
//
//   isobox-mkdata [--font FILE] [--out DIR] [--sheet FILE.png] [--scene FILE.png]
//   isobox-mkdata --icon DIR
//   isobox-mkdata --wav DIR
//
// The data files are written into DIR (default "data"). The font is an
// outline font read with FreeType; the default is League Spartan Bold from
// Debian's fonts-league-spartan package. With --icon only the desktop
// icons are drawn, as DIR/isobox-<size>.png, and with --wav only the sound
// effects are written, as DIR/<name>.wav; then no data file is written.
#include <allegro.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "build.h"
#include "icon.h"
#include "output.h"
#include "png.h"
#include "preview.h"

namespace {

const char* const kDefaultFont = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf";
const char* const kUsage =
    "usage: isobox-mkdata [--font FILE] [--out DIR] [--sheet FILE.png] [--scene FILE.png]\n"
    "       isobox-mkdata --icon DIR\n"
    "       isobox-mkdata --wav DIR\n";

// Exit status 2 marks a mistake on the command line, so a calling script can tell it from the 1
// that fail() returns for work that went wrong.
int usage(const char* why) {
  std::fprintf(stderr, "isobox-mkdata: %s\n", why);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "isobox-mkdata: %s\n", message.c_str());
  return 1;
}

// Writes what `make` makes into `dir`, which must exist; one line per file.
template <class Make>
int writeAlone(const std::string& dir, const char* what, Make make) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(std::string("the ") + what + " directory " + dir + " does not exist");
  std::vector<mkdata::OutputFile> files;
  std::string error;
  // The order matters: writeFiles runs only when make succeeded, so a half-filled list is never
  // written. Whichever of the two fails has to leave its message in error, since that is all the
  // user sees.
  if (!make(files, error) || !mkdata::writeFiles(files, error)) return fail(error);
  for (const mkdata::OutputFile& f : files) std::printf("wrote %s (%zu bytes)\n", f.path.c_str(), f.bytes.size());
  return 0;
}

bool startLibrary() {
  // SYSTEM_NONE starts Allegro without a display, which is enough for drawing into memory bitmaps.
  // Only the preview pictures need this; the data files are made without it.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
  set_color_depth(32);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontPath = kDefaultFont, outDir = "data", sheetPath, scenePath, iconDir, wavDir;
  bool iconOnly = false, wavOnly = false, otherOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the word after the option and moves i onto it, so that the loop does not read it as an
    // option. With "--out build" as the first two arguments, i goes from 1 to 2 and the loop goes
    // on at 3. When the option is the last word the slot keeps its old content and the result is
    // false.
    auto value = [&](std::string& slot) {
      if (i + 1 >= argc) return false;
      slot = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--font") ok = value(fontPath);
    else if (a == "--out") ok = value(outDir);
    else if (a == "--sheet") ok = value(sheetPath);
    else if (a == "--scene") ok = value(scenePath);
    else if (a == "--icon") ok = iconOnly = value(iconDir);
    else if (a == "--wav") ok = wavOnly = value(wavDir);
    else if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
    else return usage(("unknown argument " + a).c_str());
    if (!ok) return usage((a + " needs a value").c_str());
    // Remembers that an option of the normal run was given, even if its value equals the default,
    // because --icon and --wav refuse such company.
    if (a != "--icon" && a != "--wav") otherOptions = true;
  }

  if (iconOnly || wavOnly) {
    // When both --icon and --wav are given, the message names --icon.
    if (otherOptions || (iconOnly && wavOnly)) return usage(iconOnly ? "--icon goes alone" : "--wav goes alone");
    // makeSounds gives no failure to pass on here, so the function returns true and leaves the
    // error text unused.
    if (wavOnly)
      return writeAlone(wavDir, "sound", [&](std::vector<mkdata::OutputFile>& files, std::string&) {
        for (const mkdata::NamedSound& s : mkdata::makeSounds())
          files.push_back({wavDir + "/" + s.name + ".wav", mkdata::wavBytes(s)});
        return true;
      });
    return writeAlone(iconDir, "icon", [&](std::vector<mkdata::OutputFile>& files, std::string& error) {
      for (const mkdata::IconPicture& icon : mkdata::makeIcons()) {
        // encodePngRgba returns an empty vector on failure. Stopping here keeps the whole set from
        // being written, as writeAlone then skips writeFiles.
        if (icon.png.empty()) {
          error = "cannot encode the " + std::to_string(icon.size) + " pixel icon";
          return false;
        }
        files.push_back({iconDir + "/" + icon.name, icon.png});
      }
      return true;
    });
  }

  // Both paths are checked before any drawing, so a wrong one is reported at once and with a
  // clearer message than a later step could give.
  struct stat st;
  if (::stat(fontPath.c_str(), &st) != 0)
    return fail("the font source " + fontPath + " is missing (" + std::strerror(errno) +
                "); install Debian's fonts-league-spartan or name another font with --font");
  // stat also succeeds for a directory, hence the separate test for a regular file.
  if (!S_ISREG(st.st_mode)) return fail("the font source " + fontPath + " is not a file");
  if (::stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("the output directory " + outDir + " does not exist");

  mkdata::Artwork art;
  std::string error;
  if (!mkdata::makeArtwork(fontPath, art, error)) return fail(error);
  const mkdata::DataFiles d = mkdata::makeDataFiles(art);
  // All six go to writeFiles in one call, because it renames its temporary files only once every
  // one is complete. Separate calls could leave new files beside old ones after a failure.
  const std::vector<mkdata::OutputFile> files = {{outDir + "/maintiles.dat", d.maintiles},
                                                 {outDir + "/player.dat", d.player},
                                                 {outDir + "/fonts.dat", d.fonts},
                                                 {outDir + "/backs.dat", d.backs},
                                                 {outDir + "/marked.dat", d.marked},
                                                 {outDir + "/sounds.dat", d.sounds}};
  if (!mkdata::writeFiles(files, error)) return fail(error);
  for (const mkdata::OutputFile& f : files) std::printf("wrote %s (%zu bytes)\n", f.path.c_str(), f.bytes.size());

  // The previews come after the data files, as sampleScene is given the directory they were
  // written to, while contactSheet works from the artwork in memory. If a preview fails the exit
  // status is 1, but the data files already written stay in place.
  if (!sheetPath.empty() || !scenePath.empty()) {
    if (!startLibrary()) return fail("cannot start the graphics library without a display");
    // Collected first and written together, so a scene that cannot be made also leaves the contact
    // sheet unwritten.
    std::vector<mkdata::OutputFile> pictures;
    if (!sheetPath.empty()) pictures.push_back({sheetPath, mkdata::encodePng(mkdata::contactSheet(art))});
    if (!scenePath.empty()) {
      mkdata::Image scene;
      if (!mkdata::sampleScene(outDir, scene, error)) return fail(error);
      pictures.push_back({scenePath, mkdata::encodePng(scene)});
    }
    if (!mkdata::writeFiles(pictures, error)) return fail(error);
    for (const mkdata::OutputFile& f : pictures) std::printf("wrote %s\n", f.path.c_str());
  }
  return 0;
}
