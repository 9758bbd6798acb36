/*
 * Switches a one-input module between steady computing and sleep as its input state changes, with
 * the actual signal work left to the subclass's SubProcess.
 */
#include "engine/modules/ug_generic_1_1.h"

void ug_generic_1_1::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal in", "0", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", "", 0));
}

int ug_generic_1_1::Open() {
  SET_PROCESS_FUNC(&ug_generic_1_1::CallSubProcess);
  return ug_base::Open();
}

void ug_generic_1_1::OnPlugStateChange(uint32_t time, connector* /*c*/, state_type s) {
  Wake();
  if (plugs.size() > 1) plugs[1]->TransmitState(time, s);
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_generic_1_1::CallSubProcess);
  } else {
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_generic_1_1::ProcessStaticThenSleep);
  }
}

void ug_generic_1_1::ProcessStaticThenSleep(int offset, int count) {
  SubProcess(offset, count);
  // Counted after computing, so the piece that uses up the hold is still written: a hold of 96
  // with pieces of 64 and 32 ends at 0.
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
