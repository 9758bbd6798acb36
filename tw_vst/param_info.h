// param_info: a host parameter over a generic_parameter of the top module.
//
// The adapter caches the host's value, listens to the parameter and
// reports changes made inside the plug-in to the host (audioMasterAutomate)
// by these rules: a parameter excluded from automation (a meter, a LED) is
// reported on every change; any other only when it is automatable, the
// change did not come from the host itself (the from-host guard) and the
// notification does not say it is not meant for the host (data 1).
//
// A value set by the host off the GUI thread waits as a pending value; the
// engine applies it at its next block start: a panel control's DSP module
// (found through the resolver the panel layer installs) takes it as a
// controller value.
//
// Threads: GUI thread, except SetValueDeferred (any host thread: cached
// value and flags only) and ApplyPendingValue (audio thread, block start).
#pragma once

#include <atomic>

#include "base/Notifier.h"
#include "tw_vst/vst_parameter.h"

class generic_parameter;
class ug_control;

class param_info : public Notifiable, public vst_parameter {
public:
  // The DSP module of a panel control parameter, or null (not a panel
  // control, or no engine). Called on the audio thread: must not block.
  typedef ug_control* (*AutomationTargetResolver)(generic_parameter* parameter);
  static void SetAutomationTargetResolver(AutomationTargetResolver r);

  explicit param_info(generic_parameter* parameter) : m_parameter(parameter) {}
  ~param_info() override;

  CString GetName() override;
  CString GetDisplay() override;
  CString GetLabel() override;
  float GetValue() override { return m_cached.load(std::memory_order_relaxed); }
  void SetValue(float value) override;
  void SetValueDeferred(float value) override;
  bool IsAutomatable() override;
  bool IsExcludedFromAutomation() override;
  void ApplyPendingValue() override;
  void Attach(TwVst* plugin, int32_t index) override;

  void OnNotify(Notifier* sender, int32_t code, intptr_t data) override;

  generic_parameter* GetParameter() const { return m_parameter; }

private:
  void Report(intptr_t data);

  int32_t m_index = 0;
  generic_parameter* m_parameter;
  std::atomic<float> m_cached{0.0f};
  TwVst* m_plugin = nullptr;
  std::atomic<bool> m_pending{false};
  bool m_fromHost = false;
  bool m_listening = false;
};
