// A plug-in object around a small project: "VST Input" (two channels and
// MIDI) wired through a copying module to "VST Output", host parameters
// that log what reaches them, and a host callback that records what the
// plug-in tells the host.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"
#include "tests/engine/EngineFixture.h"
#include "tests/project/FakeParameter.h"
#include "tw_vst/TwVst.h"
#include "tw_vst/VstProject.h"
#include "tw_vst/param_info.h"

namespace tw::test {

// HostCallback fills this through CurrentHostLog. Its fields are plain and unlocked, so read them
// when no other thread can be calling back.
struct HostLog {
  std::vector<std::pair<int, float>> automate;
  std::vector<std::vector<VstMidiEvent>> midiBlocks;  // one entry per audioMasterProcessEvents
  int updateDisplay = 0;
  int ioChanged = 0;     // audioMasterIOChanged
  bool keepMidi = true;  // false: only count (the callback then never allocates)
  // Sum of the events over all blocks, counted whether or not keepMidi is set.
  int midiEvents = 0;
};

// Returned by reference so that Plugin can set and clear it. There is one pointer for the whole
// program: with two Plugins alive, the later one's log takes both plug-ins' messages.
inline HostLog*& CurrentHostLog() {
  static HostLog* log = nullptr;
  return log;
}

// The effect argument is ignored; the log comes from CurrentHostLog. With no log set, the known
// opcodes still get their usual answers, and an unknown opcode gets 0.
inline VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt) {
  HostLog* log = CurrentHostLog();
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterAutomate:
      if (log) log->automate.push_back({index, opt});
      return 0;
    case audioMasterProcessEvents:
      if (log) {
        auto* ev = static_cast<VstEvents*>(ptr);
        log->midiEvents += ev->numEvents;
        // Leaves before the vector below is made, so counting alone allocates nothing.
        if (!log->keepMidi) return 1;
        std::vector<VstMidiEvent> block;
        // Events are copied by value, because the block belongs to the plug-in and is only good
        // during the call.
        for (int i = 0; i < ev->numEvents; ++i) block.push_back(*reinterpret_cast<VstMidiEvent*>(ev->events[i]));
        log->midiBlocks.push_back(block);
      }
      return 1;
    case audioMasterUpdateDisplay:
      if (log) ++log->updateDisplay;
      return 1;
    case audioMasterIOChanged:
      if (log) ++log->ioChanged;
      return 1;
    default: return 0;
  }
}

// Values that reached the engine side, in order.
struct AppliedLog {
  std::vector<std::pair<int, float>> applied;
};

// A value arrives by one of two ways: SetValue writes it to the document side at once, while
// SetValueDeferred only marks it pending until ApplyPendingValue logs it as having reached the
// engine.
class FakeParam : public vst_parameter {
public:
  FakeParam(std::string name, bool excluded, AppliedLog* log)
      : name_(std::move(name)), excluded_(excluded), log_(log) {}
  CString GetName() override { return CString(name_); }
  CString GetDisplay() override { return CString(std::to_string(cached_)); }
  CString GetLabel() override { return CString("dB"); }
  float GetValue() override { return cached_; }
  void SetValue(float v) override {
    cached_ = v;
    documentValue = v;
  }
  // The value is stored before the flag, so whoever takes the flag finds the value already there.
  // Deferring 0.25 and then 0.75 before the next apply logs one entry, 0.75.
  void SetValueDeferred(float v) override {
    cached_ = v;
    pending_.store(true);
  }
  bool IsAutomatable() override { return !excluded_; }
  bool IsExcludedFromAutomation() override { return excluded_; }
  void ApplyPendingValue(TwAudioMaster& /*master*/) override {
    // The exchange tests and clears the flag in one step, so a request is logged once and a call
    // with nothing pending logs nothing.
    if (pending_.exchange(false)) log_->applied.push_back({index_, cached_});
  }
  void Attach(TwVst* plugin, int32_t index) override {
    plugin_ = plugin;
    index_ = index;
  }
  // A change made inside the plug-in (a panel control, say).
  void ChangeInside(float v) {
    // Attach must have run, since plugin_ is null until then. The value is cached first, so
    // GetValue already returns it while the report is under way.
    cached_ = v;
    plugin_->ReportAutomation(index_, v);
  }
  int Index() const { return index_; }
  // Stays at -1 until SetValue is called; deferred and inside changes leave it alone, which shows
  // which way a value took.
  float documentValue = -1.0f;

private:
  std::string name_;
  bool excluded_;
  AppliedLog* log_;
  float cached_ = 0.0f;
  std::atomic<bool> pending_{false};
  TwVst* plugin_ = nullptr;
  int32_t index_ = -1;
};

// Project and engine root in one object, so a test can reach both sides. The graph calls have an
// order: CreateDspGraph, then FinishDspGraph, which needs the container the first one made.
class FakeProject : public IVstProject, public IEngineRoot {
public:
  // --- IEngineRoot ---
  ug_container* CreateDspGraph(TwAudioMaster* master) override {
    ++builds;
    dsp = new ug_container;
    dsp->SetAudioMaster(master);
    auto add = [&](ug_base* m) {
      m->SetAudioMaster(master);
      m->CreatePlugsFromDescriptions();
      dsp->AddModule(m);
      m->AllocateAudioBuffers();
      return m;
    };
    auto* in = static_cast<ug_vst_in*>(add(new ug_vst_in));
    auto* out = static_cast<ug_vst_out*>(add(new ug_vst_out));
    Recorder* rec = copyThroughRecorder ? static_cast<Recorder*>(add(new Recorder)) : nullptr;
    // Tops both IO modules up to two audio pins: one that has a single audio pin gets one more.
    // The input module's pins are outputs, as it is a source inside the graph. Buffers are
    // allocated again because the first allocation came before these pins.
    for (ug_base* m : {static_cast<ug_base*>(in), static_cast<ug_base*>(out)}) {
      const int32_t dir = m == in ? DR_OUT : DR_IN;
      int have = 0;
      for (UPlug* p : m->plugs) have += p->DataType == DT_AUDIO ? 1 : 0;
      for (; have < 2; ++have) m->AddPlug(new UPlug(m, dir, DT_AUDIO));
      m->AllocateAudioBuffers();
    }
    // Only pin 1 passes through the recorder; pins 2 and 0 are always joined directly.
    if (rec) {
      ug_base::ConnectPlugs(in->GetPlug(1), rec->GetPlug(0));
      ug_base::ConnectPlugs(rec->GetPlug(1), out->GetPlug(1));
    } else {
      ug_base::ConnectPlugs(in->GetPlug(1), out->GetPlug(1));
    }
    ug_base::ConnectPlugs(in->GetPlug(2), out->GetPlug(2));
    ug_base::ConnectPlugs(in->GetPlug(0), out->GetPlug(0));
    return dsp;
  }
  void FinishDspGraph() override {
    dsp->ResolveIoConnections();
    dsp->SortModules();
    dsp->CreateVoices();
  }
  ug_container* GetDspContainer() override { return dsp; }
  // Only forgets the pointer; nothing is deleted here.
  void ReleaseDspObject() override { dsp = nullptr; }

  // --- IVstProject ---
  int32_t GetUniqueId() override { return 0x61622020; }
  int32_t GetProjectFlags() override { return flags; }
  bool IsMono() override { return true; }
  CString GetProductString() override { return CString(""); }
  CString GetTitle() override { return CString(title); }
  bool HasMidiInput() override { return true; }
  bool HasMidiOutput() override { return true; }
  std::vector<CString> GetAudioPlugNames(bool outputs) override {
    if (outputs) return outputNames;
    return {CString("In L"), CString("In R")};
  }
  int GetProgramCount() override { return 16; }
  // Program numbers index names directly, so they must stay within 0..15.
  void SetProgram(int p) override { program = p; }
  CString GetProgramName() override { return CString(names[static_cast<size_t>(program)]); }
  void SetProgramName(const CString& n) override { names[static_cast<size_t>(program)] = n.str(); }
  CString GetPatchName(int p) override { return CString(names[static_cast<size_t>(p)]); }
  void CopyPatch(int destination) override { copies.push_back(destination); }
  // The added '1' lets a test tell the two kinds of chunk apart: "ok:initial" becomes
  // "ok:initial1" for the current program only.
  std::vector<uint8_t> GetChunk(bool currentOnly) override {
    std::vector<uint8_t> b(state.begin(), state.end());
    if (currentOnly) b.push_back('1');
    return b;
  }
  bool SetChunk(const void* data, size_t size, bool) override {
    std::string s(static_cast<const char*>(data), size);
    // Searching backwards from position 0 matches only at the start. Data without the "ok:" prefix
    // is refused and the old state stays.
    if (s.rfind("ok:", 0) != 0) return false;
    state = s;
    return true;
  }
  generic_parameter* FindProgramParameter() override { return programParameter.get(); }
  IEngineRoot* GetEngineRoot() override { return this; }
  std::vector<std::unique_ptr<vst_parameter>> CreateHostParameters() override {
    std::vector<std::unique_ptr<vst_parameter>> list;
    for (generic_parameter* g : genericParams) list.push_back(std::make_unique<param_info>(g));
    // Generic parameters replace the fake ones altogether; paramSpecs is then not used.
    if (!genericParams.empty()) return list;
    for (auto& [name, excluded] : paramSpecs) {
      auto p = std::make_unique<FakeParam>(name, excluded, &appliedLog);
      // The raw pointer is kept before ownership moves into the list, so tests can still reach the
      // parameter.
      params.push_back(p.get());
      list.push_back(std::move(p));
    }
    return list;
  }

  ug_container* dsp = nullptr;
  bool copyThroughRecorder = true;  // the recorder logs (allocates) every piece
  int builds = 0;
  int32_t flags = 2;
  std::string title = "Pass Through";
  std::vector<CString> outputNames = {CString("Out L"), CString("Out R")};
  int program = 0;
  std::vector<std::string> names = std::vector<std::string>(16, "Patch");
  std::vector<int> copies;
  std::string state = "ok:initial";
  std::unique_ptr<TextParameter> programParameter;
  std::vector<std::pair<std::string, bool>> paramSpecs = {{"Cutoff", false}, {"Meter", true}, {"Attack", false}};
  std::vector<FakeParam*> params;                 // owned by the plug-in
  std::vector<generic_parameter*> genericParams;  // when set: param_info over these instead
  AppliedLog appliedLog;
};

// The plug-in as a host holds it: through its AEffect record.
struct Plugin {
  Plugin() : Plugin(std::make_unique<FakeProject>()) {}
  explicit Plugin(std::unique_ptr<FakeProject> p) {
    // Set before the plug-in is made, so messages sent during construction are recorded too.
    CurrentHostLog() = &host;
    project = p.get();
    bool failed = false;
    vst = new TwVst(&HostCallback, std::move(p), failed);
    effect = vst->getAeffect();
  }
  ~Plugin() {
    // Skipped if the test already closed the plug-in. The log is detached only afterwards, so
    // messages sent while closing still land in it.
    if (effect) Dispatch(effClose);
    CurrentHostLog() = nullptr;
  }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    const VstIntPtr r = effect->dispatcher(effect, op, index, value, ptr, opt);
    // Closing destroys the plug-in, so the record must not be used again; vst and project are no
    // longer valid either.
    if (op == effClose) effect = nullptr;
    return r;
  }
  // Rate and block size are set before processing is switched on, the order a VST host keeps.
  void Resume(float rate = 44100.0f, int block = 512) {
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(effSetBlockSize, 0, block);
    Dispatch(effMainsChanged, 0, 1);
  }
  HostLog host;
  // Borrowed: ownership went to the TwVst in the constructor.
  FakeProject* project;
  TwVst* vst;
  AEffect* effect;
};

// Midi(10, 0x90, 60, 100) is a note-on for note 60 at velocity 100 on the first channel, 10
// samples into the block.
inline VstMidiEvent Midi(int delta, uint8_t s, uint8_t d1, uint8_t d2) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = delta;
  e.midiData[0] = static_cast<char>(s);
  e.midiData[1] = static_cast<char>(d1);
  e.midiData[2] = static_cast<char>(d2);
  return e;
}

// A VstEvents block for the host's side.
struct HostEvents {
  explicit HostEvents(std::vector<VstMidiEvent> ev) : events(std::move(ev)) {
    // VstEvents ends in a short pointer array, so the storage is extended to hold a pointer for
    // each event; three events add room for five. Zero filling leaves the unused entries null.
    storage.assign(sizeof(VstEvents) + sizeof(VstEvent*) * (events.size() + 2), 0);
    auto* h = reinterpret_cast<VstEvents*>(storage.data());
    h->numEvents = static_cast<VstInt32>(events.size());
    // The pointers lead into this object's own events vector, so don't resize it afterwards; a
    // copy of the object would still point at the original's events.
    for (size_t i = 0; i < events.size(); ++i) h->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }
  std::vector<VstMidiEvent> events;
  std::vector<unsigned char> storage;
};

}  // namespace tw::test
