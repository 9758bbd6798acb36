/*
 * Gives a text console and a volt meter their document side. For the console, MakeDspLink supplies
 * a link through which the DSP module reaches the document's ring, and Refresh drains that ring
 * into m_display before repainting. For the meter, Refresh converts the twin's reading into
 * m_shownVolts, from which GetValueText makes the text.
 */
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
#include "project/ui/OwnerDrawnServices.h"

IMPLEMENT_SERIAL(Ctl_tty, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_VoltMeter, CControl, 1)

namespace {
// Adds the console interface to the ordinary DSP link, so that a run-time cast on the link finds
// the ring. The link holds a plain pointer and the ring belongs to the document, so the document
// must outlive any use of the link.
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
  // The returned count is ignored, so a repaint is asked for even when no line was waiting.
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
  // Without a reading the last volts stay on show.
  if (!reading) return;
  // Read at each refresh, so a changed mode shows from the next one on.
  const int mode = static_cast<int>(platform::TextToInt32(PlugText("Mode").str()));
  m_shownVolts = tw::VoltMeterVolts(reading->GetDisplayValue(), mode);
  char text[32];
  // Nine significant digits are enough to tell any two floats apart.
  std::snprintf(text, sizeof(text), "%.9g", double(m_shownVolts));
  StoreValueText(0, CString(text));
  OnValueChanged(true);
}

namespace tw {
void RegisterSelfDrawingControlDocuments() {
  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_tty), RUNTIME_CLASS(Ctl_VoltMeter)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Monitor", &MakeDocument<Ctl_tty>, nullptr);
  // Both monitors share one document class.
  registry.BindFactories("MIDI Monitor", &MakeDocument<Ctl_tty>, nullptr);
  registry.BindFactories("Volt Meter", &MakeDocument<Ctl_VoltMeter>, nullptr);
  RegisterSelfDrawingControlPainters();
}
}  // namespace tw
