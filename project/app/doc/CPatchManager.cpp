/*
 * Stores one value per patch for each parameter and keeps the pin, the value variable, the host
 * and the running engine in step with the patch in use. An edit from the pin or the host is stored
 * in the slot in use, shown on the other holders and sent to the engine; news from the engine
 * travels the other way through TakeEngineNews. Numeric values and the selected program carry
 * tickets, and the higher ticket wins when two sides write. The manager owns the parameters, and a
 * program change reaches them through ShowPatch.
 */
#include "project/app/doc/CPatchManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/Conversion.h"
#include "base/it_enum_list.h"
#include "engine/master/lock_free_fifo.h"
#include "platform/classlib/CArchive.h"
#include "project/CUG.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "engine/patchmem/PatchMessages.h"
#include "project/app/doc/CContainer.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_base.h"
#include "engine/patchmem/dsp_patch_manager.h"

IMPLEMENT_SERIAL(CPatchManager, CObject, 1)

namespace {
// Guards the indexes into the per-patch stores. Setters ignore a number that fails, while readers
// fall back to patch 0.
bool ValidPatch(int32_t n) { return n >= 0 && n < PatchParameter_base::kPatches; }

template <class T>
void ReadStored(CArchive& ar, T& v) {
  ar >> v;
}
}  // namespace

// --- parameters ---------------------------------------------------------------------------

void PatchParameter_base::Serialize(CArchive& ar) {
  const int32_t v = GetArchiveVersion();
  ar >> m_id;
  // The stream gains fields by file version. A 95400 file holds id, pin and name but no flag and
  // controller, which start at 95401. A wrong limit would shift everything read after it.
  if (v > 95310) m_plug = static_cast<CPlug2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlug2)));
  // Read into the holders without telling anyone: nothing runs yet.
  if (v > 95390) {
    CString name;
    ar >> name;
    m_name.SetValueQuiet(name);
  }
  if (v > 95400) {
    uint8_t ignore = 0;
    int32_t controller = -1;
    ar >> ignore >> controller;
    m_ignoreProgramChange.SetValueQuiet(ignore != 0);
    // The atomic copy must follow the holder wherever the holder changes, here and in
    // OnFeatureChanged, because SlotInUse asks the holder and SlotNow asks the copy.
    m_ignoresPrograms.store(ignore != 0, std::memory_order_release);
    m_controllerId.SetValueQuiet(controller);
  }
  if (v > 95600) {
    uint8_t hidden = 0;
    ar >> hidden;
    m_hiddenFromHost.SetValueQuiet(hidden != 0);
  }
}

void PatchParameter_base::OnFeatureChanged(generic_feature* feature) {
  if (feature == &m_controllerId) {
    SendControllerToDsp();
  } else if (feature == &m_ignoreProgramChange) {
    TakeEngineNews();
    m_ignoresPrograms.store(m_ignoreProgramChange.GetValue(), std::memory_order_release);
    m_updating = true;
    // The flag can move the parameter to another slot: with program 5 shown, setting it switches
    // from slot 5 to slot 0 and clearing it switches back. The value found there has to reach the
    // pin, the variable and the engine.
    SyncValueVariable(true);
    SendValueToDsp(1);
    m_updating = false;
  }
}

template <class T>
void PatchParameter<T>::Serialize(CArchive& ar) {
  PatchParameter_base::Serialize(ar);
  int32_t persistenceId = 0, count = 0;
  // The id is read just to get past it, since the manager has already used its own copy to choose
  // the type T.
  ar >> persistenceId >> count;
  // Tested before the cast below, which would turn -1 into a huge unsigned count.
  if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
  ar.EnsureRemaining(static_cast<ULONGLONG>(count));  // every value takes a byte at least
  for (int32_t i = 0; i < count; ++i) {
    T value{};
    ReadStored(ar, value);
    if (i >= kPatches) continue;  // extra values are read and dropped
    if constexpr (std::is_same_v<T, CString>)
      m_values[static_cast<size_t>(i)] = value;
    else
      m_values.Store(static_cast<size_t>(i), value);
  }
  SyncValueVariable(false);
}

template <class T>
PatchParameter<T>::PatchParameter()
    : m_values([this] {
        // Texts live in a plain store. Numbers live in timed cells that call PositionOf to work
        // out a host position for a value; the lambda keeps this, so a parameter must stay at its
        // address.
        if constexpr (std::is_same_v<T, CString>)
          return Store(kPatches);
        else
          return Store(kPatches, [this](T v) { return PositionOf(v); });
      }()),
      m_value(this) {}

template <class T>
void PatchParameter<T>::StoreEveryPatch(const T& v) {
  for (size_t i = 0; i < static_cast<size_t>(kPatches); ++i) {
    if constexpr (std::is_same_v<T, CString>)
      m_values[i] = v;
    else
      m_values.Store(i, v);
  }
}

template <class T>
tw::TimedCell* PatchParameter<T>::Cells() {
  // Texts have no cells, and PositionNow answers this null with position 0.
  if constexpr (std::is_same_v<T, CString>)
    return nullptr;
  else
    return m_values.Cells();
}

template <class T>
void PatchParameter<T>::RefreshPositions() {
  if constexpr (!std::is_same_v<T, CString>) m_values.RefreshPositions();
}

int32_t PatchParameter_base::SlotInUse() const {
  // A parameter that ignores programs lives in slot 0 whatever patch is shown. The others use the
  // manager's current patch, or m_selected while they have no manager.
  if (const_cast<variable_addin<bool, MetaData_none>&>(m_ignoreProgramChange).GetValue()) return 0;
  const int32_t n = m_manager ? m_manager->GetCurrentPatch() : m_selected;
  return ValidPatch(n) ? n : 0;
}

int32_t PatchParameter_base::SlotNow() const {
  // Unlike SlotInUse, this asks the atomic flag and the program cell, so a program that was
  // written but not yet shown by ShowPatch already counts.
  if (IgnoresPrograms()) return 0;
  const int32_t n = m_manager ? m_manager->ProgramNow() : m_selected;
  return ValidPatch(n) ? n : 0;
}

float PatchParameter_base::PositionNow(const tw::PendingHostWrite* pending) {
  tw::TimedCell* cells = Cells();
  if (!cells) return 0.0f;
  const int32_t slot = SlotNow();
  const tw::TimedCell::Value v = cells[slot].Read();
  tw::PendingHostWrite::Value waiting;
  // A host write still waiting counts when it is for this slot and newer than the cell. With cell
  // ticket 40, a waiting ticket 41 gives the waiting position and 39 gives the cell's.
  if (pending && pending->Peek(waiting) && waiting.slot == slot && waiting.ticket > v.ticket) return waiting.position;
  return v.position;
}

TwAudioMaster* PatchParameter_base::RunningMaster() const {
  CContainer* c = m_manager ? m_manager->GetOwner() : nullptr;
  ug_base* dsp = c ? c->GetDspObject() : nullptr;
  // Null at any step of the chain means there is no engine to talk to, and the senders then return
  // without writing a message.
  return dsp ? dsp->m_audio_master : nullptr;
}

void PatchParameter_base::SelectPatch(int32_t n) {
  // What the engine took under the program left belongs to it.
  TakeEngineNews();
  m_updating = true;
  m_selected = n;
  SyncValueVariable(true);
  SendValueToDsp(1);
  m_updating = false;
}

// The flag is 1 when the value changed because the slot did (SelectPatch, or the ignore flag) and
// 0 after an edit. It goes out as the first byte, ahead of the value and the stamp.
void PatchParameter_base::SendValueToDsp(int flag) {
  TwAudioMaster* master = RunningMaster();
  if (!master) return;
  my_msg_que_output_stream out(master->GetUiQueue(), GetMessageHandle(), tw::kMsgPatchValue);
  const uint8_t f = static_cast<uint8_t>(flag);
  out.Write(&f, 1);
  tw::HandOverBlock* sent = nullptr;
  WriteValueTo(out, master, &sent);
  WriteDocumentStamp(out, false);
  // A block named in sent would have been delivered by this message. When the message does not go
  // out, nobody will take the block, so it is withdrawn here.
  if (!out.Send() && sent) master->GetHandOver().Cancel(sent);
}

void PatchParameter_base::WriteDocumentStamp(my_output_stream& out, bool withNews) {
  // The stamp tells the reader which slot the value belongs to, under which program selection it
  // was sent and whether programs are ignored. The fields have no tags, so the reader must take
  // them in this order.
  out.WriteInt32(SlotInUse());
  const uint64_t selection = m_manager ? m_manager->GetProgramCell()->Read().ticket : 0;
  out.Write(&selection, sizeof selection);
  out.WriteInt32(IgnoresPrograms() ? 1 : 0);
  if (!withNews) return;
  // These go out as raw pointers into this parameter. They mean something just inside this process
  // and for as long as the parameter lives.
  tw::ValueNews* news = &m_news;
  out.Write(&news, sizeof news);
  tw::TimedCell* cells = Cells();
  out.Write(&cells, sizeof cells);
}

void PatchParameter_base::SendControllerToDsp() {
  TwAudioMaster* master = RunningMaster();
  if (!master) return;
  my_msg_que_output_stream out(master->GetUiQueue(), GetMessageHandle(), tw::kMsgController);
  out.WriteInt32(m_controllerId.GetValue());
  out.Send();
}

void PatchParameter_base::OnUiMessage(int32_t id, my_input_stream& strm) {
  if (id == tw::kMsgPatchValue) {
    uint8_t flag = 0;
    strm.Read(&flag, 1);
    // The flag byte comes first in the message and decides whether ReadValue runs as an update;
    // afterwards m_updating is false again.
    m_updating = flag != 0;
    ReadValue(strm);
    m_updating = false;
  } else if (id == tw::kMsgLearn) {
    // The holder sends it back as "CCID".
    m_controllerId.SetValue(strm.ReadInt32());
  }
}

template <>
void PatchParameter<float>::ReadValue(my_input_stream& in) {
  StoreInUse(in.ReadFloat());
}
template <>
void PatchParameter<short>::ReadValue(my_input_stream& in) {
  // The low byte comes first, matching WriteValue: bytes 44 and 1 give 44 + 256 = 300. Bytes 255
  // and 255 give 65535, which as a short is -1.
  uint8_t b[2] = {0, 0};
  in.Read(b, 2);
  StoreInUse(static_cast<short>(b[0] | (b[1] << 8)));
}
// A text arriving from the engine is not taken; the rest of the message stays unread.
template <>
void PatchParameter<CString>::ReadValue(my_input_stream&) {}

template <class T>
void PatchParameter<T>::TakeEngineNews() {
  // The cells hold the twin's values already; the listeners hear of them.
  tw::ValueNews::Value news;
  // Without news since m_newsSeen nothing is touched, so callers can put this ahead of an edit at
  // no cost to the listeners.
  if (!m_news.Read(m_newsSeen, news)) return;
  const T v = GetValue();
  // A host value the twin applied is not reported back to the host.
  const bool was = m_updating;
  m_updating = news.fromHost;
  m_bound.SetBoundValue(v);
  m_value.SetValue(v);
  // The earlier state is restored rather than cleared, so a call made inside another update does
  // not end that update.
  m_updating = was;
}

template <class T>
void PatchParameter<T>::StoreInUse(const T& v) {
  m_values[static_cast<size_t>(SlotInUse())] = v;
  m_bound.SetBoundValue(v);  // the pin shows it (its echo finds the patch equal)
  m_value.SetValue(v);
}

template <class T>
void PatchParameter<T>::BindToVariable(generic_feature* variable) {
  if (!m_bound.IsAttached()) {
    m_binding = true;  // the pin's old value must not land in the patch
    m_bound.Attach(variable);
    m_binding = false;
  }
  // The patch's value goes to the pin and not the reverse. This also runs for a pin that was
  // attached before, so binding again brings the pin back to the patch.
  if (m_bound.IsAttached()) m_bound.SetBoundValue(m_values[static_cast<size_t>(SlotInUse())]);
}

template <class T>
void PatchParameter<T>::OnFeatureMetaDataChanged(generic_control* control) {
  // Changes of other controls, and those caused by BindToVariable's own Attach, are not the pin's
  // news and must not be sent.
  if (control != &m_bound || m_binding) return;
  SyncMeta();
  SendMeta();
}

template <class T>
void PatchParameter<T>::OnFeatureValueChanged(generic_control* control) {
  if (control != &m_bound || m_binding) return;
  TakeEngineNews();
  const T v = m_bound.GetBoundValue();
  // This ends the echo. Code here stores a value before it sets the pin, so when the pin reports
  // back the two are equal and nothing is stored or sent a second time.
  if (v == m_values[static_cast<size_t>(SlotInUse())]) return;
  StoreInUse(v);
  SendValueToDsp(0);
}

// --- the host's view -------------------------------------------------------------------------

namespace {
// Host positions outside 0..1 (or NaN) are taken as the nearest end.
float ClampPosition(float x) {
  // Written as a negated test because NaN fails every comparison: x < 0 would let it through,
  // while this sends it to 0. Likewise -0.5 gives 0 and 1.5 gives 1.
  if (!(x >= 0.0f)) return 0.0f;
  return x > 1.0f ? 1.0f : x;
}
}  // namespace

template <>
void PatchParameter<float>::GetRange(float& lo, float& hi) {
  if (m_plug) {
    // The pin reports four numbers, of which the last two, upper before lower, are the value
    // range. The first two are dropped.
    double a = 100, b = 0, upper = 10, lower = 0;
    m_plug->GetRange(a, b, upper, lower);
    lo = static_cast<float>(lower);
    hi = static_cast<float>(upper);
    return;
  }
  lo = m_value.GetLower();
  hi = m_value.GetUpper();
}

template <>
void PatchParameter<float>::SetNormalized(float x) {
  TakeEngineNews();
  float lo = 0, hi = 0;
  GetRange(lo, hi);
  x = ClampPosition(x);
  // For a range of -5 to 5, position 0.25 gives -5 + 10 * 0.25 = -2.5.
  const float v = lo + (hi - lo) * x;
  // The host reads back exactly the position it gave.
  m_values.Cell(static_cast<size_t>(SlotInUse())).Document().Write({tw::TakeTicket(), tw::FloatBits(v), x});
  // Set after the cell. The pin's echo then finds the stored value equal and stops, which keeps x
  // as given; storing through StoreInUse would put a position worked out from v in its place.
  m_bound.SetBoundValue(v);
  m_value.SetValue(v);
  SendValueToDsp(0);
}

template <class T>
void PatchParameter<T>::TakeHostWrite(const tw::PendingHostWrite::Value& w) {
  if constexpr (std::is_same_v<T, CString>) {
    (void)w;
  } else {
    TakeEngineNews();
    // The write goes to the slot it was made for, which need not be the one now shown. Slot 0
    // takes it when programs are ignored or the number is out of range.
    const size_t slot = static_cast<size_t>(IgnoresPrograms() ? 0 : (ValidPatch(w.slot) ? w.slot : 0));
    tw::TimedCell& cell = m_values.Cell(slot);
    // With ticket 12 in the cell, writes with 11 or 12 are dropped and 13 goes on.
    if (w.ticket <= cell.Read().ticket) return;  // a newer write is there
    T v{};
    const float x = ClampPosition(w.position);
    if constexpr (std::is_same_v<T, float>) {
      float lo = 0, hi = 0;
      GetRange(lo, hi);
      v = lo + (hi - lo) * x;
    } else {
      v = static_cast<short>(NormalizedToEnumValue(GetEnumList(), x));
    }
    // The write keeps the ticket it came with. A fresh one would make a late-handled host value
    // look newer than an edit that came after it.
    cell.Document().Write({w.ticket, tw::TimedValues<T>::Bits(v), x});
    // A value for a slot that is not in use is stored but neither shown nor sent.
    if (static_cast<int32_t>(slot) != SlotInUse()) return;
    m_bound.SetBoundValue(v);
    m_value.SetValue(v);
    SendValueToDsp(0);
  }
}

template <>
float PatchParameter<float>::PositionOf(const float& v) {
  // The reverse of SetNormalized: in a range of 0 to 10, 2.5 gives 0.25 and 12 is held at 1. A
  // range running downwards works too, since both differences change sign; equal ends would divide
  // by zero and give 0 instead.
  float lo = 0, hi = 0;
  GetRange(lo, hi);
  if (!(hi != lo)) return 0.0f;
  return ClampPosition((v - lo) / (hi - lo));
}

template <>
float PatchParameter<float>::GetNormalized() {
  float lo = 0, hi = 0;
  GetRange(lo, hi);
  if (!(hi != lo)) return 0.0f;  // an empty range has no position
  const float n = (GetValue() - lo) / (hi - lo);
  return ClampPosition(n);
}

template <>
CString PatchParameter<float>::GetDisplayText() {
  return FloatToString(GetValue(), -1);
}

template <>
CString PatchParameter<short>::GetEnumList() {
  // Without a pin the list comes from the value variable's own meta data.
  return m_plug ? m_plug->GetEnumList() : m_value.MetaData_enum::GetEnumList();
}

template <>
int32_t PatchParameter<short>::GetListedValue() {
  // A value missing from the list reads as the list's first entry, and as 0 when the list is
  // empty. The stored value is left alone, so it shows again if a later list holds it.
  it_enum_list it(GetEnumList());
  const int32_t v = GetValue();
  if (it.FindValue(v)) return v;
  it.First();
  return it.IsDone() ? 0 : it.CurrentItem()->value;
}

template <>
void PatchParameter<short>::SetNormalized(float x) {
  TakeEngineNews();
  // The position is turned into one of the list's values before it is stored, so the cell's
  // position is worked out again from that value and may differ from x.
  StoreInUse(static_cast<short>(NormalizedToEnumValue(GetEnumList(), ClampPosition(x))));
  SendValueToDsp(0);
}

template <>
float PatchParameter<short>::PositionOf(const short& v) {
  // Repeats the fallback of GetListedValue because v may belong to any slot, while that method
  // looks at the parameter's own value.
  it_enum_list it(GetEnumList());
  int32_t listed = v;
  if (!it.FindValue(listed)) {
    it.First();
    listed = it.IsDone() ? 0 : it.CurrentItem()->value;
  }
  return EnumValueToNormalized(GetEnumList(), listed);
}

template <>
float PatchParameter<short>::GetNormalized() {
  return EnumValueToNormalized(GetEnumList(), GetListedValue());
}

template <>
CString PatchParameter<short>::GetDisplayText() {
  return EnumValueToText(GetEnumList(), GetListedValue());
}

// The value variable's meta data follows the pin (range, enum list, file
// extension), for the widgets that attach to it.
template <>
void PatchParameter<float>::SyncMeta() {
  if (!m_plug) return;
  float lo = 0, hi = 10;
  GetRange(lo, hi);
  // SetRange takes the upper end first, the opposite of GetRange here. Nothing is set when both
  // ends already match.
  if (lo != m_value.GetLower() || hi != m_value.GetUpper()) m_value.SetRange(hi, lo);
}
template <>
void PatchParameter<short>::SyncMeta() {
  if (m_plug) m_value.SetEnumList(m_plug->GetEnumList());
}
template <>
void PatchParameter<CString>::SyncMeta() {
  if (m_plug && m_plug->GetFileExtension() != m_value.GetFileExtension())
    m_value.SetFileExtension(m_plug->GetFileExtension());
}

template <class T>
void PatchParameter<T>::SyncValueVariable(bool notify) {
  const T& v = m_values[static_cast<size_t>(SlotInUse())];
  // The quiet way serves loading and AddParameter: it refreshes the meta data and sets the
  // variable without notice, leaving the pin alone. The other way shows the value on pin and
  // variable under m_updating, then restores the flag, which callers such as SelectPatch have
  // already set themselves.
  if (!notify) {
    SyncMeta();
    m_value.SetValueQuiet(v);
    return;
  }
  const bool was = m_updating;
  m_updating = true;
  m_bound.SetBoundValue(v);
  m_value.SetValue(v);
  m_updating = was;
}

template <>
void PatchParameter<CString>::SetNormalized(float) {}
template <>
float PatchParameter<CString>::GetNormalized() {
  return 0.0f;
}
template <>
CString PatchParameter<CString>::GetDisplayText() {
  return GetValue();
}
template <>
float PatchParameter<CString>::PositionOf(const CString&) {
  return 0.0f;
}

namespace {
// The widget of a kind with its first feature bound to a holder; null when
// the maker has no such widget or the widget cannot take the holder.
CVisualOb* BoundWidget(control_ob::IWidgetFactory& widgets, int32_t kind, generic_feature* holder) {
  CVisualOb* widget = widgets.CreateControlWidget(kind);
  if (!widget) return nullptr;
  has_features* features = widgets.GetWidgetFeatures(widget);
  feature_info info;
  // The order counts, since info.control is filled by GetFeatureInfo. A widget that fails at any
  // step is deleted here; the holder stays the caller's to clean up.
  if (!features || !features->GetFeatureInfo(0, info) || !info.control || !info.control->Attach(holder)) {
    widgets.DeleteWidget(widget);
    return nullptr;
  }
  return widget;
}
constexpr int32_t kTextLabelWidget = 4;
constexpr int32_t kListEntryWidget = 5;
}  // namespace

template <class T>
generic_feature* PatchParameter<T>::ControlTarget() {
  // An unbound parameter has nothing to edit, so CreateControl returns null for it.
  return m_bound.IsAttached() ? m_bound.GetFeature() : nullptr;
}

template <>
CVisualOb* PatchParameter<float>::CreateControl(control_ob::IWidgetFactory& widgets) {
  generic_feature* pin = ControlTarget();
  if (!pin) return nullptr;
  // The label edits text; the converter turns it into the float and back.
  // It deletes itself when the label lets go of it.
  auto* converter = new control_converter_text_float();
  converter->Attach(pin);
  CVisualOb* widget = BoundWidget(widgets, kTextLabelWidget, converter);
  // No label took the converter, so nothing will let go of it later and it has to be retired by
  // hand.
  if (!widget) converter->Retire();
  return widget;
}
template <>
CVisualOb* PatchParameter<short>::CreateControl(control_ob::IWidgetFactory& widgets) {
  generic_feature* pin = ControlTarget();
  return pin ? BoundWidget(widgets, kListEntryWidget, pin) : nullptr;
}
template <>
CVisualOb* PatchParameter<CString>::CreateControl(control_ob::IWidgetFactory& widgets) {
  generic_feature* pin = ControlTarget();
  return pin ? BoundWidget(widgets, kTextLabelWidget, pin) : nullptr;
}

void PatchParameter_base::WriteInit(my_output_stream& out, TwAudioMaster* master) {
  // The order of these writes is the message format, and the reader must follow it: ids and
  // handles, pin index, controller, value, meta data, then the stamp with its pointers. The
  // module's handle is 0 when there is no pin or the pin has no owner.
  out.WriteInt32(GetDspPersistenceId());
  out.WriteInt32(GetMessageHandle());
  CUG* owner = m_plug ? m_plug->GetOwner() : nullptr;
  out.WriteInt32(owner ? owner->GetMessageHandle() : 0);
  out.WriteInt32(m_plugIndex);
  out.WriteInt32(m_controllerId.GetValue());
  // A text's block that never reaches its twin (the message dropped) is
  // freed with the engine.
  tw::HandOverBlock* sent = nullptr;
  WriteValueTo(out, master, &sent);
  WriteMeta(out);
  WriteDocumentStamp(out, true);
}

template <>
void PatchParameter<float>::WriteValue(my_output_stream& out) {
  out.WriteFloat(GetValue());
}
template <>
void PatchParameter<short>::WriteValue(my_output_stream& out) {
  // A stored value the list does not hold goes out as the list's first.
  const uint16_t v = static_cast<uint16_t>(GetListedValue());
  // Low byte first whatever the machine's own order: -2 becomes 65534 and goes out as 254, 255.
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  out.Write(b, 2);
}
template <>
void PatchParameter<CString>::WriteValue(my_output_stream& out) {
  out.WriteString(GetValue().str());
}

template <>
void PatchParameter<float>::WriteMeta(my_output_stream& out) {
  // The pin's value range: the third and fourth numbers of its range text.
  float lo = 0, hi = 10;
  GetRange(lo, hi);
  out.WriteFloat(lo);
  out.WriteFloat(hi);
}
template <>
void PatchParameter<short>::WriteMeta(my_output_stream& out) {
  out.WriteString(GetEnumList().str());
}
template <>
void PatchParameter<CString>::WriteMeta(my_output_stream& out) {
  out.WriteString(m_plug ? m_plug->GetFileExtension().str() : std::string());
}

template <class T>
void PatchParameter<T>::CopyPatch(int32_t source, int32_t first, int32_t last) {
  if (!ValidPatch(source)) return;
  TakeEngineNews();
  // A first patch of -3 becomes 0 and a last one past the end becomes the final patch. If first
  // still lies beyond last, nothing is copied.
  first = std::max(first, 0);
  last = std::min(last, kPatches - 1);
  // One write: the copies take one ticket.
  const uint64_t ticket = tw::TakeTicket();
  // A copy, because the loop may write over the source slot too.
  const T v = m_values[static_cast<size_t>(source)];
  for (int32_t i = first; i <= last; ++i) {
    if constexpr (std::is_same_v<T, CString>)
      m_values[static_cast<size_t>(i)] = v;
    else
      m_values.Write(static_cast<size_t>(i), v, ticket);
  }
  SyncValueVariable(true);  // the patch in use may be among the copies
}

template <>
int32_t PatchParameter<float>::GetPersistenceId() const {
  return tw::kPersistPatchFloat;
}
template <>
int32_t PatchParameter<float>::GetDspPersistenceId() const {
  return tw::kPersistDspFloat;
}
template <>
int32_t PatchParameter<short>::GetPersistenceId() const {
  return tw::kPersistPatchList;
}
template <>
int32_t PatchParameter<short>::GetDspPersistenceId() const {
  return tw::kPersistDspList;
}
template <>
int32_t PatchParameter<CString>::GetPersistenceId() const {
  return tw::kPersistPatchText;
}
template <>
int32_t PatchParameter<CString>::GetDspPersistenceId() const {
  return tw::kPersistDspText;
}

// Numbers and texts send no meta data after a change; the list version below is the one with a
// body.
template <class T>
void PatchParameter<T>::SendMeta() {}

template <>
void PatchParameter<short>::SendMeta() {
  if (!m_manager) return;  // "meta" goes only from a parameter with an owner
  tw::SendEnumListMeta(RunningMaster(), GetMessageHandle(), GetEnumList().str());
}

template <class T>
void PatchParameter<T>::WriteValueTo(my_output_stream& out, TwAudioMaster* master, tw::HandOverBlock** sent) {
  PatchParameter_base::WriteValueTo(out, master, sent);
}

// A text can be of any length, so it goes through WriteTextValue, which reports a handed-over
// block in sent. That is the block SendValueToDsp cancels on failure.
template <>
void PatchParameter<CString>::WriteValueTo(my_output_stream& out, TwAudioMaster* master, tw::HandOverBlock** sent) {
  tw::WriteTextValue(out, master, GetValue().str(), sent);
}

// These must follow the specializations above, because a member may not be specialized after it
// was instantiated. Another value type needs its own line here, as the bodies are in this file.
template class PatchParameter<float>;
template class PatchParameter<short>;
template class PatchParameter<CString>;

// --- manager --------------------------------------------------------------------------------

CPatchManager::CPatchManager(CContainer* owner) : m_owner(owner) {}
CPatchManager::~CPatchManager() = default;

void CPatchManager::SetCurrentPatch(int32_t n) {
  if (!ValidPatch(n)) return;
  // A selection is a write even of the patch shown: a change the engine
  // made before it gives way.
  m_program.Document().Write({tw::TakeTicket(), tw::IntBits(n), 0.0f});
  // The cell comes first: ShowPatch makes the parameters send their values, and the stamp of each
  // message reads the selection's ticket from that cell.
  ShowPatch(n);
}

void CPatchManager::FollowCurrentPatch(int32_t n) {
  // Shows the patch without writing the program cell, so following a change takes no ticket and
  // does not count as a new selection.
  if (ValidPatch(n)) ShowPatch(n);
}

void CPatchManager::ShowPatch(int32_t n) {
  if (n == m_current) return;
  // Set before the loop, because the parameters ask the manager for the current patch when they
  // work out their slot.
  m_current = n;
  for (auto& [id, p] : m_parameters) p->SelectPatch(n);
}

int32_t CPatchManager::ProgramNow() const {
  // The cell holds the number as plain bits, so it is checked again before anyone uses it as an
  // index.
  const int32_t n = tw::BitsInt(m_program.Read().bits);
  return ValidPatch(n) ? n : 0;
}

void CPatchManager::TakeEngineNews() {
  for (auto& [id, p] : m_parameters) p->TakeEngineNews();
}

void CPatchManager::CopyPatch(int32_t first, int32_t last) {
  for (auto& [id, p] : m_parameters) p->CopyPatch(m_current, first, last);
}

CString CPatchManager::GetPatchName(int32_t patch) const {
  if (patch == -1) patch = m_current;
  auto it = m_names.find(patch);
  // A patch without a stored name gets its number counted from one and padded to three places, so
  // patch 0 shows as 1.
  if (it != m_names.end()) return it->second;
  char text[32];
  std::snprintf(text, sizeof text, "Patch %3d", patch + 1);
  return text;
}

void CPatchManager::SetPatchName(const CString& name, int32_t patch) {
  if (patch == -1) patch = m_current;
  if (!ValidPatch(patch)) return;
  m_names[patch] = name;
}

void CPatchManager::AddParameter(PatchParameter_base* p) {
  // A negative or taken id is replaced by the lowest free one: with 0, 1 and 3 in use the
  // parameter gets 2. The reset below therefore cannot delete another parameter.
  if (p->m_id < 0 || m_parameters.count(p->m_id)) {
    int32_t id = 0;
    while (m_parameters.count(id)) ++id;
    p->m_id = id;
  }
  p->SetManager(this);
  // The map owns p from here on, so p must come from new and the caller must not delete it. The
  // manager is set beforehand because SyncValueVariable needs it to find the slot.
  m_parameters[p->m_id].reset(p);
  p->SyncValueVariable(false);
}

void CPatchManager::ListVstParameters(const std::function<void(PatchParameter_base*)>& append) const {
  for (const auto& [id, p] : m_parameters)
    if (!p->IsHiddenFromHost()) append(p.get());
}

PatchParameter_base* CPatchManager::FindParameterForPlug(const CPlug2* plug) const {
  for (const auto& [id, p] : m_parameters)
    if (p->m_plug == plug) return p.get();
  return nullptr;
}

PatchParameter_base* CPatchManager::GetOrCreateParameter(CPlug2* plug, int32_t plugIndex) {
  if (PatchParameter_base* p = FindParameterForPlug(plug)) {
    // A parameter that already exists keeps its stored values, and the pin takes the patch's
    // value.
    p->BindToVariable(plug->GetValueObject());
    return p;
  }
  const CString text = plug->GetValueText();
  PatchParameter_base* p = nullptr;
  // Data type 0 makes a list parameter, 1 a text and 6 a float, with the pin's present value in
  // every patch. Other types get null, and nothing is added.
  switch (plug->GetDataType()) {
    case 0: {
      auto* q = new PatchParameter<short>;
      q->StoreEveryPatch(static_cast<short>(StringToInt(text, 10)));
      p = q;
      break;
    }
    case 1: {
      auto* q = new PatchParameter<CString>;
      q->StoreEveryPatch(text);
      p = q;
      break;
    }
    case 6: {
      auto* q = new PatchParameter<float>;
      q->StoreEveryPatch(static_cast<float>(StringToDouble(text)));
      p = q;
      break;
    }
    default: return nullptr;
  }
  if (CUG* owner = plug->GetOwner()) p->m_name.SetValueQuiet(owner->GetTitle());
  p->m_plug = plug;
  p->m_plugIndex = plugIndex;
  // Id 0 is just a first wish; AddParameter moves on to the lowest free id when 0 is taken.
  p->m_id = 0;
  AddParameter(p);
  // Bound last, once the manager is set and the slots are filled, so the pin receives its own
  // value back instead of an empty one.
  p->BindToVariable(plug->GetValueObject());
  return p;
}

void CPatchManager::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t v = GetArchiveVersion();
  int32_t current = 0, named = 0;
  ar >> current >> named;
  if (named < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
  ar.EnsureRemaining(static_cast<ULONGLONG>(named) * 5);  // index and a text length at least
  // Names and parameters are gathered in locals and moved in at the end, so an archive error
  // halfway leaves the manager's own lists as they were.
  std::map<int32_t, CString> names;
  for (int32_t i = 0; i < named; ++i) {
    int32_t index = 0;
    CString name;
    ar >> index >> name;
    if (ValidPatch(index)) names[index] = name;
  }
  std::map<int32_t, std::unique_ptr<PatchParameter_base>> parameters;
  if (v >= 95311) {
    int32_t count = -1;  // no count from 95321 on: the list ends with a negative id
    if (v < 95321) {
      ar >> count;
      if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
      ar.EnsureRemaining(static_cast<ULONGLONG>(count) * 4);
    }
    // A negative count here means the list has no count, and the loop then runs until the negative
    // id. Files from 95311 to 95320 stop after count entries.
    for (int32_t i = 0; count < 0 || i < count; ++i) {
      int32_t persistenceId = 0;
      ar >> persistenceId;
      if (persistenceId < 0) break;
      std::unique_ptr<PatchParameter_base> p(
          tw::PersistanceRegistry::Instance().CreateAs<PatchParameter_base>(persistenceId));
      if (!p) AfxThrowArchiveException(CArchiveException::badClass);
      p->Serialize(ar);
      // The first parameter with an id wins. One with a negative or repeated id has been read in
      // full, which keeps the stream in place, and is then freed.
      if (p->m_id >= 0 && !parameters.count(p->m_id)) parameters[p->m_id] = std::move(p);
    }
  }
  m_current = ValidPatch(current) ? current : 0;
  // Ticket 0 instead of a taken one: loading sets a starting point and does not compete as a
  // selection.
  m_program.Document().Write({0, tw::IntBits(m_current), 0.0f});
  m_names = std::move(names);
  m_parameters = std::move(parameters);
  for (auto& [id, p] : m_parameters) {
    p->SetManager(this);
    p->SyncValueVariable(false);
  }
}

namespace tw {
void DeliverUiMessage(int32_t handle, int32_t id, my_input_stream& strm) {
  // A handle that leads to no object, or to one that takes no messages, makes the cast null and
  // the message is dropped.
  if (auto* r = dynamic_cast<IUiMessageReceiver*>(ui_msg_target::FromHandle(handle))) r->OnUiMessage(id, strm);
}

void RegisterPatchMemoryClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPatchManager));
  auto& r = PersistanceRegistry::Instance();
  // Needed before a project is loaded, since CPatchManager::Serialize creates parameters through
  // this registry and throws badClass for an id it does not know. The ids must match those from
  // GetPersistenceId.
  r.Add<PatchParameter<short>>(kPersistPatchList);
  r.Add<PatchParameter<CString>>(kPersistPatchText);
  r.Add<PatchParameter<float>>(kPersistPatchFloat);
}
}  // namespace tw
