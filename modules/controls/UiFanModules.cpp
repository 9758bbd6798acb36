/*
 * Spreads one value over a row of bool plugs and gathers it again. Plug 0 carries the module's own
 * feature, so the loops over the bools start at 1, and in the two list modules plug i stands for
 * list entry i - 1. A callback names only the control or holder that changed; the modules find its
 * plug by comparing pointers and derive the new value from the plug's place. The order of the
 * plugs is therefore part of the meaning, and adding or removing one has to keep it in step with
 * the list.
 */
#include "modules/controls/UiFanModules.h"

#include <vector>

#include "base/it_enum_list.h"
#include "modules/controls/UiModules.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(ui_bool_splitter, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_enum_to_bools, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_bools_to_enum, CUG_ui, 1)

namespace {

using bool_control = control_std<bool, MetaData_none>;
using bool_holder = variable_base<bool, MetaData_none>;

// Auto-duplicating, and named after the plug at the far end of its wire.
constexpr int32_t kSpareFlags = 12;

// The fourth argument makes this an output, where Rebuild passes 0 for its inputs; the fifth is
// the same type code that the bool features use.
CPlug2* MakeSpareOutput(CUG& module) { return tw::MakeGuiPlug(module, 1, "Spare", 1, 4, kSpareFlags); }

// Null for a missing plug and for one whose control is not a bool, so callers test the result
// before they write.
bool_control* BoolControlOf(CPlug2* plug) { return plug ? dynamic_cast<bool_control*>(plug->GetControl()) : nullptr; }

}  // namespace

// --- Bool Splitter --------------------------------------------------------------

void ui_bool_splitter::Init(bool loaded) {
  CUG_ui::Init(loaded);
  // Only a new module needs the first spare; a loaded one is left with the plugs it has.
  if (!loaded) AddPlug(MakeSpareOutput(*this));
}

bool ui_bool_splitter::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  tw::DescribeInput(info, "In", 4, &m_in, CString(), 0x800);
  return true;
}

void ui_bool_splitter::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v != &m_in) return;
  // A copy: a write may add or remove plugs further down the chain.
  const std::vector<CPlug2*> plugs = GetPlugs();
  for (size_t i = 1; i < plugs.size(); ++i) {
    if (bool_control* c = BoolControlOf(plugs[i])) c->SetBoundValue(m_in.GetValue());
  }
}

// Takes a change from the far end of one output into In, whose own change then goes out to the
// remaining outputs through OnFeatureChanged. Switches on several outputs thus follow one another.
void ui_bool_splitter::OnFeatureValueChanged(generic_control* c) {
  for (int i = 1; i < GetPlugCount(); ++i) {
    if (GetPlug(i)->GetControl() != c) continue;
    if (bool_control* b = BoolControlOf(GetPlug(i))) m_in.SetValue(b->GetBoundValue());
    return;
  }
}

// --- List To Bools --------------------------------------------------------------

void ui_enum_to_bools::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (loaded) {
    // m_lastOn is not stored, so it has to be found again from the loaded list value.
    Apply();
  } else {
    AddPlug(MakeSpareOutput(*this));
  }
}

bool ui_enum_to_bools::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  tw::DescribeInput(info, "List", 0, &m_list, CString(), 0x800);
  return true;
}

// Switches on the plug for the list value and switches off the one that was on before: value 2
// selects plug 3. A negative value would select the List plug itself or nothing and is dropped. If
// the plug is unused, the previous output stays on.
void ui_enum_to_bools::Apply() {
  const int n = m_list.GetValue() + 1;
  if (n < 1) return;
  auto* plug = dynamic_cast<CPlugFeature4*>(GetPlug(n));
  if (!plug || plug->IsUnused()) return;
  bool_control* on = BoolControlOf(plug);
  if (on) on->SetBoundValue(true);
  // The comparison keeps a repeated value from switching its own output off again.
  if (m_lastOn && m_lastOn != on) m_lastOn->SetBoundValue(false);
  m_lastOn = on;
}

void ui_enum_to_bools::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_list) Apply();
}

void ui_enum_to_bools::OnFeatureValueChanged(generic_control* c) {
  auto* b = dynamic_cast<bool_control*>(c);
  // Only a bool that goes on selects an entry. One that goes off is ignored, which includes the
  // output Apply has just switched off.
  if (!b || !b->GetBoundValue()) return;
  for (int i = 1; i < GetPlugCount(); ++i) {
    if (GetPlug(i)->GetControl() == c) {
      m_list.SetValue(tw::SaturatedShort(i - 1));
      return;
    }
  }
}

void ui_enum_to_bools::RemovePlug(CPlug2* plug) {
  // Read before the base call, since the plug may not exist afterwards; the pointer is only
  // compared, not followed.
  const generic_control* gone = plug ? plug->GetControl() : nullptr;
  CUG::RemovePlug(plug);
  // Cleared before the list is written, because that write can lead to Apply, which writes through
  // m_lastOn.
  if (gone && gone == m_lastOn) m_lastOn = nullptr;
  m_list.SetValue(0);
}

// --- Bools to List --------------------------------------------------------------

void ui_bools_to_enum::Serialize(CArchive& ar) {
  CUG_ui::Serialize(ar);
  // Keeps Rebuild from adding or removing plugs until Init(true) ends the load; without that call,
  // value changes would go on being ignored.
  if (ar.IsLoading()) m_loading = true;
}

void ui_bools_to_enum::Init(bool loaded) {
  CUG_ui::Init(loaded);
  if (loaded) m_loading = false;
}

bool ui_bools_to_enum::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  tw::DescribeOutput(info, "Value", 0, &m_value);
  return true;
}

// Walks entries and plugs side by side, in three steps. With plug 0, four inputs and a list of
// three entries, plugs 1 to 3 are renamed and plug 4 is removed if it has no wire; with two inputs
// and five entries, two are renamed and three added.
void ui_bools_to_enum::Rebuild() {
  const short cur = m_value.GetBoundValue();
  it_enum_list it(tw::BoundEnumList(m_value));
  it.First();
  int plugIndex = 1;
  int32_t featureIndex = 1;
  // Entries that have a plug: rename it and show whether it is the value.
  for (; !it.IsDone() && plugIndex < GetPlugCount(); it.Next(), ++plugIndex, ++featureIndex) {
    CPlug2* plug = GetPlug(plugIndex);
    const enum_entry entry = *it.CurrentItem();
    plug->SetName(entry.text);
    auto* holder = dynamic_cast<bool_holder*>(plug->GetValueObject());
    if (!holder) return;
    // Compares values, not positions, as a list may have gaps. If this write comes back through
    // OnFeatureChanged it changes nothing, because the one input set to true already matches the
    // current value.
    holder->SetValue(entry.value == cur);
  }
  // Entries left over: one new bool input each.
  for (; !it.IsDone(); it.Next(), ++featureIndex) {
    const enum_entry entry = *it.CurrentItem();
    CPlugFeature4* plug = tw::MakeGuiPlug(*this, featureIndex, entry.text, 0, 4, 0);
    AddPlug(plug);
    ++plugIndex;
    if (auto* holder = dynamic_cast<bool_holder*>(plug->GetValueObject())) holder->SetValue(entry.value == cur);
  }
  // Plugs left over: removed from the end, but none that has a wire (nor
  // any before it).
  if (plugIndex < GetPlugCount()) {
    while (GetPlugCount() > plugIndex) {
      CPlug2* last = GetPlug(GetPlugCount() - 1);
      // A wired plug left without an entry has no effect: the loop in OnFeatureChanged ends with
      // the list, before it gets there.
      if (last->CountLines() > 0) break;
      CUG::RemovePlug(last);
    }
    NotifyParentPlugsChanged();
  }
}

void ui_bools_to_enum::OnFeatureValueChanged(generic_control* c) {
  if (c == &m_value && !m_loading) Rebuild();
}

void ui_bools_to_enum::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (!dynamic_cast<bool_holder*>(v)) return;
  const short cur = m_value.GetBoundValue();
  it_enum_list it(tw::BoundEnumList(m_value));
  it.First();
  for (int i = 1; i < GetPlugCount() && !it.IsDone(); ++i, it.Next()) {
    CPlug2* plug = GetPlug(i);
    const enum_entry entry = *it.CurrentItem();
    plug->SetName(entry.text);
    if (plug->GetValueObject() != v) continue;
    // Only true selects: with "a=3,b=7", plug 2 going on writes 7, while going off leaves the
    // value. The cast relies on the dynamic_cast check at the top.
    if (static_cast<bool_holder*>(v)->GetValue() && entry.value != cur)
      m_value.SetBoundValue(tw::SaturatedShort(entry.value));
    return;
  }
}

namespace tw {
void RegisterUiFanModules() {
  RegisterUiModule<ui_bool_splitter>("Bool Splitter", RUNTIME_CLASS(ui_bool_splitter));
  RegisterUiModule<ui_enum_to_bools>("List To Bools", RUNTIME_CLASS(ui_enum_to_bools));
  RegisterUiModule<ui_bools_to_enum>("Bools to List", RUNTIME_CLASS(ui_bools_to_enum));
}
}  // namespace tw
