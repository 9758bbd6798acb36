/*
 * Draws the program selector of a module in its area, opens the menu of program names and wraps a
 * view in the selector strip. ProgramSelectorHooks hands these three out as function pointers.
 * Painting also stores the rectangle of the EDIT label in the module, so the stored area is that
 * of the last paint.
 */
#include "panel/controls/PatchSelector.h"

#include "panel/controls/ProgramSelector.h"
#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/ui/Window.h"
#include "project/app/doc/CUG_with_patches.h"
#include "project/generic_parameter.h"

namespace tw::panel {

namespace {
// Where the selector draws, in its area's coordinates.
constexpr int kRight = 126;
constexpr int kEditTop = 20;
// The first corner is also the point where ShowProgramMenu opens the menu.
constexpr POINT kTriangle[3] = {{118, 2}, {126, 2}, {122, 6}};
constexpr COLORREF kTriangleFill = RGB(0, 155, 0);
constexpr COLORREF kTriangleLine = RGB(0, 255, 0);
// A module that cannot show its programs: its error line, in red.
constexpr COLORREF kErrorColour = RGB(255, 40, 0);
constexpr int kNoteLeft = 2;
constexpr int kNoteTop = 30;
}  // namespace

void PaintPatchSelector(CUG_with_patches* module, CVisualOb* area, CDC& dc) {
  if (!module || !area) return;
  const int saved = dc.SaveDC();
  SkinInfo* skin = area->GetSkin();
  SkinFontInfo* style = skin ? skin->GetFontInfo("tty") : nullptr;
  std::shared_ptr<CFont> font = skin ? skin->GetFontByName("tty") : SkinInfo::DefaultStyle().GetFont();
  if (font) dc.SelectObject(font.get());
  // A negative background in the style means no fill: what is already in the area stays visible.
  if (style && style->background >= 0)
    dc.FillSolidRect(platform::ui::ToCRect(area->GetClientRect()), static_cast<COLORREF>(style->background));
  dc.SetTextColor(style ? static_cast<COLORREF>(style->colour) : RGB(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);

  const CString error = module->GetSelectorError();
  if (!error.IsEmpty()) {
    const COLORREF colour = dc.SetTextColor(kErrorColour);
    dc.TextOut(0, kEditTop, error.str());
    // The note below is drawn with or without an error and needs the earlier text colour again.
    dc.SetTextColor(colour);
    // No EDIT label is drawn beside an error, so the rectangle left by an earlier paint is
    // cleared.
    module->SetEditLabelRect({});
  } else {
    const CString text = module->GetSelectorText();
    if (!text.IsEmpty()) dc.TextOut(0, 0, text.str());
    const CSize edit = dc.GetTextExtent("EDIT");
    dc.TextOut(kRight - edit.cx, kEditTop, "EDIT");
    // The label ends at kRight, so its left edge depends on the font: 24 pixels of text run from
    // 102 to 126.
    module->SetEditLabelRect({kRight - edit.cx, kEditTop, kRight, kEditTop + edit.cy});

    CPen pen;
    if (pen.CreatePen(PS_SOLID, 1, kTriangleLine)) {
      CBrush brush(kTriangleFill);
      dc.SelectObject(&pen);
      dc.SelectObject(&brush);
      dc.Polygon(kTriangle, 3);
    }
  }
  const CString note = module->GetSelectorNote();
  if (!note.IsEmpty()) dc.TextOut(kNoteLeft, kNoteTop, note.str());
  dc.RestoreDC(saved);
}

void ShowProgramMenu(CUG_with_patches* module, CVisualOb* area) {
  if (!module || !area) return;
  if (!area->GetHostWnd()) return;
  // LocalToHost ends at the window that hosts the area: screen coordinates.
  const platform::ui::Point at = area->LocalToHost({kTriangle[0].x, kTriangle[0].y});
  area->ShowListMenu(at.x, at.y, module->FindParameter("Program Name", false));
}

CVisualOb* AddPatchSelector(CUG_with_patches* module, CVisualOb* view) {
  if (!view) return nullptr;
  auto* decorator = new CPatchSelDecorator(module);
  // From here the decorator holds the view as its owned child, and the returned object stands in
  // the view's place. Tab index 0 puts the view ahead of the strip's items, which count from 1.
  decorator->AddItem(view, 1, 0);
  view->SetTabIndex(0);
  return decorator;
}

tw::PatchSelectorHooks ProgramSelectorHooks() {
  tw::PatchSelectorHooks hooks;
  hooks.addPatchSelector = &AddPatchSelector;
  hooks.paintSelector = &PaintPatchSelector;
  hooks.showProgramMenu = &ShowProgramMenu;
  return hooks;
}

}  // namespace tw::panel
