// RM_BooleanOr: logical OR of any number of bool inputs, computed by the GUI
// part on the GUI thread. Every pin is a GUI pin, so the values live in the
// host's document object; the DSP part does no signal work and sleeps.
#pragma once

#include "tw_sdk/TWGuiModule_base.h"
#include "tw_sdk/TWModule_base2.h"

class BooleanOrDsp : public TWModule_base2 {
public:
  BooleanOrDsp(TWHostCallback host, void* hostHandle) : TWModule_base2(host, hostHandle) {}

  void Open() override;
  bool GetPinProperties(int index, TWPinProperties* properties) override;

  // Processing function: asks the host to sleep each time it runs.
  void SleepProcess(int offset, int count);

private:
  bool m_output = false;
  bool m_input = false;
};

class BooleanOrGui : public TWGuiModule_base {
public:
  BooleanOrGui(TWHostCallback host, void* hostHandle) : TWGuiModule_base(host, hostHandle) {}

  void Open(bool loaded) override;
  void OnPinChanged(TWGuiPin* pin) override;
  void OnDspNotify(int id, int size, const void* data) override;

private:
  // Output (pin 0) := 1 when any connected input reads exactly 1. The last
  // pin is the spare input the host keeps free and is not read.
  void Recompute();
};
