// Rendering a project through the plug-in entry the way different hosts cut
// their audio: a fixed block size told with effSetBlockSize and process
// calls of other lengths, MIDI given before every call or once per host
// cycle (with events lying beyond the first call of a split cycle).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CControl.h"
#include "tests/kit/MidiFileWriter.h"
#include "tests/tw_vst/DocPluginFixture.h"

namespace tw::test {

struct TimedMidi {
  int64_t sample;
  uint8_t bytes[3];
};

// The channel messages of a one-track file at a constant tempo, in samples.
inline std::vector<TimedMidi> SamplesOf(const kit::MidiFile& file, int ticksPerQuarter, double bpm, double rate,
                                        size_t track = 0) {
  std::vector<TimedMidi> list;
  auto& t = const_cast<kit::MidiFile&>(file).Track(track);
  for (const auto& e : t.Events()) {
    if (e.bytes.empty() || e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0) continue;
    TimedMidi m{};
    m.sample = static_cast<int64_t>(std::llround(double(e.tick) * 60.0 / (bpm * ticksPerQuarter) * rate));
    for (size_t i = 0; i < 3 && i < e.bytes.size(); ++i) m.bytes[i] = e.bytes[i];
    list.push_back(m);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
  return list;
}

// How a host feeds the plug-in.
struct HostCut {
  std::string name;
  int blockSize;                    // told with effSetBlockSize: the host's cycle
  std::vector<int> calls;           // one cycle cut into process calls (empty: one call a cycle)
  bool eventsOncePerCycle = false;  // MIDI for the whole cycle before its first call
  int eventsAhead = 0;              // per call: also the events this many samples past its end
  bool cutAtEvents = false;         // each cycle also cut at every MIDI event's sample (given per call)
  std::vector<int64_t> cutsAt;      // and also cut at these samples (a host cutting once, somewhere)
};

// The samples where a cycle [from, from + length) is cut into calls: at
// every given cut and every event inside it when asked.
inline std::vector<int> CutCalls(const HostCut& cut, const std::vector<TimedMidi>& midi, int64_t from, int length) {
  std::vector<int> calls = cut.calls.empty() ? std::vector<int>{cut.blockSize} : cut.calls;
  if (!cut.cutAtEvents) return calls;
  std::vector<int64_t> at;
  int64_t p = from;
  for (int c : calls)
    if ((p += c) < from + length) at.push_back(p);
  for (const TimedMidi& m : midi)
    if (m.sample > from && m.sample < from + length) at.push_back(m.sample);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  std::vector<int> out;
  int64_t last = from;
  for (int64_t a : at) {
    out.push_back(static_cast<int>(a - last));
    last = a;
  }
  out.push_back(static_cast<int>(from + length - last));
  return out;
}

// The same, each call also cut at the further cuts inside it.
inline std::vector<int> CallsOfCycle(const HostCut& cut, const std::vector<TimedMidi>& midi, int64_t from, int length) {
  std::vector<int> calls = CutCalls(cut, midi, from, length);
  if (cut.cutsAt.empty()) return calls;
  std::vector<int> out;
  int64_t p = from;
  for (int c : calls) {
    int64_t last = p;
    for (int64_t at : cut.cutsAt)
      if (at > last && at < p + c) {
        out.push_back(static_cast<int>(at - last));
        last = at;
      }
    out.push_back(static_cast<int>(p + c - last));
    p += c;
  }
  return out;
}

// Gives the panel control of the top container titled `title` the MIDI
// controller `controller` (when not -2), then the NRPN/RPN number `nrpn`
// (when not -1), through the document, as the editor does while the
// plug-in plays.
inline void GiveController(DocPlugin& p, const std::string& title, int controller, int nrpn = -1) {
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* control = dynamic_cast<CControl*>(child); control && control->GetName().str() == title) {
      if (controller != -2) control->SetMidiControllerId(controller);
      if (nrpn != -1) control->SetMidiNrpn(nrpn);
    }
}

// What a host (or its user) does before a process call: sets a program,
// moves a parameter (normalized value), gives the panel control "Level"
// a MIDI controller (index; -2 leaves it) and an NRPN/RPN number, stops
// and starts the plug-in, or makes an idle call.
struct HostAction {
  int64_t sample;  // before the call that starts here
  bool program;    // effSetProgram, else setParameter
  int index;
  float value = 0.0f;
  bool controller = false;  // GiveController "Level" index, nrpn, not a parameter
  bool resume = false;      // effMainsChanged 0, then 1, not a parameter
  int nrpn = -1;            // with controller: the NRPN/RPN number given after it
  bool idle = false;        // effIdle, not a parameter
};

// The beforeCall of RenderCut that carries out the actions.
inline std::function<void(DocPlugin&, int64_t)> Acting(const std::vector<HostAction>& actions) {
  if (actions.empty()) return nullptr;
  return [actions](DocPlugin& p, int64_t pos) {
    for (const HostAction& a : actions) {
      if (a.sample != pos) continue;
      if (a.program)
        p.Dispatch(effSetProgram, 0, a.index);
      else if (a.controller)
        GiveController(p, "Level", a.index, a.nrpn);
      else if (a.resume) {
        p.Dispatch(effMainsChanged, 0, 0);
        p.Dispatch(effMainsChanged, 0, 1);
      } else if (a.idle)
        p.Dispatch(effIdle);
      else if (a.index < p.effect->numParams)
        p.effect->setParameter(p.effect, a.index, a.value);
    }
  };
}

struct Rendered {
  std::vector<float> left, right;
};

// beforeCall, when given, runs before each process call with the sample
// the call starts at (a host moving a parameter there).
inline Rendered RenderCut(const std::vector<uint8_t>& project, const std::vector<TimedMidi>& midi, int frames,
                          const HostCut& cut, float rate = 48000.0f, int program = -1,
                          const std::function<void(DocPlugin&, int64_t)>& beforeCall = nullptr) {
  // Hosted plug-ins may draw from the C library's generator (Kars's noise
  // bursts): every render starts it from one seed.
  std::srand(1);
  DocPlugin p(project);
  if (program >= 0) p.Dispatch(effSetProgram, 0, program);
  p.Resume(rate, cut.blockSize);
  Rendered r;
  r.left.assign(size_t(frames), 0.0f);
  r.right.assign(size_t(frames), 0.0f);
  platform::vst2::VstEventBlock events(4096, 1 << 16);
  size_t next = 0;  // next MIDI event to give
  float* noInputs[2] = {nullptr, nullptr};
  auto give = [&](int64_t from, int64_t to) {
    events.clear();
    while (next < midi.size() && midi[next].sample < to) {
      const TimedMidi& m = midi[next++];
      events.addMidi(static_cast<int32_t>(std::max<int64_t>(0, m.sample - from)), m.bytes[0], m.bytes[1], m.bytes[2]);
    }
    if (!events.empty()) p.Dispatch(effProcessEvents, 0, 0, events.events());
  };
  int64_t pos = 0;
  while (pos < frames) {
    if (cut.eventsOncePerCycle) give(pos, pos + cut.blockSize);
    for (int c : CallsOfCycle(cut, midi, pos, cut.blockSize)) {
      if (pos >= frames) break;
      const int n = static_cast<int>(std::min<int64_t>(c, frames - pos));
      // What the host does before a call comes before the call's events (a
      // stop and start drops the events given before it).
      if (beforeCall) beforeCall(p, pos);
      if (!cut.eventsOncePerCycle) give(pos, pos + n + cut.eventsAhead);
      float* outs[2] = {&r.left[size_t(pos)], &r.right[size_t(pos)]};
      p.effect->processReplacing(p.effect, noInputs, outs, n);
      pos += n;
    }
  }
  return r;
}

struct Difference {
  float maxAbs = 0.0f;
  int64_t first = -1;  // first differing sample, -1 when equal
  double correlation = 1.0;
};

inline Difference Compare(const std::vector<float>& a, const std::vector<float>& b) {
  Difference d;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const float e = std::fabs(a[i] - b[i]);
    if (e > 0 && d.first < 0) d.first = int64_t(i);
    d.maxAbs = std::max(d.maxAbs, e);
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  if (aa > 0 && bb > 0) d.correlation = ab / std::sqrt(aa * bb);
  return d;
}

// The loudness in windows of `window` samples.
inline std::vector<double> Rms(const std::vector<float>& x, size_t window) {
  std::vector<double> r;
  for (size_t i = 0; i + window <= x.size(); i += window) {
    double e = 0;
    for (size_t j = i; j < i + window; ++j) e += double(x[j]) * x[j];
    r.push_back(std::sqrt(e / double(window)));
  }
  return r;
}

inline int64_t FirstSound(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) return int64_t(i);
  return -1;
}

}  // namespace tw::test
