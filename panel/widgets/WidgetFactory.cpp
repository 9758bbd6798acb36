/*
 * Turns a widget type number from 1 to 5 into a newly allocated widget, and gives null for other
 * numbers.
 */
#include "panel/widgets/WidgetFactory.h"

#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyTextLabel2.h"

CVisualOb* CreateControlWidget(int type) {
  switch (type) {
    case 1: {
      auto* button = new CMyButton;
      button->CVisualOb::SetRect({0, 0, 2, 2});
      return button;
    }
    case 2: return new CMyBmpCtrlTinted;
    case 3: return new MyBmpCtrl_Joystick;
    case 4: return new CMyTextLabel2;
    case 5: return new CMyListEntry;
    default: return nullptr;
  }
}
