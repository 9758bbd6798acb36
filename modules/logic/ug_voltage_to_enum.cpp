/*
 * Turns a voltage into one of a list's values with hysteresis. Open loads the values and sets the
 * first window; OnPlugStateChange evaluates a static input once or starts ProcessInput, which
 * calls Select only for samples outside the window.
 */
#include "modules/logic/ug_voltage_to_enum.h"

#include <cmath>

#include "engine/graph/DocumentLink.h"
#include "base/it_enum_list.h"

namespace {
constexpr float kThird = 0.33333334f;
constexpr int kListOut = 1;
}  // namespace

void ug_voltage_to_enum::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal in", "0", IO_NO_POLYPHONY, "Input signal"));
  list.push_back(InterfaceObject::Var(&m_output, DR_OUT, DT_LIST, "List Out", "0"));
}

void ug_voltage_to_enum::SetEntries(const std::string& enumList) {
  m_entries.clear();
  it_enum_list it{CString(enumList)};
  for (it.First(); !it.IsDone(); it.Next()) {
    m_entries.push_back(static_cast<int16_t>(it.CurrentItem()->value));
    if (m_entries.size() >= 32768) break;  // more than a list plug can select
  }
}

int ug_voltage_to_enum::Open() {
  ug_base::Open();
  if (m_document) SetEntries(m_document->GetPinEnumList(kListOut));
  SetWindow(0);
  return 0;
}

// With 4 entries s is 0.25, so entry 1 gets about 0.167 to 0.583. The first and last windows are
// open-ended, so input beyond the list's range does not keep calling Select.
void ug_voltage_to_enum::SetWindow(int i) {
  const int n = static_cast<int>(m_entries.size());
  if (n == 0) {
    m_low = -1.0e8f;
    m_high = 1.0e8f;
    return;
  }
  const float s = 1.0f / float(n);
  m_low = i == 0 ? -1.0e8f : s * float(i) - s * kThird;
  m_high = i >= n - 1 ? 1.0e8f : s * kThird + s * float(i + 1);
}

void ug_voltage_to_enum::Select(uint32_t time, float x) {
  const int n = static_cast<int>(m_entries.size());
  // NaN would pass both range tests below and reach the integer cast.
  if (n == 0 || std::isnan(x)) return;
  // Rounds to the nearest of n entries spread over 0 to 1: with 4 entries, x = 0.6 gives floor(1.8
  // + 0.5) = 2. Limiting the double first keeps a huge x from overflowing the cast.
  const double pos = std::floor(double(n - 1) * x + 0.5);
  const int i = pos < 0.0 ? 0 : (pos > double(n - 1) ? n - 1 : static_cast<int>(pos));
  const int16_t v = m_entries[static_cast<size_t>(i)];
  // Entries are compared by value, so moving to a duplicate value sends no event and leaves the
  // window where it was.
  if (v == m_output) return;
  m_output = v;
  if (GetPlugCount() > kListOut) plugs[kListOut]->TransmitState(time, ST_STATIC);
  SetWindow(i);
}

void ug_voltage_to_enum::ProcessInput(int offset, int count) {
  if (!m_in) return;
  for (int i = offset; i < offset + count; ++i) {
    const float x = m_in[i];
    if (x < m_low || x > m_high) Select(m_clock + static_cast<uint32_t>(i - offset), x);
  }
}

void ug_voltage_to_enum::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (plugs.empty() || !c || c->destination != plugs[0]) return;
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_voltage_to_enum::ProcessInput);
  } else {
    Select(time, plugs[0]->GetCurrentValue());
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}
