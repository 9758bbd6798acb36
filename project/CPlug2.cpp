/*
 * Runs a module pin from reading to teardown: its stored text and wires come from the project, its
 * direction, type and flags from the owner's module type. The value lives as text in m_value and
 * may be mirrored in a value object; edits go text first, then object, DSP twin and listeners.
 * Init must follow reading, because until then the pin treats its wires as borrowed. Wire changes
 * pass through AddLine and RemoveLine, which also grow spare pins and bind GUI values. Queries
 * travel from inputs to their sources and through owners, guarded per thread against loops.
 */
#include "project/CPlug2.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "base/Conversion.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/CUG.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/variable.h"

IMPLEMENT_SERIAL(CPlug2, CObject, 2 | VERSIONABLE_SCHEMA)

const CRuntimeClass* CPlug2::GetWireClass() { return CRuntimeClass::FromName("CLine2"); }

// Stands in when a module type has no entry for a pin, so callers of GetPinDescription need no
// null check. It is built once and not deleted, which keeps references to it valid.
const InterfaceObject& CPlug2::EmptyDescription() {
  // No name, data type 0 (list choice), no flags.
  static const InterfaceObject* empty = [] {
    auto* io = new InterfaceObject();
    io->datatype = 0;
    io->direction = DR_IN;
    return io;
  }();
  return *empty;
}

CPlug2::CPlug2() = default;

CPlug2::CPlug2(int16_t pinIndex, const CString& value) : m_pinIndex(pinIndex), m_value(value) {}

// Order matters here: the load scope forgets the pin first, then the wires go, then listeners hear
// NC_DESTROYED while the value object still exists, and that object is deleted last.
CPlug2::~CPlug2() {
  tw::ProjectLoadScope::PinGone(this);
  // Still set when the pin dies before Init ran, for example after a failed read. The wires are
  // then told to forget the pin instead of being deleted through it.
  if (m_linesFromStream) {
    for (tw::IWire* w : m_lines) w->ForgetPlug(this);
    m_lines.clear();
  }
  DeleteAllLines();
  Notify(NC_DESTROYED, 0);
  delete m_valueObject;
  m_valueObject = nullptr;
}

// The pin takes ownership and deletes the object it held before. Passing the current object again
// must do nothing, or it would be deleted and then kept.
void CPlug2::SetOwnedValueObject(generic_feature* object) {
  if (object == m_valueObject) return;
  delete m_valueObject;
  m_valueObject = object;
}

// --- stream ------------------------------------------------------------------

void CPlug2::ReadBase(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  int16_t index = 0;
  ar >> index;
  // Refused here rather than failing later inside a lookup: a pin index
  // below -1 never names a pin, and -1 only for pins that stand for none.
  if (index < -1 || (index == -1 && !AllowsNoPinIndex())) AfxThrowArchiveException(CArchiveException::badIndex);
  m_pinIndex = index;
  ar >> m_value;
  // The pin is noted before its wires are read, so the scope knows it even if a later read throws;
  // the destructor takes it back with PinGone.
  if (tw::ProjectLoadScope* scope = tw::ProjectLoadScope::Find(ar)) scope->NotePin(this);
  // File versions up to 35 store no wire list with the pin, so reading ends here for them.
  if (GetArchiveVersion() > 35) {
    const DWORD_PTR count = ar.ReadCount();
    if (count == 0) return;
    const CRuntimeClass* wireClass = GetWireClass();
    if (!wireClass) AfxThrowArchiveException(CArchiveException::badClass);
    // Set before the loop, so that a throw halfway through leaves a pin whose destructor releases
    // the wires already listed without deleting them.
    m_linesFromStream = true;
    // Versions 36 to 44 may list old-style wires. Those are read without an expected class, told
    // which pin listed them, and kept out of m_lines.
    const bool oldWires = GetArchiveVersion() < 45;
    for (DWORD_PTR i = 0; i < count; ++i) {
      CObject* obj = tw::ReadLinkedObject(ar, oldWires ? nullptr : wireClass);
      if (auto* old = oldWires ? dynamic_cast<tw::IOldWire*>(obj) : nullptr) {
        old->ListedBy(this);
        continue;
      }
      auto* wire = dynamic_cast<tw::IWire*>(obj);
      // A null object also fails the cast, so the first test stops IsKindOf from being called on
      // null.
      if (!wire || !obj->IsKindOf(wireClass)) AfxThrowArchiveException(CArchiveException::badClass);
      m_lines.push_back(wire);
    }
  }
}

void CPlug2::Serialize(CArchive& ar) { ReadBase(ar); }

void CPlug2::Init(bool loaded) {
  // From here on the destructor deletes the wires rather than just detaching from them.
  m_linesFromStream = false;
  if (loaded && IsGuiPlug()) {
    // A GUI pin read from a stream as a plain pin has no holder of its own:
    // the module's member takes its place, and the stored value goes into it
    // as an edit would, so the module's rules run while loading.
    if (m_owner && m_pinIndex >= 0 && UsesPinTable() && !GetValueObject() && !GetControl()) {
      m_owner->BindUiVariable(m_pinIndex, this);
      SetValueObjectFromText(false);
    }
    SyncGuiPlugValue();
  }
  const int32_t flags = GetFlags();
  // Both bits of 0x8400 must be set: flags of 0x8000 alone do not qualify. An input (direction 0)
  // also qualifies through 0x10000 by itself.
  if (((flags & 0x8400) == 0x8400 || (GetDirection() == 0 && (flags & 0x10000) != 0)) && m_owner)
    m_owner->AddPatchPin(this);
}

// --- description -------------------------------------------------------------

const InterfaceObject* CPlug2::GetPinDescription() {
  // Index -1 passes ReadBase for pins that allow it, but such a pin must not reach this lookup or
  // the accessors built on it.
  if (m_pinIndex < 0) throw std::invalid_argument("CPlug2: negative pin index");
  Module_Info* type = m_owner ? m_owner->GetModuleType() : nullptr;
  const InterfaceObject* io = type ? type->GetPlug(m_pinIndex) : nullptr;
  return io ? io : &EmptyDescription();
}

int32_t CPlug2::GetDirection() { return GetPinDescription()->direction; }
int32_t CPlug2::GetDataType() { return GetPinDescription()->datatype; }
CString CPlug2::GetDefault() { return CString(GetPinDescription()->defaultText); }
int32_t CPlug2::GetFlags() { return GetPinDescription()->flags; }
CString CPlug2::GetName() { return CString(GetPinDescription()->name); }

// A pin with a master plug reports the master's range, not its own.
void CPlug2::GetRange(double& a, double& b, double& c, double& d) {
  CPlug2* master = GetMasterPlug();
  const InterfaceObject* io = master ? master->GetPinDescription() : GetPinDescription();
  io->GetRangeValues(a, b, c, d);
}

// Asks the owner for a new pin with the same index and description. The copy is not added to the
// owner here; AddLine does that with AddPlug.
CPlug2* CPlug2::Duplicate() {
  if (!m_owner) return nullptr;
  return m_owner->CreatePlug(m_pinIndex, *GetPinDescription());
}

// --- parameter side ----------------------------------------------------------

bool CPlug2::IsRenamable() {
  if ((GetFlags() & 0x4) == 0) return false;
  return !IsUnused();
}

bool CPlug2::IsEditable() {
  if (IsHidden()) return false;
  if (GetDirection() == 1 && (GetFlags() & 0x20) == 0) return false;
  if (IsUnused()) return false;
  return true;
}

// Reads through GetValueObject and falls back to the stored text when there is none. A value
// object of a kind not listed gives empty text.
CString CPlug2::GetValueAsText() {
  generic_feature* v = GetValueObject();
  if (!v) return m_value;
  if (auto* f = dynamic_cast<vb_float*>(v)) return FloatToTrimmedString(f->GetValue());
  if (auto* t = dynamic_cast<vb_text*>(v)) return t->GetValue();
  if (auto* e = dynamic_cast<vb_enum*>(v)) return IntToString(e->GetValue());
  if (auto* b = dynamic_cast<vb_bool*>(v)) return IntToString(b->GetValue() ? 1 : 0);
  if (auto* i = dynamic_cast<vb_int*>(v)) return IntToString(i->GetValue());
  return CString();
}

// SetValueText does nothing for unchanged text, yet listeners are notified here regardless. On an
// unwired pin the second step also reaches enum, bool and int objects, which
// PushValueToValueObject does not handle.
void CPlug2::SetValueFromText(const CString& text) {
  SetValueText(text);
  if (m_lines.empty()) SetValueObjectFromText(false);
  NotifyValueChanged();
}

// An output (direction 1) has no list of its own: it reports the list of the pin on its first
// wire, or empty text when unwired. Other pins use their metadata, which the owner may expand.
CString CPlug2::GetEnumList() {
  if (GetDirection() != 1) {
    const CString list(GetPinDescription()->metaData);
    return m_owner ? m_owner->ExpandPlugEnumList(this, list) : list;
  }
  CPlug2* far = GetConnectedPlug();
  return far ? far->GetEnumList() : CString();
}

CString CPlug2::GetFileExtension() { return (GetFlags() & 0x10) ? GetEnumList() : CString(); }

// --- value text and value object ---------------------------------------------

void CPlug2::SetValueText(const CString& text) {
  // Equal text stops here, so nothing is sent to the DSP and the document is not marked modified.
  if (text == m_value) return;
  // Must be stored before the push below, which reads m_value.
  m_value = text;
  if (m_valueObject) PushValueToValueObject();
  if (m_owner) {
    m_owner->SendPlugValueToDsp(this);
    m_owner->SetModified();
  }
}

void CPlug2::PushValueToValueObject() {
  // The holder must match the data type; one of another kind is left alone.
  switch (GetDataType()) {
    case 1:
      if (auto* t = dynamic_cast<vb_text*>(m_valueObject)) t->SetValue(m_value);
      break;
    case 5:
    case 6:
      if (auto* f = dynamic_cast<vb_float*>(m_valueObject)) f->SetValue(static_cast<float>(StringToDouble(m_value)));
      break;
    default: break;
  }
}

void CPlug2::SetValueObjectFromText(bool quiet) {
  generic_feature* v = GetValueObject();
  if (!v) return;
  if (auto* f = dynamic_cast<vb_float*>(v)) {
    const float x = static_cast<float>(StringToDouble(m_value));
    quiet ? f->SetValueQuiet(x) : f->SetValue(x);
  } else if (auto* t = dynamic_cast<vb_text*>(v)) {
    quiet ? t->SetValueQuiet(m_value) : t->SetValue(m_value);
  } else if (auto* e = dynamic_cast<vb_enum*>(v)) {
    // The number is narrowed to 16 bits, so a value outside that range wraps: 70000 becomes 4464.
    const short x = static_cast<short>(StringToInt(m_value, 10));
    quiet ? e->SetValueQuiet(x) : e->SetValue(x);
  } else if (auto* b = dynamic_cast<vb_bool*>(v)) {
    // Any nonzero number counts as true, so "2" sets true and reads back from GetValueAsText as
    // "1".
    const bool x = StringToInt(m_value, 10) != 0;
    quiet ? b->SetValueQuiet(x) : b->SetValue(x);
  } else if (auto* i = dynamic_cast<vb_int*>(v)) {
    const int32_t x = StringToInt(m_value, 10);
    quiet ? i->SetValueQuiet(x) : i->SetValue(x);
  }
}

// Looks at the pin's own m_valueObject, unlike GetValueAsText, and formats by data type. Floats
// get exactly three decimals, so 0.5 gives "0.500". Once an object is held, a kind that doesn't
// fit the data type gives empty text.
CString CPlug2::GetValueText() {
  if (!m_valueObject) return m_value;
  switch (GetDataType()) {
    case 0:
      if (auto* e = dynamic_cast<vb_enum*>(m_valueObject)) return IntToString(e->GetValue());
      return CString();
    case 1:
      if (auto* t = dynamic_cast<vb_text*>(m_valueObject)) return t->GetValue();
      return CString();
    case 5:
    case 6:
      if (auto* f = dynamic_cast<vb_float*>(m_valueObject)) {
        // "%.3f" without the locale.
        char buf[400];
        // to_chars writes no terminating zero, so the length comes from r.ptr. The longest float
        // needs 44 characters: a sign, 39 digits, the point and 3 decimals.
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f->GetValue()), std::chars_format::fixed, 3);
        return CString(buf, static_cast<int>(r.ptr - buf));
      }
      return CString();
    default: return CString();
  }
}

// --- wires -------------------------------------------------------------------

namespace {
// The pins the running query (on this thread) has asked, with the sender
// and code they were asked with; null while no query runs.
struct QueryStep {
  const CPlug2* pin;
  const CPlug2* from;
  int32_t code;
  bool operator==(const QueryStep&) const = default;
};
thread_local std::vector<QueryStep>* t_asked = nullptr;
}  // namespace

// The first visit on a thread creates the list and owns it; nested visits share it. Steps stay
// listed until the outermost visit ends, so a pin reached by two routes with the same sender and
// code is processed once.
CPlug2::QueryVisit::QueryVisit(CPlug2* pin, CPlug2* from, int32_t code) {
  if (!t_asked) {
    t_asked = new std::vector<QueryStep>();
    m_outermost = true;
  }
  const QueryStep step{pin, from, code};
  m_repeated = std::find(t_asked->begin(), t_asked->end(), step) != t_asked->end();
  if (!m_repeated) t_asked->push_back(step);
}

CPlug2::QueryVisit::~QueryVisit() {
  if (!m_outermost) return;
  delete t_asked;
  t_asked = nullptr;
}

// Checks for a repeat before asking, because Query would return 0 for it and overwrite an answer
// already found. On false, answer is left as it was.
bool CPlug2::AskOnce(CPlug2* pin, CPlug2* from, int32_t code, int32_t& answer) {
  if (!pin) return false;
  if (t_asked && std::find(t_asked->begin(), t_asked->end(), QueryStep{pin, from, code}) != t_asked->end())
    return false;
  answer = pin->Query(from, code);
  return true;
}

int32_t CPlug2::Query(CPlug2* from, int32_t code) {
  const QueryVisit visit(this, from, code);
  if (visit.Repeated()) return 0;
  // Pins other than inputs hand the query to their owner, which decides where it goes next.
  // Without an owner the answer is 0.
  if (GetDirection() != 0) return m_owner ? m_owner->RoutePlugQuery(this, from, code) : 0;
  int32_t answer = 0;
  // A copy: a reaction may change the wire list.
  const std::vector<tw::IWire*> lines = m_lines;
  for (tw::IWire* w : lines) {
    if (w->GetDestPlug() != this) continue;
    // Each source asked overwrites the answer, so the last one wins: replies of 3 and then 0 give
    // 0.
    AskOnce(w->GetSourcePlug(), from, code, answer);
  }
  return answer;
}

// The wire is listed first, since the tests below for a first wire expect a size of 1.
void CPlug2::AddLine(tw::IWire* wire) {
  m_lines.push_back(wire);
  if (m_owner) m_owner->OnLineAdded(this);
  const int32_t flags = GetFlags();
  CPlug2* far = wire->GetOtherEnd(this);
  // A pin with flag 0x20 takes over the value of the far pin when its first wire arrives.
  if ((flags & 0x20) && m_lines.size() == 1 && far) SetValueText(far->GetValueText());
  if ((flags & 0x8) && m_lines.size() == 1 && m_owner) {
    CPlug2* partner = GetPartner();
    // Wiring a spare pin creates a fresh spare for it and for its partner. If the partner is
    // already wired, that happened with the partner's wire, so nothing is added a second time.
    if (!(partner && partner->CountLines() > 0)) {
      if (partner && partner->GetOwner()) partner->GetOwner()->AddPlug(partner->Duplicate());
      if ((flags & 0x4) && far) SetName(far->GetName());
      m_owner->AddPlug(Duplicate());
    }
  }
  if (GetDataType() == 0) Query(this, tw::PQ_AUTO_LIST);
  if (IsGuiPlug()) SyncGuiPlugValue();
}

// Unbinds the GUI value while the wire is still listed, then drops the wire from the list without
// deleting it. The owner is not told here; NotifyLineRemoved does that.
void CPlug2::RemoveLine(tw::IWire* wire) {
  if (IsGuiPlug()) {
    if (GetDirection() == 1) {
      if (generic_control* c = GetControl()) c->Detach();
    } else if (CPlug2* src = wire->GetSourcePlug(); src && src != this) {
      src->Query(this, tw::PQ_GUI_UNWIRED);
    }
  }
  auto it = std::find(m_lines.begin(), m_lines.end(), wire);
  if (it != m_lines.end()) m_lines.erase(it);
}

void CPlug2::DeleteAllLines() {
  while (!m_lines.empty()) {
    tw::IWire* w = m_lines.front();
    // Taken out before it is deleted, so the loop moves on whatever DeleteWire does, and a
    // RemoveLine call for this wire would find nothing to erase.
    m_lines.erase(m_lines.begin());
    w->DeleteWire();
  }
}

void CPlug2::NotifyLineRemoved() {
  if (m_owner) m_owner->OnLineRemoved(this);
}

void CPlug2::NotifyLines(int32_t code, intptr_t data) {
  // Walks the live list, so a NotifyWire reaction must not add or remove wires of this pin.
  for (tw::IWire* w : m_lines) w->NotifyWire(code, data);
}

CPlug2* CPlug2::GetConnectedPlug() { return m_lines.empty() ? nullptr : m_lines.front()->GetOtherEnd(this); }

bool CPlug2::IsConnectedTo(const CPlug2* pin) {
  for (tw::IWire* w : m_lines) {
    if (w->GetSourcePlug() == pin || w->GetDestPlug() == pin) return true;
  }
  return false;
}

// Wires leading to a disabled module, or to a pin without an owner, don't count. HasDspValue
// relies on this: an input wired only to disabled modules uses its own value.
int CPlug2::CountLiveWires() {
  int n = 0;
  for (tw::IWire* w : m_lines) {
    CPlug2* far = w->GetOtherEnd(this);
    CUG* owner = far ? far->GetOwner() : nullptr;
    if (owner && !owner->IsDisabled()) ++n;
  }
  return n;
}

bool CPlug2::AcceptsAnotherWire() {
  const int32_t dir = GetDirection();
  // Ordinary pins are limited on the input side, GUI pins on the output side. Data types 2 and 5
  // are exempt: a list input (type 0) with one wire refuses a second, while a type 5 input accepts
  // it.
  const bool single = (dir == 0 && !IsGuiPlug()) || (dir == 1 && IsGuiPlug());
  const int32_t dt = GetDataType();
  return !(single && dt != 2 && dt != 5 && !m_lines.empty());
}

// The first rule that fails supplies the message. A null pin or the pin itself fails with an empty
// message, which ConnectTo treats as a silent refusal.
bool CPlug2::CanConnect(CPlug2* other, CString& message) {
  message.Empty();
  if (!other || other == this) return false;
  const int32_t dirA = GetDirection();
  const int32_t dirB = other->GetDirection();
  if (dirA == dirB) {
    message = "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
    return false;
  }
  // Data type and GUI kind are not compared when either pin has direction 2.
  if (dirA != 2 && dirB != 2) {
    if (!DataTypesMatch(GetDataType(), other->GetDataType())) {
      message = "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";
      return false;
    }
    if (IsGuiPlug() != other->IsGuiPlug()) {
      message = "Can't connect different plug types";
      return false;
    }
  }
  if (!AcceptsAnotherWire()) {
    message = "This type of plug accepts only one output";
    return false;
  }
  if (!other->AcceptsAnotherWire()) {
    message = "This type of plug accepts only one input";
    return false;
  }
  static const char kListMessage[] = "These plug's lists are not compatible";
  // A wired list output reports the list of the pin it already feeds, so a further pin must match
  // that one. Flag 0x4000 on the new pin waives this. An unwired output has no list to compare.
  if (dirB == 1 && other->GetDataType() == 0 && other->CountLines() > 0) {
    if (!EnumListsMatch(GetEnumList(), other->GetEnumList()) && (GetFlags() & 0x4000) == 0) {
      message = kListMessage;
      return false;
    }
  }
  // The same rule with the roles swapped, for when this pin is the wired output.
  if (dirA == 1 && GetDataType() == 0 && CountLines() > 0) {
    CPlug2* far = GetConnectedPlug();
    const CString farList = far ? far->GetEnumList() : CString();
    if (!EnumListsMatch(other->GetEnumList(), farList) && (other->GetFlags() & 0x4000) == 0) {
      message = kListMessage;
      return false;
    }
  }
  if (IsConnectedTo(other)) {
    message = "These two plugs are already connected";
    return false;
  }
  return true;
}

tw::IWire* CPlug2::ConnectTo(CPlug2* other) {
  CString message;
  if (!CanConnect(other, message)) {
    if (!message.IsEmpty()) tw::DocumentServices(m_owner).ShowMessage(message);
    return nullptr;
  }
  CDocOb* container = m_owner ? m_owner->GetParent() : nullptr;
  if (!container) return nullptr;
  m_owner->SetModified();
  tw::IDocumentServices& services = tw::DocumentServices(m_owner);
  // The engine is stopped while the wire is made and restarted only if it was running before.
  const bool running = services.IsEngineRunning();
  if (running) services.StopEngine();
  tw::IWire* wire = container->ConnectPlugs(this, other);
  if (running) services.RestartEngine();
  return wire;
}

// Joins this pin to the far end of each of the other pin's wires, which stay in place. CanConnect
// is not consulted and the engine is not stopped, so the caller answers for both.
void CPlug2::CopyWiresFrom(CPlug2* other) {
  CDocOb* container = m_owner ? m_owner->GetParent() : nullptr;
  if (!container || !other) return;
  // Copied because ConnectPlugs may change the wire lists during the loop.
  const std::vector<tw::IWire*> theirs = other->m_lines;
  for (tw::IWire* w : theirs) {
    if (CPlug2* far = w->GetOtherEnd(other)) container->ConnectPlugs(this, far);
  }
}

// --- display and state -------------------------------------------------------

void CPlug2::SetPosition(int32_t x, int32_t y) {
  m_x = x;
  m_y = y;
  NotifyLines(NC_RECT, 0);
}

// A wired pin is shown whatever its flags say, so no wire ends at a hidden pin. Unwired 0x1000
// pins depend on whether the container hides spares.
bool CPlug2::IsVisible() {
  if (!m_lines.empty()) return true;
  const int32_t flags = GetFlags();
  if (flags & 0x1000) {
    return !(m_owner && m_owner->ContainerHidesSpares());
  }
  if (GetDirection() == 3 || IsHidden() || (flags & (0x100 | 0x2000))) return false;
  return true;
}

// Applies to spare pins (flag 0x8): one counts as used as soon as it or its partner has a wire.
bool CPlug2::IsUnused() {
  if ((GetFlags() & 0x8) == 0 || !m_lines.empty()) return false;
  CPlug2* partner = GetPartner();
  return !partner || partner->CountLines() == 0;
}

// Tells whether the pin's own value matters to the DSP. Outputs need flag 0x20, direction 2 has
// none, and other pins need both 0x8400 bits or no live wire.
bool CPlug2::HasDspValue() {
  const int32_t dir = GetDirection();
  const int32_t flags = GetFlags();
  if (dir == 1) return (flags & 0x20) != 0;
  if (dir == 2) return false;
  return (flags & 0x8400) == 0x8400 || CountLiveWires() == 0;
}

bool CPlug2::IsAutoEnumList() {
  if (GetDataType() != 0) return false;
  if (IsGuiPlug()) return (GetFlags() & 0x800) != 0;
  return CString(GetPinDescription()->metaData) == "{AUTO}";
}

// An output attaches its control to the value object of the first connected pin; other pins send a
// query to their sources instead. An attached control is left alone, so repeated calls from Init
// and AddLine do no harm.
void CPlug2::SyncGuiPlugValue() {
  if (GetDirection() != 1) {
    Query(this, tw::PQ_BIND_GUI);
    return;
  }
  CPlug2* far = GetConnectedPlug();
  if (!far) return;
  generic_feature* value = far->GetValueObject();
  generic_control* control = GetControl();
  if (value && control && !control->IsAttached()) control->Attach(value);
}

uint32_t CPlug2::GetTypeColour(int32_t datatype, bool bright) {
  switch (datatype) {
    case 0: return bright ? 0x00C800 : 0x006400;
    case 1: return bright ? 0x0000C8 : 0x000064;
    case 2: return bright ? 0x00C8C8 : 0x006464;
    case 3: return bright ? 0xC8C800 : 0x646400;
    case 5: return bright ? 0xFF3200 : 0x960032;
    case 6: return bright ? 0 : 0x8C5000;
    case 8: return bright ? 0 : 0x0A6464;
    default: return 0;
  }
}

// Follows the chain of IO plugs to the first ordinary end. In pass d, a pin of direction d crosses
// to its partner and any other pin follows its first wire. In pass 0, an input goes to its
// partner, then along the partner's wire to pin Q, and returns Q if Q has no partner and is no IO
// plug.
CPlug2* CPlug2::ResolveThroughIOPlugs() {
  // Shared by both passes; it ends walks that circle without coming back to the starting pin.
  int budget = 1000;
  for (int d = 0;; d = 1) {
    CPlug2* cur = this;
    CPlug2* last = this;
    for (;;) {
      last = cur;
      CPlug2* next = nullptr;
      if (cur->GetDirection() == d) {
        next = cur->GetPartner();
      } else {
        next = cur->GetConnectedPlug();
      }
      if (next == this || (next && next->GetDirection() == 2)) next = nullptr;
      if (budget <= 0 || !next) break;
      --budget;
      cur = next;
    }
    if (!last->IsIOPlug()) return last;
    // Both directions ended on an IO plug, so the pin stands for itself.
    if (d == 1) return this;
  }
}
