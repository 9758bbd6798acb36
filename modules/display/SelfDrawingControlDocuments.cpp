#include "modules/display/SelfDrawingControlDocuments.h"

#include <cstdio>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/display/DisplaySources.h"
#include "modules/display/SelfDrawingControlPainters.h"
#include "modules/display/VoltMeterDisplay.h"
#include "modules/display/VoltMeterReading.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/ui/Input.h"
#include "project/OwnerDrawnServices.h"

IMPLEMENT_SERIAL(Ctl_tty, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_VoltMeter, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Keyboard2, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_Keyboard, Ctl_SelfDrawing, 1)

namespace {
class ConsoleLink : public CugDspDocument, public tw::IConsoleDocument {
public:
  ConsoleLink(Ctl_tty* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  tw::ConsoleLineRing* GetConsoleLines() override { return m_doc->Ring(); }

private:
  Ctl_tty* m_doc;
};
}  // namespace

// --- console ------------------------------------------------------------------------------------

Ctl_tty::Ctl_tty(Module_Info* type) : Ctl_SelfDrawing(type), m_ring(std::make_unique<tw::ConsoleLineRing>()) {
  SetValueType(VT_INT);
}

void Ctl_tty::Refresh() {
  m_display.Drain(*m_ring);
  Repaint();
}

void Ctl_tty::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

std::unique_ptr<CugDspDocument> Ctl_tty::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<ConsoleLink>(this, master);
}

// --- volt meter ---------------------------------------------------------------------------------

Ctl_VoltMeter::Ctl_VoltMeter(Module_Info* type) : CControl(type) {
  SetSlotCount(1);
  SetValueType(VT_DOUBLE);
}

CString Ctl_VoltMeter::GetValueText(int32_t /*slot*/) { return CString(tw::VoltMeterText(m_shownVolts)); }

void Ctl_VoltMeter::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  tw::AddFrameWidgets(this, frame);
}

void Ctl_VoltMeter::Refresh() {
  auto* reading = dynamic_cast<tw::IVoltMeterReading*>(GetDspObject());
  if (!reading) return;
  const int mode = static_cast<int>(platform::TextToInt32(PlugText("Mode").str()));
  m_shownVolts = tw::VoltMeterVolts(reading->GetDisplayValue(), mode);
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", double(m_shownVolts));
  StoreValueText(0, CString(text));
  OnValueChanged(true);
}

// --- keyboard -----------------------------------------------------------------------------------

Ctl_Keyboard2::Ctl_Keyboard2(Module_Info* type)
    : Ctl_SelfDrawing2(type), m_keys([this](int code, int note) {
        if (ug_base* dsp = GetDspObject()) dsp->SendNotification(code, note);
        Repaint();
      }) {}

void Ctl_Keyboard2::ReleaseDspObject() {
  m_keys.Clear();
  Repaint();
  CUG::ReleaseDspObject();
}

void Ctl_Keyboard2::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  if (m_keys.MouseDown(w, h, x, y, Running()))
    if (tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices()) ui->SetCapture(area);
  Repaint();
}

void Ctl_Keyboard2::OnMouseMove(CVisualOb* area, unsigned, int x, int y) {
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  if (!ui || !ui->HasCapture(area)) return;
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  m_keys.MouseMove(w, h, x, y, Running());
}

void Ctl_Keyboard2::OnLButtonUp(CVisualOb*, unsigned, int, int) { m_keys.MouseUp(Running()); }

bool Ctl_Keyboard2::ShiftOrCtrl(CVisualOb* area) {
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  return ui && (ui->IsKeyDown(area, platform::ui::VK_SHIFT) || ui->IsKeyDown(area, platform::ui::VK_CONTROL));
}

void Ctl_Keyboard2::OnKeyDown(CVisualOb* area, unsigned key, unsigned, unsigned flags) {
  m_keys.KeyDown(static_cast<int>(key), flags, ShiftOrCtrl(area), Running());
}

void Ctl_Keyboard2::OnKeyUp(CVisualOb* area, unsigned key, unsigned, unsigned) {
  m_keys.KeyUp(static_cast<int>(key), ShiftOrCtrl(area), Running());
}

void Ctl_Keyboard2::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

CVisualOb* Ctl_Keyboard2::CreateVisualObject(int32_t kind) { return tw::CompactFrame(CUG::CreateVisualObject(kind)); }

void Ctl_Keyboard2::OnWindowOpened(CVisualOb* area) {
  if (tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices()) ui->SetKeyboardTarget(area);
}

namespace tw {
void RegisterSelfDrawingControlDocuments() {
  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_tty), RUNTIME_CLASS(Ctl_VoltMeter), RUNTIME_CLASS(Ctl_Keyboard2),
                                   RUNTIME_CLASS(Ctl_Keyboard)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Monitor", &MakeDocument<Ctl_tty>, nullptr);
  registry.BindFactories("MIDI Monitor", &MakeDocument<Ctl_tty>, nullptr);
  registry.BindFactories("Volt Meter", &MakeDocument<Ctl_VoltMeter>, nullptr);
  registry.BindFactories("KeyBoard", &MakeDocument<Ctl_Keyboard2>, nullptr);
  RegisterSelfDrawingControlPainters();
}
}  // namespace tw
