// The document classes of the indicators:
//
//   Ctl_LED        "LED Indicator": a lamp (the skin image "led").
//   Ctl_PeakMeter  "Peak Meter": a bar graph (the skin image "bar_graph1").
//
// Both keep one slot of doubles. On refresh the level (display value x
// 0.01) follows the DSP twin's reading (IDisplayReading, ug_led.h), which
// is 100 for a lit lamp and dB or volts x 100 for a meter; a twin without
// a reading shows 0. Nothing goes to the DSP side, and the LED is not
// offered to the host for automation. The widget shows the level and
// ignores the mouse (IndicatorPainter.h).
//
// Threads: GUI thread, except the IControlValues reads (audio thread).
#pragma once

#include "project/app/doc/CControl.h"

class Ctl_LED : public CControl {
  DECLARE_SERIAL(Ctl_LED)

public:
  explicit Ctl_LED(Module_Info* type = nullptr);
  void SendValueToDsp() override {}
  float GetNormalized() override;
  bool IsExcludedFromAutomation() override { return true; }
  void Refresh() override;
  void PopulateVisualObject(CVisualOb* frame) override;
  float GetLevel() const { return m_level; }

protected:
  // The skin image the widget shows.
  virtual const char* ImageName() const { return "led"; }
  float m_level = 0.0f;
};

class Ctl_PeakMeter : public Ctl_LED {
  DECLARE_SERIAL(Ctl_PeakMeter)

public:
  explicit Ctl_PeakMeter(Module_Info* type = nullptr) : Ctl_LED(type) {}
  bool IsAutomatable() override { return true; }

protected:
  const char* ImageName() const override { return "bar_graph1"; }
};

namespace tw {
// Registers both classes by name and as the document classes of "LED
// Indicator" and "Peak Meter".
void RegisterIndicatorDocuments();
}  // namespace tw
