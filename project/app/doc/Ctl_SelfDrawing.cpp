/*
 * Gives self-drawing modules their frame contents, their starting size and, for the plain module,
 * a panel rectangle of its own. PopulateVisualObject builds the CUG contents and then adds the
 * drawing area; Init fits the rectangles only when the module was not loaded, so stored ones are
 * not refitted.
 */
#include "project/app/doc/Ctl_SelfDrawing.h"

#include "platform/classlib/CArchive.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(Ctl_SelfDrawing, CControl, 1)
IMPLEMENT_SERIAL(Ctl_SelfDrawing2, CUG, 1)

void Ctl_SelfDrawing::Init(bool loaded) {
  CControl::Init(loaded);
  if (!loaded) FitModuleRects(this);
}

void Ctl_SelfDrawing::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  hasOwnerDrawn::CreateVisualObject(frame);
}

void Ctl_SelfDrawing2::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  hasOwnerDrawn::CreateVisualObject(frame);
}

void Ctl_SelfDrawing2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  if (!ar.IsLoading()) return;
  int32_t l = 0, t = 0, r = 0, b = 0;
  ar >> l >> t >> r >> b;
  m_panelRect = tw::Rect{l, t, r, b};
}

void Ctl_SelfDrawing2::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded) FitModuleRects(this);
}

tw::Rect Ctl_SelfDrawing2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void Ctl_SelfDrawing2::SetRect(int32_t kind, const tw::Rect& r) {
  // Other kinds belong wholly to CUG, and the panel rectangle is never passed on to it.
  if (kind != tw::VK_PANEL) {
    CUG::SetRect(kind, r);
    return;
  }
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(35, 128);
}

namespace tw {
CVisualOb* CompactFrame(CDocOb* module, CVisualOb* frame) {
  // Without a factory or a frame no flag is set, and the frame, even null, is returned as it came.
  if (IVisualFactory* factory = VisualFactoryOf(module); factory && frame) factory->SetFlags(frame, 0x20, true);
  return frame;
}

void RegisterSelfDrawingClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_SelfDrawing));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_SelfDrawing2));
}
}  // namespace tw
