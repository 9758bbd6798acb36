// The write timeline of tw_vst against a plain model: every write (a host
// value on the plug-in's thread or another, a program change, a chunk, a
// copied program, a MIDI controller or program change) lands, in the order
// it came, in the program current at its place; what the host reads, what
// plays and what a saved bank holds are that table.
//
// MIDI messages take effect in the order of their samples; at one sample
// a program change comes first (it selects where that sample's values
// land), then the other messages in the order the host gave them.
//
// The project: "MIDI In" feeds a "MIDI Automator" and a "Patch Select"
// (MIDI program changes select programs). "Level", a slider 0..10 V on
// controller 7 (programs 0..3 store 0, 2, 4, 6 V), sets a linear VCA on the
// left output (0.05 x volts); "Alpha", a float patch parameter 0..10 on
// controller 10 (programs store 0.25, 1.25, 2.25, 3.25), sets one on the
// right (through a FloatToVolts); "Beta", another, follows NRPN 300
// (programs store 5, 6, 7, 8) and feeds nothing. Controllers 7 and 10
// take 14-bit pairs (LSB on 39 and 42), and the automator keeps one
// 14-bit value per controller and the NRPN or RPN selected, as the model
// does. The model keeps, per program, each
// value and the position the host reads, computed as each writer computes
// it; the driver does a step on both and compares.
//
// Steps come from a Chooser, so the same driver serves seeded runs
// (TimelineModel tests) and the fuzz target (fuzz_write_timeline).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/classlib/Text.h"
#include "platform/vst2/VstEventBlock.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CControl.h"
#include "project/app/doc/CPatchManager.h"
#include "engine/patchmem/PatchMessages.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test::timeline {

constexpr int kPrograms = 4;
constexpr int kLevelCc = 7;
constexpr int kAlphaCc = 10;
constexpr float kHi = 10.0f;
constexpr float kAlphaStored[kPrograms] = {0.25f, 1.25f, 2.25f, 3.25f};
constexpr int kBetaNrpn = 300;
constexpr float kBetaStored[kPrograms] = {5.0f, 6.0f, 7.0f, 8.0f};
constexpr int kValues = 3;  // Level, Alpha, Beta
constexpr const char* kNames[kValues] = {"Level", "Alpha", "Beta"};

inline std::vector<uint8_t> Project() {
  using namespace synth_detail;
  enum { kIn, kAutomator, kLevel, kAmpL, kAlpha, kToVolts, kAmpR, kSelect, kBeta, kIo };
  const int32_t rect[4] = {10, 10, 60, 80};
  Module level = Slider("Level", 0.0, "0", "10", rect);
  level.control.doubles = {0.0, 2.0, 4.0, 6.0};
  level.pins[3].value = std::to_string(kLevelCc);
  std::vector<Module> modules = {
      {"MIDI In", "In", Values({""})},
      // Channel, MIDI In, MIDI Out, Hidden Output, Send All On Patch Change.
      {"MIDI Automator", "Automator", Values({"-1", "0", "", "", "0"}), "CMidiAutomator"},
      level,
      // VCA: Signal, Volume, Output, Response Curve (2 = linear).
      {"VCA", "AmpL", Values({"5", "0", "", "2"})},
      // Name, Value, Animation Position, Min Value, Max Value, Value Out.
      {"PatchMemFloatIn", "Alpha", Values({"Alpha", "0.25", "0.5", "0", "10", ""}), "ui_param_float_in2"},
      // Smoothing, Float In, Volts Out.
      {"FloatToVolts", "ToVolts", Values({"2", "0", ""})},
      {"VCA", "AmpR", Values({"5", "0", "", "2"})},
      {"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"},
      {"PatchMemFloatIn", "Beta", Values({"Beta", "5", "0.5", "0", "10", ""}), "ui_param_float_in2"},
  };
  const std::vector<Wire> wires = {{kIn, 0, kAutomator, 1}, {kIn, 0, kSelect, 1},     {kLevel, 6, kAmpL, 1},
                                   {kAmpL, 2, kIo, 0},      {kAlpha, 5, kToVolts, 1}, {kToVolts, 2, kAmpR, 1},
                                   {kAmpR, 2, kIo, 1}};
  return StereoProject("TwTl", "Timeline", std::move(modules), wires, kPrograms);
}

// What the model keeps of a value in one program.
struct Cell {
  double value = 0.0;
  float position = 0.0f;
  // The last digit of the text a chunk kept it as (0: exact): the plug-in's
  // value and the model's may lie on two sides of a rounding boundary.
  double textStep = 0.0;
};

inline float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// The slider's cell after each kind of write, as the writer computes it.
inline Cell LevelFromHost(float x) { return {static_cast<double>(0.0f + (kHi - 0.0f) * x), x}; }
inline Cell LevelFromMidi(float x) {
  const float v = (0.0f + (kHi - 0.0f) * x) * 0.1f;
  return {static_cast<double>(v) * 10.0, Clamp01(x)};
}
inline Cell LevelStored(double volts) { return {volts, Clamp01((static_cast<float>(volts) - 0.0f) / (kHi - 0.0f))}; }
// What a chunk keeps of a slider value: its text.
inline Cell LevelThroughChunk(const Cell& c) {
  Cell out = LevelStored(platform::TextToDouble(CControl::DoubleValueText(c.value).str()));
  const float f = static_cast<float>(c.value);
  out.textStep = std::max(c.textStep, f < 1.0f ? 0.001 : f < 100.0f ? 0.01 : 0.1);
  return out;
}
// How far the host's reading of a cell may lie from the model's.
inline float Tolerance(const Cell& c) { return 2e-6f + static_cast<float>(c.textStep / kHi) * 1.01f; }
inline Cell AlphaStored(float v) { return {v, Clamp01((v - 0.0f) / (kHi - 0.0f))}; }
inline Cell AlphaFromHost(float x) { return {0.0f + (kHi - 0.0f) * x, x}; }
inline Cell AlphaFromMidi(float x) { return AlphaStored(0.0f + (kHi - 0.0f) * x); }

// A 7-bit controller value as the automator gives it.
inline float ControllerPosition(int value) { return static_cast<float>(value << 7) / 16256.0f; }

struct TimedMessage {
  int delta;
  uint8_t bytes[3];
};

struct Model {
  int program = 0;
  Cell level[kPrograms];
  Cell alpha[kPrograms];
  Cell beta[kPrograms];
  // The automator: a 14-bit value per controller 0..31, the NRPN and RPN
  // selected (-1: none).
  int controllers[32] = {};
  int nrpn = -1, rpn = -1;
  Cell* Values(int which) { return which == 0 ? level : which == 1 ? alpha : beta; }
  const Cell* Values(int which) const { return which == 0 ? level : which == 1 ? alpha : beta; }
  std::vector<TimedMessage> carried;  // events given with a call of no samples

  Model() {
    const double volts[kPrograms] = {0.0, 2.0, 4.0, 6.0};
    for (int p = 0; p < kPrograms; ++p) {
      level[p] = LevelStored(volts[p]);
      alpha[p] = AlphaStored(kAlphaStored[p]);
      beta[p] = AlphaStored(kBetaStored[p]);
    }
  }
};

// A chunk the run took, and what the model held then.
struct SavedChunk {
  std::vector<uint8_t> bytes;
  bool preset = false;
  Model model;
};

enum class Kind { Parameter, ParameterOffThread, Program, Copy, TakeChunk, LoadChunk, Restart, Idle, Process };

struct Step {
  Kind kind = Kind::Idle;
  int index = 0;  // the parameter (kNames), the program, the chunk
  float value = 0.0f;
  bool preset = false;
  float rate = 0.0f;  // Restart: a new rate and block size (0: keep)
  int block = 0;
  int frames = 0;
  std::vector<TimedMessage> midi;  // Process
  bool settle = false;             // Process: a long call with no MIDI, then what plays is compared
  std::string Describe() const;
};

inline std::string Step::Describe() const {
  std::ostringstream s;
  switch (kind) {
    case Kind::Parameter: s << "setParameter(" << kNames[index] << ", " << value << ")"; break;
    case Kind::ParameterOffThread:
      s << "setParameter(" << kNames[index] << ", " << value << ") from a second thread";
      break;
    case Kind::Program: s << "effSetProgram(" << index << ")"; break;
    case Kind::Copy: s << "effCopyProgram(" << index << ")"; break;
    case Kind::TakeChunk: s << "effGetChunk(" << (preset ? "program" : "bank") << ")"; break;
    case Kind::LoadChunk: s << "effSetChunk(chunk " << index << ")"; break;
    case Kind::Restart: s << "suspend, resume" << (rate > 0 ? " at a new rate and block" : ""); break;
    case Kind::Idle: s << "effIdle"; break;
    case Kind::Process:
      s << "process " << frames << (settle ? " (settle)" : "");
      for (const TimedMessage& m : midi)
        s << " [" << m.delta << ": " << std::hex << int(m.bytes[0]) << " " << std::dec << int(m.bytes[1]) << " "
          << int(m.bytes[2]) << "]";
      break;
  }
  return s.str();
}

// The plug-in side.
class Driver {
public:
  explicit Driver(const std::vector<uint8_t>& project) : m_plugin(project) {
    Prepare(m_plugin, true);
    Find();
    m_plugin.Resume(m_rate, m_block);
  }

  // The patch parameter follows controller 10; the programs keep their own
  // values of it (stored, as a project would).
  static void Prepare(DocPlugin& p, bool storedValues) {
    CPatchManager* pm = p.Project()->GetTopModule()->GetPatchManager();
    for (auto& [id, param] : pm->GetParameters()) {
      auto* f = dynamic_cast<PatchParameter<float>*>(param.get());
      if (!f) continue;
      const bool alpha = f->m_name.GetValue().str() == "Alpha";
      f->m_controllerId.SetValue(alpha ? tw::kControllerMidiCc + kAlphaCc : tw::kControllerNrpn + kBetaNrpn);
      if (storedValues)
        for (int prog = 0; prog < kPrograms; ++prog)
          f->Values().Store(size_t(prog), alpha ? kAlphaStored[prog] : kBetaStored[prog]);
      f->SyncValueVariable(true);
    }
  }

  DocPlugin& Plugin() { return m_plugin; }
  int Index(int which) const { return m_index[which]; }
  float Read(int which) { return m_plugin.effect->getParameter(m_plugin.effect, m_index[which]); }
  float ReadOffThread(int which) {
    float v = -1.0f;
    std::thread t([&] { v = Read(which); });
    t.join();
    return v;
  }

  // Does the step; returns the last samples of a settle call.
  void Do(const Step& s, std::vector<SavedChunk>& chunks, const Model& model, float* left, float* right) {
    AEffect* e = m_plugin.effect;
    switch (s.kind) {
      case Kind::Parameter: e->setParameter(e, m_index[s.index], s.value); break;
      case Kind::ParameterOffThread: {
        std::thread t([&] { e->setParameter(e, m_index[s.index], s.value); });
        t.join();
        break;
      }
      case Kind::Program: m_plugin.Dispatch(effSetProgram, 0, s.index); break;
      case Kind::Copy: m_plugin.Dispatch(effCopyProgram, s.index); break;
      case Kind::TakeChunk: {
        void* data = nullptr;
        const VstIntPtr size = m_plugin.Dispatch(effGetChunk, s.preset ? 1 : 0, 0, &data);
        SavedChunk c;
        if (size > 0 && data) c.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        c.preset = s.preset;
        c.model = model;
        chunks.push_back(std::move(c));
        break;
      }
      case Kind::LoadChunk: {
        SavedChunk& c = chunks[size_t(s.index)];
        m_plugin.Dispatch(effSetChunk, c.preset ? 1 : 0, VstIntPtr(c.bytes.size()), c.bytes.data());
        break;
      }
      case Kind::Restart:
        m_plugin.Dispatch(effMainsChanged, 0, 0);
        if (s.rate > 0) {
          m_rate = s.rate;
          m_block = s.block;
          m_plugin.Dispatch(effSetSampleRate, 0, 0, nullptr, m_rate);
          m_plugin.Dispatch(effSetBlockSize, 0, m_block);
        }
        m_plugin.Dispatch(effMainsChanged, 0, 1);
        break;
      case Kind::Idle: m_plugin.Dispatch(effIdle); break;
      case Kind::Process: {
        if (!s.midi.empty()) {
          platform::vst2::VstEventBlock block;
          for (const TimedMessage& m : s.midi) block.addMidi(m.delta, m.bytes[0], m.bytes[1], m.bytes[2]);
          m_plugin.Dispatch(effProcessEvents, 0, 0, const_cast<VstEvents*>(block.events()));
        }
        std::vector<float> l(size_t(std::max(s.frames, 1))), r(size_t(std::max(s.frames, 1)));
        float* outs[2] = {l.data(), r.data()};
        float* ins[2] = {l.data(), r.data()};
        e->processReplacing(e, ins, outs, s.frames);
        if (s.frames > 0 && left && right) {
          *left = l.back();
          *right = r.back();
        }
        break;
      }
    }
  }

  float Rate() const { return m_rate; }
  int Block() const { return m_block; }

private:
  void Find() {
    for (int i = 0; i < m_plugin.effect->numParams; ++i) {
      char name[64] = {};
      m_plugin.Dispatch(effGetParamName, i, 0, name);
      for (int which = 0; which < kValues; ++which)
        if (std::string(name) == kNames[which]) m_index[which] = i;
    }
  }

  DocPlugin m_plugin;
  int m_index[kValues] = {-1, -1, -1};
  float m_rate = 48000.0f;
  int m_block = 1024;
};

// A controller message as the automator takes it.
inline void TakeController(Model& m, const TimedMessage& msg) {
  if ((msg.bytes[0] & 0xF0) != 0xB0) return;
  int c = msg.bytes[1];
  const int v = msg.bytes[2];
  auto half = [](int& number, int data, bool lsb) {
    const int n = number < 0 ? 0 : number;
    number = lsb ? (n & 0x3F80) | data : (data << 7) | (n & 0x7F);
  };
  if (c == 98 || c == 99) {
    half(m.nrpn, v, c == 98);
    m.rpn = -1;
    return;
  }
  if (c == 100 || c == 101) {
    half(m.rpn, v, c == 100);
    m.nrpn = -1;
    return;
  }
  int value = v << 7;
  if (c < 32) {
    m.controllers[c] = (v << 7) | (m.controllers[c] & 0x7F);
    value = m.controllers[c];
  } else if (c < 64) {
    c -= 32;
    m.controllers[c] = v + (m.controllers[c] & 0x3F80);
    value = m.controllers[c];
  }
  const float x = static_cast<float>(std::min(value, 16256)) / 16256.0f;
  if (c == kLevelCc) m.level[m.program] = LevelFromMidi(x);
  if (c == kAlphaCc) m.alpha[m.program] = AlphaFromMidi(x);
  if (c == 6 && m.rpn < 0 && m.nrpn == kBetaNrpn) m.beta[m.program] = AlphaFromMidi(x);
}

// The model's side of a step.
inline void Apply(Model& m, const Step& s, const std::vector<SavedChunk>& chunks) {
  switch (s.kind) {
    case Kind::Parameter:
    case Kind::ParameterOffThread: {
      const float x = Clamp01(s.value);
      m.Values(s.index)[m.program] = s.index == 0 ? LevelFromHost(x) : AlphaFromHost(x);
      break;
    }
    case Kind::Program: m.program = s.index; break;
    case Kind::Copy:
      m.level[s.index] = m.level[m.program];
      m.alpha[s.index] = AlphaStored(static_cast<float>(m.alpha[m.program].value));
      m.beta[s.index] = AlphaStored(static_cast<float>(m.beta[m.program].value));
      break;
    case Kind::LoadChunk: {
      const SavedChunk& c = chunks[size_t(s.index)];
      if (c.preset) {
        m.level[m.program] = LevelThroughChunk(c.model.level[c.model.program]);
        m.alpha[m.program] = AlphaStored(static_cast<float>(c.model.alpha[c.model.program].value));
        m.beta[m.program] = AlphaStored(static_cast<float>(c.model.beta[c.model.program].value));
      } else {
        for (int p = 0; p < kPrograms; ++p) {
          m.level[p] = LevelThroughChunk(c.model.level[p]);
          m.alpha[p] = AlphaStored(static_cast<float>(c.model.alpha[p].value));
          m.beta[p] = AlphaStored(static_cast<float>(c.model.beta[p].value));
        }
      }
      break;
    }
    case Kind::Restart: m.carried.clear(); break;
    case Kind::Process: {
      // A call of no samples is no call: its events wait for the next one
      // (at its start), before that one's own.
      std::vector<TimedMessage> midi = m.carried;
      midi.insert(midi.end(), s.midi.begin(), s.midi.end());
      if (s.frames <= 0) {
        for (TimedMessage& msg : midi) msg.delta = 0;
        m.carried = midi;
        break;
      }
      m.carried.clear();
      std::stable_sort(midi.begin(), midi.end(),
                       [](const TimedMessage& a, const TimedMessage& b) { return a.delta < b.delta; });
      // In the order of their samples; at one sample the program changes
      // first, then the other messages in the order given.
      for (size_t from = 0; from < midi.size();) {
        size_t to = from;
        while (to < midi.size() && midi[to].delta == midi[from].delta) ++to;
        for (size_t i = from; i < to; ++i)
          if ((midi[i].bytes[0] & 0xF0) == 0xC0 && midi[i].bytes[1] < kPrograms) m.program = midi[i].bytes[1];
        for (size_t i = from; i < to; ++i) TakeController(m, midi[i]);
        from = to;
      }
      break;
    }
    default: break;
  }
}

// Where the plug-in and the model part; empty when they agree.
struct Mismatch {
  std::string what;
  explicit operator bool() const { return !what.empty(); }
};

inline Mismatch Compare(Driver& d, const Model& m, bool offThread, bool settled, float left, float right) {
  std::ostringstream s;
  for (int which = 0; which < kValues; ++which) {
    const Cell& cell = m.Values(which)[m.program];
    const float want = cell.position;
    const float got = offThread ? d.ReadOffThread(which) : d.Read(which);
    if (std::fabs(got - want) > Tolerance(cell))
      s << kNames[which] << " reads " << got << ", the model " << want << " (program " << m.program << "); ";
  }
  if (settled) {
    const float wantL = 0.05f * static_cast<float>(m.level[m.program].value);
    const float wantR = 0.05f * static_cast<float>(m.alpha[m.program].value);
    const float slack = 0.05f * static_cast<float>(m.level[m.program].textStep);
    if (std::fabs(left - wantL) > 2e-4f + slack) s << "left plays " << left << ", the model " << wantL << "; ";
    if (std::fabs(right - wantR) > 2e-4f) s << "right plays " << right << ", the model " << wantR << "; ";
  }
  return Mismatch{s.str()};
}

// Every program of the last bank, loaded into a fresh plug-in, against
// the model's table as a chunk keeps it.
inline Mismatch CompareBank(const std::vector<uint8_t>& project, Driver& d, const Model& m) {
  void* data = nullptr;
  const VstIntPtr size = d.Plugin().Dispatch(effGetChunk, 0, 0, &data);
  if (size <= 0 || !data) return Mismatch{"no bank chunk"};
  std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  DocPlugin fresh(project);
  Driver::Prepare(fresh, false);
  fresh.Resume(48000.0f, 1024);
  fresh.Dispatch(effSetChunk, 0, VstIntPtr(bank.size()), bank.data());
  std::ostringstream s;
  for (int p = 0; p < kPrograms; ++p) {
    fresh.Dispatch(effSetProgram, 0, p);
    const Cell cells[kValues] = {LevelThroughChunk(m.level[p]), AlphaStored(static_cast<float>(m.alpha[p].value)),
                                 AlphaStored(static_cast<float>(m.beta[p].value))};
    for (int which = 0; which < kValues; ++which) {
      const float want = cells[which].position;
      const float got = fresh.effect->getParameter(fresh.effect, d.Index(which));
      if (std::fabs(got - want) > Tolerance(cells[which]))
        s << "saved program " << p << ": " << kNames[which] << " " << got << ", the model " << want << "; ";
    }
  }
  return Mismatch{s.str()};
}

// The choices a run makes.
class Chooser {
public:
  virtual ~Chooser() = default;
  // An integer in lo..hi; false from More once the choices run out.
  virtual int Int(int lo, int hi) = 0;
  virtual bool More() { return true; }
};

class SeededChooser : public Chooser {
public:
  explicit SeededChooser(uint32_t seed) : m_rng(seed) {}
  int Int(int lo, int hi) override { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

private:
  std::mt19937 m_rng;
};

// A random step. Chunks are loaded only once taken.
inline Step RandomStep(Chooser& c, const Driver& d, size_t chunks) {
  Step s;
  const int pick = c.Int(0, 99);
  if (pick < 12) {
    s.kind = Kind::Parameter;
  } else if (pick < 24) {
    s.kind = Kind::ParameterOffThread;
  } else if (pick < 32) {
    s.kind = Kind::Program;
  } else if (pick < 35) {
    s.kind = Kind::Copy;
  } else if (pick < 40) {
    s.kind = Kind::TakeChunk;
  } else if (pick < 45 && chunks > 0) {
    s.kind = Kind::LoadChunk;
  } else if (pick < 48) {
    s.kind = Kind::Restart;
  } else if (pick < 52) {
    s.kind = Kind::Idle;
  } else {
    s.kind = Kind::Process;
  }
  switch (s.kind) {
    case Kind::Parameter:
    case Kind::ParameterOffThread:
      s.index = c.Int(0, kValues - 1);
      // Now and then exactly a program's stored position or an end.
      s.value = c.Int(0, 9) == 0 ? static_cast<float>(c.Int(0, 5)) * 0.2f : static_cast<float>(c.Int(0, 10000)) / 1e4f;
      break;
    case Kind::Program:
    case Kind::Copy: s.index = c.Int(0, kPrograms - 1); break;
    case Kind::TakeChunk: s.preset = c.Int(0, 2) == 0; break;
    case Kind::LoadChunk: s.index = c.Int(0, static_cast<int>(chunks) - 1); break;
    case Kind::Restart:
      if (c.Int(0, 2) == 0) {
        const float rates[] = {44100.0f, 48000.0f, 96000.0f};
        const int blocks[] = {64, 256, 1024, 4096};
        s.rate = rates[c.Int(0, 2)];
        s.block = blocks[c.Int(0, 3)];
      }
      break;
    case Kind::Process: {
      if (c.Int(0, 9) == 0) {
        s.settle = true;
        s.frames = 6144;
        break;
      }
      const int lengths[] = {0, 1, 37, 127, 128, 129, 500, 1024, 4096};
      s.frames = c.Int(0, 3) == 0 ? c.Int(0, std::min(4096, d.Block())) : std::min(lengths[c.Int(0, 8)], d.Block());
      const int events = s.frames > 0 ? c.Int(0, 6) : c.Int(0, 1);
      for (int i = 0; i < events; ++i) {
        TimedMessage m{};
        m.delta = s.frames > 0 ? c.Int(0, s.frames - 1) : 0;
        // Near an earlier event now and then: the same engine block.
        if (i > 0 && c.Int(0, 2) == 0)
          m.delta = std::clamp(s.midi.back().delta + c.Int(0, 12), 0, std::max(0, s.frames - 1));
        const uint8_t channel = static_cast<uint8_t>(c.Int(0, 2));
        const uint8_t cc = uint8_t(0xB0 | channel);
        switch (c.Int(0, 15)) {
          case 0:
          case 1: m = {m.delta, {uint8_t(0xC0 | channel), uint8_t(c.Int(0, kPrograms - 1)), 0}}; break;
          case 2:
          case 3:
          case 4: m = {m.delta, {cc, kLevelCc, uint8_t(c.Int(0, 127))}}; break;
          case 5:
          case 6: m = {m.delta, {cc, kAlphaCc, uint8_t(c.Int(0, 127))}}; break;
          case 7: m = {m.delta, {cc, uint8_t(kLevelCc + 32), uint8_t(c.Int(0, 127))}}; break;  // LSB
          case 8: m = {m.delta, {cc, uint8_t(kAlphaCc + 32), uint8_t(c.Int(0, 127))}}; break;
          case 9: {
            // Selects NRPN 300 (MSB 2, LSB 44) or another, or an RPN.
            const int number = c.Int(0, 2) ? kBetaNrpn : c.Int(0, 16383);
            const bool rpn = c.Int(0, 5) == 0;
            const bool lsb = c.Int(0, 1) != 0;
            const uint8_t byte = uint8_t(lsb ? number & 0x7F : number >> 7);
            m = {m.delta, {cc, uint8_t(rpn ? (lsb ? 100 : 101) : (lsb ? 98 : 99)), byte}};
            break;
          }
          case 10:
          case 11: m = {m.delta, {cc, uint8_t(c.Int(0, 1) ? 6 : 38), uint8_t(c.Int(0, 127))}}; break;  // data entry
          case 12: m = {m.delta, {uint8_t(0x90 | channel), uint8_t(c.Int(30, 90)), uint8_t(c.Int(1, 127))}}; break;
          case 13: m = {m.delta, {uint8_t(0x80 | channel), uint8_t(c.Int(30, 90)), 0}}; break;
          default: m = {m.delta, {uint8_t(0xE0 | channel), uint8_t(c.Int(0, 127)), uint8_t(c.Int(0, 127))}}; break;
        }
        s.midi.push_back(m);
      }
      std::stable_sort(s.midi.begin(), s.midi.end(),
                       [](const TimedMessage& a, const TimedMessage& b) { return a.delta < b.delta; });
      break;
    }
    default: break;
  }
  return s;
}

// Runs steps on the plug-in and the model, comparing after each; the first
// mismatch comes back with the steps that led to it.
class ModelRun {
public:
  ModelRun() : m_project(Project()), m_driver(m_project) {}

  Mismatch Do(const Step& s) {
    float left = 0.0f, right = 0.0f;
    m_driver.Do(s, m_chunks, m_model, &left, &right);
    Apply(m_model, s, m_chunks);
    m_log.push_back(s.Describe());
    const bool offThread = (m_log.size() % 5) == 0;
    Mismatch miss = Compare(m_driver, m_model, offThread, s.kind == Kind::Process && s.settle, left, right);
    if (miss) miss.what += "\nafter:\n" + History();
    return miss;
  }

  Mismatch Random(Chooser& c, int steps) {
    for (int i = 0; i < steps && c.More(); ++i)
      if (Mismatch miss = Do(RandomStep(c, m_driver, m_chunks.size()))) return miss;
    return Finish();
  }

  // The last bank, loaded into a fresh plug-in.
  Mismatch Finish() {
    Mismatch miss = CompareBank(m_project, m_driver, m_model);
    if (miss) miss.what += "\nafter:\n" + History();
    return miss;
  }

  Driver& Plugin() { return m_driver; }
  const Model& State() const { return m_model; }

private:
  std::string History() const {
    std::string h;
    const size_t from = m_log.size() > 40 ? m_log.size() - 40 : 0;
    for (size_t i = from; i < m_log.size(); ++i) h += "  " + std::to_string(i) + ": " + m_log[i] + "\n";
    return h;
  }

  std::vector<uint8_t> m_project;
  Driver m_driver;
  Model m_model;
  std::vector<SavedChunk> m_chunks;
  std::vector<std::string> m_log;
};

}  // namespace tw::test::timeline
