// Voices and voice allocation.
//
// A container holds its modules in voices. Voice 0 holds every module; when
// the container's note source is polyphonic, the modules between the note
// source and a polyphonic input are marked polyphonic and cloned with their
// wiring into voices 1 .. polyphony-1 at build time. Summing modules are put
// where polyphonic outputs meet monophonic inputs, and a voice monitor per
// voice reports when a released voice has gone silent, so that the note
// source suspends it (its modules leave the active list and cost nothing).
//
// Build-time operations run on the build thread; NoteOn, NoteOff, Suspend
// and Resume run on the audio thread from the note source's event handling
// and allocate nothing (every voice exists from the build on).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/graph/ug_base.h"

class ug_notesource;
class TwAudioMaster;
class VoiceGroup;

// A module that watches one voice (the voice monitor) learns which.
class VoiceWatcher {
public:
  virtual void WatchVoice(Voice* v) = 0;

protected:
  ~VoiceWatcher() = default;
};

class Voice {
public:
  static constexpr int32_t kHeld = 0x7FFFFFFF;

  Voice(ModuleParent* owner, int number) : m_voice_number(number), m_container(owner) {}
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Build time.
  void AddModule(ug_base* m);  // throws TwException code 2 for a second note source
  void RemoveModule(ug_base* m);
  void MarkPolyphony();
  void InsertVoiceMonitors();
  void CloneFrom(Voice* source);
  void ConnectClones(Voice* source, CUGLookupList& lookup);
  void SortModules();
  ug_base* FindIoModule() const { return FindFlagged(0x1); }
  ug_base* FindPatchParamSetter() const { return FindFlagged(0x40000); }
  ug_base* FindPatchParamWatcher() const { return FindFlagged(0x80000); }
  ug_base* FindFlagged(uint32_t flag) const;
  bool Contains(ug_base* m) const;

  // Run time (audio thread).
  void Open(TwAudioMaster* master);
  void Close();
  void NoteOn(uint32_t time, int channel, int note, int velocity);
  void NoteOff(uint32_t time, int channel, int note, int velocity);
  void StealNote(uint32_t time, int channel, int note, int velocity);
  void Suspend();
  void Resume();

  std::vector<ug_base*> m_modules;
  ug_notesource* m_note_source = nullptr;
  uint32_t m_release_time = 0;  // clock of the note-off or steal (when released)
  uint32_t m_note_on_time = 0;
  int16_t m_channel = 0;
  int16_t m_note = 0;
  bool m_stolen = false;
  bool m_free = true;      // never played, or its note source cleared it
  bool m_released = true;  // not held: a new voice counts as released long ago
  int32_t m_voice_number;
  bool m_suspended = false;
  bool m_open = false;
  bool m_held_by_pedal = false;
  ModuleParent* m_container;
  ug_base* m_monitor = nullptr;
};

class VoiceList {
public:
  VoiceList();
  virtual ~VoiceList();
  VoiceList(const VoiceList&) = delete;
  VoiceList& operator=(const VoiceList&) = delete;

  void AddModule(ug_base* m);
  // Takes the container's own boundary plugs out of the signal path, in
  // its sub-containers first.
  virtual void ResolveIoConnections() = 0;
  void AssignVoices();
  void CreateVoices();
  void ResolveSubContainerIo();
  void CollectModules(std::vector<ug_base*>& list);
  void OpenAll(TwAudioMaster* master);
  void CloseAll();
  // A new voice cloned from voice 0 (and opened when the engine runs).
  // Build thread: it allocates.
  int AddVoice();

  int NoteOn(uint32_t time, int channel, int note, int velocity, int voice = -1);
  int NoteOff(uint32_t time, int channel, int note, int velocity);
  int FindVoice(int channel, int note) const;
  int HoldNote(uint32_t time, int channel, int note);
  void ReleaseSustainedNotes(uint32_t time, int channel);
  int ClearNoteOfSource(ug_base* noteSource);
  // Every module of the voices that takes its programs from patchContainer
  // takes program `program` at time (the common change clock when time is
  // not given); ticket is the change's place in the write timeline.
  void SendProgramChange(ug_container* patchContainer, int program, uint64_t ticket = 0,
                         const uint32_t* time = nullptr);
  // What a container adds to a program change it sends (its patch memory's
  // DSP side follows it).
  virtual void OnProgramChangeSent(ug_container* patchContainer, int program, uint64_t ticket, uint32_t time) {
    (void)patchContainer, (void)program, (void)ticket, (void)time;
  }

  // The "Polyphony" value within its range 1..200 (a damaged project may
  // store anything).
  int Polyphony() const;
  int VoiceCount() const { return static_cast<int>(m_voices.size()); }
  Voice* VoiceAt(int i) const { return m_voices[i]; }
  Voice* FindVoiceOf(ug_base* m) const;
  // The voice groups formed when the voices opened (VoiceGroup.h).
  const std::vector<std::unique_ptr<VoiceGroup>>& VoiceGroups() const { return m_voice_groups; }
  int16_t m_polyphony = 8;
  int16_t m_reserved = 0;

protected:
  virtual ModuleParent* AsContainer() = 0;
  virtual TwAudioMaster* VoiceMaster() = 0;
  std::vector<Voice*> m_voices;
  std::vector<std::unique_ptr<VoiceGroup>> m_voice_groups;
};
