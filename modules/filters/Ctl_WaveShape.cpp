/*
 * Keeps three things in step: the text of the "shape" plug, the points parsed from it and the
 * picture. A drag runs from Press through Move, whose new text SetShapeText writes to the plug; a
 * text set elsewhere arrives in OnFeatureChanged; ApplyShape parses the plug's text into m_points
 * and repaints. The plug is looked up by name at each use, and its absence is tolerated
 * throughout.
 */
#include "modules/filters/Ctl_WaveShape.h"

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/ui/OwnerDrawnServices.h"

IMPLEMENT_SERIAL(Ctl_WaveShape, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape2, Ctl_WaveShape, 1)

void Ctl_WaveShape::Serialize(CArchive& ar) {
  // Loading an archive below version 95271 skips the Ctl_SelfDrawing2 level and reads from CUG on;
  // saving goes through the full chain whatever the version.
  if (ar.IsLoading() && GetArchiveVersion() < 95271) {
    CUG::Serialize(ar);
    return;
  }
  Ctl_SelfDrawing2::Serialize(ar);
}

void Ctl_WaveShape::Init(bool loaded) {
  Ctl_SelfDrawing2::Init(loaded);
  ApplyShape();
}

void Ctl_WaveShape::BindUiVariable(int32_t pinIndex, void* binder) {
  const Module_Info* type = GetModuleType();
  const InterfaceObject* pin = type ? type->GetPlug(pinIndex) : nullptr;
  if (pin && pin->name == "shape") tw::BindPinMember(binder, &m_shape);
}

CString Ctl_WaveShape::GetShapeText() {
  CPlug2* p = FindPlugByName(CString("shape"));
  return p ? p->GetValueText() : CString();
}

void Ctl_WaveShape::SetShapeText(const CString& text) {
  if (CPlug2* p = FindPlugByName(CString("shape"))) p->SetValueFromText(text);
}

void Ctl_WaveShape::ApplyShape() {
  const CString text = GetShapeText();
  if (text.IsEmpty()) {
    // GetShapeText returns an empty text both for an empty plug and for a missing one, so the
    // default is written and read back to tell the two apart.
    SetShapeText(GetDefaultShape());
    if (GetShapeText().IsEmpty()) return;  // no "shape" plug
    m_points.Apply(GetShapeText().str());
    Repaint();
    return;
  }
  m_points.Apply(text.str());
  Repaint();
}

void Ctl_WaveShape::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  // Only a press that hits a point captures the pointer, but any press selects the module.
  if (m_points.Press(w, h, x, y) && ui) ui->SetCapture(area);
  if (ui) ui->SetSelected(area);
}

void Ctl_WaveShape::OnMouseMove(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  std::string text;
  if (m_points.Move(w, h, x, y, text)) SetShapeText(CString(text));
}

void Ctl_WaveShape::OnLButtonUp(CVisualOb*, unsigned, int, int) {
  // The painter shows the dragged point's value only while a drag runs, so its end needs a repaint
  // to remove the label.
  if (m_points.Release()) Repaint();
}

void Ctl_WaveShape::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

CVisualOb* Ctl_WaveShape::CreateVisualObject(int32_t kind) {
  return tw::CompactFrame(this, CUG::CreateVisualObject(kind));
}

void Ctl_WaveShape2::PopulateVisualObject(CVisualOb* frame) {
  Ctl_SelfDrawing2::PopulateVisualObject(frame);
  tw::AddFrameWidgets(this, frame);
}

void Ctl_WaveShape2::OnLButtonDown(CVisualOb* area, unsigned, int, int) {
  if (tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this)) ui->SetSelected(area);
}

void Ctl_WaveShape::OnFeatureChanged(generic_feature* value) {
  CPlug2* p = FindPlugByName(CString("shape"));
  if (p && value && (value == p->GetValueObject() || value == p->GetOwnedValueObject())) {
    // A text set on the variable itself (the formula line edits it) becomes
    // the plug's text: stored with the project and heard by the DSP side.
    const CString held = p->GetValueAsText();
    // A notice for a text that is already stored skips the write and only applies the points
    // again.
    if (held != p->GetStoredValueText()) p->SetValueText(held);
    ApplyShape();
    return;
  }
  CUG::OnFeatureChanged(value);
}
