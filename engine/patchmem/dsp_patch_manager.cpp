#include "engine/patchmem/dsp_patch_manager.h"

#include <cmath>
#include <cstring>

#include "engine/graph/TextEventData.h"
#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"
#include "base/it_enum_list.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/modules/ug_patch_param.h"
#include "engine/graph/ug_container.h"
#include "engine/graph/ug_event.h"

namespace {

int16_t ReadInt16(my_input_stream& strm) {
  uint8_t b[2] = {0, 0};
  strm.Read(b, 2);
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

void WriteInt16(my_output_stream& strm, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  const uint8_t b[2] = {uint8_t(u), uint8_t(u >> 8)};
  strm.Write(b, 2);
}

uint8_t ReadByte(my_input_stream& strm) {
  uint8_t b = 0;
  strm.Read(&b, 1);
  return b;
}

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

// --- dsp_patch_parameter_base ---------------------------------------------------

dsp_patch_parameter_base::~dsp_patch_parameter_base() = default;

void dsp_patch_parameter_base::OnMessage(int32_t id, my_input_stream& strm) {
  if (id == tw::kMsgPatchValue) {
    const int flag = ReadByte(strm);
    ReadValue(strm);
    ReadDocumentStamp(strm, false, flag != 0);
    // A float or list plays its patch as the cells hold it: the message
    // only says the document wrote (or selected) something.
    LoadFromCell();
    ApplyValue(flag);
    // The document may have written a patch a change waiting for a later
    // sample selects: that change plays the value written.
    RepostWaiting();
  } else if (id == tw::kMsgController) {
    const int32_t cc = strm.ReadInt32();
    if (m_manager) m_manager->SetController(this, cc);
  } else if (id == tw::kMsgMeta) {
    ReadMeta(strm);
  }
}

void dsp_patch_parameter_base::Init(my_input_stream& strm) {
  m_handle = strm.ReadInt32();
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  if (master) master->RegisterMessageTarget(this, m_handle);
  m_module_handle = strm.ReadInt32();
  m_plug_index = strm.ReadInt32();
  const int32_t cc = strm.ReadInt32();
  ReadValue(strm);
  ReadMeta(strm);
  ReadDocumentStamp(strm, true, true);
  LoadFromCell();
  if (m_manager) m_manager->SetController(this, cc);

  ug_base* module = master ? dynamic_cast<ug_base*>(master->FindMessageTarget(m_module_handle)) : nullptr;
  if (!module) return;  // no DSP module: values are kept and reported, nothing is posted
  UPlug* plug = module->GetParameterPlug(m_plug_index);
  if (!plug) return;
  m_plug = plug;
  if (plug->Direction == DR_OUT) {
    ug_container* c = module->GetParentContainer();
    if (auto* watcher = c ? dynamic_cast<ug_patch_param_watcher*>(c->GetPatchParamWatcher()) : nullptr)
      watcher->AddParameterOutput(this, plug);
  } else {
    ApplyValue(1);
  }
}

void dsp_patch_parameter_base::ApplyValue(int flag) {
  if (!m_plug || m_plug->Direction == DR_OUT) return;
  // The module that feeds the plug (normally the hidden setter) gets the
  // value; a plug nothing feeds receives nothing.
  UPlug* source = m_plug->connections.empty() ? nullptr : m_plug->connections.front()->source;
  if (source && source->UG) PostValueEvent(source->UG->m_clock);  // wakes the feeder
  // The MIDI automation of the patch container (the one that owns this
  // memory and registered the automation pair) may send the value on. The
  // module's own container can differ: a folded sub-container's modules sit
  // in their parent's DSP container.
  const float x = GetNormalized();
  ug_container* c = m_manager ? m_manager->GetContainer() : nullptr;
  if (x >= 0.0f && c && c->GetAutomatorOutput())
    c->GetAutomatorOutput()->OnParameterChange(x, m_controller_id, flag != 0);
}

void dsp_patch_parameter_base::PostValueEvent(uint32_t time) {
  if (!m_plug || m_plug->connections.empty()) return;
  UPlug* source = m_plug->connections.front()->source;
  if (!source || !source->UG) return;
  int32_t value = 0;
  ug_event_data* data = nullptr;
  GetEventValue(value, data);
  ug_base* feeder = source->UG;
  feeder->AddEvent(feeder->MakeEvent(time, UET_PARAM_VALUE, 0, reinterpret_cast<intptr_t>(source), value, data), true);
}

void dsp_patch_parameter_base::SendValueToUi(int flag) {
  lock_free_fifo* q = m_manager ? m_manager->GetUiQueue() : nullptr;
  if (!q) return;
  my_msg_que_output_stream out(q, m_handle, tw::kMsgPatchValue);
  const uint8_t f = static_cast<uint8_t>(flag);
  out.Write(&f, 1);
  WriteValue(out);
  out.Send();
}

void dsp_patch_parameter_base::ReadDocumentStamp(my_input_stream& strm, bool withNews, bool select) {
  if (strm.Remaining() < 16) return;
  const int32_t slot = strm.ReadInt32();
  uint64_t ticket = 0;
  strm.Read(&ticket, sizeof ticket);
  const bool ignored = m_ignores_programs;
  m_ignores_programs = (strm.ReadInt32() & 1) != 0;
  // A selection newer than the change followed moves the slot, and so does
  // any selection while programs are ignored or when that setting changed.
  if (select && slot >= 0 && slot < 128 &&
      (ticket == 0 || ticket > m_slot_ticket || m_ignores_programs || ignored != m_ignores_programs)) {
    m_slot = slot;
    if (ticket > m_slot_ticket) m_slot_ticket = ticket;
  }
  if (!withNews || strm.Remaining() < static_cast<int>(sizeof(tw::ValueNews*) + sizeof(tw::TimedCell*))) return;
  strm.Read(&m_news, sizeof m_news);
  strm.Read(&m_cells, sizeof m_cells);
}

void dsp_patch_parameter_base::LoadFromCell() {
  if (!m_cells) return;
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  if (master) SettleProgramsUpTo(master->m_clock);
  TakeBits(m_cells[m_slot].Read().bits);
}

void dsp_patch_parameter_base::SettleProgramsUpTo(uint32_t now) {
  int taken = 0;
  while (taken < m_waiting_count && tw::ClockDiff(m_waiting[taken].time, now) <= 0) {
    const WaitingProgram& w = m_waiting[taken++];
    if (w.ticket != 0 && w.ticket <= m_slot_ticket) continue;  // a newer change is in force
    m_slot = w.slot;
    if (w.ticket > m_slot_ticket) m_slot_ticket = w.ticket;
    if (m_cells) TakeBits(m_cells[m_slot].Read().bits);
  }
  if (taken == 0) return;
  for (int i = taken; i < m_waiting_count; ++i) m_waiting[i - taken] = m_waiting[i];
  m_waiting_count -= taken;
}

void dsp_patch_parameter_base::FollowProgram(uint32_t time, int program, uint64_t ticket) {
  if (m_ignores_programs || !m_cells || program < 0 || program >= 128) return;
  // The value of the program selected plays from its sample on; the slot
  // it writes into moves there when that sample comes.
  if (m_waiting_count == kWaitingPrograms) SettleProgramsUpTo(m_waiting[0].time);
  int at = m_waiting_count;
  while (at > 0 && tw::ClockDiff(m_waiting[at - 1].time, time) > 0) {
    m_waiting[at] = m_waiting[at - 1];
    --at;
  }
  m_waiting[at] = {time, program, ticket};
  ++m_waiting_count;
  // Nothing plays from a change older than one in force at its sample.
  uint64_t newest = m_slot_ticket;
  for (int i = 0; i <= at; ++i)
    if (i != at && m_waiting[i].ticket > newest) newest = m_waiting[i].ticket;
  RepostWaiting();
  if (ticket != 0 && ticket <= newest) return;
  ug_container* c = m_manager ? m_manager->GetContainer() : nullptr;
  if (c && c->GetAutomatorOutput())
    c->GetAutomatorOutput()->OnParameterChange(GetNormalizedOf(m_cells[program].Read().bits), m_controller_id, true);
}

void dsp_patch_parameter_base::RepostWaiting() {
  // Each change waiting for its sample posted the value in force from then
  // on as it stood when posted: posted again with what the cells hold now,
  // and with the newest change in force at each sample (a change with an
  // older ticket than one before it in time plays nothing). Later posts of
  // one sample are taken after earlier ones.
  if (!m_cells) return;
  uint64_t newest = m_slot_ticket;
  int32_t slot = m_slot;
  for (int i = 0; i < m_waiting_count; ++i) {
    const WaitingProgram& w = m_waiting[i];
    if (w.ticket == 0 || w.ticket > newest) {
      newest = w.ticket > newest ? w.ticket : newest;
      slot = w.slot;
    }
    PostBitsEvent(w.time, m_cells[slot].Read().bits);
  }
}

float dsp_patch_parameter_base::GetNormalizedOf(uint64_t bits) {
  const uint64_t kept = CurrentBits();
  TakeBits(bits);
  const float x = GetNormalized();
  TakeBits(kept);
  return x;
}

void dsp_patch_parameter_base::PostBitsEvent(uint32_t time, uint64_t bits) {
  // The event carries the value of the program selected; the value in use
  // moves when the change's sample comes.
  const uint64_t kept = CurrentBits();
  TakeBits(bits);
  PostValueEvent(time);
  TakeBits(kept);
}

void dsp_patch_parameter_base::SetFromController(uint32_t time, float x) {
  if (GetDataType() == DT_TEXT) return;  // texts take no positions
  if (m_cells) SettleProgramsUpTo(time);
  const uint64_t bits = BitsAt(x);
  const bool changed = bits != CurrentBits();
  if (m_cells) {
    const uint64_t ticket = tw::TakeTicket();
    tw::TimedCell& cell = m_cells[m_slot];
    if (ticket <= cell.Read().ticket) {
      // The document wrote meanwhile: its value plays.
      const uint64_t before = CurrentBits();
      LoadFromCell();
      if (CurrentBits() != before) PostValueEvent(time);
      RepostWaiting();
      return;
    }
    TakeBits(bits);
    // Even an equal value is the newest write of its patch.
    cell.Engine().Write({ticket, bits, GetNormalized()});
  } else {
    TakeBits(bits);
  }
  RepostWaiting();
  if (!changed && !PostsEqualValues()) return;
  PostValueEvent(time);
  TellDocument(false);
}

void dsp_patch_parameter_base::SetValueFromHost(float x, uint64_t ticket, int32_t slot) {
  if (GetDataType() == DT_TEXT) return;  // texts take no positions
  if (!m_cells) {
    // A document that gave no cells: the value in use only.
    const uint64_t bits = BitsAt(x);
    const bool changed = bits != CurrentBits();
    TakeBits(bits);
    if (!changed && !PostsEqualValues()) return;
    ApplyValue(0);
    TellDocument(true);
    return;
  }
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  if (master) SettleProgramsUpTo(master->m_clock);
  const int32_t target = m_ignores_programs ? 0 : (slot >= 0 && slot < 128 ? slot : 0);
  tw::TimedCell& cell = m_cells[target];
  // A newer write is there (the document's, made while this value waited):
  // that one plays. The same write (the document copied it in first)
  // plays as given.
  if (ticket != 0 && ticket < cell.Read().ticket) {
    if (target == m_slot) {
      const uint64_t before = CurrentBits();
      LoadFromCell();
      if (CurrentBits() != before) ApplyValue(0);
    }
    RepostWaiting();
    return;
  }
  if (ticket == 0) ticket = tw::TakeTicket();
  const uint64_t bits = BitsAt(x);
  if (target != m_slot) {
    // Set for a patch it does not play: kept there only (and played by a
    // change to it waiting for a later sample).
    cell.Engine().Write({ticket, bits, Clamp01(x)});
    RepostWaiting();
    TellDocument(true);
    return;
  }
  const uint64_t before = CurrentBits();
  TakeBits(bits);
  // The host reads back exactly the position it gave.
  cell.Engine().Write({ticket, bits, Clamp01(x)});
  if (bits != before || PostsEqualValues()) ApplyValue(0);
  RepostWaiting();
  TellDocument(true);
}

void dsp_patch_parameter_base::TellDocument(bool fromHost) {
  if (!m_news) {
    SendValueToUi(fromHost ? 1 : 0);
    return;
  }
  // The value is in the cells already: the news only counts it, so the
  // document tells the value's listeners at its next look.
  m_news->Publish({ValueBits(), m_slot, 0, fromHost, GetNormalized()});
}

void dsp_patch_parameter_base::SendValueToUiFrom(UPlug* source) {
  lock_free_fifo* q = m_manager ? m_manager->GetUiQueue() : nullptr;
  if (!q || !source) return;
  my_msg_que_output_stream out(q, m_handle, tw::kMsgPatchValue);
  const uint8_t f = 0;
  out.Write(&f, 1);
  WriteValueFrom(out, source);
  out.Send();
}

// --- float ------------------------------------------------------------------------

uint64_t dsp_patch_parameter<float>::BitsAt(float x) { return tw::FloatBits(lo + (hi - lo) * x); }

void dsp_patch_parameter<float>::TakeBits(uint64_t bits) { value = tw::BitsFloat(bits); }

int32_t dsp_patch_parameter<float>::ValueBits() {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

void dsp_patch_parameter<float>::ReadValue(my_input_stream& strm) { value = strm.ReadFloat(); }
void dsp_patch_parameter<float>::WriteValue(my_output_stream& strm) { strm.WriteFloat(value); }

void dsp_patch_parameter<float>::ReadMeta(my_input_stream& strm) {
  lo = strm.ReadFloat();
  hi = strm.ReadFloat();
}

void dsp_patch_parameter<float>::WriteValueFrom(my_output_stream& strm, UPlug* source) {
  strm.WriteFloat(source->io_variable && source->DataType == DT_FLOAT ? source->FloatValue() : 0.0f);
}

void dsp_patch_parameter<float>::GetEventValue(int32_t& v, ug_event_data*& data) {
  std::memcpy(&v, &value, 4);
  data = nullptr;
}

float dsp_patch_parameter<float>::GetNormalized() {
  if (!(hi != lo)) return 0.0f;
  return Clamp01((value - lo) / (hi - lo));
}

// --- list -------------------------------------------------------------------------

void EnumListBlock::Set(const std::string& list) {
  m_text = list;
  m_values.clear();
  it_enum_list it{CString(list)};
  m_is_range = it.IsRange();
  m_lower = it.RangeLower();
  m_upper = it.RangeUpper();
  if (m_is_range) {
    m_values.push_back(it.GetCount());
    return;
  }
  // Index -> value; an index the list does not yield keeps the marker.
  const int32_t count = it.GetCount();
  m_values.assign(static_cast<size_t>(count > 0 ? count : 0), INT32_MIN);
  for (it.First(); !it.IsDone(); it.Next()) {
    const int32_t i = it.CurrentItem()->index;
    if (i >= 0 && i < count) m_values[static_cast<size_t>(i)] = it.CurrentItem()->value;
  }
}

int32_t EnumListBlock::Count() const {
  if (m_is_range) return m_values.empty() ? 0 : m_values.front();
  return static_cast<int32_t>(m_values.size());
}

int32_t EnumListBlock::ValueAt(int32_t index) const {
  if (m_is_range) return m_upper >= m_lower ? static_cast<int32_t>(int64_t(m_lower) + index) : 0;
  if (index < 0 || index >= Count()) return 0;
  const int32_t v = m_values[static_cast<size_t>(index)];
  return v == INT32_MIN ? 0 : v;
}

int32_t EnumListBlock::IndexOf(int32_t v) const {
  if (m_is_range) return (m_upper >= m_lower && v >= m_lower && v <= m_upper) ? v - m_lower : -1;
  for (size_t i = 0; i < m_values.size(); ++i)
    if (m_values[i] == v) return static_cast<int32_t>(i);
  return -1;
}

dsp_patch_parameter<short>::dsp_patch_parameter()
    : m_own_list(std::make_unique<EnumListBlock>()), m_list(m_own_list.get()) {}

void dsp_patch_parameter<short>::SetEnumList(const std::string& list) {
  // The own block may be in use: a fresh one replaces it whole.
  auto fresh = std::make_unique<EnumListBlock>(list);
  EnumListBlock* old = m_list;
  m_list = fresh.get();
  if (old != m_own_list.get()) RetireList(old);
  m_own_list = std::move(fresh);
}

void dsp_patch_parameter<short>::TakeEnumList(EnumListBlock* list) {
  if (!list || list == m_list) return;
  EnumListBlock* old = m_list;
  m_list = list;
  if (old != m_own_list.get()) RetireList(old);
}

void dsp_patch_parameter<short>::RetireList(EnumListBlock* list) {
  // Without an engine the block stays with the hand-over that sent it.
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  if (master) master->GetHandOver().Return(list);
}

void dsp_patch_parameter<short>::OnMessage(int32_t id, my_input_stream& strm) {
  if (id != tw::kMsgMeta) {
    dsp_patch_parameter_base::OnMessage(id, strm);
    return;
  }
  const int32_t count = strm.ReadInt32();
  if (count == tw::kHandOverText) {
    TakeEnumList(dynamic_cast<EnumListBlock*>(tw::ReadHandOver(strm)));
    return;
  }
  // A list written into the message: parsing it needs the heap, which the
  // audio thread does not touch; a stopped engine takes it at once.
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  if (master && master->InAudioCallback()) return;
  std::string list;
  strm.ReadStringBodyInto(count, list);
  SetEnumList(list);
}

int16_t dsp_patch_parameter<short>::NormalizedToValue(float x) const {
  const int32_t count = m_list->Count();
  if (count <= 0) return 0;  // (an empty range's values are all 0)
  const double scaled = std::trunc(static_cast<double>(count) * static_cast<double>(x));
  int32_t index = count - 1;
  if (!(scaled >= 0.0))
    index = 0;
  else if (scaled < static_cast<double>(count - 1))
    index = static_cast<int32_t>(scaled);
  return static_cast<int16_t>(m_list->ValueAt(index));
}

uint64_t dsp_patch_parameter<short>::BitsAt(float x) { return tw::IntBits(NormalizedToValue(x)); }

void dsp_patch_parameter<short>::TakeBits(uint64_t bits) { value = static_cast<int16_t>(tw::BitsInt(bits)); }

void dsp_patch_parameter<short>::ReadValue(my_input_stream& strm) { value = ReadInt16(strm); }
void dsp_patch_parameter<short>::WriteValue(my_output_stream& strm) { WriteInt16(strm, value); }
void dsp_patch_parameter<short>::ReadMeta(my_input_stream& strm) { SetEnumList(strm.ReadString()); }

void dsp_patch_parameter<short>::WriteValueFrom(my_output_stream& strm, UPlug* source) {
  WriteInt16(strm, source->io_variable && source->DataType == DT_LIST ? source->ListValue() : int16_t(0));
}

void dsp_patch_parameter<short>::GetEventValue(int32_t& v, ug_event_data*& data) {
  v = value;
  data = nullptr;
}

float dsp_patch_parameter<short>::GetNormalized() {
  const int32_t count = m_list->Count();
  if (count < 2) return 0.0f;
  return static_cast<float>(m_list->IndexOf(value)) / static_cast<float>(count - 1);
}

// --- text -------------------------------------------------------------------------

dsp_patch_parameter<std::string>::dsp_patch_parameter() : m_event_text(std::string()) {
  value.reserve(UPlug::kTextCapacity);
  m_event_text.text.reserve(UPlug::kTextCapacity);
}

void dsp_patch_parameter<std::string>::ReadValue(my_input_stream& strm) {
  const int32_t count = strm.ReadInt32();
  if (count != tw::kHandOverText) {
    strm.ReadStringBodyInto(count, value);
    return;
  }
  if (auto* block = dynamic_cast<tw::TextBlock*>(tw::ReadHandOver(strm))) TakeText(*block);
}

void dsp_patch_parameter<std::string>::TakeText(tw::TextBlock& block) {
  TwAudioMaster* master = m_manager ? m_manager->GetMaster() : nullptr;
  // The holders on the text's way: this parameter's two, then the graph's
  // text plugs (the feeder's output and whatever it feeds).
  block.Grow(value);
  block.Grow(m_event_text.text);
  if (master) master->MakeTextRoom(block);
  value.assign(block.text);
  if (master) master->GetHandOver().Return(&block);
}
void dsp_patch_parameter<std::string>::WriteValue(my_output_stream& strm) { strm.WriteString(value); }
void dsp_patch_parameter<std::string>::ReadMeta(my_input_stream& strm) { strm.ReadStringInto(extension); }

void dsp_patch_parameter<std::string>::WriteValueFrom(my_output_stream& strm, UPlug* source) {
  strm.WriteString(source->io_variable && source->DataType == DT_TEXT ? source->TextValue() : std::string());
}

void dsp_patch_parameter<std::string>::GetEventValue(int32_t& v, ug_event_data*& data) {
  v = 0;
  m_event_text.text = value;
  data = &m_event_text;
}

// --- manager ----------------------------------------------------------------------

dsp_patch_manager::dsp_patch_manager(int32_t handle, ug_container* container, TwAudioMaster* master)
    : m_container(container), m_master(master) {
  m_handle = handle;
  if (m_master) m_master->RegisterMessageTarget(this, handle);
}

dsp_patch_manager::~dsp_patch_manager() = default;

lock_free_fifo* dsp_patch_manager::GetUiQueue() const {
  if (!m_master) return nullptr;
  auto* app = dynamic_cast<tw::IDspToUiPort*>(m_master->GetApp());
  return app ? app->GetDspToUiQueue() : nullptr;
}

void dsp_patch_manager::OnMessage(int32_t id, my_input_stream& strm) {
  if (id != tw::kMsgInit) return;
  const int32_t dspId = strm.ReadInt32();
  dsp_patch_parameter_base* p = tw::PersistanceRegistry::Instance().CreateAs<dsp_patch_parameter_base>(dspId);
  if (!p) return;  // unknown id: the rest of the message is ignored
  p->SetManager(this);
  m_parameters.emplace_back(p);
  // Every parameter holds at most one controller entry: room for all of
  // them now, so mapping on the audio thread never allocates.
  m_controller_map.reserve(m_parameters.size());
  p->Init(strm);
}

void dsp_patch_manager::OnProgramChange(uint32_t time, int program, uint64_t ticket) {
  for (auto& p : m_parameters) p->FollowProgram(time, program, ticket);
}

void dsp_patch_manager::SetController(dsp_patch_parameter_base* p, int32_t id) {
  for (auto it = m_controller_map.begin(); it != m_controller_map.end(); ++it) {
    if (it->second == p) {
      m_controller_map.erase(it);
      break;
    }
  }
  if (m_learn == p) m_learn = nullptr;
  p->m_controller_id = id;
  if (id >= 0) {
    // Same id: after those already mapped (insertion order); ids ascending.
    auto pos = m_controller_map.begin();
    while (pos != m_controller_map.end() && pos->first <= id) ++pos;
    m_controller_map.insert(pos, {id, p});
  } else if (id == tw::kControllerLearn) {
    m_learn = p;
  }
}

void dsp_patch_manager::OnMidiController(uint32_t time, int32_t id, float x) {
  if (dsp_patch_parameter_base* learn = m_learn) {
    SetController(learn, id);
    if (lock_free_fifo* q = GetUiQueue()) {
      my_msg_que_output_stream out(q, learn->GetHandle(), tw::kMsgLearn);
      out.WriteInt32(id);
      out.Send();
    }
  }
  for (auto& [cc, p] : m_controller_map)
    if (cc == id) p->SetFromController(time, x);
}

namespace tw {
bool SendEnumListMeta(TwAudioMaster* master, int32_t handle, const std::string& list) {
  if (!master) return false;
  HandOver& handOver = master->GetHandOver();
  HandOverBlock* block = handOver.Send(std::make_unique<EnumListBlock>(list));
  my_msg_que_output_stream out(master->GetUiQueue(), handle, kMsgMeta);
  WriteHandOver(out, block);
  if (out.Send()) return true;
  handOver.Cancel(block);
  return false;
}

void WriteTextValue(my_output_stream& out, TwAudioMaster* master, const std::string& text, HandOverBlock** sent) {
  if (sent) *sent = nullptr;
  if (!master || text.size() <= UPlug::kTextCapacity) {
    out.WriteString(text);
    return;
  }
  // Two holders of the receiver's own: its value and its event's copy.
  HandOverBlock* block = master->GetHandOver().Send(master->MakeTextBlock(text, 2));
  WriteHandOver(out, block);
  if (sent) *sent = block;
}

void RegisterDspPatchParameters() {
  auto& r = PersistanceRegistry::Instance();
  r.Add<dsp_patch_parameter<std::string>>(kPersistDspText);
  r.Add<dsp_patch_parameter<short>>(kPersistDspList);
  r.Add<dsp_patch_parameter<float>>(kPersistDspFloat);
}
}  // namespace tw
