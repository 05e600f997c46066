// The menu of one level pack: its levels' names, the player's best beside
// the fewest moves known for each solved one, and the loop that plays the
// level chosen until the player leaves.
#ifndef ISOBOX_SHELL_PACKMENU_H
#define ISOBOX_SHELL_PACKMENU_H

#include <functional>
#include <string>
#include <vector>

#include "widgets/menu.h"

class Game;
class LevelManager;
class LevelSentences;
class Progress;

// Where the highlight goes after level index `played` (from 0) has been
// completed: the next level not yet solved (bests[i] < 0) after it,
// wrapping round to the first; `played` itself when every level is solved.
// (The menu counts a board known to make no level as solved here.)
int nextUnsolved(const std::vector<int> &bests, int played);

class PackMenu {
 public:
  // `pack` and `sentences` (the hints beside it) must outlive the menu;
  // `onRedraw` shows what the menu drew.
  PackMenu(LevelManager &pack, const LevelSentences &sentences, Progress &progress, void (*onRedraw)());
  PackMenu(const PackMenu &) = delete;
  PackMenu &operator=(const PackMenu &) = delete;

  // An entry of another kind before "Exit", in the place of the spacer
  // (so that ten levels and both entries still fit the screen), shown once
  // every level of the pack is solved; choosing it runs `open`.
  void offerWhenSolved(const std::string &text, std::function<void()> open);

  // Shows the menu and plays each level chosen, until "Exit" is chosen or,
  // when `escapeLeaves`, Escape is pressed. F1 shows the help, M turns
  // the sound and A the motion off and on, as everywhere.
  void run(Game &game, bool escapeLeaves);

  // The entries as the menu shows them now, and the highlighted one.
  const std::vector<std::string> &entries() const { return entries_; }
  int selected() const { return menu_.selected; }

 private:
  // Reads the bests again (another game may have saved some) and puts the
  // offered entry in or out.
  void refresh();

  LevelManager &pack_;
  const LevelSentences &sentences_;
  Progress &progress_;
  int count_;
  std::vector<std::string> entries_;
  std::vector<int> bests_, fewest_;
  std::string offered_;
  std::function<void()> open_;
  Menu menu_;
};

#endif
