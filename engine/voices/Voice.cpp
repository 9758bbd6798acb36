/*
 * Builds the voices of a container and shares notes out among them. AssignVoices marks polyphonic
 * modules, CreateVoices then sorts and clones what was marked, and OpenAll starts the result, so
 * the three run in that order. While running, VoiceList picks a voice for a note and Voice turns
 * the call into an event for its note source. The m_free, m_released and m_suspended flags carry a
 * voice's state between calls and steer which voice is taken next.
 */
#include "engine/voices/Voice.h"

#include <algorithm>

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/TwException.h"
#include "engine/voices/VoiceGroup.h"
#include "engine/modules/ug_notesource.h"
#include "engine/graph/ug_base.h"

// --- Voice ---

Voice::~Voice() {
  for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) delete *it;
  m_modules.clear();
}

void Voice::AddModule(ug_base* m) {
  m_modules.push_back(m);  // owned from here on, also when the build fails
  if (auto* ns = dynamic_cast<ug_notesource*>(m)) {
    if (!m_note_source) {
      m_note_source = ns;
    } else if (m_note_source != ns) {
      // A second note source cannot run; refuse the build rather than
      // request a stop that the engine's start would clear again.
      throw TwException(TwException::SEVERAL_NOTE_SOURCES, m_container->AsModule(), m);
    }
  }
}

void Voice::RemoveModule(ug_base* m) {
  auto it = std::find(m_modules.begin(), m_modules.end(), m);
  if (it != m_modules.end()) m_modules.erase(it);
}

ug_base* Voice::FindFlagged(uint32_t flag) const {
  for (ug_base* m : m_modules)
    if (m->m_flags & flag) return m;
  return nullptr;
}

bool Voice::Contains(ug_base* m) const { return std::find(m_modules.begin(), m_modules.end(), m) != m_modules.end(); }

// For a source that wants clones, marks spread down from the source and up from polyphonic inputs
// before ApplyPolyphonicMark runs on every module. Otherwise modules get voice numbers, by which
// AssignVoices later moves them.
void Voice::MarkPolyphony() {
  if (!m_note_source) return;
  ug_notesource* ns = m_note_source;
  ns->MarkPolyphonicDownstream();
  if (ns->WantsVoiceClones()) {
    for (ug_base* m : m_modules)
      if (m->HasPolyphonicInput()) m->MarkPolyphonicUpstream();
    for (ug_base* m : m_modules) m->ApplyPolyphonicMark();
    std::vector<ug_base*> mods = m_modules;
    for (ug_base* m : mods)
      if (m->IsPolyphonic()) m->InsertVoiceAdders();
    InsertVoiceMonitors();
  } else {
    ns->m_voice_number = 0;
    ns->AssignOutputVoices();
    for (ug_base* m : m_modules) {
      if (m->m_voice_number > 0) {
        const int n = m->m_voice_number;
        m->m_voice_number = -1;
        m->SetVoiceUpstream(n);
      }
    }
    for (ug_base* m : m_modules)
      if (m->m_voice_number > 0) m->SetPolyphonic(true);
  }
}

// Looks for audio outputs of polyphonic modules that feed a monophonic one and wires each to the
// voice's single monitor, created at the first such output. The list is copied because AddModule
// appends the monitor to m_modules.
void Voice::InsertVoiceMonitors() {
  std::vector<ug_base*> mods = m_modules;
  for (ug_base* m : mods) {
    if (!m->IsPolyphonic() || m == m_monitor) continue;
    for (UPlug* out : m->plugs) {
      if (out->Direction != DR_OUT || out->DataType != DT_AUDIO || out->connections.empty()) continue;
      for (auto it = out->connections.rbegin(); it != out->connections.rend(); ++it) {
        ug_base* dest = (*it)->destination->UG;
        if (dest->IsPolyphonic() || (dest->m_flags & UGF_NO_VOICE_MONITOR)) continue;
        if (!m_monitor) {
          ug_base* mon = m_container->CreateServiceModule("VoiceMonitor");
          auto* watcher = dynamic_cast<VoiceWatcher*>(mon);
          if (!watcher) {
            delete mon;
            return;
          }
          watcher->WatchVoice(this);
          // Marked polyphonic so that CloneFrom copies the monitor with the rest of the voice.
          mon->SetPolyphonic(true);
          m_monitor = mon;
          AddModule(mon);
        }
        UPlug* in = m_monitor->GetPlug(1);
        new connector(out, in);  // the output's proxy is bypassed
        in->InputArray()->AddInput(out);
        // One tap per output is enough, however many monophonic inputs it feeds.
        break;
      }
    }
  }
}

// Runs in two passes: every clone is made and paired with its original first, then ConnectClones
// rewires, since a connection may lead to a module cloned later. Monophonic modules are not copied
// and stay in the source voice alone.
void Voice::CloneFrom(Voice* source) {
  CUGLookupList lookup;
  for (ug_base* m : source->m_modules) {
    if (!m->IsPolyphonic()) continue;
    ug_base* c = m->Clone(lookup);
    c->SetPolyphonic(true);
    AddModule(c);
    lookup.Add(m, c);
    if (m == source->m_monitor) m_monitor = c;
  }
  ConnectClones(source, lookup);
}

void Voice::ConnectClones(Voice* /*source*/, CUGLookupList& lookup) {
  for (const auto& p : lookup.Pairs()) p.second->CloneConnections(p.first, lookup);
}

void Voice::SortModules() {
  std::stable_sort(m_modules.begin(), m_modules.end(),
                   [](ug_base* a, ug_base* b) { return a->m_sort_order < b->m_sort_order; });
}

void Voice::Open(TwAudioMaster* master) {
  for (ug_base* m : m_modules) {
    m->SetAudioMaster(master);
    // Overwrites build-time numbers with the voice's own index, which FindVoiceOf tries first for
    // open modules.
    m->m_voice_number = m_voice_number;
    m->Open();
  }
  m_open = true;
  m_suspended = false;
}

void Voice::Close() {
  for (ug_base* m : m_modules) m->Close();
  m_open = false;
}

void Voice::NoteOn(uint32_t time, int channel, int note, int velocity) {
  m_channel = static_cast<int16_t>(channel);
  m_note = static_cast<int16_t>(note);
  m_free = false;
  m_note_on_time = 0;
  m_released = false;
  m_stolen = false;
  m_held_by_pedal = false;
  if (m_suspended) {
    // The voice's modules start at the note's sample, not at the start of
    // the piece the host's call made: where a piece begins must not move
    // an oscillator's phase or a filter's state.
    TwAudioMaster::StartClockScope at(m_modules.empty() ? nullptr : m_modules.front()->m_audio_master, time);
    Resume();
  }
  if (m_note_source) {
    m_note_on_time = time;
    m_note_source->AddEvent(m_note_source->MakeEvent(time, UET_NOTE_ON, channel, velocity, note), true);
  }
}

// Marks the voice released, which lets Suspend act and makes it a candidate for the next NoteOn.
void Voice::NoteOff(uint32_t time, int channel, int note, int /*velocity*/) {
  m_held_by_pedal = false;
  m_released = true;
  m_release_time = time;
  if (m_note_source) m_note_source->AddEvent(m_note_source->MakeEvent(time, UET_NOTE_OFF, channel, 0, note), true);
}

// Like a note-off, but m_stolen stays set until this voice's next NoteOn, so it is not stolen
// twice, and m_released hides it from FindVoice when the key comes up later.
void Voice::StealNote(uint32_t time, int channel, int note, int velocity) {
  m_held_by_pedal = false;
  m_stolen = true;
  m_released = true;
  m_release_time = time;
  if (m_note_source)
    m_note_source->AddEvent(m_note_source->MakeEvent(time, UET_NOTE_STEAL, channel, velocity, note), true);
}

void Voice::Suspend() {
  // A voice that is held again is left alone, so a late request can't silence a new note.
  // Monophonic modules are skipped below because other voices may feed them too.
  if (!m_released || m_suspended) return;
  for (ug_base* m : m_modules)
    if (m->IsPolyphonic() && !(m->m_flags & UGF_ACTIVE_WHEN_SUSPENDED)) {
      m->SettleHostCut();
      m->Suspend();
    }
  m_suspended = true;
  m_release_time = 0;
}

void Voice::Resume() {
  for (ug_base* m : m_modules)
    if (m->IsPolyphonic() && !(m->m_flags & UGF_ACTIVE_WHEN_SUSPENDED)) {
      m->SettleHostCut();
      m->Resume();
    }
  m_suspended = false;
}

// --- VoiceList ---

VoiceList::VoiceList() { m_voices.push_back(nullptr); }

VoiceList::~VoiceList() {
  // The groups go first, since they were formed from modules that the voices delete.
  ReleaseVoiceGroups(m_voice_groups);
  for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) delete *it;
}

void VoiceList::AddModule(ug_base* m) {
  // Voice 0 is made on first use: the constructor can't call AsContainer, which is pure virtual
  // there, and leaves a null slot.
  if (!m_voices[0]) m_voices[0] = new Voice(AsContainer(), 0);
  m_voices.back()->AddModule(m);
}

Voice* VoiceList::FindVoiceOf(ug_base* m) const {
  if (m->IsOpen() && m->m_voice_number >= 0 && m->m_voice_number < VoiceCount() &&
      m_voices[m->m_voice_number]->Contains(m))
    return m_voices[m->m_voice_number];
  for (Voice* v : m_voices)
    if (v && v->Contains(m)) return v;
  return nullptr;
}

void VoiceList::ResolveSubContainerIo() {
  for (Voice* v : m_voices) {
    if (!v) continue;
    std::vector<ug_base*> mods = v->m_modules;
    for (ug_base* m : mods)
      if (auto* c = dynamic_cast<VoiceList*>(m)) c->ResolveIoConnections();
  }
}

void VoiceList::CollectModules(std::vector<ug_base*>& list) {
  for (Voice* v : m_voices) {
    if (!v) continue;
    for (ug_base* m : v->m_modules) {
      if (auto* c = dynamic_cast<VoiceList*>(m)) c->CollectModules(list);
      list.push_back(m);
    }
  }
}

// Serves sources that don't want clones: each numbered module is moved, not copied, into the voice
// its number names. With clones wanted, only the marking happens here and CreateVoices does the
// rest.
void VoiceList::AssignVoices() {
  Voice* v0 = m_voices[0];
  if (!v0) return;
  v0->MarkPolyphony();
  ug_notesource* ns = v0->m_note_source;
  if (!ns || ns->WantsVoiceClones()) return;
  std::vector<ug_base*> mods = v0->m_modules;
  for (ug_base* m : mods) {
    const int n = m->m_voice_number;
    if (n <= 0 || m == ns) continue;
    // Fills gaps too: for a module numbered 3 when only voice 0 exists, voices 1, 2 and 3 are
    // made, with initial notes 1, 2 and 3.
    while (VoiceCount() <= n) {
      auto* v = new Voice(AsContainer(), VoiceCount());
      v->m_note_source = ns;
      v->m_note = static_cast<int16_t>(v->m_voice_number);
      m_voices.push_back(v);
    }
    // Taken off voice 0 before the move, since each voice deletes its modules and one listed twice
    // would be deleted twice.
    v0->RemoveModule(m);
    m_voices[n]->m_modules.push_back(m);
  }
  // Monitors wait until all modules are moved, because each voice scans only its own list.
  for (int i = VoiceCount() - 1; i > 0; --i) m_voices[i]->InsertVoiceMonitors();
}

void VoiceList::CreateVoices() {
  for (Voice* v : m_voices) {
    if (!v) continue;
    v->SortModules();
    std::vector<ug_base*> mods = v->m_modules;
    for (ug_base* m : mods)
      if (auto* c = dynamic_cast<VoiceList*>(m)) c->CreateVoices();
  }
  Voice* v0 = m_voices[0];
  if (!v0 || !v0->m_note_source || !v0->m_note_source->WantsVoiceClones()) return;
  const int polyphony = Polyphony();
  // Voice 0 counts towards the polyphony: with 8 and one voice present, voices 1 to 7 are made. A
  // second call finds the count reached and adds none.
  for (int i = VoiceCount(); i < polyphony; ++i) {
    auto* v = new Voice(AsContainer(), i);
    m_voices.push_back(v);
    v->CloneFrom(v0);
  }
}

int VoiceList::Polyphony() const { return std::clamp<int>(m_polyphony, 1, 200); }

void VoiceList::OpenAll(TwAudioMaster* master) {
  for (Voice* v : m_voices)
    if (v) v->Open(master);
  if (m_voices[0]) FormVoiceGroups(m_voices[0]->m_modules, m_voice_groups);
}

void VoiceList::CloseAll() {
  ReleaseVoiceGroups(m_voice_groups);
  for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it)
    if (*it && (*it)->m_open) (*it)->Close();
}

int VoiceList::AddVoice() {
  auto* v = new Voice(AsContainer(), VoiceCount());
  m_voices.push_back(v);
  v->CloneFrom(m_voices[0]);
  if (TwAudioMaster* m = VoiceMaster()) {
    v->Open(m);
    FormVoiceGroups(m_voices[0]->m_modules, m_voice_groups);
  }
  return v->m_voice_number;
}

// Returns the voice used, or -1 when voice 0 was never made. Without a given number, a free voice
// 0 wins, then silent voices, then the longest released, and last the oldest note-on.
int VoiceList::NoteOn(uint32_t time, int channel, int note, int velocity, int voice) {
  if (!m_voices[0]) return -1;
  if (voice < 0) {
    if (m_voices[0]->m_free) {
      voice = 0;
    } else {
      int oldestOn = -1, releasedLongest = -1;
      int32_t oldestOnAge = 0, releasedAge = 0;
      bool releasedSuspended = false;
      for (int i = VoiceCount() - 1; i >= 0; --i) {
        Voice* v = m_voices[i];
        // A voice still sounding the same note on this channel is stolen first. That marks it
        // released as of now, so the test below can already choose it in this pass.
        if (!v->m_free && !v->m_suspended && v->m_channel == channel && v->m_note == note && !v->m_stolen)
          v->StealNote(time, channel, note, 64);
        const int32_t onAge = tw::ClockDiff(time, v->m_note_on_time);
        if (oldestOn < 0 || onAge > oldestOnAge) {
          oldestOn = i;
          oldestOnAge = onAge;
        }
        if (v->m_released || v->m_free) {
          // Free and suspended voices come first, then the oldest release.
          // A voice whose note ended by itself is free though its key may
          // still be down.
          const bool silent = v->m_free || v->m_suspended;
          const int32_t age = tw::ClockDiff(time, v->m_release_time);
          // Example: sounding releases aged 600 and 900 pick 900, but a suspended voice aged 10
          // beats both. Equal ages keep the voice met first, which has the higher number.
          if (releasedLongest < 0 || (silent && !releasedSuspended) ||
              (silent == releasedSuspended && age > releasedAge)) {
            releasedLongest = i;
            releasedAge = age;
            releasedSuspended = silent;
          }
        }
      }
      // Every voice up to the polyphony was made at build (a polyphony
      // changed while running takes effect at the next start), so no voice
      // is made here on the audio thread: a voice that never played counts
      // as released longest ago and is taken before any sounding voice.
      voice = releasedLongest >= 0 ? releasedLongest : oldestOn;
    }
  }
  if (voice >= VoiceCount()) voice = 0;
  m_voices[voice]->NoteOn(time, channel, note, velocity);
  return voice;
}

// Pedal-held voices are passed over, so a second note-off for the same key doesn't end a note the
// pedal keeps; -1 means that no voice matches.
int VoiceList::FindVoice(int channel, int note) const {
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    Voice* v = m_voices[i];
    if (v && !v->m_free && v->m_channel == channel && v->m_note == note && !v->m_released && !v->m_held_by_pedal)
      return i;
  }
  return -1;
}

int VoiceList::NoteOff(uint32_t time, int channel, int note, int velocity) {
  // A negative note releases every voice, whatever its channel.
  if (note < 0) {
    for (Voice* v : m_voices)
      if (v) v->NoteOff(time, channel, note, velocity);
    return -1;
  }
  const int i = FindVoice(channel, note);
  if (i >= 0) m_voices[i]->NoteOff(time, channel, note, velocity);
  return i;
}

int VoiceList::HoldNote(uint32_t /*time*/, int channel, int note) {
  const int i = FindVoice(channel, note);
  if (i >= 0) m_voices[i]->m_held_by_pedal = true;
  return i;
}

void VoiceList::ReleaseSustainedNotes(uint32_t time, int channel) {
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    Voice* v = m_voices[i];
    // Uses the note stored in the voice; NoteOff clears the pedal flag, so a repeated call does
    // nothing more.
    if (v && v->m_held_by_pedal && v->m_channel == channel) v->NoteOff(time, channel, v->m_note, 64);
  }
}

// Frees the voice without an event, so NoteOn prefers it even if its key is down. The search stops
// at the first match from the top.
int VoiceList::ClearNoteOfSource(ug_base* noteSource) {
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    Voice* v = m_voices[i];
    if (v && static_cast<ug_base*>(v->m_note_source) == noteSource) {
      v->m_note = 0;
      v->m_free = true;
      return i;
    }
  }
  return -1;
}

void VoiceList::SendProgramChange(ug_container* patchContainer, int program, uint64_t ticket, const uint32_t* time) {
  // Every module takes the change at one sample, also those the walk has
  // passed in this piece.
  TwAudioMaster* master = VoiceMaster();
  // A given time wins, then the master's common clock, and 0 serves when there is no master.
  const uint32_t t = time ? *time : (master ? master->CommonChangeClock() : 0);
  OnProgramChangeSent(patchContainer, program & 0xFFFF, ticket, t);
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    Voice* v = m_voices[i];
    if (!v || !v->m_open) continue;
    for (ug_base* m : v->m_modules)
      if (m->patch_control_container == patchContainer) m->QueueProgramChange(t, program & 0xFFFF, ticket);
  }
}
