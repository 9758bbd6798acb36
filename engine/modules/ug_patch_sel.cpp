#include "engine/modules/ug_patch_sel.h"

#include "engine/graph/DocumentLink.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/WriteTimeline.h"
#include "engine/graph/ug_container.h"

ug_patch_sel::~ug_patch_sel() { Withdraw(); }

void ug_patch_sel::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_midi_device::ListPlugs(list);
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0,
                                      "Transmits MIDI Program change messages"));
}

int ug_patch_sel::Open() {
  const int r = ug_midi_device::Open();
  // Fed straight by the host's MIDI: its program changes are known before
  // the block runs.
  UPlug* in = m_midi_in.plug;
  ug_base* source =
      in && !in->connections.empty() && in->connections.front()->source ? in->connections.front()->source->UG : nullptr;
  m_host_fed = dynamic_cast<tw::IHostMidiTap*>(source) != nullptr;
  // A tap in any case: a program the document selects is followed as each
  // call starts (OnCallStart).
  if (m_audio_master && m_audio_master->AddHostMidiTap(this)) m_tap_master = m_audio_master;
  // The cell is the document's, which outlives the engine: found once here,
  // off the audio thread.
  m_program_cell = m_document ? m_document->GetProgramCell() : nullptr;
  if (m_program_cell) m_followed = m_program_cell->Document().Read().ticket;  // the program the graph was built in
  return r;
}

void ug_patch_sel::OnCallStart() {
  // A program the host or the editor selected before this call plays from
  // its first sample, whether or not the document's notice has come yet.
  if (tw::TimedCell* cell = m_program_cell)
    if (cell->Document().Read().ticket > m_followed) FollowDocument(*cell);
}

void ug_patch_sel::FollowDocument(tw::TimedCell& cell) {
  const tw::TimedHalf::Value selected = cell.Document().Read();
  if (selected.ticket <= m_followed) return;  // followed already
  m_followed = selected.ticket;
  const int program = tw::BitsInt(selected.bits);
  if (program < 0 || program > 127) return;
  SetProgramField(static_cast<uint16_t>(program));
  if (!IsOpen()) return;
  SendMidiOut(program);
  Distribute(program, selected.ticket, nullptr);
}

void ug_patch_sel::Withdraw() {
  if (m_tap_master) m_tap_master->RemoveHostMidiTap(this);
  m_tap_master = nullptr;
}

void ug_patch_sel::Close() {
  Withdraw();
  ug_midi_device::Close();
}

void ug_patch_sel::HandleNotification(int code, int value) {
  if (code != 5) {
    ug_base::HandleNotification(code, value);
    return;
  }
  // The document selected a program: the program in its half of the cell,
  // with that selection's ticket (unless a call's start took it already).
  tw::TimedCell* cell = m_program_cell;
  if (cell)
    FollowDocument(*cell);
  else
    SendProgramChange();
}

void ug_patch_sel::OnHostMidi(uint32_t time, int32_t message) {
  if (!m_host_fed || (message & 0xF0) != 0xC0 || !m_midi_in.Accepts(message) || !IsOpen()) return;
  const int program = (message >> 8) & 0x7F;
  tw::TimedCell* cell = m_program_cell;
  if (cell && tw::BitsInt(cell->Read().bits) == program) return;  // in force already
  const uint64_t ticket = tw::TakeTicket();
  if (cell) cell->Engine().Write({ticket, tw::IntBits(program), 0.0f});
  Distribute(program, ticket, &time);
}

void ug_patch_sel::OnMidiData(uint32_t /*time*/, int32_t message) {
  if ((message & 0xF0) != 0xC0) return;
  const uint16_t program = static_cast<uint16_t>((message >> 8) & 0x7F);
  if (program == GetProgramField()) return;
  SetProgramField(program);
  if (m_host_fed && m_tap_master) {
    // The modules took it at its sample already (OnHostMidi).
    if (IsOpen()) SendMidiOut(program);
  } else {
    const uint64_t ticket = tw::TakeTicket();
    if (tw::TimedCell* cell = m_program_cell) cell->Engine().Write({ticket, tw::IntBits(program), 0.0f});
    if (IsOpen()) {
      SendMidiOut(program);
      Distribute(program, ticket, nullptr);
    }
  }
  RequestGuiRefresh();
}

void ug_patch_sel::SendProgramChange() {
  if (!IsOpen()) return;
  const int program = GetProgramField();
  SendMidiOut(program);
  Distribute(program, 0, nullptr);
}

void ug_patch_sel::SendMidiOut(int program) {
  const int channel = m_midi_in.channel < 0 ? 0 : m_midi_in.channel;
  m_midi_out.Send(m_clock, 0xC0 + channel + program * 256);
  if (m_midi_out.plug) m_midi_out.plug->TransmitState(m_clock, ST_STATIC);
}

void ug_patch_sel::Distribute(int program, uint64_t ticket, const uint32_t* time) {
  if (parent_container)
    parent_container->SendProgramChange(patch_control_container ? patch_control_container : parent_container, program,
                                        ticket, time);
}
