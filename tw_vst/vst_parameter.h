// vst_parameter: one entry of the flat list of 0..1 values the host sees.
//
// The plug-in object keeps one per host parameter index: this list is the
// plug-in's parameter table. An entry caches the host's value, takes host
// changes into the project and reports changes made inside the plug-in to
// the host as automation.
//
// The path of a host value:
//   GUI thread       TwVst::setParameter -> SetValue -> the document's
//                    parameter, which writes it (a new ticket of the write
//                    timeline, tw::TakeTicket) into the program in use and
//                    tells its DSP side.
//   any other thread TwVst::setParameter -> SetValueDeferred: the value
//                    waits in the entry with its ticket and the program
//                    current when it was set (tw::PendingHostWrite; no
//                    lock, no allocation).
//   audio thread     at the next block start TwVst::RunBlock runs
//                    ApplyPendingValue on every entry with the master of
//                    that block; a pending entry hands its value to
//                    TwAudioMaster::ApplyHostValue under its DSP handle, and
//                    the DSP object registered there takes it into that
//                    program (dsp_msg_target::SetValueFromHost).
//   document         every host entry that reads or writes values under the
//                    document lock copies a value still pending into the
//                    document first (TakePendingValue), into its program,
//                    with its ticket, so a program change, a chunk or a copy
//                    after it finds it there; the engine still plays it at
//                    its next block as the same write (same ticket).
//
// SortHostParameters orders the list as the host sees it: parameters that
// may be automated first, each group by name (byte-wise), stable.
//
// Threads: SetValue, notifications and reports on the GUI thread;
// SetValueDeferred on any host thread (it only writes the cached value and
// the pending write); ApplyPendingValue on the audio thread at a block
// start; GetValue on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/WriteTimeline.h"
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
  // Copies a pending value into the document, into the program it was set
  // for, unless a newer write is there; while blocks run (running) it stays
  // pending for the engine's next block, which plays it as the same write.
  // Under the document lock.
  virtual void TakePendingValue(bool running) { (void)running; }
  virtual void Attach(TwVst* plugin, int32_t index) = 0;
};

namespace tw {

// Stable insertion sort by (excluded from automation, name).
void SortHostParameters(std::vector<std::unique_ptr<vst_parameter>>& list);

}  // namespace tw
