/*
 * Draws a new random level on a trigger event and plays it through m_output. Open binds that
 * output to its plug and seeds the generator; each accepted trigger advances the generator, sets
 * the value and starts ProcessOutput, which runs until the output can rest.
 */
#include "modules/logic/ug_random.h"

#include <chrono>
#include <cstdint>

#include "platform/win/Random.h"

void ug_random::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_trigger, DR_IN, DT_BOOL, "Trigger in", "1", "", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Output", "", 0));
}

uint32_t ug_random::MakeSeed() const {
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  uint64_t x = now ^ (self * 0x9E3779B97F4A7C15ull);
  // Folding the high bits down lets them count in the 32 bits that the cast keeps.
  x ^= x >> 29;
  return static_cast<uint32_t>(x ^ (x >> 32));
}

int ug_random::Open() {
  ug_base::Open();
  if (plugs.size() >= 2) m_output.SetPlug(plugs[1]);
  m_rand_state = MakeSeed();
  return 0;
}

void ug_random::Resume() {
  ug_base::Resume();
  m_output.OnResume();
}

void ug_random::OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type /*s*/) {
  if (!m_trigger) return;
  // A draw of 16384 becomes about 0.5, or 5 V.
  const float v = static_cast<float>(platform::RandStep(m_rand_state)) * 3.0518509e-05f;
  m_output.SetValueRamped(m_clock, v, 1);
  SET_PROCESS_FUNC(&ug_random::ProcessOutput);
}

void ug_random::ProcessOutput(int offset, int count) {
  bool canSleep = true;
  m_output.Process(offset, count, canSleep);
  if (canSleep) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
