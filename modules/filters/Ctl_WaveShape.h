// Ctl_WaveShape, Ctl_WaveShape2: the documents of "WaveShaper" (a curve of
// points dragged in its own area) and "WaveShaper2" (a formula). GUI
// thread.
#pragma once

#include "modules/filters/WaveShapeEditor.h"
#include "project/ui/CUG_ui.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

// The "shape" pin's value lives in the module's own text variable (handed
// to the pin however the pin was made, new or read from a project), so the
// formula line and the drag both edit the one text the module follows.
class Ctl_WaveShape : public Ctl_SelfDrawing2 {
  DECLARE_SERIAL(Ctl_WaveShape)

public:
  explicit Ctl_WaveShape(Module_Info* type = nullptr) : Ctl_SelfDrawing2(type) { tw::BindPinMembers(*this); }
  ~Ctl_WaveShape() override { tw::ReleaseBoundPlugs(*this); }
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void OnFeatureChanged(generic_feature* value) override;
  CVisualOb* CreateVisualObject(int32_t kind) override;
  virtual CString GetDefaultShape() { return CString(tw::WaveShapePoints::kIdentityText); }

  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;

  CString GetShapeText();
  void SetShapeText(const CString& text);
  void ApplyShape();
  tw::WaveShapePoints& Points() { return m_points; }

private:
  tw::WaveShapePoints m_points;
  ui_var_text m_shape{this};
};

class Ctl_WaveShape2 : public Ctl_WaveShape {
  DECLARE_SERIAL(Ctl_WaveShape2)

public:
  explicit Ctl_WaveShape2(Module_Info* type = nullptr) : Ctl_WaveShape(type) {}
  CString GetDefaultShape() override { return CString("5 * sin(x/PI)"); }
  // The drawing area, then the formula as a text line that edits it.
  void PopulateVisualObject(CVisualOb* frame) override;
  // The formula's curve has no points to drag: a press only selects, so a
  // click never turns the formula into a point text.
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
};
