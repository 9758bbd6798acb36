// The DSP side of the basic panel controls and of three retired module
// types kept so that old projects load.
//
//   "Slider"     ug_slider      the stored volts x 0.1 on "Signal Out",
//                               ramped over sample rate / 32 samples (4 for
//                               the button appearances); a controller or
//                               host value x maps onto Lo..Hi volts; its
//                               normalised value is clamped to 0..1 (0
//                               when Lo equals Hi).
//   "List Entry" ug_combobox    the stored choice on "Choice"; a controller
//                               value picks an entry of the list text.
//   "Text Entry" ug_text_entry  the stored text on "Text Out".
//   "Switch", "Switch2", "Button": ug_obsolete subclasses that report once
//                               that they are obsolete and pass nothing.
//
// Each control reads its document twin's stored values through
// tw::IControlValues (ug_control::ControlValues). The slider's "Appearance",
// "Lo Value" and "Hi Value" are plug variables: the engine updates them on
// the audio thread.
//
// Threads: audio thread, except GetValueText, which the twin calls on the
// GUI thread after a refresh request (it reads one word).
#pragma once

#include <atomic>
#include <string>

#include "base/Conversion.h"
#include "engine/modules/ug_control.h"
#include "engine/modules/smart_output.h"
#include "platform/classlib/CString.h"

class ug_slider : public ug_control {
public:
  // Own pins follow the six of ug_control.
  enum { PN_SIGNAL_OUT = 6, PN_LO = 7, PN_HI = 8, PN_APPEARANCE = 9 };
  ug_slider();
  ug_base* Create() override { return new ug_slider; }
  void Resume() override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void ApplyPatchValue(int patch, bool ramp) override;
  bool OnControllerValue(float x, uint64_t ticket = 0) override;
  uint64_t NewestTicket(int slot) override;
  void KeepForSlot(int slot, float x, uint64_t ticket) override;
  std::string GetValueText() override;
  bool KeepsDocumentValues() override { return true; }
  float GetNormalizedValue() override;
  void ProcessOutput(int offset, int count);
  // The volts x 0.1 a position gives, as the output plays them.
  float ValueAt(float x) const { return (m_lo + (m_hi - m_lo) * x) * 0.1f; }
  // Samples a change ramps over.
  int RampLength() const;

  float m_value = 0.0f;              // DSP units (volts / 10)
  std::atomic<float> m_shown{0.0f};  // m_value as the GUI thread reads it
  float m_hi = 10.0f;
  float m_lo = 0.0f;
  int16_t m_appearance = 0;
  smart_output m_output;
};

class ug_combobox : public ug_control {
public:
  ug_combobox();
  ug_base* Create() override { return new ug_combobox; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void ApplyPatchValue(int patch, bool ramp) override;
  bool OnControllerValue(float x, uint64_t ticket = 0) override;
  uint64_t NewestTicket(int slot) override;
  void KeepForSlot(int slot, float x, uint64_t ticket) override;
  std::string GetValueText() override;
  bool KeepsDocumentValues() override { return true; }
  float GetNormalizedValue() override;
  // Written once by the document twin before the engine runs; the values
  // are taken from it then, so the audio thread never walks the text.
  void SetListText(const std::string& text) override {
    m_list = CString(text.c_str());
    m_values.Set(m_list);
  }

  CString m_list;
  EnumValueTable m_values;
  int16_t m_value = 0;
  std::atomic<int32_t> m_shown{0};
};

class ug_text_entry : public ug_control {
public:
  // Longest text put out without allocating on the audio thread.
  static constexpr size_t kTextCapacity = 1024;
  ug_base* Create() override { return new ug_text_entry; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void ApplyPatchValue(int patch, bool ramp) override;

  std::string m_text;
  char m_buffer[kTextCapacity] = {};
};

class ug_obsolete : public ug_base {
public:
  int Open() override;
};

class ug_obs_USwitch_v1 : public ug_obsolete {
public:
  ug_base* Create() override { return new ug_obs_USwitch_v1; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

class ug_obs_USwitch2_v1 : public ug_obsolete {
public:
  ug_base* Create() override { return new ug_obs_USwitch2_v1; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

class ug_obs_UPushButton : public ug_obsolete {
public:
  ug_base* Create() override { return new ug_obs_UPushButton; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

namespace tw {
// The family's registration: the DSP classes above, and the document
// classes of PanelControls.h by class name and as the document factories of
// their module types. Called by RegisterModules; safe to call more
// than once.
void RegisterPanelControlModules();
}  // namespace tw
