// Document classes of the text console (Ctl_tty, for "Monitor" and "MIDI
// Monitor"), the volt meter (Ctl_VoltMeter) and the panel keyboard
// (Ctl_Keyboard2, "KeyBoard"). GUI thread, except the console ring, which
// the monitor modules print into on the audio thread.
#pragma once

#include "modules/display/ConsoleDisplay.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/midi/KeyboardNotes.h"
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

// Stores, after the CUG part, its panel rectangle (as every Ctl_SelfDrawing2).
class Ctl_Keyboard2 : public Ctl_SelfDrawing2 {
  DECLARE_SERIAL(Ctl_Keyboard2)

public:
  explicit Ctl_Keyboard2(Module_Info* type = nullptr);
  void ReleaseDspObject() override;
  void GetSize(int& w, int& h) override {
    w = 120;
    h = 19;
  }
  // Mouse and computer keys play the keyboard while the engine runs.
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnKeyDown(CVisualOb* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUp(CVisualOb* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // The area takes the panel's computer keys.
  void OnWindowOpened(CVisualOb* area) override;
  tw::KeyboardNotes& Keys() { return m_keys; }

private:
  bool Running() { return GetDspObject() != nullptr; }
  bool ShiftOrCtrl(CVisualOb* area);
  tw::KeyboardNotes m_keys;
};

// The keyboard of older projects: read so that such projects load; it
// paints nothing of its own and no module type creates it.
class Ctl_Keyboard : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_Keyboard)

public:
  explicit Ctl_Keyboard(Module_Info* type = nullptr) : Ctl_SelfDrawing(type) { SetValueType(VT_INT); }
};

namespace tw {
void RegisterSelfDrawingControlDocuments();
}  // namespace tw
