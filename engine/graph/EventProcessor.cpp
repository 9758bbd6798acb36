#include "engine/graph/EventProcessor.h"

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"

EventProcessor::~EventProcessor() { DeleteEvents(); }

void EventProcessor::DeleteEvents() { m_events.Clear(); }

void EventProcessor::Wake() {
  if (m_audio_master) m_audio_master->WakeModule(this);
}

bool EventProcessor::TakenBefore(const ug_event* a, const ug_event* b) {
  const int32_t d = tw::ClockDiff(a->timeStamp, b->timeStamp);
  if (d != 0) return d < 0;
  // An event held to this sample from one before it (late) goes before
  // every event meant for this sample, and late ones keep the order of the
  // samples they were meant for: an event meant for an earlier sample is
  // never taken after one meant for a later one. All of them were sent in
  // the engine block that ends here, so the sender's rank orders the rest.
  if (a->late != b->late) return a->late;
  if (a->late) {
    if (a->sentAt != b->sentAt) return tw::ClockBefore(a->sentAt, b->sentAt);
    return a->senderRank < b->senderRank;
  }
  // A note that ended in the engine block before this sample frees its
  // voice ahead of everything else at the sample (the host's MIDI too):
  // every copy has played that block by then, whatever the cuts, so a note
  // at the next block's first sample finds the voice free as one after it does.
  const bool aEnded = a->eventType == UET_NOTE_ENDED, bEnded = b->eventType == UET_NOTE_ENDED;
  if (aEnded != bEnded) return aEnded;
  if (a->senderRank == 0 || b->senderRank == 0) return a->senderRank == 0 && b->senderRank != 0;
  // Calls of whole engine blocks meet the modules' events in the order they
  // were sent: block by block, and inside one block in the order of the
  // walk. Both stay whatever the host's cuts.
  if (a->sentAt != b->sentAt) return tw::ClockBefore(a->sentAt, b->sentAt);
  return a->senderRank < b->senderRank;
}

void EventProcessor::AddEvent(ug_event* e, bool wake) {
  if (!e) return;  // the pool ran dry: the event is lost (and counted)
  if (wake && sleeping && !(m_flags & 0x80 /* suspended */)) Wake();
  e->next = nullptr;
  // The master walks a piece module by module, so a module may get an event
  // for a sample from one that has gone further before one from a module
  // still behind, and a run of the sender may have begun at the piece's
  // start or at a host's cut: the event is placed by what does not depend
  // on either (TakenBefore), the engine block the sender was in (its clock
  // lies in the piece the walk is in, for a run and a handler alike) and
  // its rank.
  const TwAudioMaster* master = m_audio_master;
  const EventProcessor* handler = master ? master->m_handling : nullptr;
  const EventProcessor* sender = handler ? handler : master ? master->m_current_module : nullptr;
  e->senderRank = sender ? sender->m_send_rank : 0;
  e->sentAt = sender ? master->BlockStartOf(sender->m_clock) : e->timeStamp;
  e->late = false;
  // A module the walk has taken to the piece's end (run, or woken behind
  // the walk) takes nothing more in this piece, and the piece may end at a
  // host's cut anywhere in the engine block. An event for a sample of that
  // block acts at the block's end, as whole engine blocks have it, so where
  // the host cuts never decides where it acts; it keeps the sample it was
  // meant for in the order of what acts there (TakenBefore).
  if (sender && master->m_current_module && this != master->m_current_module &&
      m_clock == master->m_piece_end_clock) {
    const uint32_t blockEnd = master->CommonChangeClock();
    if (tw::ClockBefore(e->timeStamp, blockEnd)) {
      e->sentAt = e->timeStamp;
      e->timeStamp = blockEnd;
      e->late = true;
    }
  }
  // A lambda, not the function itself, so that the list's search compiles
  // with the comparison inlined.
  m_events.Insert(e, [](const ug_event* a, const ug_event* b) { return TakenBefore(a, b); });
}

void EventProcessor::SetClock(uint32_t t) {
  // Events dated before t are due at once and keep their samples, so one
  // that comes later for a sample before t (a module the walk reaches after
  // this one was woken or resumed) still finds its place among them by its
  // own sample. Only events so old that the wrapping clock would soon take
  // them for later ones are moved up: they lead the list, and each gets a
  // sample of its own just before t - kOldest, one after another in their
  // order, so the list stays in order. There are fewer of them than the
  // pool holds (at most 2^22), far from the wrap.
  constexpr int32_t kOldest = 1 << 30;
  auto old = [t](const ug_event* e) { return tw::ClockDiff(t, e->timeStamp) > kOldest; };
  uint32_t count = 0;
  for (const ug_event* e = m_events.First(); e && old(e); e = e->next) ++count;
  uint32_t at = t - static_cast<uint32_t>(kOldest) - count;
  for (ug_event* e = m_events.First(); count > 0; e = e->next, --count) e->timeStamp = at++;
  m_clock = t;
}

int EventProcessor::EngineBlockSize() const {
  return m_audio_master ? m_audio_master->BlockSize() : TwAudioMaster::GetBlockSize();
}

float EventProcessor::EngineSampleRate() const {
  return m_audio_master ? m_audio_master->SampleRate() : TwAudioMaster::kDefaultSampleRate;
}
