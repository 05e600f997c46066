#include "play/help.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/keys.h"
#include "play/coach.h"
#include "resources/catalogue.h"
#include "widgets/helpers.h"

namespace {

void say(BITMAP *target, const char *text, int x, int y, justify alignment = JUSTIFY_LEFT) {
  helpLine(target, text, x, y, alignment);
}

// What H does, with the limits of its search, which the coach holds.
std::string hintTold() {
  const Coach::Limits l = Coach::hintLimits();
  char text[64];
  std::snprintf(text, sizeof text, "hint (up to %g s, %zu MB)", l.seconds, l.maxMemory >> 20);
  return text;
}
const std::string hintDoes = hintTold();

// The keys, two columns of four lines. A line tells what one or two roles
// do, each after the names of its keys in the table of keys.
struct Told {
  KeyRole role;
  const char *does;  // null in a line's second place: one role on the line
};
const Told keyLines[2][4][2] = {
    {{{KeyRole::walk, "turn Bob, then walk"}, {}},
     {{KeyRole::action, "shove or lift a box"}, {}},
     {{KeyRole::camera, "turn the view"}, {KeyRole::editLevel, "edit"}},
     {{KeyRole::restart, "restart the level"}, {}}},
    {{{KeyRole::undo, "undo"}, {KeyRole::redo, "redo"}},
     {{KeyRole::giveUp, "give up"}, {KeyRole::animation, "motion"}},
     {{KeyRole::help, "this help"}, {KeyRole::sound, "sound"}},
     {{KeyRole::hint, hintDoes.c_str()}, {}}},
};
const int keysTop = 44, keyLine = 21, keyColumns[2] = {28, 356};

// "Z, X: turn the view": the help's names of the role's keys, each once,
// in the table's order, then what they do.
std::string toldText(const Told &told) {
  std::vector<std::string> names;
  for (const KeyRow &k : keyTable())
    if (k.role == told.role && k.helpName && std::find(names.begin(), names.end(), k.helpName) == names.end())
      names.push_back(k.helpName);
  std::string text;
  for (const std::string &n : names) text += (text.empty() ? "" : ", ") + n;
  return text + ": " + told.does;
}

// Two roles on one line stand apart by three blanks.
std::string keyLineText(const Told (&line)[2]) {
  std::string text = toldText(line[0]);
  if (line[1].does) text += "   " + toldText(line[1]);
  return text;
}

// Each rule a row: its pictures in the left 110 pixels, drawn in order, and
// its two lines beside them. A picture's (x, y) is its top left within the
// row. Bob walks towards the upper right of the screen; what lies that way
// is a cell back and is drawn first.
const int rulesTop = 136, ruleRow = 58, ruleTextX = 128;

struct Picture {
  bool figure;  // player_sprite, else tile
  int index;
  int x, y;
};
struct Rule {
  const char *lines[2];
  Picture pictures[3];
  int count;
};

const int bob = 1;  // the figure seen from behind, facing the upper right

const Rule rules[] = {
    {{"Bring a box onto every mark", "to finish the level."},
     {{false, tile_Mark, 64, 24}, {false, tile_Box, 30, 8}},
     2},
    {{"Walk into a box to push it. Space shoves it", "on, or lifts it onto a step one layer high."},
     {{false, tile_Box, 58, 4}, {true, bob, 42, 8}},
     2},
    {{"Climb stairs from their low side.", nullptr},
     {{false, tile_Stairs[1], 58, 4}, {true, bob, 42, 8}},
     2},
    {{"Bob stands on walls and boxes. He walks off", "a ledge of any height, but never steps up."},
     {{false, tile_Floor, 62, 28}, {false, tile_Wall[0], 30, 14}, {true, bob, 30, -10}},
     3},
    {{"A box that falls on Bob's head kills him;", "U takes the fatal move back."},
     {{true, bob, 46, 18}, {false, tile_Box, 46, -8}},
     2},
};

// The hint stands centred under the rules in the title's white, on one
// line or, when it is wider than that, on two: then the rules move up and
// "Press any key." down to make room, and the two lines stand midway
// between them, so that no outline touches another. What two lines cannot
// hold is cut short with "...".
const int hintWidth = 600, hintTop = rulesTop + ruleRow * 5 + 2, hintLine = 18;
const int rulesUpForTwoLines = 6, twoLinesTop = hintTop - 13, pressTop = 456, pressTopUnderTwoLines = 459;

}  // namespace

std::vector<std::string> helpRules() {
  std::vector<std::string> out;
  for (const Rule &rule : rules) out.push_back(std::string(rule.lines[0]) + (rule.lines[1] ? std::string(" ") + rule.lines[1] : ""));
  return out;
}

void drawHelpPage(BITMAP *target, const char *title) {
  transparentTextMode();
  // The scene's part of the background, without the panel of the buttons.
  if (gameBackground)
    stretch_blit(gameBackground, target, 0, 0, gameBackground->w, 410, 0, 0, target->w, target->h);
  else
    clear_bitmap(target);
  if (futuraFont) textout_centre_ex(target, futuraFont, title, 320, 12, makecol(255, 255, 255), -1);
}

void helpLine(BITMAP *target, const std::string &text, int x, int y, justify alignment) {
  shadOutlineTextOut(target, futuraFont, text.c_str(), x, y, makecol(255, 255, 0), makecol(0, 0, 0), alignment);
}

void helpPicture(BITMAP *target, BITMAP *image, int x, int y) {
  if (image) draw_sprite(target, image, x, y);
}

void drawHelp(BITMAP *target, const std::string &levelHint) {
  drawHelpPage(target, "HOW TO PLAY");
  if (!futuraFont) return;

  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 4; i++) say(target, keyLineText(keyLines[c][i]).c_str(), keyColumns[c], keysTop + keyLine * i);

  const std::vector<std::string> hint = levelHint.empty() ? std::vector<std::string>() : wrappedText(futuraFont, levelHint, hintWidth, 2);
  const int up = hint.size() > 1 ? rulesUpForTwoLines : 0;
  const int th = text_height(futuraFont);
  for (size_t r = 0; r < sizeof rules / sizeof rules[0]; r++) {
    const Rule &rule = rules[r];
    const int top = rulesTop - up + ruleRow * static_cast<int>(r);
    for (int i = 0; i < rule.count; i++) {
      const Picture &p = rule.pictures[i];
      helpPicture(target, p.figure ? player_sprite[p.index] : tile[p.index], p.x, top + p.y);
    }
    const int lines = rule.lines[1] ? 2 : 1;
    for (int i = 0; i < lines; i++) say(target, rule.lines[i], ruleTextX, top + (ruleRow - lines * th) / 2 + th * i);
  }

  const int hintAt = hint.size() > 1 ? twoLinesTop : hintTop;
  for (size_t i = 0; i < hint.size(); i++)
    shadOutlineTextOut(target, futuraFont, hint[i].c_str(), 320, hintAt + hintLine * static_cast<int>(i),
                       makecol(255, 255, 255), makecol(0, 0, 0), JUSTIFY_CENTRE);
  say(target, "Press any key.", 320, hint.size() > 1 ? pressTopUnderTwoLines : pressTop, JUSTIFY_CENTRE);
}

void showHelp(const std::string &levelHint, const std::function<void()> &show) {
  drawHelp(sparescreen, levelHint);
  if (show) show();
  waitKeyOrMouse("help");
}
