// EventProcessor: what modules and the master share: a time-ordered event
// list, the module flags, the place in the master's active list, a 32-bit
// sample clock and the sort order.
#pragma once

#include <cstdint>

#include "engine/graph/ug_event.h"

class TwAudioMaster;

class EventProcessor {
public:
  EventProcessor() = default;
  virtual ~EventProcessor();
  EventProcessor(const EventProcessor&) = delete;
  EventProcessor& operator=(const EventProcessor&) = delete;

  virtual void Wake();
  virtual void Process(int /*sampleframes*/) {}
  virtual void HandleNotification(int /*code*/, int /*value*/) {}
  virtual void HandleEvent(ug_event* /*e*/) {}

  // Inserts the event after every waiting event of the same or an earlier
  // time. With wake set, a sleeping module that is not suspended is woken
  // first. Audio thread (or build thread before start).
  void AddEvent(ug_event* e, bool wake);
  // clock = t; waiting events dated before t are due at once, in the order
  // of their samples.
  void SetClock(uint32_t t);
  bool EventsWaiting() const { return events != nullptr; }
  void DeleteEvents();
  // The engine block size and sample rate of this object's master (while
  // it has none: the process default block size and 44100 Hz, the rate a
  // new master starts with). Each plug-in instance runs its
  // own master, so these differ between instances. The rate always lies
  // inside tw::SampleRateRange (the master refuses others).
  int EngineBlockSize() const;
  float EngineSampleRate() const;

  ug_event* events = nullptr;
  ug_event* events_tail = nullptr;
  uint32_t m_flags = 0;
  bool sleeping = false;
  bool m_in_active = false;
  EventProcessor* m_prev_active = nullptr;
  EventProcessor* m_next_active = nullptr;
  uint32_t m_clock = 0;
  TwAudioMaster* m_audio_master = nullptr;
  int32_t m_sort_order = -1;
};
