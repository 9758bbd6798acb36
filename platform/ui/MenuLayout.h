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

// Draws the menu with its top-left corner at dc's (0, 0); entry `hover` is
// lit (-1: none).
void DrawMenu(CDC& dc, const Menu& menu, const MenuLayout& layout, int hover);

}  // namespace platform::ui
