// How a popup menu looks, whichever back end shows it: where its entries
// lie, where it goes on the screen, and its drawing. The X11 back end draws
// it into an override-redirect window; the headless back end paints the
// open menu over its snapshot.
#pragma once

#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Menu.h"

class CDC;

namespace platform::ui {

struct MenuLayout {
  static constexpr int kItemHeight = 20;
  static constexpr int kSeparatorHeight = 9;
  static constexpr int kTextLeft = 22;
  std::vector<Rect> items;  // one for each entry, in menu coordinates
  Size size;

  // Entries go down in one column; a menu taller than maxHeight (the
  // screen) breaks into further columns side by side, so every entry stays
  // on the screen. Texts are measured in the layer's default font.
  MenuLayout(const Menu& menu, int maxHeight);
  // The entry at p (menu coordinates), or -1.
  int IndexAt(Point p) const;
};

// Where a menu of that size opened at point `at` goes on a screen of size
// screen: below and right of the point, moved left to stay on the screen,
// and above the point when there is no room below.
Rect PlaceMenu(Point at, Size size, Size screen);

// The selectable entry after hover in direction dir (+1 down, -1 up),
// wrapping; from -1 the first (dir > 0) or last entry. hover when there is
// none.
int StepMenu(const Menu& menu, int hover, int dir);

// The entry lit when a menu opens, where the keys start from: its one
// checked selectable entry (a list showing its current choice), so Return
// keeps the choice and Down moves to the next one; -1 when no entry or
// more than one is checked (a menu of independent switches).
int MenuStartEntry(const Menu& menu);

// What a key (a virtual-key code) does to an open menu whose lit entry is
// hover: Down and Up step through the selectable entries, Right and Left go
// to the entry beside the lit one in the next column, Home and End to the
// first and last, Return and Space choose the lit entry, Escape dismisses.
struct MenuKeyResult {
  int hover = -1;       // the entry lit after the key
  bool close = false;   // the menu closes
  unsigned chosen = 0;  // what it closes with (0: nothing chosen)
};
MenuKeyResult PressMenuKey(const Menu& menu, const MenuLayout& layout, int hover, unsigned vk);

// Draws the menu with its top-left corner at dc's (0, 0); entry `hover` is
// lit (-1: none).
void DrawMenu(CDC& dc, const Menu& menu, const MenuLayout& layout, int hover);

}  // namespace platform::ui
