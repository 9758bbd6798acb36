// Modules of the engine benchmarks, over the graph the engine tests build
// (tests/engine/GraphFixture.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_generic_1_1.h"
#include "tests/engine/GraphFixture.h"

namespace bench {

using tw::test::Keys;
using tw::test::Sink;

// A one-pole smoother: a little real work per sample.
class Smooth : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new Smooth; }
  void SubProcess(int offset, int count) override {
    float s = state;
    for (int i = 0; i < count; ++i) {
      s += 0.05f * (m_in[offset + i] - s);
      m_out[offset + i] = s;
    }
    state = s;
  }
  float state = 0.0f;
};

// A constant source: static output.
class Constant : public ug_base {
public:
  Constant() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }
  ug_base* Create() override { return new Constant; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  float* out = nullptr;
};

// A running source.
class Noise : public ug_base {
public:
  Noise() { SET_PROCESS_FUNC(&Noise::Run); }
  ug_base* Create() override { return new Noise; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    int r = ug_base::Open();
    GetPlug(0)->TransmitState(m_clock, ST_RUN);
    return r;
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      out[pos + i] = float(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
  }
  float* out = nullptr;
  uint32_t seed = 1;
};

// The graph of the engine tests (tests/engine/GraphFixture.h) at 48 kHz.
struct Engine : tw::test::BasicGraph<tw::test::NullApp> {
  explicit Engine(int hostBlock) : BasicGraph(hostBlock, 48000.0f) {}
};

}  // namespace bench
