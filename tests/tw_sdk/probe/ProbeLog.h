// What the probe add-ons saw, in order. Each probe library exports
// twProbeLog() returning its log; the tests read it after driving the probe.
#pragma once

#include <cstdint>

enum ProbeKind : int32_t {
  kProbeDispatch = 'D',     // a = opcode, b = index, c = value
  kProbeProcess = 'P',      // a = offset, b = count, c = clock
  kProbeState = 'S',        // a = pin, b = state, c = the pin's value after the update
  kProbeMidi = 'M',         // a = time, b = message, c = MIDI input
  kProbeGui = 'G',          // a = id, b = size, c = first byte
  kProbeTimed = 'T',        // a = clock
  kProbeRun = 'R',          // a = clock
  kProbeGuiDispatch = 'g',  // a = opcode, b = index, c = value
  kProbeGuiOpen = 'o',      // a = loaded
  kProbeMouse = 'm',        // a = flags, b = x, c = y
  kProbeDspNotify = 'n',    // a = id, b = size, c = first byte
  kProbePinChanged = 'p',   // a = pin, b = its int value, c = its text length
};

struct ProbeEntry {
  int32_t kind;
  int32_t a, b, c;
};

struct ProbeLog {
  static constexpr int kCapacity = 4096;
  int32_t count;
  ProbeEntry entries[kCapacity];

  void Add(int32_t kind, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
    if (count < kCapacity) entries[count++] = ProbeEntry{kind, a, b, c};
  }
};

using ProbeLogFunction = ProbeLog* (*)();

// Pins of both probes.
enum ProbePin { kProbeIn, kProbeOut, kProbeGate, kProbeLevel, kProbeMidiIn, kProbeName, kProbeRep };
