// The entry: start-up, the level-selection menu (and, once the standard
// levels are all solved, the challenges' menu), one attempt per choice, and
// an orderly shutdown after "Exit".
#include <allegro.h>

#include <cstdio>
#include <memory>
#include <string>

#include "edit/editor.h"
#include "levelio/levelsfile.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "levelio/settings.h"
#include "play/game.h"
#include "shell/display.h"
#include "shell/options.h"
#include "shell/packmenu.h"
#include "shell/prepare.h"
#include "shell/standardoutput.h"
#include "sound/allegrosink.h"
#include "sound/sink.h"

namespace {

// The menu's redraw callback: show what the menu drew, the pointer kept
// out of the way while it is up (in the order Game::update_screen keeps).
void updateScr() {
  vsync();
  scare_mouse();
  acquire_screen();
  showPicture(sparescreen);
  release_screen();
  unscare_mouse();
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

void stopSound(AllegroSink &speaker) {
  sound::setOnToggle(nullptr);
  sound::useSink(nullptr);
  speaker.close();
}

// The motion as the player left it unless this run is still; A keeps each
// new choice in the file.
void startMotion(SettingsFile &kept, Game &game, bool still) {
  game.animation = kept.choices.animation && !still;
  game.onAnimationToggle = [&kept](bool on) {
    kept.choices.animation = on;
    kept.save();
  };
}

// isobox --edit: the level editor alone, with the game's sound and motion
// for the levels it plays; Escape from it ends the program.
int editAlone(const EditSource &source, const Settings &settings) {
  SettingsFile kept;
  AllegroSink speaker;
  startSound(kept, speaker, settings.mute);
  Game player;
  startMotion(kept, player, settings.still);
  runEditor(source, player);
  player.onAnimationToggle = nullptr;
  stopSound(speaker);
  game_done_all();
  return 0;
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
  // What --edit opens is read before the window too: a file it cannot edit
  // is a bad value.
  EditSource editing;
  std::string editProblem;
  if (settings.edit && !prepareEdit(settings.editing, &editing, &editProblem)) {
    std::fprintf(stderr, "isobox: %s\n", editProblem.c_str());
    return 2;
  }
  game_init_all(settings.windowed, settings.scale);
  if (settings.edit) return editAlone(editing, settings);

  LevelManager *levels = new LevelManager();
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
  startMotion(kept, *game, settings.still);

  // What the player has solved, whatever the working directory: a problem
  // with the file is said on stderr and the game plays on.
  Progress progress;
  progress.load(Progress::defaultPath());
  game->progress = &progress;

  PackMenu menu(*levels, sentences, progress, updateScr);
  // The standard pack, once every level of it is solved, leads on to the
  // challenges beside it; their menu's Exit and Escape come back here.
  LevelManager challenges;
  LevelSentences challengeSentences;
  std::unique_ptr<PackMenu> challengeMenu;
  if (settings.pack.empty() && challenges.attachToLevelPack(challengePackFile) == 0) {
    std::string problem;
    if (!challengeSentences.load(challengePackFile, challenges, &problem)) sayLine(problem);
    menu.offerWhenSolved("More levels: " + challenges.packTitle, [&] {
      if (!challengeMenu) challengeMenu = std::make_unique<PackMenu>(challenges, challengeSentences, progress, updateScr);
      challengeMenu->run(*game, true);
    });
  }
  menu.run(*game, false);
  // A solve that could not be saved then (another game held the file) has
  // its last chance, and so has a best carried over from an earlier
  // version of a level.
  if (progress.unsaved()) progress.save();

  game->onAnimationToggle = nullptr;
  stopSound(speaker);
  game_done_all();
  game->progress = nullptr;
  game->sentences = nullptr;
  delete game;
  delete levels;
  return 0;
}
END_OF_MAIN()
