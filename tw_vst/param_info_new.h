// param_info_new: a host parameter over a patch parameter of the top
// module's patch memory.
//
// The adapter is a control on the patch parameter's value variable, so it
// hears of every change of the value in use. It keeps the host's value
// cached and reports changes to the host (audioMasterAutomate) by these
// rules: a parameter that reports host changes is reported on every
// change; any other only when it is automatable, the change did not come
// from the host itself (the from-host guard) and the patch parameter is not
// updating (a patch being selected, a host value coming back from the DSP
// side).
//
// A value the host sets on the GUI thread goes into the patch parameter at
// once (which sends it to its DSP twin). A value set from another thread
// waits as a pending value; at the next block start the plug-in object
// hands it to the master running that block, which passes it to the DSP
// twin registered under the patch parameter's message handle
// (dsp_patch_parameter_base::SetValueFromHost); the twin stores and applies
// it and tells the document side.
//
// The host reads the newest write of the value in the program in force (a
// controller, a host value, a chunk) from the patch parameter's cells
// (PatchParameter_base::PositionNow), with a host value still pending
// counted when it is newer, with no lock and no allocation.
//
// Threads: GUI thread, except GetValue (any thread), SetValueDeferred (any host thread: cached
// value and flags only) and ApplyPendingValue (audio thread, block start:
// no allocation, no lock).
#pragma once

#include <atomic>
#include <cstdint>

#include "project/variable.h"
#include "tw_vst/vst_parameter.h"

class PatchParameter_base;

class param_info_new : public vst_parameter, public generic_control {
public:
  explicit param_info_new(PatchParameter_base* parameter);
  ~param_info_new() override;

  // --- vst_parameter ---
  CString GetName() override;
  CString GetDisplay() override;
  CString GetLabel() override { return CString(); }
  float GetValue() override;
  void SetValue(float value) override;
  void SetValueDeferred(float value) override;
  bool IsAutomatable() override { return m_parameter != nullptr; }
  bool IsExcludedFromAutomation() override { return false; }
  void ApplyPendingValue(TwAudioMaster& master) override;
  void TakePendingValue(bool running) override;
  void Attach(TwVst* plugin, int32_t index) override;
  using generic_control::Attach;

  // --- generic_control: the value variable ---
  void OnValueChanged() override;
  void OnFeatureGone() override;
  generic_feature* GetFeature() override { return m_variable; }
  bool IsAttached() override { return m_variable != nullptr; }

  PatchParameter_base* GetParameter() const { return m_parameter; }

private:
  void Report();
  void MarkNewsSeen();

  int32_t m_index = 0;
  PatchParameter_base* m_parameter;
  int32_t m_handle;  // the patch parameter's message handle, read on the audio thread
  std::atomic<float> m_cached{0.0f};
  // The count of the patch parameter's news the cached value accounts for.
  std::atomic<uint32_t> m_newsSeen{0};
  TwVst* m_plugin = nullptr;
  // The host's value set off the GUI thread.
  tw::PendingHostWrite m_pending;
  bool m_fromHost = false;
  generic_feature* m_variable = nullptr;
};
