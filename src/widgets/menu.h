// The text menu: a title over a list of entries, one of them on a bar,
// worked with the cursor keys. A list longer than the target shows a window
// of its entries that follows the highlight.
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
  // Lets the user move the highlight with KEY_UP and KEY_DOWN until another
  // key is pressed; that key's scancode goes to `key`, and the highlighted
  // index is returned. Keys typed ahead stay in the buffer.
  int menuChoose(char &key);

 private:
  bool isSpacer(int i) const;
  void step(int delta);
  void followHighlight(int shown);
  void drawArrow(int centreY, bool up) const;
};

#endif
