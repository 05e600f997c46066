// The entry: start-up, the level-selection menu, one attempt per choice, and
// an orderly shutdown after "Exit".
#include <allegro.h>

#include <cstdio>
#include <string>
#include <vector>

#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "levelio/settings.h"
#include "objects/keys.h"
#include "play/game.h"
#include "play/help.h"
#include "shell/display.h"
#include "shell/options.h"
#include "shell/prepare.h"
#include "shell/standardoutput.h"
#include "sound/allegrosink.h"
#include "sound/sink.h"
#include "widgets/menu.h"

namespace {

// The menu's redraw callback: show what the menu drew. The pointer is not
// up while the menu is, so it need not be hidden.
void updateScr() {
  vsync();
  acquire_screen();
  showPicture(sparescreen);
  release_screen();
}

void sayLine(const std::string &line) {
  std::fprintf(stderr, "isobox: %s\n", line.c_str());
  std::fflush(stderr);
}

// The sound as the player left it (the settings file) unless this run is
// muted, through the library's sink; M keeps each new choice in the file.
void startSound(SettingsFile &kept, AllegroSink &speaker, bool muted) {
  kept.load(SettingsFile::defaultPath());
  speaker.open(sounds_df, sayLine);
  sound::useSink(&speaker);
  sound::setOn(kept.choices.sound && !muted);
  sound::setOnToggle([&kept](bool on) {
    kept.choices.sound = on;
    kept.save();
  });
}

}  // namespace

int main(int argc, char **argv) {
  // Help and bad values end the run before any window opens.
  const Settings settings = readArguments(argc, argv);
  if (settings.help) {
    writeOut(usageText);
    return finishOut("isobox", 0);
  }
  if (!settings.error.empty()) {
    std::fprintf(stderr, "isobox: %s\n", settings.error.c_str());
    return 2;
  }
  game_init_all(settings.windowed, settings.scale);

  LevelManager *levels = new LevelManager();
  Menu *menu = new Menu();
  Game *game = new Game();

  // The levels to play: a pack, or any other file of levels, told by what
  // it holds and made a pack in memory.
  const std::string packFile = settings.pack.empty() ? standardPackFile : settings.pack;
  OpenedLevels opened;
  const std::string text = openLevelPack(*levels, packFile, &opened);
  if (!text.empty()) {
    // Without its levels the game has nothing to offer: say so and stop.
    game_done_all();
    delete game;
    delete menu;
    delete levels;
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    fatalMessage(text.c_str());
    return 1;
  }

  // The sentences of the levels beside their pack: a problem with them is
  // said on stderr, and the levels without a sentence play on.
  // Only a pack has an index of them beside it; a level text holds its own.
  LevelSentences sentences;
  std::string sentencesProblem;
  if (opened.kind == LEVELS_PACK && !sentences.load(packFile, *levels, &sentencesProblem)) {
    std::fprintf(stderr, "isobox: %s\n", sentencesProblem.c_str());
    std::fflush(stderr);
  }
  sentences.take(opened.hints, *levels);
  game->sentences = &sentences;

  SettingsFile kept;
  AllegroSink speaker;
  startSound(kept, speaker, settings.mute);

  int n = levels->levelCount > 0 ? levels->levelCount : 0;
  std::string *entries = new std::string[n + 2];
  for (int i = 0; i < n; i++) entries[i] = levels->levelNames[i];
  entries[n] = "";
  entries[n + 1] = "Exit";

  // What the player has solved, whatever the working directory: a problem
  // with the file is said on stderr and the game plays on.
  Progress progress;
  progress.load(Progress::defaultPath());
  game->progress = &progress;
  std::vector<int> bests(static_cast<size_t>(n));

  setupLevelMenu(*menu, entries, n + 2, gameWidth / 2, updateScr, &bests);

  for (;;) {
    // Read again whenever the menu comes up: what another game running at
    // the same time has solved shows here too.
    progress.reload();
    for (int i = 0; i < n; i++) bests[i] = progress.best(levelKey(*levels, i + 1));
    char key = 0;
    int index = menu->menuChoose(key);
    int scancode = static_cast<unsigned char>(key);
    if (keyRole(scancode) == KeyRole::help) showHelp(std::string(), updateScr);
    if (keyRole(scancode) == KeyRole::sound) sound::toggle();
    if (scancode != KEY_ENTER && scancode != KEY_SPACE) continue;
    sound::play(SoundEvent{SoundEvent::MenuChosen});
    if (index >= n) break;
    game->loadLevel(levels, index + 1);
    game->play();
  }
  // A solve that could not be saved then (another game held the file) has
  // its last chance.
  if (progress.unsaved()) progress.save();

  sound::setOnToggle(nullptr);
  sound::useSink(nullptr);
  speaker.close();
  game_done_all();
  delete[] entries;
  game->progress = nullptr;
  game->sentences = nullptr;
  delete game;
  delete menu;
  delete levels;
  return 0;
}
END_OF_MAIN()
