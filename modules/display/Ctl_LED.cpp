/*
 * Shows a DSP twin's reading as the level of a lamp or bar graph. Refresh scales the reading into
 * m_level, which GetNormalized hands out, and PopulateVisualObject adds the widget to the frame.
 */
#include "modules/display/Ctl_LED.h"

#include "base/Conversion.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/display/DisplaySources.h"
#include "modules/display/IndicatorPainter.h"
#include "platform/classlib/CArchive.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

IMPLEMENT_SERIAL(Ctl_LED, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PeakMeter, Ctl_LED, 1)

Ctl_LED::Ctl_LED(Module_Info* type) : CControl(type) {
  SetSlotCount(1);
  SetValueType(VT_DOUBLE);
}

float Ctl_LED::GetNormalized() { return GetDataType() == VT_DOUBLE ? m_level : CControl::GetNormalized(); }

void Ctl_LED::Refresh() {
  ug_base* dsp = GetDspObject();
  // Without a DSP object the last level stays.
  if (!dsp) return;
  auto* reading = dynamic_cast<tw::IDisplayReading*>(dsp);
  // A reading of 100 becomes 1; nothing is limited here, so 150 becomes 1.5.
  m_level = (reading ? reading->GetDisplayValue() : 0.0f) * 0.01f;
  StoreValueText(0, FloatToTrimmedString(m_level));
  // Called last, so the level and the slot's text are both new by then.
  OnValueChanged(true);
}

void Ctl_LED::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) tw::panel::PopulateIndicator(*this, ImageName(), frame);
}

namespace tw {
void RegisterIndicatorDocuments() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_LED));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_PeakMeter));
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("LED Indicator", &tw::MakeDocument<Ctl_LED>, nullptr);
  registry.BindFactories("Peak Meter", &tw::MakeDocument<Ctl_PeakMeter>, nullptr);
}
}  // namespace tw
