#include "engine/graph/EventProcessor.h"

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"

EventProcessor::~EventProcessor() { DeleteEvents(); }

void EventProcessor::DeleteEvents() {
  while (events) {
    ug_event* e = events;
    events = e->next;
    FreeEvent(e);
  }
  events_tail = nullptr;
}

void EventProcessor::Wake() {
  if (m_audio_master) m_audio_master->WakeModule(this);
}

void EventProcessor::AddEvent(ug_event* e, bool wake) {
  if (!e) return;  // the pool ran dry: the event is lost (and counted)
  if (wake && sleeping && !(m_flags & 0x80 /* suspended */)) Wake();
  e->next = nullptr;
  if (!events) {
    events = events_tail = e;
    return;
  }
  // Common case: the new event is the latest.
  if (tw::ClockAtOrBefore(events_tail->timeStamp, e->timeStamp)) {
    events_tail->next = e;
    events_tail = e;
    return;
  }
  ug_event* prev = nullptr;
  ug_event* cur = events;
  while (cur && tw::ClockAtOrBefore(cur->timeStamp, e->timeStamp)) {
    prev = cur;
    cur = cur->next;
  }
  e->next = cur;
  if (prev)
    prev->next = e;
  else
    events = e;
  if (!cur) events_tail = e;
}

void EventProcessor::SetClock(uint32_t t) {
  for (ug_event* e = events; e && tw::ClockBefore(e->timeStamp, t); e = e->next) e->timeStamp = t;
  m_clock = t;
}

int EventProcessor::EngineBlockSize() const {
  return m_audio_master ? m_audio_master->BlockSize() : TwAudioMaster::GetBlockSize();
}

float EventProcessor::EngineSampleRate() const {
  return m_audio_master ? m_audio_master->SampleRate() : TwAudioMaster::kDefaultSampleRate;
}
