/*
 * Implements three panel documents that show or feed a DSP object: a text console, a volt meter
 * and a keyboard. The console lends its line ring to the DSP side through ConsoleLink and empties
 * it on Refresh. The meter fetches a reading from its DSP object on Refresh and stores it as text,
 * while the keyboard sends key events the other way. RegisterSelfDrawingControlDocuments makes the
 * classes known and binds their document factories.
 */
#include "modules/control/SelfDrawingControlDocuments.h"

#include <cstdio>

#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_base.h"
#include "modules/control/DisplaySources.h"
#include "modules/control/VoltMeterDisplay.h"
#include "modules/control/VoltMeterReading.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"

IMPLEMENT_SERIAL(Ctl_tty, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_VoltMeter, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Keyboard2, CUG, 1)

namespace {
// Gives the DSP side access to the document's ring. It keeps a bare pointer, so the document must
// outlive the link.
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

// Must run on the ring's one reading thread, because Drain takes lines out of it.
void Ctl_tty::Refresh() {
  m_display.Drain(*m_ring);
  Repaint();
}

std::unique_ptr<CugDspDocument> Ctl_tty::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<ConsoleLink>(this, master);
}

// --- volt meter ---------------------------------------------------------------------------------

Ctl_VoltMeter::Ctl_VoltMeter(Module_Info* type) : CControl(type) {
  SetSlotCount(1);
  SetValueType(VT_DOUBLE);
}

CString Ctl_VoltMeter::GetValueText(int32_t /*slot*/) { return CString(tw::VoltMeterText(m_shownVolts)); }

void Ctl_VoltMeter::Refresh() {
  // Without a DSP object, or with one that offers no reading, the last shown value stays.
  auto* reading = dynamic_cast<tw::IVoltMeterReading*>(GetDspObject());
  if (!reading) return;
  const int mode = static_cast<int>(platform::TextToInt32(PlugText("Mode").str()));
  m_shownVolts = tw::VoltMeterVolts(reading->GetDisplayValue(), mode);
  char text[32];
  // Nine significant digits are enough to carry a 32-bit float through text without loss.
  std::snprintf(text, sizeof(text), "%.9g", double(m_shownVolts));
  StoreValueText(0, CString(text));
  OnValueChanged(true);
}

// --- keyboard -----------------------------------------------------------------------------------

Ctl_Keyboard2::Ctl_Keyboard2(Module_Info* type)
    : CUG(type), m_keys([this](int code, int note) {
        // A key pressed while no DSP object exists is dropped, but the notice below still goes
        // out.
        if (ug_base* dsp = GetDspObject()) dsp->SendNotification(code, note);
        Notify(28, 0);
      }) {}

void Ctl_Keyboard2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  if (!ar.IsLoading()) return;
  int32_t l = 0, t = 0, r = 0, b = 0;
  ar >> l >> t >> r >> b;
  m_panelRect = tw::Rect{l, t, r, b};
}

void Ctl_Keyboard2::Init(bool loaded) {
  CUG::Init(loaded);
  // A loaded keyboard already has its rectangle from Serialize, so only a new one is fitted.
  if (!loaded) FitModuleRects(this, this);
}

tw::Rect Ctl_Keyboard2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void Ctl_Keyboard2::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) {
    CUG::SetRect(kind, r);
    return;
  }
  // An unchanged rectangle sends no notice.
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(35, 128);
}

void Ctl_Keyboard2::ReleaseDspObject() {
  // The keys are cleared while the DSP object is still there, so a callback made by Clear can
  // still reach it.
  m_keys.Clear();
  Notify(28, 0);
  CUG::ReleaseDspObject();
}

namespace tw {
namespace {
template <class T>
CDocOb* Make(Module_Info* type) {
  return new T(type);
}
}  // namespace

void RegisterSelfDrawingControlDocuments() {
  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_tty), RUNTIME_CLASS(Ctl_VoltMeter), RUNTIME_CLASS(Ctl_Keyboard2)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  // Two registry names share the console class. The nullptr stands in the place of the DSP
  // factory, which is not supplied here.
  registry.BindFactories("Monitor", &Make<Ctl_tty>, nullptr);
  registry.BindFactories("MIDI Monitor", &Make<Ctl_tty>, nullptr);
  registry.BindFactories("Volt Meter", &Make<Ctl_VoltMeter>, nullptr);
  registry.BindFactories("KeyBoard", &Make<Ctl_Keyboard2>, nullptr);
}
}  // namespace tw
