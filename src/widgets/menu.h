// The text menu: a title over a list of entries, one of them on a bar,
// worked with the cursor and paging keys and with the mouse. A list longer
// than the target shows a window of its entries that follows the
// highlight.
#ifndef ISOBOX_WIDGETS_MENU_H
#define ISOBOX_WIDGETS_MENU_H

#include <allegro.h>

#include <functional>
#include <string>

class Menu {
 public:
  std::string title;
  std::string *items;    // itemCount entries, not owned; "" is a spacer
  int itemCount;
  BITMAP *target;
  FONT *itemFont;
  FONT *titleFont;
  bool clearFirst;       // clear target before each redraw
  void (*onRedraw)();    // called after each redraw, e.g. to show target
  int itemX;             // centre of every entry
  int itemY;             // top of the first entry
  int titleX;            // centre of the title
  int titleY;            // top of the title
  int lineSpacing;
  int barWidth;
  int barHeight;
  int barColor;
  int itemColor;
  int outlineColor;
  int titleColor;
  int selected;          // highlighted entry; kept from one choice to the next
  // The first entry on the screen. While all entries fit the target it is
  // 0; otherwise the redraw moves it only as far as it must to keep the
  // highlighted entry among those shown, and it is kept from one choice to
  // the next like the highlight.
  int firstShown;
  // Drawn after entry `index` on the line whose top is y, and after all
  // entries, before onRedraw: what an owner adds to the list (none unless
  // set).
  std::function<void(BITMAP *target, int index, int y)> drawNote;
  std::function<void(BITMAP *target)> drawFooter;
  // The entries Home and End go to: -1 for the first and the last entry
  // that is not a spacer (a level menu ends on its last level, not on
  // "Exit").
  int homeEntry;
  int endEntry;

  Menu();
  ~Menu();

  // Draws the title, the entries shown (with their notes), the arrows that
  // tell of entries above or below them, and the footer; then onRedraw.
  void redrawMenu();
  // How many entries the target has room for from firstShown: itemCount
  // when all of them fit below itemY (the last one's text inside the
  // target), else as many as leave room under the last bar for the arrow
  // that tells of more below, at least one.
  int shownCount() const;
  // Lets the user move the highlight until another key is pressed; that
  // key's scancode goes to `key`, and the highlighted index is returned.
  // Keys typed ahead stay in the buffer. KEY_UP and KEY_DOWN move it one
  // entry, round the ends; KEY_PGUP and KEY_PGDN a screenful (the entries
  // shown at a time), stopping at the ends; KEY_HOME and KEY_END to
  // homeEntry and endEntry. The mouse: the pointer shows when it moves (and
  // a key hides it again), the entry under it is highlighted, the wheel
  // moves the highlight an entry a notch, and a left click on an entry
  // chooses it as KEY_ENTER would. Without mouse motion the menu looks as
  // it did without a mouse. Only the keys and the wheel, which the player
  // waits on, end a redraw with the ready line (widgets/ready.h); motion
  // gives none.
  int menuChoose(char &key);

  // The entry whose bar, as the last redraw placed it, holds the pixel (x,
  // y) of the target; -1 for a spacer's, or for a pixel on no bar.
  int entryAt(int x, int y) const;
  // The moves of the paging keys, as menuChoose makes them: a screenful
  // down (+1) or up (-1), to the first entry or the last.
  void page(int screens);
  void home();
  void end();

 private:
  bool isSpacer(int i) const;
  void step(int delta);
  // The first entry from `from` on, going `towards` (+1 or -1), that is no
  // spacer, else the first going the other way; -1 when all are spacers.
  int entryFrom(int from, int towards) const;
  void followHighlight(int shown);
  void drawArrow(int centreY, bool up) const;
};

#endif
