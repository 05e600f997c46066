// The text menu: a title over a list of entries, one of them on a bar,
// worked with the cursor keys.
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
  // Drawn after entry `index` on the line whose top is y, and after all
  // entries, before onRedraw: what an owner adds to the list (none unless
  // set).
  std::function<void(BITMAP *target, int index, int y)> drawNote;
  std::function<void(BITMAP *target)> drawFooter;

  Menu();
  ~Menu();

  void redrawMenu();
  // Lets the user move the highlight with KEY_UP and KEY_DOWN until another
  // key is pressed; that key's scancode goes to `key`, and the highlighted
  // index is returned. Keys typed ahead stay in the buffer.
  int menuChoose(char &key);

 private:
  bool isSpacer(int i) const;
  void step(int delta);
};

#endif
