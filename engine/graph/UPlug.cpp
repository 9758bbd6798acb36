/*
 * Makes the plugs through which modules exchange audio, MIDI and values, the connectors between
 * them and the storage behind them. A plug is built from an InterfaceObject, from a bare direction
 * and type, or after another plug; CreateVariable then gives it storage unless its module supplied
 * a variable. A connector enters itself in both plugs' lists, and deleting it takes it out of both
 * again. Audio inputs hold only a pointer to a source's block, while state changes are queued at
 * the destinations' modules.
 */
#include "engine/graph/UPlug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/midi/MidiEvent.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_base.h"
#include "platform/classlib/Text.h"

const char* GetStatString(int state) {
  switch (state) {
    case ST_STOP: return "ST_STOP";
    case ST_STATIC: return "ST_STATIC";
    case ST_RUN: return "ST_RUN";
    default: return "GetStatString ERROR";
  }
}

// --- InterfaceObject ---

InterfaceObject InterfaceObject::Audio(float** samplePtr, int32_t direction, const char* name, const char* def,
                                       int32_t flags, const char* help) {
  InterfaceObject io;
  io.samplePtr = samplePtr;
  io.direction = direction;
  io.datatype = DT_AUDIO;
  io.name = name;
  io.defaultText = def;
  io.flags = flags;
  io.helpText = help;
  if (direction == DR_IN && !(flags & (IO_PLAIN | IO_NO_POLYPHONY))) io.flags |= IO_PLAIN;
  return io;
}

InterfaceObject InterfaceObject::Var(void* variable, int32_t direction, int32_t datatype, const char* name,
                                     const char* def, const char* meta, int32_t flags, const char* help) {
  InterfaceObject io;
  io.variable = variable;
  io.direction = direction;
  io.datatype = datatype;
  io.name = name;
  io.defaultText = def;
  io.metaData = meta;
  io.flags = flags;
  io.helpText = help;
  if (datatype == DT_AUDIO && direction == DR_IN && !(flags & (IO_PLAIN | IO_NO_POLYPHONY))) io.flags |= IO_PLAIN;
  return io;
}

void InterfaceObject::GetRangeValues(double& a, double& b, double& c, double& d) const {
  std::vector<std::string> fields;
  std::string cur;
  for (char ch : metaData) {
    if (ch == ' ' || ch == ',') {
      if (!cur.empty()) fields.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) fields.push_back(cur);
  a = 100;
  b = 0;
  c = 10;
  d = 0;
  // Only exactly four fields replace the defaults. Runs of separators count as one, so "5,,1,2"
  // yields three fields and leaves 100, 0, 10, 0.
  if (fields.size() != 4) return;
  a = platform::TextToDouble(fields[0]);
  b = platform::TextToDouble(fields[1]);
  c = platform::TextToDouble(fields[2]);
  d = platform::TextToDouble(fields[3]);
}

// --- USampBlock ---

USampBlock::USampBlock(int blockSize) : m_blockSize(blockSize < 1 ? 1 : blockSize) {
  m_size = m_blockSize + 8;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: a block of
  // 97 has 105 floats, 420 bytes, and takes 432. The eight floats past the block are cleared with
  // the rest.
  const size_t bytes = ((m_size * sizeof(float)) + 15) & ~size_t(15);
  m_data = static_cast<float*>(std::aligned_alloc(16, bytes));
  std::memset(m_data, 0, bytes);
}

USampBlock::~USampBlock() { std::free(m_data); }

void USampBlock::SetRange(int start, int count, float v) {
  if (start < 0) start = 0;
  if (start + count > m_size) count = m_size - start;
  for (int i = 0; i < count; ++i) m_data[start + i] = v;
}

void USampBlock::Add(const USampBlock& other) {
  const int n = std::min(m_blockSize, other.m_blockSize);
  for (int i = 0; i < n; ++i) m_data[i] += other.m_data[i];
}

// --- BaseInputArray ---

void BaseInputArray::SetState(connector* c, state_type s) {
  // Inputs are matched by the source's variable, not by the connector, so c must still have its
  // source, and every entry fed from that variable takes the state.
  void* src = c->source->io_variable;
  for (int i = 0; i < Count(); ++i)
    if (GetSource(i) == src) m_states[i] = s;
}

// --- connector ---

connector::connector(UPlug* from, UPlug* to) : source(from), destination(to) {
  from->connections.push_back(this);
  to->connections.push_back(this);
}

connector::~connector() {
  // The destination first: a multi-input destination finds its input by
  // the source's variable.
  if (destination) destination->RemoveConnection(this);
  if (source) source->RemoveConnection(this);
}

// --- UPlug ---

UPlug::UPlug(ug_base* owner, const InterfaceObject& desc)
    : UG(owner),
      io_variable(desc.variable),
      m_sample_ptr(desc.samplePtr),
      Direction(desc.direction),
      DataType(desc.datatype) {
  if (!(desc.flags & IO_NO_POLYPHONY)) flags |= PF_POLYPHONY_RELEVANT;
  if (desc.flags & IO_MULTI_INPUT) flags |= PF_MULTI_INPUT;
  if (desc.flags & (IO_PATCH_TO_DSP | IO_DSP_TO_PATCH)) flags |= PF_PATCH_PARAM;
}

UPlug::UPlug(ug_base* owner, int32_t direction, int32_t datatype)
    : UG(owner), Direction(direction), DataType(datatype) {
  flags |= PF_POLYPHONY_RELEVANT;
}

UPlug::UPlug(ug_base* owner, const UPlug& copyOf) : UG(owner), Direction(copyOf.Direction), DataType(copyOf.DataType) {
  // The copy gets neither variable nor connections. Without the ownership bit it never frees
  // storage that belongs to the original, and it does not start out marked as changed.
  flags = copyOf.flags & ~(PF_OWNS_VARIABLE | PF_VALUE_CHANGED);
}

UPlug::~UPlug() {
  while (!connections.empty()) delete connections.back();
  FreeOwnedStorage();
}

void UPlug::FreeOwnedStorage() {
  if (!(flags & PF_OWNS_VARIABLE) || !owned_storage) return;
  // The cast must name the type CreateVariable allocated, so DataType and, for MIDI, Direction
  // must not change while the plug owns storage.
  switch (DataType) {
    case DT_AUDIO: delete static_cast<USampBlock*>(owned_storage); break;
    case DT_TEXT: delete static_cast<std::string*>(owned_storage); break;
    case DT_DOUBLE: delete static_cast<double*>(owned_storage); break;
    case DT_MIDI:
      if (Direction == DR_OUT)
        delete static_cast<midi_output*>(owned_storage);
      else
        delete static_cast<midi_input*>(owned_storage);
      break;
    default: break;
  }
  owned_storage = nullptr;
  flags &= ~PF_OWNS_VARIABLE;
}

void UPlug::CreateVariable() {
  // Text values are copied into the variable on the audio thread; with
  // room made here that copy needs no heap call.
  if (io_variable && DataType == DT_TEXT && !(flags & PF_MULTI_INPUT))
    static_cast<std::string*>(io_variable)->reserve(kTextCapacity);
  // A plug that already has a variable gets no second one; for MIDI the call just points the
  // variable back at this plug, which CopyValueAcross relies on.
  if (io_variable) {
    if (DataType == DT_MIDI) {
      if (Direction == DR_OUT)
        static_cast<midi_output*>(io_variable)->plug = this;
      else if (!(flags & PF_MULTI_INPUT))
        static_cast<midi_input*>(io_variable)->plug = this;
    }
    return;
  }
  // A multi-input plug's variable is its module's input array.
  if ((flags & PF_MULTI_INPUT) && DataType != DT_MIDI) return;
  switch (DataType) {
    case DT_AUDIO:
      if (Direction == DR_OUT) {
        owned_storage = new USampBlock(UG ? UG->EngineBlockSize() : TwAudioMaster::GetBlockSize());
        io_variable = owned_storage;
        flags |= PF_OWNS_VARIABLE;
      } else {
        inplace.blk = nullptr;
        io_variable = &inplace.blk;
      }
      break;
    case DT_TEXT:
      owned_storage = new std::string;
      static_cast<std::string*>(owned_storage)->reserve(kTextCapacity);
      io_variable = owned_storage;
      flags |= PF_OWNS_VARIABLE;
      break;
    case DT_MIDI:
      if (Direction == DR_OUT) {
        auto* o = new midi_output;
        o->plug = this;
        owned_storage = o;
      } else {
        auto* in = new midi_input;
        in->plug = this;
        owned_storage = in;
      }
      io_variable = owned_storage;
      flags |= PF_OWNS_VARIABLE;
      break;
    case DT_DOUBLE:
      owned_storage = new double(0.0);
      io_variable = owned_storage;
      flags |= PF_OWNS_VARIABLE;
      break;
    default:
      // The remaining types fit inside the plug itself. Nothing is allocated or owned, but
      // io_variable points into this object, so it is valid only while the plug stays at its
      // address.
      inplace.i = 0;
      io_variable = &inplace;
      break;
  }
}

USampBlock* UPlug::GetSampleBlock() const {
  if (DataType != DT_AUDIO || !io_variable) return nullptr;
  if (Direction == DR_OUT) return static_cast<USampBlock*>(io_variable);
  if (flags & PF_MULTI_INPUT) return nullptr;
  return BlockRef();
}

float* UPlug::GetSamplePtr() const {
  USampBlock* b = GetSampleBlock();
  return b ? b->GetBlock() : nullptr;
}

float UPlug::GetCurrentValue() const {
  USampBlock* b = GetSampleBlock();
  if (!b) return 0.0f;
  int pos = UG->GetBlockPosition();
  if (pos < 0 || pos >= b->GetSize()) pos = 0;
  return b->Get(pos);
}

bool UPlug::IsActive() const {
  if (connections.empty()) return false;
  if (!IsInput()) return true;
  return !(connections.front()->source->UG->m_flags & UGF_CONTAINER_IO);
}

int UPlug::GetIndex() const {
  auto& v = UG->plugs;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void UPlug::TransmitState(uint32_t time, state_type s) {
  // Repeats of ST_RUN or ST_STOP go no further, while ST_STATIC may repeat. For audio, one at the
  // same sample is dropped: after a static at 100 a second at 100 returns early, one at 200 is
  // sent, and a run in between resets the remembered time.
  if (s == m_state && s != ST_STATIC) return;
  if (DataType == DT_AUDIO && s == ST_STATIC && m_last_static_time == static_cast<int64_t>(time) && m_state != ST_RUN)
    return;
  m_state = s;
  for (size_t i = 0; i < connections.size(); ++i) {
    connector* c = connections[i];
    c->destination->UG->QueuePlugStateChange(time, c, s);
  }
  // ST_STATIC is not kept in m_state: once the destinations have it the plug counts as stopped, so
  // a following ST_STOP sends nothing. The -1 set for other states equals no 32-bit time, because
  // the comparison is made in int64_t.
  if (s == ST_STATIC) {
    m_last_static_time = time;
    m_state = ST_STOP;
  } else {
    m_last_static_time = -1;
  }
}

void UPlug::WakeDestinations() {
  for (connector* c : connections) c->destination->UG->Wake();
}

void UPlug::RemoveConnection(connector* c) {
  auto it = std::find(connections.begin(), connections.end(), c);
  if (it == connections.end()) return;
  connections.erase(it);
  if (c->destination == this) {
    if ((flags & PF_MULTI_INPUT) && DataType != DT_MIDI && io_variable) InputArray()->RemoveInput(c);
    // Events still queued for c would refer to a connector that is about to be deleted.
    UG->DiscardConnectionEvents(c);
  }
  if (c->source == this)
    c->source = nullptr;
  else if (c->destination == this)
    c->destination = nullptr;
}

UPlug* UPlug::EndOfProxyChain() {
  UPlug* p = this;
  // The limit ends the walk after 1000 steps should proxies form a ring.
  int guard = 0;
  while (p->proxy && p->proxy != p && guard++ < 1000) p = p->proxy;
  return p;
}

void UPlug::DisconnectAll() {
  while (!connections.empty()) {
    connector* c = connections.front();
    const bool thisIsSource = c->source == this;
    // The far plug is read before the delete, which frees c. With a proxy set, the link is made
    // anew between it and the far plug in the same direction, so the proxy takes over the
    // connections.
    UPlug* other = thisIsSource ? c->destination : c->source;
    delete c;
    if (!proxy || !other) continue;
    if (thisIsSource)
      ug_base::ConnectPlugs(proxy, other);
    else
      ug_base::ConnectPlugs(other, proxy);
  }
}

void UPlug::SetValueFromText(const std::string& text) {
  if (!io_variable && DataType != DT_MIDI) CreateVariable();
  switch (DataType) {
    case DT_LIST: ListValue() = static_cast<int16_t>(platform::TextToInt32(text)); break;
    case DT_TEXT: TextValue() = text; break;
    case DT_DOUBLE: DoubleValue() = platform::TextToDouble(text); break;
    case DT_BOOL: BoolValue() = platform::TextToInt32(text) != 0; break;
    case DT_AUDIO:
      // Text is scaled by 0.1 for audio, so "5" fills the block with 0.5. For an input this is the
      // block it refers to, not one of its own.
      if (USampBlock* b = GetSampleBlock())
        b->SetRange(0, b->GetSize(), static_cast<float>(platform::TextToDouble(text) * 0.1));
      break;
    case DT_FLOAT: FloatValue() = static_cast<float>(platform::TextToDouble(text)); break;
    case DT_INT: IntValue() = platform::TextToInt32(text); break;
    default: break;
  }
}

void UPlug::SetDefaultText(const std::string& text) {
  if (DataType == DT_MIDI) return;
  if (Direction != DR_OUT) {
    if (io_plug && io_plug->proxy) {
      io_plug->proxy->SetDefaultText(text);
      return;
    }
    if (IsConnected()) {
      // The value is written at the source, so every other input fed by that plug changes with it.
      UPlug* src = connections.front()->source;
      src->SetValueFromText(text);
      src->flags |= PF_VALUE_CHANGED;
      src->UG->SendNotification(1, 0);
      return;
    }
    ModuleParent* c = UG->GetModuleParent();
    if (!c) {
      // An audio input has no block of its own to write to, so without a parent its text is
      // dropped.
      if (DataType != DT_AUDIO) SetValueFromText(text);
      return;
    }
    ug_base* setter = (flags & PF_PATCH_PARAM) ? c->GetPatchParamSetter() : c->GetIoModule();
    // An unconnected input gets its value from a new output on a helper module. That output has
    // its variable and value before it is connected, and the next call finds the input connected
    // and takes the branch above instead of adding another.
    UPlug* out = new UPlug(setter, DR_OUT, DataType);
    out->CreateVariable();
    setter->AddPlug(out);
    out->SetValueFromText(text);
    out->flags |= PF_VALUE_CHANGED;
    ug_base::ConnectPlugs(out, this);
    return;
  }
  if (DataType == DT_AUDIO) {
    SetValueFromText(text);
    flags |= PF_VALUE_CHANGED;
    UG->SendNotification(1, 0);
  }
}

void CopyValueAcross(UPlug* from, UPlug* to) {
  if (from->DataType == DT_MIDI || to->DataType == DT_MIDI) {
    if (from->io_variable) from->CreateVariable();  // binds the MIDI variable to its plug
    if (to->io_variable) to->CreateVariable();
    return;
  }
  if (!from->io_variable || !to->io_variable || from->DataType != to->DataType) return;
  switch (from->DataType) {
    case DT_LIST: to->ListValue() = from->ListValue(); break;
    case DT_TEXT: to->TextValue() = from->TextValue(); break;
    case DT_DOUBLE: to->DoubleValue() = from->DoubleValue(); break;
    case DT_BOOL: to->BoolValue() = from->BoolValue(); break;
    case DT_FLOAT: to->FloatValue() = from->FloatValue(); break;
    case DT_INT: to->IntValue() = from->IntValue(); break;
    case DT_AUDIO:
      // Audio is shared, not copied: the input is pointed at the source's block, and outputs are
      // left out because their variable is the block itself.
      if (!(to->flags & PF_MULTI_INPUT) && to->Direction != DR_OUT) to->BlockRef() = from->GetSampleBlock();
      break;
    default: break;
  }
}
