// CControlPlugs: the "Control Plugs" module, whose pins show signals of the
// running engine.
//
// The user adds pins (CPlugControled) and wires signals into them; the DSP
// twin (ug_control_plugs) averages the audio inputs and marks the averages
// that moved, and hands text inputs on as texts. This object carries both
// back to the pins' value holders on the GUI thread (Refresh), so panel
// controls bound to them show the values.
//
// Texts: at each engine build (CreateDspObject) every text input gets a
// pending-text record: its pin position, a changed flag and a thread-safe
// text (MyThreadSafeString) whose buffers are made up front
// (kTextCapacity characters), so the audio thread's SetPlugText hands a
// text over without allocating or locking (a longer text is cut); the GUI
// thread takes the latest complete one at refresh. The record list itself changes
// only on the GUI thread while no engine runs.
//
// Plug indexes: the twin names plugs by DSP plug index and the records by
// pin position; they agree because every pin of this module has a DSP plug
// (none is a GUI pin or an unwired spare).
//
// Numbers: Refresh takes the twin's changed averages (each average read
// after its changed flag was seen set) and gives each to the float holder
// of the pin at the entry's plug index when it differs.
//
// The twin keeps a pointer to this object for its texts (and the refresh
// queue for refreshes), so the engine is stopped and its twins released
// before the object goes, as for every module.
//
// Threads: GUI thread, except SetPlugText (audio thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/master/lock_free_fifo.h"
#include "engine/modules/ug_control_plugs.h"
#include "project/CUG.h"

class CControlPlugs : public CUG, public tw::IPlugTextReceiver {
  DECLARE_SERIAL(CControlPlugs)

public:
  static constexpr size_t kTextCapacity = ug_control_plugs::kTextCapacity;
  // The command the module takes and ignores.
  static constexpr int32_t kIgnoredCommand = 34922;

  explicit CControlPlugs(Module_Info* type = nullptr) : CUG(type) {}
  ~CControlPlugs() override;

  // Feature i is the i-th CPlugControled pin: its name and value holder,
  // and that holder as control when it is one. False past the last.
  bool GetFeatureInfo(int index, feature_info& info) override;
  // The module's DSP object; when there is one, the pending texts are
  // rebuilt (one per text input, holding the pin's value text) and the
  // twin hands its texts to this object.
  ug_base* CreateDspObject() override;
  // Audio thread: every record of that plug takes the text and is marked.
  void SetPlugText(int32_t plugIndex, const std::string& text) override;
  // GUI thread: changed averages and texts reach the pins' holders, each
  // once. Nothing without a DSP object.
  void Refresh() override;
  void OnCommand(int32_t id) override;

  // --- inspection (tests) ---
  int PendingTextCount() const { return static_cast<int>(m_pendingTexts.size()); }
  int32_t PendingTextPlug(int i) const { return m_pendingTexts[static_cast<size_t>(i)]->plugIndex; }

protected:
  // The records and the twin's link to this object (CreateDspObject).
  void PrepareDspObject(ug_base* dsp);

private:
  struct PendingText {
    int32_t plugIndex = 0;
    std::atomic<bool> changed{false};
    MyThreadSafeString text;
  };

  [[maybe_unused]] int32_t m_flag = 0;
  std::vector<std::unique_ptr<PendingText>> m_pendingTexts;
};
