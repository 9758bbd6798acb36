// ug_control_plugs: the DSP side of the "Control Plugs" module, which shows
// signals of the running engine on its document object's pins.
//
// The module's plugs are the pins the user added to its document object.
// Every audio input from plug 1 on gets a pending-number entry: the
// process function keeps a running average of the input over roughly 1000
// samples (each piece of n samples moves it n/1000 of the way to the
// piece's mean). Ten times a second of sample time a tick compares each
// average with the value last reported; one that moved by at least
// 0.00001 is marked changed and the document object is queued for a GUI
// refresh, where it collects the marked values (TakeChangedValue). Text
// inputs are handed on as texts at once with a refresh request: to the
// document twin's text receiver when it installed one, else into a slot
// the GUI thread empties (TakeChangedText). When no audio input runs any more, one more tick reports the
// final averages and the module then sleeps until an input changes.
//
// Threads: Open runs on the build thread; processing, ticks and input
// changes on the audio thread; TakeChangedValue and TakeChangedText on the
// GUI thread. At a tick an entry's reported value is written before its
// changed flag is set (release) and read after the flag was seen (acquire);
// the running average itself stays the audio thread's. Texts pass through
// a slot guarded by a mutex that the audio thread only tries: a text it
// cannot hand over at once is handed over at the next tick.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graph/ug_base.h"

namespace tw {
// The document twin's receiver of input texts. Audio thread: it must not
// block for long or allocate beyond what its text type needs.
class IPlugTextReceiver {
public:
  virtual ~IPlugTextReceiver() = default;
  virtual void SetPlugText(int32_t plugIndex, const std::string& text) = 0;
};
}  // namespace tw

class ug_control_plugs : public ug_base {
public:
  static constexpr float kReportThreshold = 0.00001f;
  // Room for a text handed to the GUI side, made at open; a longer text is
  // cut there (the audio thread never grows a buffer).
  static constexpr size_t kTextCapacity = 4096;

  ug_control_plugs() = default;
  ~ug_control_plugs() override = default;

  ug_base* Create() override { return new ug_control_plugs; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void AllocateAudioBuffers() override { CreatePlugVariables(); }
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // --- GUI thread ---
  int PendingCount() const { return m_count; }
  // Entry i: when its changed flag is set, clears it, gives its plug index
  // and average, and returns true.
  bool TakeChangedValue(int entry, int32_t& plugIndex, float& value);
  // The newest text that reached text plug plugIndex since the last call;
  // false when none came (or the plug is not a text plug). Only while no
  // text receiver is installed.
  bool TakeChangedText(int32_t plugIndex, std::string& text);
  // Hands input texts straight to the document twin from now on (null:
  // back to the module's own slots). Set while the engine is built.
  void SetTextReceiver(tw::IPlugTextReceiver* r) { m_text_receiver = r; }

  // --- inspection (tests) ---
  float GetAverage(int entry) const { return m_entries[static_cast<size_t>(entry)].average; }
  bool IsQuiet() const { return m_quiet; }
  bool AllInputsIdle() const { return m_all_idle; }
  bool TimerArmed() const { return m_timer_armed; }

private:
  struct Entry {
    const float* source = nullptr;
    float average = 0.0f;
    float last = 0.0f;
    std::atomic<float> reported{0.0f};  // the value handed to the GUI thread
    std::atomic<bool> changed{false};
    int32_t plugIndex = 0;
  };
  struct TextSlot {
    std::string text;
    bool fresh = false;        // guarded by the mutex
    bool undelivered = false;  // audio thread: a text waits for the next tick
  };

  void ProcessAverage(int start, int count);
  void OnTick();
  void HandOverText(int32_t plugIndex);
  void HandOverWaitingTexts();

  int16_t m_unused = 0;
  bool m_all_idle = false;
  bool m_quiet = false;
  bool m_timer_armed = false;
  int32_t m_tick_interval = 0;
  std::unique_ptr<Entry[]> m_entries;
  int m_count = 0;
  std::vector<TextSlot> m_texts;  // one per plug, sized at open
  tw::IPlugTextReceiver* m_text_receiver = nullptr;
  std::mutex m_text_mutex;
};
