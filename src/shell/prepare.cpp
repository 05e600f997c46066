#include "shell/prepare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "jpeg/jpeg.h"
#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/readfile.h"
#include "objects/keys.h"
#include "shell/datacheck.h"
#include "shell/stopsignals.h"
#include "sound/effects.h"
#include "widgets/helpers.h"
#include "widgets/input.h"
#include "widgets/menu.h"

DATAFILE *tiles_df = nullptr;
DATAFILE *ply_df = nullptr;
DATAFILE *backs_df = nullptr;
DATAFILE *fonts_df = nullptr;
DATAFILE *marked_df = nullptr;
DATAFILE *sounds_df = nullptr;

const char *const fsgfxConfigFile = "data/fsgfx.cfg";

namespace {

const int depthList[] = {32, 24, 16, 15};

// ISOBOX_NO_START_PAUSE=1, a test hook: any other value, or none, pauses.
bool startPauseSkipped() {
  const char *v = std::getenv("ISOBOX_NO_START_PAUSE");
  return v && std::strcmp(v, "1") == 0;
}

const char *const windowMessage = "Unable to open a window on your desktop. Try fullscreen mode maybe?";
const char *const fullscreenMessage =
    "Unable to set any 640x480 fullscreen mode. Try using \"-w\" switch when running the program, "
    "this will try to open a 640x480 window instead.";

int libDesktopDepth() { return desktop_color_depth(); }
void libSetDepth(int depth) { set_color_depth(depth); }
int libSetMode(int card, int w, int h) { return set_gfx_mode(card, w, h, 0, 0); }
int libScreenDepth() { return bitmap_color_depth(screen); }
void libMessage(const char *text) { fatalMessage(text); }
bool libDesktopSize(int *w, int *h) { return get_desktop_resolution(w, h) == 0 && *w > 0 && *h > 0; }
void libNotice(const char *text) {
  std::fprintf(stderr, "isobox: %s\n", text);
  std::fflush(stderr);
}

// A driver that lists its modes shows only those; a 640x480 picture it
// opened without one of that size sits on a desktop of another size (the X
// driver without a mode of that size keeps the desktop's). A driver that
// lists none is taken at its word.
bool libShows640x480() {
  if (!gfx_driver) return false;
  GFX_MODE_LIST *list = get_gfx_mode_list(gfx_driver->id);
  if (!list) return true;
  bool found = false;
  for (int i = 0; i < list->num_modes; i++)
    if (list->mode[i].width == gameWidth && list->mode[i].height == gameHeight) found = true;
  destroy_gfx_mode_list(list);
  return found;
}

bool tryDepth(const ModeCalls &calls, int card, int depth, int w = gameWidth, int h = gameHeight) {
  calls.setDepth(depth);
  return calls.setMode(card, w, h) == 0;
}

bool tryDepthList(const ModeCalls &calls, int card, int w = gameWidth, int h = gameHeight) {
  for (int depth : depthList)
    if (tryDepth(calls, card, depth, w, h)) return true;
  return false;
}

// The factor for a request; the user hears when his was too large.
template <typename Choose>
int chooseScale(const ModeCalls &calls, Choose choose, int requested, int w, int h, const char *what) {
  ScaleChoice c = choose(requested, w, h);
  if (c.reduced) calls.notice(reducedScaleNotice(requested, c.scale, w, h, what).c_str());
  return c.scale;
}

// The remembered depth in the text of the file, or 0 when it holds no
// usable one. Anything but a depth the library knows counts as a depth that
// failed.
int rememberedDepth(const std::string &text) {
  std::istringstream in(text);
  int depth = 0;
  if (!(in >> depth)) return 0;
  switch (depth) {
    case 8: case 15: case 16: case 24: case 32: return depth;
    default: return 0;
  }
}

// Remembers the depth, in a regular file only: a FIFO opened to be written
// would wait for a reader, and a device is nobody's to write into.
void rememberDepth(int depth) {
  const int fd = open(fsgfxConfigFile, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  struct stat st;
  const std::string text = std::to_string(depth);
  // A write that fails remembers nothing: the next full-screen start tries
  // the depths again.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)!write(fd, text.data(), text.size());
  close(fd);
}

bool openWindow(const ModeCalls &calls, int requested) {
  int scale = 1;
  if (requested != scaleNotGiven && requested != 1) {
    int w = 0, h = 0;
    if (!calls.desktopSize(&w, &h)) w = h = 0;
    scale = chooseScale(calls, windowScale, requested, w, h, "desktop");
  }
  const int w = gameWidth * scale, h = gameHeight * scale;
  int depth = calls.desktopDepth();
  bool open = depth != 0 ? tryDepth(calls, GFX_AUTODETECT_WINDOWED, depth, w, h)
                         : tryDepthList(calls, GFX_AUTODETECT_WINDOWED, w, h);
  if (!open) calls.message(windowMessage);
  else showAt(centred(w, h, scale));
  return open;
}

bool openFullScreen640x480(const ModeCalls &calls) {
  std::string text;
  InputProblem problem;
  const bool read = readFileUpTo(fsgfxConfigFile, regularFilesOnly, 64, &text, &problem);
  // Something else where the file belongs is neither read (a FIFO would
  // hold the start up), nor deleted, nor written: it is not ours.
  if (problem.kind) {
    calls.notice((std::string(fsgfxConfigFile) + ": " + problem.text() +
                  ", so the screen depth that worked is neither read from it nor remembered in it")
                     .c_str());
  } else if (file_exists(fsgfxConfigFile, 0, nullptr)) {
    int depth = read ? rememberedDepth(text) : 0;
    if (depth && tryDepth(calls, GFX_AUTODETECT_FULLSCREEN, depth)) return true;
    delete_file(fsgfxConfigFile);
  }
  if (!tryDepthList(calls, GFX_AUTODETECT_FULLSCREEN)) {
    calls.message(fullscreenMessage);
    return false;
  }
  if (!problem.kind) rememberDepth(calls.screenDepth());
  return true;
}

bool openFullScreen(const ModeCalls &calls, int requested) {
  int w = 0, h = 0;
  const bool known = calls.desktopSize(&w, &h);
  if (!openFullScreen640x480(calls)) return false;
  showAt(Placement());
  if (calls.shows640x480()) {
    w = gameWidth, h = gameHeight;
  } else if (!known) {
    return true;
  }
  const int scale = chooseScale(calls, fullScreenScale, requested, w, h, "screen");
  // Unenlarged, the library already centres the picture on black.
  if (scale == 1) return true;
  // The same depth at the desktop's size; should the driver refuse that,
  // back to the mode that worked.
  if (calls.setMode(GFX_AUTODETECT_FULLSCREEN, w, h) == 0) {
    showAt(centred(w, h, scale));
    return true;
  }
  if (calls.setMode(GFX_AUTODETECT_FULLSCREEN, gameWidth, gameHeight) == 0) return true;
  calls.message(fullscreenMessage);
  return false;
}

// A resource the game cannot run without is missing: say which, and stop
// before anything uses it.
[[noreturn]] void fatal(const std::string &text) {
  if (screen) set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  fatalMessage(text.c_str());
  std::exit(1);
}

void stopOn(const std::string &problem) {
  if (!problem.empty()) fatal(problem);
}

// The library would crash on a damaged file, so it only ever sees one that
// has been checked whole. Each step below leaves the first problem it
// meets in `problem`, in the words the start stops with, and does nothing
// once there is one.
DATAFILE *checkedDatafile(const char *file, std::string &problem) {
  if (!problem.empty()) return nullptr;
  std::string fault;
  DATAFILE *df = loadCheckedDatafile(file, fault);
  if (!df) problem = std::string("Unable to load the data file \"") + file + "\": " + fault + ".";
  return df;
}

void *objectOf(DATAFILE *df, const char *file, const std::string &name, int type, std::string &problem) {
  if (!problem.empty()) return nullptr;
  DATAFILE *obj = find_datafile_object(df, name.c_str());
  if (obj && obj->type == type) return obj->dat;
  problem = "The object \"" + name + "\" is missing from \"" + file + "\" or is not of the right kind.";
  return nullptr;
}

const char *const tilesFile = "data/maintiles.dat";
const char *const playerFile = "data/player.dat";
const char *const fontsFile = "data/fonts.dat";
const char *const backsFile = "data/backs.dat";
const char *const markedFile = "data/marked.dat";
const char *const soundsFile = "data/sounds.dat";

void readButton(DATAFILE *datafile, BITMAP **slots, const char *baseName, std::string &problem) {
  std::string base(baseName);
  slots[0] = static_cast<BITMAP *>(objectOf(datafile, fontsFile, base, DAT_BITMAP, problem));
  slots[1] = static_cast<BITMAP *>(objectOf(datafile, fontsFile, base + "_hl", DAT_BITMAP, problem));
}

void takeTiles(std::string &problem) {
  auto bmp = [&](const std::string &name) {
    return static_cast<BITMAP *>(objectOf(tiles_df, tilesFile, name, DAT_BITMAP, problem));
  };
  tile[tile_Floor] = bmp("floor");
  tile[tile_Box] = bmp("box");
  tile[tile_Mark] = bmp("mark");
  for (int i = 0; i < 3; i++) tile[tile_Wall[i]] = bmp("wall_" + std::to_string(i));
  for (int i = 0; i < 4; i++) tile[tile_Stairs[i]] = bmp("stairs_" + std::to_string(i));
  tile[tile_EditMark] = bmp("edit");
}

void takePlayer(std::string &problem) {
  const char *names[4] = {"stand_north", "stand_east", "stand_south", "stand_west"};
  for (int i = 0; i < 4; i++)
    player_sprite[i] = static_cast<BITMAP *>(objectOf(ply_df, playerFile, names[i], DAT_BITMAP, problem));
}

void takeBacks(std::string &problem) {
  backs_df = checkedDatafile(backsFile, problem);
  if (!problem.empty()) return;
  DATAFILE *obj = find_datafile_object(backs_df, "gameback");
  const bool found = obj && obj->type == DAT_DATA;
  // The check has seen all obj->size bytes in the file.
  if (found) gameBackground = load_memory_jpg(obj->dat, obj->size, nullptr);
  unload_datafile(backs_df);
  backs_df = nullptr;
  if (!found)
    problem = std::string("The object \"gameback\" is missing from \"") + backsFile + "\" or is not of the right kind.";
  else if (!gameBackground)
    problem = std::string("The picture \"gameback\" in \"") + backsFile + "\" cannot be decoded.";
}

void takeAdditions(std::string &problem) {
  marked_df = checkedDatafile(markedFile, problem);
  boxOnMarkTile = static_cast<BITMAP *>(objectOf(marked_df, markedFile, "box_on_mark", DAT_BITMAP, problem));
  // Which samples it must hold is the sound's to say (sound/effects.h).
  sounds_df = checkedDatafile(soundsFile, problem);
  for (const char *name : effectNames()) objectOf(sounds_df, soundsFile, name, DAT_SAMPLE, problem);
}

void takeFonts(std::string &problem) {
  futuraFont = static_cast<FONT *>(objectOf(fonts_df, fontsFile, "futura", DAT_FONT, problem));
  mouseSprite = static_cast<BITMAP *>(objectOf(fonts_df, fontsFile, "mouse_sprite", DAT_BITMAP, problem));
  readButton(fonts_df, &buttonSprite[0], "button_exit", problem);
  readButton(fonts_df, &buttonSprite[2], "button_reset", problem);
  readButton(fonts_df, &buttonSprite[4], "button_camaclock", problem);
  readButton(fonts_df, &buttonSprite[6], "button_camclock", problem);
}

}  // namespace

void fatalMessage(const char *text) {
  std::fprintf(stderr, "isobox: %s\n", text);
  std::fflush(stderr);
  allegro_message("%s\n", text);
}

const ModeCalls &libraryModeCalls() {
  static const ModeCalls calls = {libDesktopDepth, libSetDepth,    libSetMode,      libScreenDepth,
                                  libMessage,      libDesktopSize, libShows640x480, libNotice};
  return calls;
}

bool openGraphicsMode(bool windowed, const ModeCalls &calls, int scale) {
  return windowed ? openWindow(calls, scale) : openFullScreen(calls, scale);
}

void *get_dataf_object(DATAFILE *datafile, const char *name) {
  DATAFILE *obj = datafile ? find_datafile_object(datafile, name) : nullptr;
  return obj ? obj->dat : nullptr;
}

void read_dataf_button(DATAFILE *datafile, BITMAP **slots, const char *baseName) {
  std::string problem;
  readButton(datafile, slots, baseName, problem);
  stopOn(problem);
}

void get_tiles() {
  std::string problem;
  takeTiles(problem);
  stopOn(problem);
}

void get_player() {
  std::string problem;
  takePlayer(problem);
  stopOn(problem);
}

void get_backs() {
  std::string problem;
  takeBacks(problem);
  stopOn(problem);
}

void get_fonts() {
  std::string problem;
  takeFonts(problem);
  stopOn(problem);
}

std::string loadCatalogue() {
  std::string problem;
  tiles_df = checkedDatafile(tilesFile, problem);
  ply_df = checkedDatafile(playerFile, problem);
  fonts_df = checkedDatafile(fontsFile, problem);
  takeTiles(problem);
  takePlayer(problem);
  takeBacks(problem);
  takeFonts(problem);
  takeAdditions(problem);
  return problem;
}

std::string openLevelPack(LevelManager &levels, const std::string &path, OpenedLevels *opened) {
  std::string why;
  if (openLevelsFile(path, levels, opened, &why) == 0) return "";
  return "Unable to open the level pack \"" + path + "\": " + why;
}

void get_additions() {
  std::string problem;
  takeAdditions(problem);
  stopOn(problem);
}

namespace {

// A tick 14 by 12 pixels with its top left at (x, y), in `color` over an
// edge and a shadow in `outline`, as shadOutlineTextOut draws a text.
void drawTick(BITMAP *target, int x, int y, int color, int outline) {
  static const int shape[12] = {0, 6, 2, 4, 5, 7, 11, 1, 13, 3, 5, 11};
  int points[12];
  for (int i = 0; i < 12; i += 2) {
    points[i] = shape[i] + x;
    points[i + 1] = shape[i + 1] + y;
  }
  shadOutlinePolygon(target, 6, points, color, outline);
}

// Right of the highlight bar, which ends at x 450 on a 640 wide screen.
const int solvedNoteX = 460;

}  // namespace

void setupLevelMenu(Menu &menu, std::string *entries, int count, int centreX, void (*onRedraw)(),
                    const std::vector<int> *bests, const std::vector<int> *fewest) {
  menu.title = "SELECT A LEVEL";
  menu.items = entries;
  menu.itemCount = count;
  menu.target = sparescreen;
  menu.itemFont = futuraFont;
  menu.titleFont = futuraFont;
  menu.clearFirst = true;
  menu.onRedraw = onRedraw;
  menu.itemX = centreX;
  menu.itemY = 100;
  menu.titleX = centreX;
  menu.titleY = 55;
  menu.lineSpacing = 32;
  menu.barWidth = 260;
  menu.barHeight = 26;
  menu.barColor = makecol(110, 60, 0);
  menu.itemColor = makecol(255, 255, 0);
  menu.outlineColor = makecol(0, 0, 0);
  menu.titleColor = makecol(255, 255, 255);
  menu.selected = 0;
  // The levels come first, then the spacer (or the entry offered in its
  // place) and "Exit": Home and End go to the first and the last level.
  menu.homeEntry = -1;
  menu.endEntry = count >= 3 ? count - 3 : -1;
  const int yellow = menu.itemColor, black = menu.outlineColor;
  FONT *itemFont = menu.itemFont;
  menu.drawNote = nullptr;
  if (bests) {
    menu.drawNote = [bests, fewest, itemFont, yellow, black](BITMAP *target, int index, int y) {
      if (index < 0 || index >= static_cast<int>(bests->size()) || (*bests)[index] < 0) return;
      drawTick(target, solvedNoteX + 2, y + text_height(itemFont) / 2 - 5, yellow, black);
      // The best beside the fewest known, "12/9"; a best that has reached
      // it reads "9/9", which the eye takes in as at once as a mark would.
      std::string note = std::to_string((*bests)[index]);
      if (fewest && index < static_cast<int>(fewest->size()) && (*fewest)[index] >= 0)
        note += "/" + std::to_string((*fewest)[index]);
      shadOutlineTextOut(target, itemFont, note.c_str(), solvedNoteX + 22, y, yellow, black, JUSTIFY_LEFT);
    };
  }
  // In the library's small font, clear of every entry of a pack of up to
  // ten levels.
  menu.drawFooter = [yellow](BITMAP *target) {
    static const std::string footer = std::string(keyRow(keyFor(KeyRole::help))->helpName) + ": help";
    textout_right_ex(target, font, footer.c_str(), target->w - 8, target->h - 14, yellow, -1);
  };
}

void game_init_all(char windowed, int scale) {
  // Without a display the library cannot start, and any further call into it
  // would crash: report it ourselves.
  if (initLibraryKeepingStopSignals() != 0) {
    std::fprintf(stderr, "isobox: unable to start the Allegro library: %s\n",
                 allegro_error[0] ? allegro_error : "no system driver (is there a display?)");
    std::exit(1);
  }
  checkOnEveryWait(stopHereIfAsked);
  if (!openGraphicsMode(windowed != 0, libraryModeCalls(), scale)) std::exit(1);
  // A stop asked for while the window was made is taken before the pause,
  // and one asked for during the pause right after it, rather than at the
  // menu's first wait.
  stopHereIfAsked();
  install_timer();
  install_mouse();
  // The window tests start the game about a hundred times a pass; they may
  // skip the pause (docs/development.md), a player never does. What the
  // pause also covered, the mouse driver's first moments, they still wait
  // for: a pointer moved then would be misread.
  if (startPauseSkipped())
    restWhileTheMouseSettles();
  else
    rest(1000);
  stopHereIfAsked();
  install_keyboard();
  mousePolling = mouse_needs_poll() != 0;
  watchInput();
  stopOn(loadCatalogue());
  // Composed at the game's own size whatever the screen's; the copy to the
  // screen enlarges it.
  sparescreen = create_bitmap(gameWidth, gameHeight);
}

void game_done_all() {
  stopWatchingInput();
  releaseDisplay();
  destroy_bitmap(sparescreen);
  sparescreen = nullptr;
  destroy_bitmap(gameBackground);
  gameBackground = nullptr;
  unload_datafile(tiles_df);
  unload_datafile(ply_df);
  unload_datafile(fonts_df);
  tiles_df = ply_df = fonts_df = nullptr;
  if (marked_df) unload_datafile(marked_df);
  if (sounds_df) unload_datafile(sounds_df);
  marked_df = sounds_df = nullptr;
  boxOnMarkTile = nullptr;
  for (auto &t : tile) t = nullptr;
  for (auto &p : player_sprite) p = nullptr;
  for (auto &b : buttonSprite) b = nullptr;
  mouseSprite = nullptr;
  futuraFont = nullptr;
}
