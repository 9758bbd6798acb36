#include "engine/modules/ug_patch_sel.h"

#include "engine/graph/ug_container.h"

void ug_patch_sel::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_midi_device::ListPlugs(list);
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0,
                                      "Transmits MIDI Program change messages"));
}

void ug_patch_sel::HandleNotification(int code, int value) {
  if (code == 5)
    SendProgramChange();
  else
    ug_base::HandleNotification(code, value);
}

void ug_patch_sel::OnMidiData(uint32_t /*time*/, int32_t message) {
  if ((message & 0xF0) != 0xC0) return;
  const uint16_t program = static_cast<uint16_t>((message >> 8) & 0x7F);
  if (program == GetProgramField()) return;
  SetProgramField(program);
  SendProgramChange();
  RequestGuiRefresh();
}

void ug_patch_sel::SendProgramChange() {
  if (!IsOpen()) return;
  const int channel = m_midi_in.channel < 0 ? 0 : m_midi_in.channel;
  const int program = GetProgramField();
  m_midi_out.Send(m_clock, 0xC0 + channel + program * 256);
  if (m_midi_out.plug) m_midi_out.plug->TransmitState(m_clock, ST_STATIC);
  if (parent_container)
    parent_container->SendProgramChange(patch_control_container ? patch_control_container : parent_container, program);
}
