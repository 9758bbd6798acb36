/*
 * Feeds mouse and key events into m_keys, which decides the notes and reports each one through the
 * callback given in the constructor; the callback notifies the DSP object and repaints. The input
 * handlers pass Running() along, so no key is played without a DSP object.
 */
#include "modules/midi/Ctl_Keyboard2.h"

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/midi/KeyboardPainter.h"
#include "panel/controls/SelfDrawingControls.h"
#include "platform/classlib/CArchive.h"
#include "platform/ui/Input.h"
#include "project/ui/OwnerDrawnServices.h"

IMPLEMENT_SERIAL(Ctl_Keyboard2, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_Keyboard, Ctl_SelfDrawing, 1)

Ctl_Keyboard2::Ctl_Keyboard2(Module_Info* type)
    : Ctl_SelfDrawing2(type), m_keys([this](int code, int note) {
        if (ug_base* dsp = GetDspObject()) dsp->SendNotification(code, note);
        Repaint();
      }) {}

void Ctl_Keyboard2::ReleaseDspObject() {
  // Clear resets the keys without sending note-offs, as the DSP object that would receive them is
  // being released.
  m_keys.Clear();
  Repaint();
  CUG::ReleaseDspObject();
}

void Ctl_Keyboard2::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  // MouseDown returns true only when the click reached a key, so a click in the hold corner takes
  // no capture and starts no drag.
  if (m_keys.MouseDown(w, h, x, y, Running()))
    if (tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this)) ui->SetCapture(area);
  // The callback repaints only when a note is sent, so toggling hold with no key down needs this
  // call.
  Repaint();
}

void Ctl_Keyboard2::OnMouseMove(CVisualOb* area, unsigned, int x, int y) {
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  // Capture marks a drag that began on a key; plain hovering must not play notes.
  if (!ui || !ui->HasCapture(area)) return;
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  m_keys.MouseMove(w, h, x, y, Running());
}

void Ctl_Keyboard2::OnLButtonUp(CVisualOb*, unsigned, int, int) { m_keys.MouseUp(Running()); }

// Without owner-drawn services this returns false, so the key counts as unmodified.
bool Ctl_Keyboard2::ShiftOrCtrl(CVisualOb* area) {
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  return ui && (ui->IsKeyDown(area, platform::ui::VK_SHIFT) || ui->IsKeyDown(area, platform::ui::VK_CONTROL));
}

void Ctl_Keyboard2::OnKeyDown(CVisualOb* area, unsigned key, unsigned, unsigned flags) {
  m_keys.KeyDown(static_cast<int>(key), flags, ShiftOrCtrl(area), Running());
}

void Ctl_Keyboard2::OnKeyUp(CVisualOb* area, unsigned key, unsigned, unsigned) {
  m_keys.KeyUp(static_cast<int>(key), ShiftOrCtrl(area), Running());
}

void Ctl_Keyboard2::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

CVisualOb* Ctl_Keyboard2::CreateVisualObject(int32_t kind) {
  return tw::CompactFrame(this, CUG::CreateVisualObject(kind));
}

void Ctl_Keyboard2::OnWindowOpened(CVisualOb* area) {
  if (tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this)) ui->SetKeyboardTarget(area);
}

namespace tw {
void RegisterKeyboardDocuments() {
  RegisterSelfDrawingClasses();
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_Keyboard2));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_Keyboard));
  ModuleRegistry::Instance().BindFactories("KeyBoard", &MakeDocument<Ctl_Keyboard2>, nullptr);
  panel::RegisterOwnerDrawnPainter<Ctl_Keyboard2>(&panel::PaintKeyboard);
}
}  // namespace tw
