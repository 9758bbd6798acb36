/*
 * Takes its rectangle from the graphic object at construction; Open then makes the window before
 * opening the visual object.
 */
#include "panel/views/CGraphicWnd.h"

#include "project/app/doc/panel/CGraphicObject.h"

CGraphicWnd::CGraphicWnd(CGraphicObject* object) : object_(object) {
  if (object) {
    const tw::Rect& r = object->GetRect();
    CVisualOb::SetRect({r.left, r.top, r.right, r.bottom});
  }
}

CGraphicWnd::~CGraphicWnd() { Destroy(); }

void CGraphicWnd::Open() {
  CreateInHost(0);
  CWndOb::Open();
}
