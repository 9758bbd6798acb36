// EventProcessor: what modules and the master share: a time-ordered event
// list, the module flags, the place in the master's active list, a 32-bit
// sample clock and the sort order.
#pragma once

#include <cstdint>

#include "engine/graph/EventList.h"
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

  // Inserts the event in the order TakenBefore gives, after every waiting
  // event it does not go before (about log n comparisons for n waiting:
  // EventList). With wake set, a sleeping module that is not suspended is
  // woken first. Audio thread (or build thread before start).
  void AddEvent(ug_event* e, bool wake);
  // The one order of a module's events: by sample; for one sample, first
  // the events held to it from an earlier sample of its engine block
  // (ug_event::late), in the order of the samples they were meant for,
  // then the ends of notes that voices' copies report at their engine block's
  // end (UET_NOTE_ENDED: that block is over), then what came from outside
  // the walk (the host's MIDI, parameters and messages; among them in
  // arrival order), then the modules' events by the engine block they were
  // sent in, then by the sender's rank (its place in the walk), then in the
  // sender's own order: the order in which calls of whole engine blocks
  // meet them. None of it depends on where the host cut its calls or on
  // how far the walk had gone: a module sends in the engine block whose
  // piece the walk is in, from a run (which may begin anywhere in the block
  // before the samples it sends for, also ones of a later block) or from a
  // handler (at the sample of the event it handles) alike.
  static bool TakenBefore(const ug_event* a, const ug_event* b);
  // The rank of modules the master has not ranked (events from them come
  // after the ranked ones' of the same sample).
  static constexpr uint32_t kUnranked = 0xFFFFFFFFu;
  // clock = t; waiting events dated before t are due at once, in the order
  // of their samples.
  void SetClock(uint32_t t);
  // The earliest waiting event, or null; the others follow it by next, in
  // order. Only the functions here change the list.
  ug_event* FirstEvent() const { return m_events.First(); }
  bool EventsWaiting() const { return !m_events.Empty(); }
  // Takes the earliest waiting event out of the list (null when none waits).
  ug_event* TakeFirstEvent() { return m_events.TakeFirst(); }
  // Gives back every waiting event drop answers true for (in order).
  template <class Drop>
  void DiscardEvents(Drop&& drop) {
    m_events.DiscardIf(drop);
  }
  void DeleteEvents();
  // The engine block size and sample rate of this object's master (while
  // it has none: the process default block size and 44100 Hz, the rate a
  // new master starts with). Each plug-in instance runs its
  // own master, so these differ between instances. The rate always lies
  // inside tw::SampleRateRange (the master refuses others).
  int EngineBlockSize() const;
  float EngineSampleRate() const;

  uint32_t m_flags = 0;
  bool sleeping = false;
  bool m_in_active = false;
  EventProcessor* m_prev_active = nullptr;
  EventProcessor* m_next_active = nullptr;
  uint32_t m_clock = 0;
  TwAudioMaster* m_audio_master = nullptr;
  int32_t m_sort_order = -1;
  // Place among the senders of events (1: first; TwAudioMaster::Init ranks
  // the graph's modules in the order of the walk).
  uint32_t m_send_rank = kUnranked;

private:
  EventList m_events;
};
