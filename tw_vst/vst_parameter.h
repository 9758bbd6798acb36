// vst_parameter: one entry of the flat list of 0..1 values the host sees.
//
// The plug-in object keeps one per host parameter index: this list is the
// plug-in's parameter table. An entry caches the host's value, takes host
// changes into the project and reports changes made inside the plug-in to
// the host as automation.
//
// The path of a host value:
//   GUI thread       TwVst::setParameter -> SetValue -> the document's
//                    parameter, which tells its DSP side its own way.
//   any other thread TwVst::setParameter -> SetValueDeferred: the value
//                    waits in the entry (cached value, pending flag; no
//                    lock, no allocation).
//   audio thread     at the next block start TwVst::RunBlock runs
//                    ApplyPendingValue on every entry with the master of
//                    that block; a pending entry hands its value to
//                    TwAudioMaster::ApplyHostValue under its DSP handle, and
//                    the DSP object registered there takes it
//                    (dsp_msg_target::SetValueFromHost).
//   stop and start   a suspend or resume takes a value still pending into
//                    the document (TakePendingValue) after what the engine
//                    took itself, while no block runs: the next engine
//                    starts from it.
//
// SortHostParameters orders the list as the host sees it: parameters that
// may be automated first, each group by name (byte-wise), stable.
//
// Threads: SetValue, notifications and reports on the GUI thread;
// SetValueDeferred on any host thread (it only writes the cached value and
// flags); ApplyPendingValue on the audio thread at a block start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classlib/CString.h"

class TwAudioMaster;
class TwVst;

class vst_parameter {
public:
  virtual ~vst_parameter() = default;
  virtual CString GetName() = 0;
  virtual CString GetDisplay() = 0;
  virtual CString GetLabel() = 0;
  virtual float GetValue() = 0;
  virtual void SetValue(float value) = 0;
  virtual void SetValueDeferred(float value) = 0;
  virtual bool IsAutomatable() = 0;
  virtual bool IsExcludedFromAutomation() = 0;
  // Hands a pending value to master, the engine running this block.
  virtual void ApplyPendingValue(TwAudioMaster& master) = 0;
  // Puts a pending value into the document instead, as SetValue does
  // (a stop or start takes the host's deferred values: they are newer
  // than what the document holds). Under the document lock, while no
  // block runs.
  virtual void TakePendingValue() {}
  virtual void Attach(TwVst* plugin, int32_t index) = 0;
};

namespace tw {

// A host value set off the GUI thread that waits for the next engine block
// (or a stop or start): kept apart from the cached value, which the
// document's notices move meanwhile. Set on any host thread, taken once.
// No lock, no allocation.
class PendingHostValue {
public:
  void Set(float value) {
    m_value.store(value, std::memory_order_relaxed);
    m_pending.store(true);
  }
  // A newer value went to the document: the waiting one is moot.
  void Drop() { m_pending.store(false); }
  // The waiting value, when there is one.
  bool Peek(float& value) const {
    if (!m_pending.load()) return false;
    value = m_value.load(std::memory_order_relaxed);
    return true;
  }
  // Takes the waiting value, when there is one: it waits no more.
  bool Take(float& value) {
    if (!m_pending.exchange(false)) return false;
    value = m_value.load(std::memory_order_relaxed);
    return true;
  }

private:
  std::atomic<bool> m_pending{false};
  std::atomic<float> m_value{0.0f};
};

// A value as the host sees it: within 0..1, whatever range the parameter
// maps onto it (a meter may read past its scale); not a number gives 0.
inline float HostValue(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Stable insertion sort by (excluded from automation, name).
void SortHostParameters(std::vector<std::unique_ptr<vst_parameter>>& list);

}  // namespace tw
