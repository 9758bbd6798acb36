// Sleeper: passes its audio input to its output and puts itself (and, by its
// static output, what it feeds) to sleep while "Wake" is a constant zero.
#pragma once

#include "tw_sdk/TWModule_base2.h"

class Sleeper : public TWModule_base2 {
public:
  Sleeper(TWHostCallback host, void* hostHandle) : TWModule_base2(host, hostHandle) {}

  void Open() override;
  bool GetPinProperties(int index, TWPinProperties* properties) override;
  void OnPlugStateChange(TWPin2* pin) override;

  // Processing functions (audio thread).
  void Pass(int offset, int count);
  void Countdown(int offset, int count);

private:
  enum { kInput, kWake, kOutput };

  float* m_input = nullptr;
  float* m_wake = nullptr;
  float* m_output = nullptr;
  int m_countdown = 0;
};
