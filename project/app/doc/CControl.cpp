#include "project/app/doc/CControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/modules/ug_control.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/Text.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"
#include "project/parameter_cug_xtra2.h"

IMPLEMENT_SERIAL(CControl, CUG, 1)

namespace {
const std::string kEmptyText;
}  // namespace

// --- text slots ---------------------------------------------------------------------------------

CControl::TextSlots::~TextSlots() {
  for (int32_t i = 0; i < m_size; ++i) delete m_slots[static_cast<size_t>(i)].load();
  for (const std::string* s : m_retired) delete s;
}

void CControl::TextSlots::Resize(int32_t n) {
  n = std::max(n, 0);
  auto slots = std::make_unique<std::atomic<const std::string*>[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    slots[static_cast<size_t>(i)].store(i < m_size ? m_slots[static_cast<size_t>(i)].exchange(nullptr)
                                                   : new std::string());
  for (int32_t i = n; i < m_size; ++i) delete m_slots[static_cast<size_t>(i)].load();
  m_slots = std::move(slots);
  m_size = n;
}

const std::string& CControl::TextSlots::Get(int32_t i) const {
  if (i < 0 || i >= m_size) throw std::invalid_argument("text slot out of range");
  const std::string* s = m_slots[static_cast<size_t>(i)].load();
  return s ? *s : kEmptyText;
}

void CControl::TextSlots::Set(int32_t i, const std::string& text) {
  if (i < 0 || i >= m_size) throw std::invalid_argument("text slot out of range");
  const std::string* old = m_slots[static_cast<size_t>(i)].exchange(new std::string(text));
  if (old) m_retired.push_back(old);
  FreeRetired();
}

void CControl::TextSlots::FreeRetired() {
  // A reader that came after the exchange above sees the new text; one that
  // is still under way keeps the old texts alive until a later change.
  if (m_readers.load() != 0) return;
  for (const std::string* s : m_retired) delete s;
  m_retired.clear();
}

size_t CControl::TextSlots::Read(int32_t i, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  if (i < 0 || i >= m_size) return 0;
  m_readers.fetch_add(1);
  const std::string* s = m_slots[static_cast<size_t>(i)].load();
  size_t n = 0;
  if (s) {
    n = std::min(s->size(), capacity - 1);
    std::memcpy(out, s->data(), n);
  }
  out[n] = '\0';
  m_readers.fetch_sub(1);
  return n;
}

// --- construction -------------------------------------------------------------------------------

CControl::CControl(Module_Info* type) : CUG(type) {
  AddOwnedParameter(
      new parameter_cug_xtra2(this, CString("Hint"), &CControl::SetHint, &CControl::GetHint, false, CString()));
}

CControl::~CControl() = default;

void CControl::SetValueType(int32_t type) {
  m_valueType = type;
  if (m_slotCount <= 0) return;
  const size_t n = static_cast<size_t>(m_slotCount);
  if (type == VT_INT) {
    m_ints = std::make_unique<std::atomic<int32_t>[]>(n);
    for (size_t i = 0; i < n; ++i) m_ints[i].store(0);
  } else if (type == VT_DOUBLE) {
    m_doubles = std::make_unique<std::atomic<double>[]>(n);
    for (size_t i = 0; i < n; ++i) m_doubles[i].store(0.0);
  } else if (type == VT_TEXT) {
    m_texts.Resize(m_slotCount);
    SetAllPatchesFromText(CString());
  }
}

// --- slots --------------------------------------------------------------------------------------

CString CControl::PlugText(const char* name) {
  CPlug2* p = FindPlugByName(CString(name));
  return p ? p->GetValueText() : CString();
}

bool CControl::HasPlug(const char* name) { return FindPlugByName(CString(name)) != nullptr; }

void CControl::SetPlugText(const char* name, const CString& text) {
  if (CPlug2* p = FindPlugByName(CString(name))) p->SetValueText(text);
}

int32_t CControl::GetPatchCount() {
  if (m_slotCount > 0) {
    CPlug2* ignore = FindPlugByName(CString("Ignore Program Change"));
    if (!ignore || ignore->GetValueText() == CString("1")) return 1;
  }
  return m_slotCount;
}

int32_t CControl::GetCurrentPatch() {
  if (GetPatchCount() <= 1) return 0;
  auto* container = dynamic_cast<CContainer*>(GetParent());
  return container ? static_cast<int16_t>(container->GetCurrentProgram()) : 0;
}

void CControl::UpdateCurrentSlot() { m_currentSlot.store(GetCurrentPatch()); }

int32_t CControl::ReadSlot(int32_t slot) {
  if (slot < 0) slot = GetCurrentPatch();
  return slot >= 0 && slot < m_slotCount ? slot : 0;
}

int32_t CControl::GetIntValue(int32_t slot) {
  slot = ReadSlot(slot);
  return m_ints && slot < m_slotCount ? m_ints[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : 0;
}

double CControl::GetDoubleValue(int32_t slot) {
  slot = ReadSlot(slot);
  return m_doubles && slot < m_slotCount ? m_doubles[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : 0.0;
}

void CControl::SetIntValue(int32_t slot, int32_t v) {
  if (slot < 0) slot = GetCurrentPatch();
  if (!m_ints || slot < 0 || slot >= m_slotCount) return;
  std::atomic<int32_t>& cell = m_ints[static_cast<size_t>(slot)];
  if (cell.load() == v) return;
  MarkChanged();
  cell.store(v);
  if (slot == GetCurrentPatch()) OnValueChanged(true);
  SetModified();
}

void CControl::SetDoubleValue(int32_t slot, double v) {
  if (slot < 0) slot = GetCurrentPatch();
  if (!m_doubles || slot < 0 || slot >= m_slotCount) return;
  std::atomic<double>& cell = m_doubles[static_cast<size_t>(slot)];
  if (cell.load() == v) return;
  MarkChanged();
  cell.store(v);
  if (slot == GetCurrentPatch()) OnValueChanged(true);
  SetModified();
}

void CControl::SetValueFromText(int32_t slot, const CString& text) {
  if (slot < 0) {
    slot = GetCurrentPatch();
    if (slot < 0) return;
  }
  if (slot >= m_slotCount) return;
  switch (m_valueType) {
    case VT_INT: SetIntValue(slot, platform::TextToInt32(text.str())); break;
    case VT_TEXT:
      if (slot >= m_texts.Size() || m_texts.Get(slot) == text.str()) return;
      MarkChanged();
      m_texts.Set(slot, text.str());
      if (slot == GetCurrentPatch()) OnValueChanged(true);
      SetModified();
      break;
    case VT_DOUBLE: SetDoubleValue(slot, platform::TextToDouble(text.str())); break;
    default: break;
  }
}

void CControl::StoreValueText(int32_t slot, const CString& text) {
  if (slot < 0) slot = GetCurrentPatch();
  if (slot < 0 || slot >= m_slotCount) return;
  const size_t i = static_cast<size_t>(slot);
  if (m_valueType == VT_INT && m_ints)
    m_ints[i].store(platform::TextToInt32(text.str()));
  else if (m_valueType == VT_DOUBLE && m_doubles)
    m_doubles[i].store(platform::TextToDouble(text.str()));
  else if (m_valueType == VT_TEXT && slot < m_texts.Size())
    m_texts.Set(slot, text.str());
}

CString CControl::DoubleValueText(double v) {
  const float f = static_cast<float>(v);
  const int decimals = f < 1.0f ? 3 : f < 100.0f ? 2 : 1;
  return CString(platform::DoubleToFixedText(static_cast<double>(f), decimals).c_str());
}

CString CControl::GetValueText(int32_t slot) {
  if (m_slotCount <= 0) return CString();
  slot = ReadSlot(slot);
  switch (m_valueType) {
    case VT_INT: return CString(platform::IntToText(GetIntValue(slot)).c_str());
    case VT_TEXT: return slot < m_texts.Size() ? CString(m_texts.Get(slot).c_str()) : CString();
    case VT_DOUBLE:
      // The stored value, not what a derived control reads from it (a
      // slider button's snapped value).
      return DoubleValueText(CControl::GetDoubleValue(slot));
    default: return CString("UnSupported Datatype");
  }
}

void CControl::CopyPatchValue(int32_t from, int32_t first, int32_t last) {
  if (from < 0 || from >= m_slotCount) return;
  first = std::min(first, m_slotCount - 1);
  last = std::min(last, m_slotCount - 1);
  first = std::max(first, 0);
  MarkChanged();
  for (int32_t i = first; i <= last; ++i) {
    const size_t d = static_cast<size_t>(i), s = static_cast<size_t>(from);
    if (m_valueType == VT_INT && m_ints)
      m_ints[d].store(m_ints[s].load());
    else if (m_valueType == VT_DOUBLE && m_doubles)
      m_doubles[d].store(m_doubles[s].load());
    else if (m_valueType == VT_TEXT && i < m_texts.Size() && from < m_texts.Size() && i != from)
      m_texts.Set(i, m_texts.Get(from));
  }
  const int32_t current = GetCurrentPatch();
  if (current >= first && current <= last) OnValueChanged(true);
}

void CControl::SetAllPatchesFromText(const CString& text) {
  if (m_slotCount <= 0) return;
  SetValueFromText(0, text);
  CopyPatchValue(0, 1, m_slotCount - 1);
}

void CControl::OnValueChanged(bool toHost) {
  if (m_slotCount <= 0) return;
  if (toHost) {
    NotifyValueChanged();
    SendValueToDsp();
  } else {
    NotifyValueChangedQuiet();
  }
}

void CControl::SendValueToDsp() {
  UpdateCurrentSlot();
  if (dynamic_cast<ug_control*>(GetDspObject())) NotifyDspObjects(1, 0);
}

// --- audio-thread reads -------------------------------------------------------------------------

double CControl::ReadDoubleValue(int slot) {
  if (slot < 0) slot = m_currentSlot.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= m_slotCount) slot = 0;
  return m_doubles && m_slotCount > 0 ? m_doubles[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : 0.0;
}

int32_t CControl::ReadIntValue(int slot) {
  if (slot < 0) slot = m_currentSlot.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= m_slotCount) slot = 0;
  return m_ints && m_slotCount > 0 ? m_ints[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : 0;
}

int CControl::ResolveSlot(int slot) {
  if (slot < 0) slot = m_currentSlot.load(std::memory_order_relaxed);
  return slot >= 0 && slot < m_slotCount ? slot : 0;
}

void CControl::TakeDoubleFromDsp(int slot, double value, float position) {
  slot = ResolveSlot(slot);
  if (m_doubles && m_slotCount > 0) m_doubles[static_cast<size_t>(slot)].store(value);
  m_news.Publish({0, slot, 0, false, position});
}

void CControl::TakeIntFromDsp(int slot, int32_t value, float position) {
  slot = ResolveSlot(slot);
  if (m_ints && m_slotCount > 0) m_ints[static_cast<size_t>(slot)].store(value);
  m_news.Publish({0, slot, 0, false, position});
}

size_t CControl::ReadTextValue(int slot, char* out, size_t capacity) {
  if (slot < 0) slot = m_currentSlot.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= m_slotCount) slot = 0;
  return m_texts.Read(slot, out, capacity);
}

// --- stream -------------------------------------------------------------------------------------

void CControl::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  if (!ar.IsLoading()) return;
  const int32_t version = GetArchiveVersion();
  if (version > 18) {
    if (version > 83) ar >> m_parameterId;
    int32_t n = 0;
    ar >> n;
    if (n < 0) AfxThrowArchiveException(CArchiveException::generic);  // a negative value count
    // Only the slots the store has take values; the rest are read past.
    const int32_t kept = std::min(n, m_slotCount);
    if (m_valueType == VT_INT) {
      for (int32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        ar >> v;
        if (i < kept && m_ints) m_ints[static_cast<size_t>(i)].store(v);
      }
    } else if (m_valueType == VT_TEXT) {
      std::vector<CString> texts;
      ar.ReadStringArray(texts);
      const int32_t count = static_cast<int32_t>(texts.size());
      if (m_texts.Size() < m_slotCount) m_texts.Resize(m_slotCount);
      for (int32_t i = 0; i < std::min(count, m_slotCount); ++i) m_texts.Set(i, texts[static_cast<size_t>(i)].str());
      n = count;
    } else if (m_valueType == VT_DOUBLE) {
      for (int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        ar >> v;
        if (i < kept && m_doubles) m_doubles[static_cast<size_t>(i)].store(v);
      }
    }
    if (n == 1 && m_slotCount > 1) m_singleValue = true;
  }
  int32_t l = 0, t = 0, r = 0, b = 0;
  ar >> l >> t >> r >> b;
  m_panelRect = tw::Rect{l, t, r, b};
  if (version > 60) ar >> m_hint;
}

void CControl::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded && m_singleValue) {
    if (m_valueType == VT_TEXT && m_texts.Size() < m_slotCount) m_texts.Resize(m_slotCount);
    CopyPatchValue(0, 1, m_slotCount - 1);
  }
  UpdateCurrentSlot();
}

// --- geometry and title -------------------------------------------------------------------------

tw::Rect CControl::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void CControl::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) {
    CUG::SetRect(kind, r);
    return;
  }
  if (r == m_panelRect) return;
  m_panelRect = r;
  NotifyModule(NC_RECT, tw::VK_PANEL);
}

void CControl::SetTitle(const CString& title) {
  CUG::SetTitle(title);
  RebuildPanelObject();
}

void CControl::RebuildPanelObject() {
  if (CDocOb* parent = GetParent())
    parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
  RefreshDisplay();
}

CVisualOb* CControl::CreateVisualObject(int32_t kind) {
  CVisualOb* ob = CUG::CreateVisualObject(kind);
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  if (!ob && factory && kind == tw::VK_PANEL && (GetTypeFlags() & kind) && !(GetTypeFlags() & MI_OWN_GUI_OBJECT))
    ob = factory->CreateModuleFrame(this);
  return ob;
}

// --- DSP link -----------------------------------------------------------------------------------

ug_base* CControl::CreateDspObject() {
  UpdateCurrentSlot();
  ug_base* dsp = CUG::CreateDspObject();
  if (dsp) NotifyDspObjects(2, 0);
  return dsp;
}

void CControl::SendPlugValueToDsp(CPlug2* plug) {
  CUG::SendPlugValueToDsp(plug);
  if (!plug) return;
  const CString name = plug->GetName();
  if (name == CString("Appearance") || name == CString("Show Readout") || name == CString("Show Title On Panel")) {
    RebuildPanelObject();
  } else if (name == CString("MIDI Controller ID")) {
    generic_parameter::Notify(NC_MIDI_CONTROLLER_ID, 0);
  } else if (name == CString("MIDI NRPN")) {
    generic_parameter::Notify(NC_MIDI_NRPN, 0);
  } else if (name == CString("Ignore Program Change")) {
    UpdateCurrentSlot();
  }
}

void CControl::RefreshFromDsp() {
  auto* control = dynamic_cast<ug_control*>(GetDspObject());
  if (!control) return;
  // A control that writes its values into the store has done so already
  // (exactly, in the program it played); any other hands its value here.
  if (!control->KeepsDocumentValues()) StoreValueText(-1, CString(control->GetValueText().c_str()));
  SetModified();
  NotifyValueChangedQuiet();
}

void CControl::SelectProgram(int32_t /*program*/) {
  UpdateCurrentSlot();
  if (GetPatchCount() > 1) OnValueChanged(false);
}

void CControl::OnLineAdded(CPlug2* plug) {
  if (!plug || plug->GetOwner() != this || plug->CountLines() != 1 || plug->GetDataType() == 2) return;
  tw::IWire* wire = plug->GetLines().front();
  if (!wire || wire->GetSourcePlug() != plug) return;
  CPlug2* dest = wire->GetDestPlug();
  CPlug2* master = dest ? dest->GetMasterPlug() : nullptr;
  if (!master || master == plug) return;
  SetTitle(dest->GetName());
  m_hint = CString();
  tw::PinRange range;
  master->GetRange(range.a, range.b, range.c, range.d);
  AdoptPinRange(range);
  AdoptFileExtension(master->GetFileExtension());
  RefreshDisplay();
  const CString value = dest->GetValueText();
  if (!value.IsEmpty()) SetAllPatchesFromText(value);
  if (master->GetFlags() & 2) SetPlugText("Ignore Program Change", CString("1"));
}

void CControl::OnLineRemoved(CPlug2* plug) {
  if (plug && plug->GetDirection() != DR_IN && plug->CountLines() == 0) CUG::OnLineRemoved(plug);
}

// --- MIDI controller binding --------------------------------------------------------------------

int32_t CControl::GetMidiControllerId() {
  generic_parameter* p = FindParameter(CString("MIDI Controller ID"), false);
  return p ? platform::TextToInt32(p->GetValueAsText().str()) : -1;
}

int32_t CControl::GetMidiNrpn() {
  generic_parameter* p = FindParameter(CString("MIDI NRPN"), false);
  return p ? platform::TextToInt32(p->GetValueAsText().str()) : 0;
}

void CControl::SetMidiControllerId(int32_t n) {
  SetPlugText("MIDI Controller ID", CString(platform::IntToText(n).c_str()));
  generic_parameter::Notify(NC_MIDI_CONTROLLER_ID, 0);
}

void CControl::SetMidiNrpn(int32_t n) {
  SetPlugText("MIDI NRPN", CString(platform::IntToText(n).c_str()));
  generic_parameter::Notify(NC_MIDI_NRPN, 0);
}
