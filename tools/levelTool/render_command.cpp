// isobox-tool render: a level as the game shows it at the start of an
// attempt, drawn by the game's own turn drawing with the game's art, into a
// PNG picture.
#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "levelTool/commands.h"
#include "levelTool/levelfile.h"
#include "levelTool/options.h"
#include "levelTool/output.h"
#include "levelio/quote.h"
#include "mkdata/png.h"
#include "mkdata/preview.h"
#include "play/attempt.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "shell/standardoutput.h"
#include "world/level.h"

namespace levelTool {

namespace {

const char *const renderHelp =
    "usage: isobox-tool render PACK|LEVEL [--level N] [--camera C] [--crop] [--data DIR]\n"
    "                          -o FILE.png\n"
    "\n"
    "Draws a level file, or level N of a pack, as the game shows it when the\n"
    "level starts (the world settled once, the status line and the buttons\n"
    "included): one 640x480 picture under camera C (0 to 3), or, without\n"
    "--camera, the four cameras 0, 1, 2, 3 side by side (2560x480).\n"
    "\n"
    "The art comes from the game's data files: DIR, else ./data, else the\n"
    "installed data beside the tool (../share/isobox/data, or in the Debian\n"
    "package ../share/games/isobox/data).\n"
    "\n"
    "options:\n"
    "  --level N    the level number (from 1) of a pack\n"
    "  --camera C   one camera only, 0 to 3\n"
    "  --crop       only the level itself, with a small margin of the background\n"
    "               (the same box for every camera)\n"
    "  --data DIR   where maintiles.dat, player.dat, fonts.dat and backs.dat are\n"
    "  -o FILE.png  the picture to write\n";

// Only looked at, not opened: a FIFO there would hold the tool up. What is
// found is judged when it is loaded.
bool hasArt(const std::string &dir) { return access((dir + "/maintiles.dat").c_str(), R_OK) == 0; }

// The data of an installation the tool belongs to: `cmake --install` puts
// it in share/isobox beside bin/, the Debian package in share/games/isobox
// beside games/.
std::string installedData() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = '\0';
  const std::string prefix = directoryOf(directoryOf(exe));
  for (const char *share : {"/share/isobox/data", "/share/games/isobox/data"})
    if (hasArt(prefix + share)) return prefix + share;
  return prefix + "/share/isobox/data";
}

// The catalogue globals that the game's drawing reads, pointed at what was
// loaded while a picture is drawn and emptied again afterwards.
struct Stage {
  BITMAP *screen = nullptr;
  // sparescreen and screen are the same bitmap, so what the game draws can be read back through
  // screen. It may be null, which the caller has to test.
  Stage() {
    screen = create_bitmap(640, 480);
    sparescreen = screen;
  }
  // The globals are cleared before the bitmap goes, so they never point at freed memory. The
  // background is only let go of, not destroyed, since it came from the loaded art.
  ~Stage() {
    sparescreen = nullptr;
    gameBackground = nullptr;
    if (screen) destroy_bitmap(screen);
  }
};

}  // namespace

int renderCommand(int argc, char **argv) {
  std::string file, out, dataDir;
  int number = 0, camera = -1;
  bool crop = false;
  const ValueReader cameraValue = [&camera](const std::string &v) -> std::string {
    if (v.size() != 1 || v[0] < '0' || v[0] > '3') return "--camera needs 0, 1, 2 or 3, not " + quotedInput(v);
    camera = v[0] - '0';
    return "";
  };
  const CommandLine line{"render",
                         renderHelp,
                         {{"--level", levelNumberValue(&number)},
                          {"--camera", cameraValue},
                          {"--crop", nullptr, &crop},
                          {"--data", textValue(&dataDir)},
                          {"-o", textValue(&out), nullptr, "no picture given (-o FILE.png)"}},
                         "FILE", &file};
  const int parsed = parseCommandLine(argc, argv, line);
  if (parsed >= 0) return parsed;

  LevelSource source;
  ChosenLevel chosen;
  std::string why;
  if (!source.open(file, &why) || !source.choose(number, &chosen, &why)) return fileError(file, why);
  if (dataDir.empty()) dataDir = hasArt("data") ? "data" : installedData();
  if (dataDir.empty() || !hasArt(dataDir)) {
    std::fprintf(stderr, "isobox-tool: render: no game art found (%s); give --data DIR\n",
                 dataDir.empty() ? "data" : (dataDir + "/maintiles.dat").c_str());
    return 1;
  }
  std::vector<std::string> inputs = {file};
  for (const char *art : {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat"}) inputs.push_back(dataDir + "/" + art);
  if (outputIsAnInput(out, inputs)) return 1;

  set_color_depth(32);
  mkdata::Loaded art;
  if (!mkdata::loadResources(dataDir, art, why)) {
    std::fprintf(stderr, "isobox-tool: render: %s\n", why.c_str());
    return 1;
  }
  Stage stage;
  gameBackground = art.background;
  if (!stage.screen) {
    std::fprintf(stderr, "isobox-tool: render: cannot create a bitmap\n");
    return 1;
  }
  // The Game takes its button images from the catalogue when it is made,
  // so it comes after the art.
  Game game;
  source.load(&game, chosen);
  if (!game.levelMap) return fileError(file, source.whyNotRead(chosen));
  Attempt attempt(game);
  attempt.begin();

  const int first = camera < 0 ? 0 : camera, views = camera < 0 ? 4 : 1;
  while (game.levelMap->camera != first) game.levelMap->turnCameraAClockwise();
  std::vector<mkdata::Image> shots;
  for (int v = 0; v < views; v++) {
    game.drawTurn(0);
    shots.push_back(mkdata::fromBitmap(stage.screen));
    game.levelMap->turnCameraAClockwise();
  }
  // The box to keep: the whole screen, or what the level covers in the
  // play area (where it differs from the background) under any camera.
  int x1 = 0, y1 = 0, x2 = 639, y2 = 479;
  if (crop) {
    const mkdata::Image back = mkdata::fromBitmap(gameBackground);
    x1 = 640, y1 = 410, x2 = -1, y2 = -1;
    for (const mkdata::Image &shot : shots)
      for (int y = 0; y < 410; y++)
        for (int x = 0; x < 640; x++)
          if (shot.at(x, y) != back.at(x, y)) {
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, x);
            y2 = std::max(y2, y);
          }
    if (x2 < 0) x1 = y1 = 0, x2 = 639, y2 = 409;
    const int margin = 8;
    x1 = std::max(0, x1 - margin), y1 = std::max(0, y1 - margin);
    x2 = std::min(639, x2 + margin), y2 = std::min(409, y2 + margin);
  }
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  mkdata::Image picture(w * views, h);
  for (int v = 0; v < views; v++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) picture.px[size_t(y) * picture.w + w * v + x] = shots[v].at(x1 + x, y1 + y);
  const std::vector<uint8_t> png = mkdata::encodePng(picture);
  if (png.empty()) return fileError(out, "cannot be written: the picture cannot be encoded");
  if (!writeOutputFile(out, std::string(png.begin(), png.end()), &why)) return fileError(out, why);
  printOut("%s: %dx%d, camera%s %s\n", out.c_str(), w * views, h, views == 1 ? "" : "s",
           views == 1 ? std::to_string(first).c_str() : "0 1 2 3");
  return 0;
}

}  // namespace levelTool
