// Start-up, the filling of the resource catalogue and shutdown.
#ifndef ISOBOX_SHELL_PREPARE_H
#define ISOBOX_SHELL_PREPARE_H

#include <allegro.h>

#include <string>
#include <vector>

#include "resources/catalogue.h"
#include "shell/display.h"

// The data files the catalogue's images live in, loaded by game_init_all
// and unloaded by game_done_all.
extern DATAFILE *tiles_df;
extern DATAFILE *ply_df;
extern DATAFILE *backs_df;
extern DATAFILE *fonts_df;

// Our own additions beside the seed's data files, so that the seed's four
// keep their contents: the look of a box standing on a mark
// ("data/marked.dat", object "box_on_mark", into boxOnMarkTile) and the
// sound effects ("data/sounds.dat", one sample per effect). Both are
// required like the seed's files: an installation without them is broken,
// and a game that started all the same would hide that.
extern DATAFILE *marked_df;
extern DATAFILE *sounds_df;

// Where the full-screen depth that worked last time is remembered.
extern const char *const fsgfxConfigFile;

// The library calls that choose the graphics mode, so that every branch of
// the choice can be tried without a display.
struct ModeCalls {
  int (*desktopDepth)();
  void (*setDepth)(int depth);
  int (*setMode)(int card, int w, int h);  // 0 when the mode is open
  int (*screenDepth)();
  void (*message)(const char *text);
  // The desktop's size, asked before any mode is set (a full-screen mode
  // may change it); false when it is not known.
  bool (*desktopSize)(int *w, int *h);
  // Whether the open full-screen mode really shows 640x480: the display
  // switched, rather than a picture of that size sitting on a desktop that
  // kept its own size.
  bool (*shows640x480)();
  // A line for the user that does not stop the game.
  void (*notice)(const char *text);
};
const ModeCalls &libraryModeCalls();

// Opens the graphics mode in a window or full screen, for the picture at
// the factor that `scale` asks for (a factor, scaleAuto or scaleNotGiven),
// and sets where the picture is shown. A window is 640x480 times the
// factor. Full screen opens 640x480; where the display does not really
// switch to it, the desktop's own size is opened instead and the picture
// fills it, enlarged and centred. Returns false after showing the failure
// message; the caller ends the program.
bool openGraphicsMode(bool windowed, const ModeCalls &calls = libraryModeCalls(), int scale = scaleNotGiven);

// Tells the user why the game cannot go on: on stderr, so that a terminal
// or a log has it, and with allegro_message, which under X is a message box
// the user confirms (and on stderr again only when no box can be shown).
void fatalMessage(const char *text);

class Menu;
// Gives the level-selection menu its look: title, entries (count of them,
// the last being "Exit"), fonts, layout and colours, centred on centreX
// (SCREEN_W / 2 in the game), drawn on sparescreen with `onRedraw` after each
// redraw, the first entry highlighted, and "F1: help" in the bottom right
// corner. With `bests` (which must outlive the menu), entry i of a level
// solved in (*bests)[i] moves (-1: not solved) has a tick and that count
// to the right of its bar; an unsolved level's entry looks as ever. With
// `fewest` too (which must outlive it as well), a solved level's count is
// "best/fewest" where (*fewest)[i] is the level's fewest moves known (-1:
// none known, the best alone).
void setupLevelMenu(Menu &menu, std::string *entries, int count, int centreX, void (*onRedraw)(),
                    const std::vector<int> *bests = nullptr, const std::vector<int> *fewest = nullptr);

// `scale` as for openGraphicsMode.
void game_init_all(char windowed, int scale = scaleNotGiven);
void game_done_all();

// The checks of the start, which stop it when they fail. loadCatalogue
// loads data/*.dat of the working directory into the catalogue, each file
// checked whole first (shell/datacheck.h), and gives the first problem in
// the words the start stops with ("Unable to load the data file ...", "The
// object ... is missing from ..."), or nothing; game_done_all unloads
// what it loaded, problem or not. openLevelPack attaches `levels` to the
// levels of the file at `path` (levelio/levelsfile.h, which fills
// `opened`) and says, the same way, why that failed.
std::string loadCatalogue();
class LevelManager;
struct OpenedLevels;
std::string openLevelPack(LevelManager &levels, const std::string &path, OpenedLevels *opened);

// The data of the named object, or null when the datafile lacks it.
void *get_dataf_object(DATAFILE *datafile, const char *name);
void read_dataf_button(DATAFILE *datafile, BITMAP **slots, const char *baseName);
void get_tiles();
void get_player();
void get_backs();
void get_fonts();
// Loads marked.dat and sounds.dat and fills boxOnMarkTile; like the seed's
// loaders, it ends the program with a message when anything is missing.
void get_additions();

#endif
