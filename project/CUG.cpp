/*
 * Builds, loads, edits and shows one module's pin list, and makes the module's counterpart in the
 * engine graph. Pins come either from the type's table or from the stream, and m_plugs is kept
 * ordered by pin index because lookups and engine plug positions are worked out by walking it. For
 * a build, CreateDspObject wraps the pins in a CugDspDocument, and AddToDspContainer then places
 * the object, pairs IO plugs and applies default texts. HasDspPlug is the one rule that maps
 * document pins to engine plugs, so the link and the index functions must both use it.
 */
#include "project/CUG.h"

#include <algorithm>
#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"
#include "engine/graph/ug_container.h"
#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "project/CPlug2.h"
#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(CUG, CDocOb, 1)

namespace tw {
namespace {

// The module's "Title" parameter: a text read and written through the
// module's title.
class cug_title_parameter : public generic_parameter {
public:
  explicit cug_title_parameter(CUG* owner) : m_owner(owner) {}
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return m_owner->GetTitle(); }
  void SetValueFromText(const CString& text) override {
    m_owner->SetTitle(text);
    // Sent after the title is set, so a listener that reads the value back gets the new text.
    NotifyValueChanged();
  }
  CString GetName() override { return "Title"; }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 1; }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }

private:
  // Not owned. The module holds this parameter in m_parameters and deletes it in its own
  // destructor, so the pointer stays valid for the parameter's whole life.
  CUG* m_owner;
};

}  // namespace
}  // namespace tw

// A null type leaves the module without pins or title text until Serialize fills them in. The
// "Title" parameter is added either way.
CUG::CUG(Module_Info* type) : CDocOb(type), m_title(this) {
  if (type) {
    m_title.SetValueQuiet(type->GetName());
    BuildPlugsFromType();
  }
  m_parameters.push_back(new tw::cug_title_parameter(this));
}

// The position in the type's table becomes the pin index, which is how a pin finds its table entry
// again later.
void CUG::BuildPlugsFromType() {
  for (int i = 0; i < m_type->GetPlugCount(); ++i) {
    InsertPlug(CreatePlug(i, *m_type->GetPlug(i)));
    NotifyParentPlugsChanged();
  }
}

// The engine object is only forgotten here, not deleted, since the engine owns it. Pins go through
// RemovePlug rather than a plain delete so that an IO pin's partner leaves its own module too.
// Each call erases the front pin, which is what ends the loop.
CUG::~CUG() {
  m_dsp = nullptr;
  DetachAll(NC_GOING_AWAY);
  for (generic_parameter* p : m_parameters) delete p;
  m_parameters.clear();
  while (!m_plugs.empty()) RemovePlug(m_plugs.front());
  // The title holder must not report to a half-destroyed owner.
  m_title.SetOwner(nullptr);
}

void CUG::NotifyParentPlugsChanged() {
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(this));
}

// --- stream ------------------------------------------------------------------

void CUG::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t v = GetArchiveVersion();
  // Later versions carry the base part in front of the pins. Up to version 7 the type comes from
  // the legacy id further down instead. The reads must keep this order, because the stream has no
  // markers between the fields.
  if (v > 36) CDocOb::Serialize(ar);
  // The pins join the module as they are read, so a failure later in this
  // object leaves them to the module's destructor.
  std::vector<CPlug2*> plugs;
  tw::ReadOwnedList(ar, plugs, RUNTIME_CLASS(CPlug2));
  // A pin list holding a null object is damage, not an empty slot.
  if (std::find(plugs.begin(), plugs.end(), nullptr) != plugs.end()) {
    // These pins are still only in the local list, so nothing else would free them when the
    // exception leaves. Deleting the null entries among them does nothing.
    for (CPlug2* p : plugs) delete p;
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  // Pins are appended in stream order here and sorted once at the end, instead of each going
  // through InsertPlug.
  for (CPlug2* p : plugs) {
    p->SetOwner(this);
    m_plugs.push_back(p);
  }
  CString title;
  ar >> title;
  m_title.SetValueQuiet(title);
  if (v <= 7) {
    int32_t legacy = 0;
    ar >> legacy;
    m_type = ResolveLegacyType(legacy);
  }
  int16_t disabled = 0;
  ar >> disabled;
  m_disabled = disabled != 0;
  if (v > 36) {
    tw::Rect r;
    ar >> r.left >> r.top >> r.right >> r.bottom;
    SetRect(tw::VK_STRUCTURE, r);
  }
  // Stable sort by pin index: equal indexes keep the stream order.
  std::stable_sort(m_plugs.begin(), m_plugs.end(),
                   [](CPlug2* a, CPlug2* b) { return a->GetPinIndex() < b->GetPinIndex(); });
}

// --- a stored pin list held against the type's pin table -------------------------

std::string CUG::DescribeForLoad() {
  std::string text = "Module '" + GetTitle().str() + "'";
  if (m_type) text += " (" + m_type->GetId().str() + ")";
  return text;
}

namespace {
// Spares (0x8) and added pins (0x40, a hosted plug-in's audio pins) stand
// for as many pins as the module has wired or been given: any number of
// them, none included, is right.
constexpr int32_t kRepeatingPinFlags = 0x8 | 0x40;

// With a table entry the text reads like: pin 3 "Gain". A null entry gives just the number, as for
// an index past the table, which has no name to show.
std::string PinForLoad(int index, const InterfaceObject* d) {
  std::string text = "pin " + std::to_string(index);
  if (d && !d->name.empty()) text += " \"" + d->name + "\"";
  return text;
}
}  // namespace

// Splits the list in one pass into kept pins and strays, both in their old order. The returned
// pins are no longer in m_plugs, so the caller must delete them. With a table of 4 non-repeating
// entries and stored indexes 0, 1, 1, 5, the first two stay while the second 1 and the 5 are
// returned, with one note each.
std::vector<CPlug2*> CUG::TakeStrayPins(std::vector<std::string>& notes) {
  std::vector<CPlug2*> stray;
  if (!PinsFollowTypeTable()) return stray;
  const int count = m_type->GetPlugCount();
  std::vector<bool> seen(static_cast<size_t>(count), false);
  std::vector<CPlug2*> kept;
  kept.reserve(m_plugs.size());
  for (CPlug2* p : m_plugs) {
    const int index = p->GetPinIndex();
    // Pins that don't take their description from the table, such as the feature pins made with
    // index -1, are not judged by it. The test also keeps negative indexes away from the seen list
    // below.
    if (!p->UsesPinTable() || index < 0) {
      kept.push_back(p);
      continue;
    }
    if (index >= count) {
      notes.push_back(DescribeForLoad() + ": " + PinForLoad(index, nullptr) + " is not one of its type's " +
                      std::to_string(count) + " pins; dropped");
      stray.push_back(p);
      continue;
    }
    const InterfaceObject* d = m_type->GetPlug(index);
    // The first pin for an entry wins. After Serialize's stable sort, that is the one that came
    // first in the stream.
    if (seen[static_cast<size_t>(index)] && !(d->flags & kRepeatingPinFlags)) {
      notes.push_back(DescribeForLoad() + ": " + PinForLoad(index, d) + " is stored twice; the copy dropped");
      stray.push_back(p);
      continue;
    }
    seen[static_cast<size_t>(index)] = true;
    kept.push_back(p);
  }
  m_plugs = std::move(kept);
  return stray;
}

// First marks the entries that have a pin, then creates the unmarked ones. With a table of 3 and
// stored indexes 0 and 2, pin 1 is made and InsertPlug puts it between them. Entries that may
// repeat are passed over, because having none of them is valid.
void CUG::AddMissingPins(std::vector<std::string>& notes) {
  if (!PinsFollowTypeTable() || !AddsMissingTablePins()) return;
  const int count = m_type->GetPlugCount();
  std::vector<bool> present(static_cast<size_t>(count), false);
  for (CPlug2* p : m_plugs) {
    const int index = p->GetPinIndex();
    // The upper bound keeps the subscript in range even if pins past the table are still in the
    // list.
    if (p->UsesPinTable() && index >= 0 && index < count) present[static_cast<size_t>(index)] = true;
  }
  for (int i = 0; i < count; ++i) {
    const InterfaceObject* d = m_type->GetPlug(i);
    if (present[static_cast<size_t>(i)] || (d->flags & kRepeatingPinFlags)) continue;
    InsertPlug(CreatePlug(i, *d));
    notes.push_back(DescribeForLoad() + ": " + PinForLoad(i, d) + " was missing; added with its default value");
  }
}

// --- pins --------------------------------------------------------------------

CPlug2* CUG::CreatePlug(int32_t pinIndex, const InterfaceObject& d) {
  // Pin indexes are 16 bits wide, so pinIndex must fit in that range.
  const auto index = static_cast<int16_t>(pinIndex);
  const CString def(d.defaultText);
  const CString name(d.name);
  CPlug2* p;
  if (d.direction == 2) {
    p = new CPlugIO2(index, CString(), name);
  } else if (d.flags & 0x400) {
    p = new CPlugFeature4(-1, index, def, name, d.direction, d.datatype, CString(d.metaData));
  } else if (d.flags & 0x4) {
    p = new CPlugNameable(index, def, name);
  } else {
    p = new CPlug2(index, def);
  }
  p->SetOwner(this);
  return p;
}

// Inserts before the first pin with a larger index, so a new pin lands behind its equals: adding a
// 2 to 0, 2, 2, 5 puts it just before the 5. The parent is not told; AddPlug does that, and other
// callers must do it themselves if it is needed.
void CUG::InsertPlug(CPlug2* plug) {
  if (!plug) return;
  plug->SetOwner(this);
  auto it = std::find_if(m_plugs.begin(), m_plugs.end(),
                         [plug](CPlug2* p) { return p->GetPinIndex() > plug->GetPinIndex(); });
  m_plugs.insert(it, plug);
}

void CUG::AddPlug(CPlug2* plug) {
  if (!plug) return;
  InsertPlug(plug);
  NotifyParentPlugsChanged();
}

CPlug2* CUG::GetPlug(int n) const { return n >= 0 && n < GetPlugCount() ? m_plugs[static_cast<size_t>(n)] : nullptr; }

CPlug2* CUG::FindPlug(int32_t direction, int32_t datatype, int n) {
  for (CPlug2* p : m_plugs) {
    // The countdown runs only for pins that match both tests, because the conditions
    // short-circuit. So n = 0 gives the first match and n = 1 the second; a negative n finds
    // nothing.
    if (p->GetDirection() == direction && p->GetDataType() == datatype && n-- == 0) return p;
  }
  return nullptr;
}

// Names need not be unique; the pin earliest in index order is returned.
CPlug2* CUG::FindPlugByName(const CString& name) {
  for (CPlug2* p : m_plugs) {
    if (p->GetName() == name) return p;
  }
  return nullptr;
}

// Searches from the back, so it yields the IO pin with the highest index.
CPlug2* CUG::FindLastIoPlug() {
  for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
    if ((*it)->GetDirection() == 2) return *it;
  }
  return nullptr;
}

CPlug2* CUG::FindMidiInputPlug() {
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == 0 && p->GetDataType() == 2 && !p->IsUnused()) return p;
  }
  return nullptr;
}

CPlug2* CUG::FindMidiOutputPlug() {
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == 1 && p->GetDataType() == 2 && !p->IsUnused()) return p;
  }
  return nullptr;
}

int CUG::CountAudioPlugs(int32_t direction) {
  int n = 0;
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == direction && p->GetDataType() == 5 && !p->IsUnused()) ++n;
  }
  return n;
}

// Deletes the pin, and its IO partner in the other module with it. Pointers to either are dead
// afterwards. The pin is deleted even if it is not in this module's list.
void CUG::RemovePlug(CPlug2* plug) {
  if (!plug) return;
  if (CPlug2* partner = plug->GetPartner()) {
    // The cast relies on only CPlugIO2 pins having a partner. The link must be gone at both ends
    // before the recursive call, or the partner would find this pin again and the two calls would
    // chase each other.
    static_cast<CPlugIO2*>(plug)->Unlink();
    if (CUG* other = partner->GetOwner()) other->RemovePlug(partner);
  }
  auto it = std::find(m_plugs.begin(), m_plugs.end(), plug);
  // The pin leaves the list before it is deleted, so the notification and the list update below
  // can't reach a dead pin.
  if (it != m_plugs.end()) m_plugs.erase(it);
  delete plug;
  NotifyParentPlugsChanged();
  // Removing a wired spare changes the text that "{AUTO}" expands to.
  UpdateAutoEnumLists();
}

void CUG::OnPlugsChanged(CPlug2* /*plug*/) {
  NotifyParentPlugsChanged();
  UpdateAutoEnumLists();
}

// A spare goes away with its last wire. An IO spare stays while its partner is still wired, since
// removing one removes both. The caller must not use the pin after this call, as it may have been
// deleted.
void CUG::OnLineRemoved(CPlug2* plug) {
  if (!plug || (plug->GetFlags() & 0x8) == 0 || plug->CountLines() > 0) return;
  CPlug2* partner = plug->GetPartner();
  if (!partner || partner->CountLines() == 0) RemovePlug(plug);
}

CString CUG::ExpandAutoEnumList(const CString& text) {
  if (text != "{AUTO}") return text;
  CString result;
  // Tracks whether a name was added, because the result alone can't tell: a wired spare with an
  // empty name leaves it empty but still counts as an entry.
  bool any = false;
  for (CPlug2* p : m_plugs) {
    if ((p->GetFlags() & 0x8) && p->CountLines() > 0) {
      if (any) result += ",";
      result += p->GetName();
      any = true;
    }
  }
  return any ? result : CString("<none>");
}

void CUG::UpdateAutoEnumLists() {
  // A copy: queries may change the pin list.
  const std::vector<CPlug2*> plugs = m_plugs;
  for (CPlug2* p : plugs) {
    // Only the pointer is compared here, which is fine even for a pin deleted since the copy was
    // taken. Calling a method on it before this test would not be.
    if (std::find(m_plugs.begin(), m_plugs.end(), p) == m_plugs.end()) continue;
    if (!p->IsAutoEnumList()) continue;
    if (p->IsGuiPlug()) {
      if (auto* holder = dynamic_cast<var_enum*>(p->GetValueObject())) holder->SetEnumList(p->GetEnumList());
    } else {
      p->Query(p, tw::PQ_AUTO_LIST);
    }
  }
}

// --- features ----------------------------------------------------------------

bool CUG::GetFeatureInfo(int index, feature_info& info) {
  // Returning false past the last feature is what ends the loops in CreateFeaturePlugs and
  // UpdateFeaturePlugs, so an override must do the same and keep its indexes contiguous.
  if (index != 0) return false;
  info.name = "Short Name";
  info.datatype = 1;
  info.enumList = CString();
  info.control = nullptr;
  info.value = &m_title;
  info.unused = 0;
  info.flags = 256;
  return true;
}

void CUG::OnFeatureChanged(generic_feature* value) {
  if (value != &m_title) return;
  SetModified();
  // The local copy keeps the text alive during Notify. The receiver gets a bare pointer that dies
  // with this function, so it must copy what it wants to keep.
  const CString title = m_title.GetValue();
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(title.GetString()));
  if (m_parent) m_parent->NotifySafe(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(this));
}

// Pin index -1 places feature pins ahead of the table pins. A feature with a control becomes an
// output (direction 1), one without an input (0). The info is reset each round so that no field
// carries over from the previous feature.
void CUG::CreateFeaturePlugs() {
  feature_info info;
  for (int i = 0; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    auto* p = new CPlugFeature(i, -1, "0", info.name, info.control ? 1 : 0, info.datatype, info.enumList);
    p->SetOwnFlags(info.flags);
    InsertPlug(p);
    NotifyParentPlugsChanged();
  }
}

// Refreshes the texts of existing feature pins, then adds pins only above the highest feature
// index found. With pins for features 0 and 1 and four features on offer, it creates 2 and 3.
void CUG::UpdateFeaturePlugs() {
  int highest = -1;
  for (CPlug2* p : m_plugs) {
    auto* fp = dynamic_cast<CPlugFeature*>(p);
    if (!fp || fp->GetFeatureIndex() < 0) continue;
    feature_info info;
    if (!GetFeatureInfo(fp->GetFeatureIndex(), info)) continue;
    fp->SetFeatureText(info.name, info.enumList);
    fp->SetPinIndex(-1);
    highest = std::max(highest, fp->GetFeatureIndex());
  }
  feature_info info;
  for (int i = highest + 1; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    auto* p = new CPlugFeature(i, -1, "0", info.name, info.control ? 1 : 0, info.datatype, info.enumList);
    p->SetOwnFlags(info.flags);
    InsertPlug(p);
    NotifyParentPlugsChanged();
  }
}

GenericIterator<generic_parameter>* CUG::CreateParameterIterator() {
  return new DualIterator<generic_parameter>(new it_parameter_cug_plugs(m_plugs), new it_parameter_list(m_parameters));
}

// --- CDocOb slots ------------------------------------------------------------

void CUG::Init(bool loaded) {
  // Init of a GUI pin may add pins (through queries): walk by index.
  for (size_t i = 0; i < m_plugs.size(); ++i) {
    m_plugs[i]->ConfirmStreamLines();
    m_plugs[i]->Init(loaded);
  }
}

void CUG::Delete() {
  for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) (*it)->DeleteAllLines();
  CDocOb::Delete();
}

tw::Rect CUG::GetRect(int32_t kind) { return kind == tw::VK_STRUCTURE ? m_structureRect : tw::Rect{}; }

// Setting an equal rectangle sends no notification. Other view kinds are ignored at this level.
void CUG::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_STRUCTURE || r == m_structureRect) return;
  m_structureRect = r;
  Notify(NC_RECT, tw::VK_STRUCTURE);
}

// Asks up the chain of parents, so a module inside a disabled container counts as disabled while
// its own flag stays false.
bool CUG::IsDisabled() {
  if (m_disabled) return true;
  auto* parent = dynamic_cast<CUG*>(m_parent);
  return parent && parent->IsDisabled();
}

void CUG::ToggleDisabled() {
  m_disabled = !m_disabled;
  Notify(NC_DISABLED, reinterpret_cast<intptr_t>(&m_disabled));
  tw::IDocumentServices& s = tw::DocumentServices(this);
  // The flag is looked at only when engine objects are made, so a running engine has to be rebuilt
  // for the change to take effect.
  if (s.IsEngineRunning()) s.RestartEngine();
}

// Matches pins by name and skips those without a counterpart. All wires are copied before the
// first value is set. The result is the copied disabled flag, not a sign of success, and the flag
// is assigned directly, without the notification or engine restart that ToggleDisabled performs.
bool CUG::CopySettingsFrom(CUG* other) {
  const auto& theirs = other->GetPlugs();
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlugByName((*it)->GetName())) mine->CopyWiresFrom(*it);
  }
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlugByName((*it)->GetName())) mine->SetValueText((*it)->GetValueText());
  }
  SetRect(tw::VK_PANEL, other->GetRect(tw::VK_PANEL));
  SetRect(tw::VK_STRUCTURE, other->GetRect(tw::VK_STRUCTURE));
  SetTitle(other->GetTitle());
  m_disabled = other->m_disabled;
  return m_disabled;
}

// Builds the caption from the title outwards. Title "Osc", order 12, voice 3 and both flags give
// "v3 Osc", then "12v3 Osc", then "*12v3 Osc". With order and voice both -1 and no flags it is
// "?Osc".
CString CUG::DebugCaption(const CString& title, int32_t sortOrder, int32_t voice, uint32_t moduleFlags) {
  CString caption = title;
  if (voice >= 0) caption = "v" + IntToString(voice) + " " + caption;
  caption = (sortOrder < 0 ? CString("?") : IntToString(sortOrder)) + caption;
  if (moduleFlags & UGF_POLYPHONIC) caption = ((moduleFlags & UGF_STAR_MARK) ? "*" : "+") + caption;
  return caption;
}

void CUG::UpdateDebugCaption() {
  if (!m_dsp) return;
  const CString caption = DebugCaption(GetTitle(), m_dsp->m_sort_order, m_dsp->m_voice_number, m_dsp->m_flags);
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(caption.GetString()));
}

// --- DSP link ------------------------------------------------------------------

namespace tw {
namespace {
// Builds may run on two host threads at once (two plug-in instances).
thread_local IDspBuild* t_build = nullptr;
}  // namespace

// The current build is kept per thread, so a scope must end on the thread that began it, and
// nested scopes must end in reverse order for the right build to come back.
DspBuildScope::DspBuildScope(IDspBuild* build) : m_previous(t_build) { t_build = build; }
DspBuildScope::~DspBuildScope() { t_build = m_previous; }
IDspBuild* DspBuildScope::Current() { return t_build; }
}  // namespace tw

void it_ug_clones::Next() {
  if (m_current) m_current = m_current->m_next_clone;
}

// Takes a snapshot of the pins that pass HasDspPlug, in list order, so a position here equals
// GetDspPlugIndex for the same pin. Pins added later are not seen, and the pointers are not owned.
CugDspDocument::CugDspDocument(CUG* module, TwAudioMaster* master) : m_module(module), m_master(master) {
  for (CPlug2* p : module->GetPlugs())
    if (CUG::HasDspPlug(p)) m_pins.push_back(p);
}

// The index is not checked; it must lie between 0 and GetPinCount() - 1.
tw::DocPin CugDspDocument::GetPin(int index) const {
  CPlug2* p = m_pins[static_cast<size_t>(index)];
  tw::DocPin pin;
  pin.direction = p->GetDirection();
  pin.datatype = p->GetDataType();
  pin.flags = static_cast<uint32_t>(p->GetFlags());
  pin.value = p->GetValueText().str();
  pin.index = p->GetPinIndex();
  // A value reaches the DSP plug when the pin follows its connected output
  // (0x20), when nothing live drives it, or when the patch memory writes it
  // into the module (0x8400: a GUI pin such as a wave shaper's "shape").
  pin.carries_default = (pin.flags & 0x20) || (pin.flags & 0x8400) == 0x8400 ||
                        (p->CountLiveWires() == 0 && (pin.direction == DR_IN || pin.direction == DR_PARAMETER));
  return pin;
}

int32_t CugDspDocument::GetMessageHandle() const { return m_module->GetMessageHandle(); }
std::string CugDspDocument::GetTitle() const { return m_module->GetTitle().str(); }

bool CugDspDocument::PlugsFromModule() const {
  Module_Info* t = m_module->GetModuleType();
  return t && (t->GetFlags() & MI_PLUGS_FROM_DSP);
}

// Translates an engine plug position into a table index. If table entry 1 is a GUI-only pin,
// position 1 here refers to entry 2. The result is false without a type or when the table has no
// entry for the pin.
bool CugDspDocument::GetStaticPlugDescription(int index, InterfaceObject& out) const {
  Module_Info* t = m_module->GetModuleType();
  const InterfaceObject* io = t ? t->GetPlug(m_pins[static_cast<size_t>(index)]->GetPinIndex()) : nullptr;
  if (!io) return false;
  out = *io;
  return true;
}

std::string CugDspDocument::GetPinEnumList(int index) const {
  if (index < 0 || index >= GetPinCount()) return {};
  return m_pins[static_cast<size_t>(index)]->GetEnumList().str();
}

Refreshable* CugDspDocument::GetRefreshable() { return m_module; }
// A cross-cast: the result is null unless the module's class also implements tw::IControlValues.
tw::IControlValues* CugDspDocument::GetControlValues() { return dynamic_cast<tw::IControlValues*>(m_module); }

void* CugDspDocument::KeptState(size_t bytes) { return m_module ? m_module->KeptDspState(bytes) : nullptr; }

tw::TimedCell* CugDspDocument::GetProgramCell() { return m_module ? m_module->GetProgramCell() : nullptr; }

// The block survives from one engine build to the next as long as the same size is asked for.
// Another size wipes it and may move it, so earlier pointers must not be used after that.
void* CUG::KeptDspState(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes != m_keptDspBytes) {
    // Rounds up to whole chunks: with 16-byte chunks, 20 bytes take (20 + 15) / 16 = 2 chunks.
    m_keptDspState.assign((bytes + sizeof(KeptChunk) - 1) / sizeof(KeptChunk), KeptChunk{});
    m_keptDspBytes = bytes;
  }
  return m_keptDspState.data();
}

bool CUG::HasDspPlug(CPlug2* p) {
  if (p->IsUnused()) return false;
  // A GUI pin needs both bits of 0x8400; one with only 0x400 has no engine plug.
  if (p->IsGuiPlug() && (p->GetFlags() & 0x8400) != 0x8400) return false;
  return true;
}

std::unique_ptr<CugDspDocument> CUG::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<CugDspDocument>(this, master);
}

ug_base* CUG::CreateDspObject() {
  m_refresh_queued.store(false);
  if (IsDisabled()) return nullptr;
  m_dsp = m_type ? m_type->CreateDspObject() : nullptr;
  if (m_dsp) {
    tw::IDspBuild* build = tw::DspBuildScope::Current();
    auto link = MakeDspLink(build ? build->GetAudioMaster() : nullptr);
    // The link is moved away here, so only the raw pointer may be used below. Either the build or
    // m_ownLink now owns it, and it has to stay alive because the engine object reads its pins
    // through it.
    CugDspDocument* kept = build ? build->AdoptLink(std::move(link)) : (m_ownLink = std::move(link)).get();
    m_dsp->CreatePlugs(kept);
  }
  return m_dsp;
}

void CUG::AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer) {
  if (!dspContainer) return;  // nothing would own the new object
  ug_base* m = CreateDspObject();
  if (!m) return;
  dspContainer->AddModule(m);
  if (m_type && (m_type->GetFlags() & MI_IO_MODULE)) {
    for (CPlug2* p : m_plugs) {
      CPlug2* partner = p->IsGuiPlug() ? nullptr : p->GetPartner();
      CUG* other = partner ? partner->GetOwner() : nullptr;
      // The lookup finds a plug only if that side's engine object exists. Of two paired modules,
      // the one built first finds nothing on the other side, and the second one sets both
      // directions.
      UPlug* a = GetDspPlug(p);
      UPlug* b = other ? other->GetDspPlug(partner) : nullptr;
      if (a && b) {
        a->io_plug = b;
        b->io_plug = a;
      }
    }
  }
  m->patch_control_container = patchContainer;
  // Done last, when the object has its plugs, its container and its patch container.
  m->SetPlugDefaultsFromDocument();
}

// Counts the pins with an engine plug that stand before this one. For pins A, G, B where G is
// GUI-only, A gives 0 and both G and B give 1, so callers must check HasDspPlug before trusting
// the number.
int CUG::GetDspPlugIndex(CPlug2* plug) const {
  int index = 0;
  for (CPlug2* p : m_plugs) {
    if (p == plug) return index;
    if (HasDspPlug(p)) ++index;
  }
  return -1;
}

UPlug* CUG::GetDspPlug(CPlug2* plug) const {
  // A pin without a DSP plug (an unused spare, a GUI-only pin) has an
  // index but no plug: the plug at that index belongs to another pin.
  if (!plug || !HasDspPlug(plug)) return nullptr;
  const int i = GetDspPlugIndex(plug);
  // The engine object may have fewer plugs than the module has pins, so the index is checked
  // against its own count.
  if (!m_dsp || i < 0 || i >= m_dsp->GetPlugCount()) return nullptr;
  return m_dsp->GetPlug(i);
}

void CUG::SendPlugValueToDsp(CPlug2* plug) {
  if (!m_dsp || !plug || plug->IsGuiPlug()) return;
  const int32_t dir = plug->GetDirection();
  const bool follows = (plug->GetFlags() & 0x20) != 0;
  // An input with a live wire gets its data from that wire, so its text is held back unless the
  // pin follows its output. This matches the rule in CugDspDocument::GetPin, except that GUI pins
  // never get this far.
  if (!follows && !(plug->CountLiveWires() == 0 && (dir == DR_IN || dir == DR_PARAMETER))) return;
  if (UPlug* p = GetDspPlug(plug)) {
    const std::string text = plug->GetValueText().str();
    // The default is stored before the object is told, so that the plug already holds the new text
    // when OnValueGiven runs.
    p->SetDefaultText(text);
    m_dsp->OnValueGiven(p, text);
  }
}

// Acts only on GUI outputs, and the result is 0 in every case, so callers can't tell from it
// whether a binding took place.
int32_t CUG::RoutePlugQuery(CPlug2* plug, CPlug2* /*sender*/, int32_t code) {
  if (!plug || !plug->IsGuiPlug() || plug->GetDirection() != DR_OUT) return 0;
  if (code == tw::PQ_BIND_GUI) {
    // The control binds to the value object at the far end of the first
    // wire (Attach leaves any earlier binding first).
    const auto& lines = plug->GetLines();
    CPlug2* far = lines.empty() ? nullptr : lines.front()->GetOtherEnd(plug);
    generic_feature* value = far ? far->GetValueObject() : nullptr;
    generic_control* control = plug->GetControl();
    // Only a new binding reports: a control already on that holder stays.
    if (value && control && control->GetFeature() != value) control->Attach(value);
  } else if (code == tw::PQ_GUI_UNWIRED) {
    if (generic_control* c = plug->GetControl()) c->Detach();
  }
  return 0;
}

void CUG::NotifyDspObjects(int code, int value) {
  // Without an engine object the iterator is done at once and nothing is sent.
  it_ug_clones it(m_dsp);
  for (it.First(); !it.IsDone(); it.Next()) it.CurrentItem()->SendNotification(code, value);
}

void CUG::OnCommand(int32_t id) {
  constexpr int32_t kFirstProgram = 34927, kLastProgram = 35126;
  // Swallowed here so that it does not reach CDocOb::OnCommand.
  if (id == 34913) return;
  if (id == 34918) {
    ToggleDisabled();
  } else if (id == 34920) {
    if (m_dsp) m_dsp->SendNotification(0, 0);
  } else if (id == 34926) {
    tw::DocumentServices(this).OpenView(this, tw::VK_AUTOMATION, GetTitle(), -1);
  } else if (id >= kFirstProgram && id <= kLastProgram) {
    // The offset from the first id is the program number, so 34930 sets "3". Modules without a
    // "Program" parameter ignore the command.
    if (generic_parameter* p = FindParameter("Program", false)) p->SetValueFromText(IntToString(id - kFirstProgram));
  } else {
    CDocOb::OnCommand(id);
  }
}

CVisualOb* CUG::CreateVisualObject(int32_t kind) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  // The view kind doubles as a bit of the type flags, which is why one mask tells whether the type
  // is shown in that view.
  if (!factory || (GetTypeFlags() & kind) == 0) return nullptr;
  if (!IsPanelControl() || kind != tw::VK_PANEL) {
    CVisualOb* frame = factory->CreateModuleFrame(this);
    if (frame && kind == tw::VK_STRUCTURE) factory->SetFlags(frame, 0x2, true);
    return frame;
  }
  if (GetTypeFlags() & MI_OWN_GUI_OBJECT) return m_type ? m_type->CreateGuiObject() : nullptr;
  return factory->CreateControlFrame(this);
}

void CUG::PopulateVisualObject(CVisualOb* frame) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  if (!factory || !frame) return;
  const int32_t kind = factory->GetViewKind(frame);
  generic_parameter* showTitle = FindParameter("Show Title On Panel", false);
  CVisualOb* title = nullptr;
  // A module without this parameter shows its title; only the exact text "0" hides it.
  if (kind == tw::VK_PANEL && showTitle && showTitle->GetValueAsText() == "0") {
    title = factory->CreateTextLabel("   ");
  } else {
    const int32_t icon = (GetTypeFlags() & MI_CONTAINER) ? 133 : 0;
    title = factory->CreateModuleTitle(this, kind == tw::VK_STRUCTURE ? "module_title" : "control_label", icon);
  }
  if (title) {
    factory->AddOwnedChild(frame, title, true);
    if (kind == tw::VK_PANEL) factory->SetLabelLook(title, true, true);
  }
  if (kind != tw::VK_STRUCTURE) return;
  // Walks a copy, so the loop stays valid if making a window changes the module's pin list.
  for (CPlug2* plug : std::vector<CPlug2*>(m_plugs))
    if (plug->IsVisible())
      if (CVisualOb* label = factory->CreatePlugWindow(plug)) factory->AddOwnedChild(frame, label, false);
}
