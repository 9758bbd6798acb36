// param_info: a host parameter over a generic_parameter of the top module.
//
// The adapter caches the host's value, listens to the parameter and
// reports changes made inside the plug-in to the host (audioMasterAutomate)
// by these rules: a parameter excluded from automation (a meter, a LED) is
// reported on every change; any other only when it is automatable, the
// change did not come from the host itself (the from-host guard) and the
// notification does not say it is not meant for the host (data 1). The
// value cached and reported is the parameter's normalised value held to
// 0..1 (tw::HostValue): a meter reading below or above its scale reaches
// the host as 0 or 1.
//
// A value set by the host on the GUI thread goes into the parameter at once.
// A value set off the GUI thread waits as a pending value; at the next block
// start the plug-in object hands it to the master running that block, under
// the handle the parameter names for its host values
// (generic_parameter::GetAutomationHandle, read when the adapter is made):
// a panel control's DSP module takes it as a controller value. A parameter
// without such a handle keeps the value only as the host's cached value.
//
// The host reads the newest write of the value in the program in force (a
// MIDI controller moving the control, a host value, a chunk), from the
// parameter's cells (generic_parameter::PositionNow), with a host value
// still pending counted when it is newer: getParameter sees it at once,
// with no idle pass, no lock and no allocation. A parameter that keeps no
// cells reads the engine's news slot (tw::ValueNews) and the cached value.
//
// Threads: GUI thread, except GetValue (any thread), SetValueDeferred (any host thread: cached
// value and flags only) and ApplyPendingValue (audio thread, block start:
// it reads only the adapter's own atomics, never the document).
#pragma once

#include <atomic>

#include "base/Notifier.h"
#include "engine/graph/ValueNews.h"
#include "tw_vst/vst_parameter.h"

class generic_parameter;

class param_info : public Notifiable, public vst_parameter {
public:
  explicit param_info(generic_parameter* parameter);
  ~param_info() override;

  CString GetName() override;
  CString GetDisplay() override;
  CString GetLabel() override;
  float GetValue() override;
  void SetValue(float value) override;
  void SetValueDeferred(float value) override;
  bool IsAutomatable() override;
  bool IsExcludedFromAutomation() override;
  void ApplyPendingValue(TwAudioMaster& master) override;
  void TakePendingValue(bool running) override;
  void Attach(TwVst* plugin, int32_t index) override;

  void OnNotify(Notifier* sender, int32_t code, intptr_t data) override;

  generic_parameter* GetParameter() const { return m_parameter; }

private:
  void Report(intptr_t data);
  // The engine's values so far count as seen: the cached value is newer.
  void MarkNewsSeen();

  int32_t m_index = 0;
  generic_parameter* m_parameter;
  // The DSP handle of the parameter's host values; 0 once the parameter
  // is gone. Written on the GUI thread, read on the audio thread.
  std::atomic<int32_t> m_handle;
  std::atomic<float> m_cached{0.0f};
  // Where the engine publishes values it took itself (null: nowhere), and
  // the count of those the cached value already accounts for.
  std::atomic<const tw::ValueNews*> m_news{nullptr};
  // The parameter when it keeps the write timeline (null: it keeps none,
  // or it is gone). Read on any thread.
  std::atomic<generic_parameter*> m_timeline{nullptr};
  std::atomic<uint32_t> m_newsSeen{0};
  TwVst* m_plugin = nullptr;
  // The host's value set off the GUI thread.
  tw::PendingHostWrite m_pending;
  bool m_fromHost = false;
  bool m_listening = false;
};
