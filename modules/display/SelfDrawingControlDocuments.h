// Document classes of the text console (Ctl_tty, for "Monitor" and "MIDI
// Monitor") and the volt meter (Ctl_VoltMeter). GUI thread, except the
// console ring, which the monitor modules print into on the audio thread.
#pragma once

#include "modules/display/ConsoleDisplay.h"
#include "modules/display/ConsoleLineRing.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

class Ctl_tty : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_tty)

public:
  explicit Ctl_tty(Module_Info* type = nullptr);
  void SendValueToDsp() override {}
  // Moves the lines the monitor printed onto the display and repaints.
  void Refresh() override;
  std::unique_ptr<CugDspDocument> MakeDspLink(TwAudioMaster* master) override;
  void GetSize(int& w, int& h) override {
    w = 200;
    h = 100;
  }
  void OnPaint(CVisualOb* area, CDC& dc) override;
  tw::ConsoleLineRing* Ring() { return m_ring.get(); }
  const tw::ConsoleDisplay& Display() const { return m_display; }

private:
  std::unique_ptr<tw::ConsoleLineRing> m_ring;
  tw::ConsoleDisplay m_display;
};

class Ctl_VoltMeter : public CControl {
  DECLARE_SERIAL(Ctl_VoltMeter)

public:
  explicit Ctl_VoltMeter(Module_Info* type = nullptr);
  CString GetValueText(int32_t slot) override;
  // The module's usual frame contents, then a black label that shows the
  // reading.
  void PopulateVisualObject(CVisualOb* frame) override;
  // Reads the DSP module's reading (nothing while the engine is stopped).
  void Refresh() override;
  float ShownVolts() const { return m_shownVolts; }

private:
  float m_shownVolts = 0.0f;
};

namespace tw {
void RegisterSelfDrawingControlDocuments();
}  // namespace tw
