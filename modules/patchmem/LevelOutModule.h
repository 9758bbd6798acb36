// "Patch Parameter - Level Out": a level measured on the DSP side, shown on
// the panel and to the host.
//
// ui_control2 is a panel control module (CControl) extended for GUI-thread
// work: it makes feature pins for a new module and, when one of its pins is
// first wired, adopts the range, file extension and value of the pin at the
// other end. ui_param_float_out turns each new reading of its DSP twin into
// "Scaled Value" (volts, or dB on the two decibel scales), into "Unscaled
// Value" (a 0..1 meter position) and into its control value, which the host
// reads as a parameter. Writing "Unscaled Value", "Hi Value" or "Lo Value"
// sets "Scaled Value" from the position; a busy flag keeps the two
// directions from feeding each other. An empty range (Hi = Lo) gives
// position 0.
//
// The twin's reading (one float written on the audio thread) is read during
// idle processing, through tw::ILevelReading.
//
// Threads: GUI thread only.
#pragma once

#include "project/ui/CUG_ui.h"
#include "project/app/doc/CControl.h"

namespace tw {
// What the level output reads of its DSP twin.
class ILevelReading {
public:
  virtual ~ILevelReading() = default;
  // The current reading in DSP units (volts / 10). Any thread.
  virtual float CurrentReading() const = 0;
};
}  // namespace tw

class ui_control2 : public CControl {
  DECLARE_SERIAL(ui_control2)

public:
  explicit ui_control2(Module_Info* type = nullptr) : CControl(type) {}
  void Init(bool loaded) override;
  void RefreshFeaturePlugs() override { UpdateFeaturePlugs(); }
  void OnLineAdded(CPlug2* plug) override;

  ui_var_text m_text{this};
};

class ui_param_float_out : public ui_control2 {
  DECLARE_SERIAL(ui_param_float_out)

public:
  enum : short { SCALE_VOLTS = 0, SCALE_DB = 1, SCALE_VU_STRETCH = 2 };

  explicit ui_param_float_out(Module_Info* type = nullptr);
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void SendValueToDsp() override {}
  float GetNormalized() override;
  // Reads the twin's current reading (nothing without a twin).
  void Refresh() override;
  // Shows one reading in DSP units, as a refresh does.
  void ApplyReading(float x);
  // The meter position of "Scaled Value" on the VU Stretch scale.
  static float VuStretchPosition(float db);

  ui_var_float m_unscaled{this};
  ui_var_float m_scaled{this};
  ui_var_float m_hi{this};
  ui_var_float m_lo{this};
  ui_var_enum m_scale{this};

private:
  bool m_busy = false;
};

namespace tw {
void RegisterLevelOutModule();
}  // namespace tw
