#include "shell/packmenu.h"

#include <allegro.h>

#include <algorithm>

#include "edit/editor.h"
#include "levelio/pack.h"
#include "levelio/progress.h"
#include "levelio/sentences.h"
#include "objects/keys.h"
#include "play/game.h"
#include "play/help.h"
#include "shell/display.h"
#include "shell/prepare.h"
#include "sound/sink.h"

int nextUnsolved(const std::vector<int> &bests, int played) {
  const int n = static_cast<int>(bests.size());
  for (int step = 1; step < n; step++) {
    const int i = (played + step) % n;
    if (bests[static_cast<size_t>(i)] < 0) return i;
  }
  return played;
}

PackMenu::PackMenu(LevelManager &pack, const LevelSentences &sentences, Progress &progress, void (*onRedraw)())
    : pack_(pack), sentences_(sentences), progress_(progress), count_(pack.levelCount > 0 ? pack.levelCount : 0) {
  entries_.assign(pack_.levelNames.begin(), pack_.levelNames.begin() + count_);
  entries_.push_back("");
  entries_.push_back("Exit");
  bests_.assign(static_cast<size_t>(count_), -1);
  fewest_.assign(static_cast<size_t>(count_), -1);
  for (int i = 0; i < count_; i++) fewest_[static_cast<size_t>(i)] = sentences_.fewest(i + 1);
  setupLevelMenu(menu_, entries_.data(), count_ + 2, gameWidth / 2, onRedraw, &bests_, &fewest_);
}

void PackMenu::offerWhenSolved(const std::string &text, std::function<void()> open) {
  offered_ = text;
  open_ = std::move(open);
}

void PackMenu::refresh() {
  // Read again whenever the menu comes up: what another game running at
  // the same time has solved shows here too.
  progress_.reload();
  bests_ = packBests(progress_, pack_, &sentences_);
  const bool all = count_ > 0 && std::find(bests_.begin(), bests_.end(), -1) == bests_.end();
  entries_[static_cast<size_t>(count_)] = all && open_ ? offered_ : "";
  // The offered entry gone (another game's file lost its solves) leaves no
  // highlight on a spacer.
  if (open_ && menu_.selected == count_ && entries_[static_cast<size_t>(count_)].empty()) menu_.selected = count_ + 1;
}

void PackMenu::run(Game &game, bool escapeLeaves) {
  for (;;) {
    refresh();
    char key = 0;
    const int index = menu_.menuChoose(key);
    const int scancode = static_cast<unsigned char>(key);
    if (keyRole(scancode) == KeyRole::help) showHelp(std::string(), menu_.onRedraw);
    if (keyRole(scancode) == KeyRole::sound) sound::toggle();
    if (keyRole(scancode) == KeyRole::editLevel && index < count_) editCopyOfLevel(pack_, index + 1, &sentences_, game);
    if (keyRole(scancode) == KeyRole::animation) game.toggleAnimation();
    if (scancode == KEY_ESC && escapeLeaves) return;
    if (scancode != KEY_ENTER && scancode != KEY_SPACE) continue;
    sound::play(SoundEvent{SoundEvent::MenuChosen});
    if (index == count_ && !entries_[static_cast<size_t>(count_)].empty()) {
      open_();
      continue;
    }
    if (index >= count_) return;
    game.sentences = &sentences_;
    game.loadLevel(&pack_, index + 1);
    game.play();
    // A win sends the player on to the next level not yet solved; after a
    // death or giving up the level just played stays highlighted.
    if (game.endState == COMPLETED) {
      refresh();
      // A board known to make no level is nothing to go on to.
      std::vector<int> open = bests_;
      for (size_t i = 0; i < open.size() && i < pack_.levelFaults.size(); i++)
        if (!pack_.levelFaults[i].empty()) open[i] = 0;
      menu_.selected = nextUnsolved(open, index);
    }
  }
}
