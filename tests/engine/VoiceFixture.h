// A polyphonic container for voice tests: a note source with a "Gate"
// output feeds an oscillator stand-in (polyphonic) that feeds a mixer input
// which does not take part in polyphony, so the build inserts a summing
// module and a voice monitor per voice.
#pragma once

#include "EngineFixture.h"
#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_notesource.h"

namespace tw::test {

// Each callback appends to the vectors of the object that GetOriginal() returns, so a test reads
// one common log whichever voice was called. The gate signal itself stays with the voice: level
// and gate are its own members.
class TestNoteSource : public ug_notesource {
public:
  struct Note {
    int voice;
    uint32_t time;
    int type;
    int channel;
    int note;
    int velocity;
  };
  ug_base* Create() override { return new TestNoteSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    ug_notesource::ListPlugs(l);
    l.push_back(InterfaceObject::Audio(&gate, DR_OUT, "Gate", "0"));
  }
  TestNoteSource* Master() { return static_cast<TestNoteSource*>(GetOriginal()); }
  void Log(int type, int ch, int note, int vel) {
    // Voice number and clock come from the object that was called, not from the one that keeps the
    // log.
    Master()->notes.push_back({m_voice_number, m_clock, type, ch, note, vel});
  }
  void NoteOn(int ch, int note, int vel) override {
    ug_notesource::NoteOn(ch, note, vel);
    Log(UET_NOTE_ON, ch, note, vel);
    // The level is set along with the ST_RUN state sent at the current clock, and SubProcess then
    // fills the gate with it until the release.
    level = 0.5f;
    GetPlug(2)->TransmitState(m_clock, ST_RUN);
  }
  void NoteOff(int ch, int note, int vel) override {
    Log(UET_NOTE_OFF, ch, note, vel);
    level = 0.0f;
    GetPlug(2)->TransmitState(m_clock, ST_STATIC);
  }
  // A steal is only logged: level and plug state stay as they were.
  void NoteSteal(int ch, int note, int vel) override { Log(UET_NOTE_STEAL, ch, note, vel); }
  void OnBankSelect(int ch, int bank) override { Master()->banks.push_back({ch, bank}); }
  void OnProgramChange(int, int program) override { Master()->programs.push_back({m_voice_number, program}); }
  void OnPitchBend(float v) override { Master()->bends.push_back(v); }
  void SubProcess(int pos, int n) override {
    for (int i = 0; i < n; ++i) gate[pos + i] = level;
  }
  float* gate = nullptr;
  float level = 0.0f;
  std::vector<Note> notes;
  std::vector<std::pair<int, int>> banks;
  // The first number is the voice here, but the channel in banks.
  std::vector<std::pair<int, int>> programs;
  std::vector<float> bends;
};

class Mixer : public ug_base {
public:
  Mixer() { SET_PROCESS_FUNC(&Mixer::Run); }
  ug_base* Create() override { return new Mixer; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  // Keeps the last sample of the latest piece, which needs n to be at least 1.
  void Run(int pos, int n) { last = in[pos + n - 1]; }
  float* in = nullptr;
  float last = 0.0f;
};

struct PolyGraph {
  Graph g{512};
  // Plain pointers to modules added to g.top; nothing here deletes them.
  TestNoteSource* ns;
  Recorder* osc;
  Mixer* mix;
  explicit PolyGraph(int polyphony = 6) {
    // Has to be set before Start(), which creates the voices.
    g.top->m_polyphony = static_cast<int16_t>(polyphony);
    ns = g.Add<TestNoteSource>();
    osc = g.Add<Recorder>();
    mix = g.Add<Mixer>();
    // Gate is plug 2 because ListPlugs appends it after the base class's own plugs, of which 0
    // takes MIDI and 1 is the channel.
    ug_base::ConnectPlugs(ns->GetPlug(2), osc->GetPlug(0));
    ug_base::ConnectPlugs(osc->GetPlug(1), mix->GetPlug(0));
    ns->GetPlug(1)->SetDefaultText("-1");  // "Channel", as the document applies it
    g.Start();
  }
  void Midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2) {
    // The time is on the master's clock, so Now() + 10 falls 10 samples into the next block. The
    // event is only queued here; call Run() to have the block processed.
    ns->QueueMidiEvent(time, PackMidi(status, d1, d2), ns->GetPlug(0));
  }
  // Sample time of the next block start.
  uint32_t Now() const { return g.master->m_clock; }
  void Run(int n = 512) { g.master->ProcessSamples(n); }
  // Returns copies in the order they were logged, over all voices.
  std::vector<TestNoteSource::Note> Notes(int type) const {
    std::vector<TestNoteSource::Note> r;
    for (auto& n : ns->notes)
      if (n.type == type) r.push_back(n);
    return r;
  }
};

}  // namespace tw::test
