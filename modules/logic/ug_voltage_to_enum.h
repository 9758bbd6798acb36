// "Voltage To List": a voltage (0 to 10 V over the list) selects an entry
// of the list that "List Out" is wired to. The selection moves only when
// the input leaves a window a third of an entry wider than the entry on
// each side, so a noisy voltage near a border does not flicker. Static
// inputs are evaluated at their event, running ones per sample. Audio
// thread (Open: build thread).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph/ug_base.h"

class ug_voltage_to_enum : public ug_base {
public:
  ug_voltage_to_enum() { SET_PROCESS_FUNC(&ug_voltage_to_enum::ProcessInput); }
  ug_base* Create() override { return new ug_voltage_to_enum; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Takes the entry values of an enum-list text. Build thread.
  void SetEntries(const std::string& enumList);
  // The window of entry i; with no entries there is none (nothing is
  // ever selected).
  void SetWindow(int i);
  void Select(uint32_t time, float x);
  void ProcessInput(int offset, int count);

  float* m_in = nullptr;
  float m_low = -1.0e8f;
  float m_high = 1.0e8f;
  int16_t m_output = 0;
  std::vector<int16_t> m_entries;
};
