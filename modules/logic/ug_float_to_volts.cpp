/*
 * Serves voltages that change only when a value arrives. The converter passes each new value to
 * m_output, which writes the samples, and goes back to sleep once m_output has nothing left to do.
 * Open attaches m_output to its plug.
 */
#include "modules/logic/ug_float_to_volts.h"

void ug_fixed_values::ListPlugs(std::vector<InterfaceObject>& list) {
  // Renamable, duplicates itself when wired, value set by the user.
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Spare Value", "0", 4 | IO_SPARE | 32 | IO_NO_DSP_PLUG,
                                        "Pre-Set Voltage"));
}

int ug_fixed_values::Open() {
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}

void ug_float_to_volts::AssignPlugVariable(int pin, UPlug* plug) {
  if (pin == PN_SMOOTHING) plug->io_variable = &m_smoothing;
  if (pin == PN_FLOAT_IN) plug->io_variable = &m_float_in;
}

int ug_float_to_volts::Open() {
  ug_base::Open();
  if (GetPlugCount() > PN_VOLTS_OUT) m_output.SetPlug(plugs[PN_VOLTS_OUT]);
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}

void ug_float_to_volts::Resume() {
  ug_base::Resume();
  m_output.OnResume();
}

void ug_float_to_volts::OnPlugStateChange(uint32_t time, connector* c, state_type /*s*/) {
  // Only Float In starts a change; a new Smoothing setting waits in m_smoothing for the next
  // value.
  if (!c || GetPlugCount() <= PN_VOLTS_OUT || c->destination != plugs[PN_FLOAT_IN]) return;
  int ramp = 0;
  // A value arriving at clock 0 is set without a ramp, whatever the smoothing.
  if (time != 0) {
    if (m_smoothing == 1) ramp = 4;
    // At 44100 Hz this is 1378 samples.
    if (m_smoothing == 2) ramp = static_cast<int>(EngineSampleRate()) / 32;
  }
  m_output.SetValueRamped(time, m_float_in * 0.1f, ramp);
  SET_PROCESS_FUNC(&ug_float_to_volts::ProcessOutput);
}

void ug_float_to_volts::ProcessOutput(int offset, int count) {
  bool canSleep = true;
  m_output.Process(offset, count, canSleep);
  if (canSleep) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
