/*
 * Holds the document side of the panel controls: how stored values turn into positions and text,
 * and which data each control hands to its DSP twin. A slider keeps its range and appearance in
 * atomics, so conversions on either thread need not parse plug text; the cache has to be renewed
 * before positions are worked out again. The PopulateVisualObject overrides let CUG build its part
 * first and then call the matching function in tw::panel. The patch selector works differently: it
 * carries program changes between its parent container and ug_patch_sel.
 */
#include "modules/controls/PanelControls.h"

#include <cmath>

#include "base/Conversion.h"
#include "engine/modules/ug_control.h"
#include "engine/modules/ug_patch_sel.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/controls/ControlObjects.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"

// RUNTIME_CLASS in RegisterPanelControlModules relies on these entries. Ctl_PatchSel names CUG as
// its base, not CControl, because it is not a value control itself.
IMPLEMENT_SERIAL(Ctl_Slider, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Combo, CControl, 1)
IMPLEMENT_SERIAL(Ctl_Text, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PushButton, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PatchSel, CUG, 1)

// --- slider -------------------------------------------------------------------------------------

Ctl_Slider::Ctl_Slider(Module_Info* type) : CControl(type) {
  SetValueType(VT_DOUBLE);
  CacheRange();
}

// Parses the plug texts into the atomics that the conversions below read. A module without an
// "Appearance" plug counts as 0, one without "Hi Value" gets 10. It must run after each change to
// these texts, or values are mapped with the old range.
void Ctl_Slider::CacheRange() {
  m_appearance.store(HasPlug("Appearance") ? static_cast<int16_t>(platform::TextToInt32(PlugText("Appearance").str()))
                                           : 0);
  m_lo.store(static_cast<float>(platform::TextToDouble(PlugText("Lo Value").str())));
  m_hi.store(HasPlug("Hi Value") ? static_cast<float>(platform::TextToDouble(PlugText("Hi Value").str())) : 10.0f);
}

void Ctl_Slider::Init(bool loaded) {
  CControl::Init(loaded);
  CacheRange();
  // Positions are derived from the cached range, so this comes last.
  RefreshPositions();
}

// A button has only two states, so its value is read as the nearer end of the range. With lo 0 and
// hi 10, 4.9 reads as 0 and 5 as 10, since a tie goes to hi. Other appearances return v unchanged.
double Ctl_Slider::Snap(double v, int32_t appearance, float lo, float hi) {
  if (!IsButtonAppearance(appearance)) return v;
  return std::fabs(hi - v) <= std::fabs(lo - v) ? hi : lo;
}

// Snapping happens on reading and leaves the stored value alone, so a slider shown as a button for
// a while still has its old value afterwards.
double Ctl_Slider::GetDoubleValue(int32_t slot) {
  return Snap(CControl::GetDoubleValue(slot), m_appearance.load(), m_lo.load(), m_hi.load());
}

// The read that ug_slider makes through IControlValues. It snaps like GetDoubleValue, so the DSP
// plays what the panel shows, and it takes the range from the atomics because the audio thread
// calls it.
double Ctl_Slider::ReadDoubleValue(int slot, uint64_t* ticket) {
  return Snap(CControl::ReadDoubleValue(slot, ticket), m_appearance.load(std::memory_order_relaxed),
              m_lo.load(std::memory_order_relaxed), m_hi.load(std::memory_order_relaxed));
}

// Works on the bits passed in, without snapping, where GetNormalized uses the current value. With
// lo -5 and hi 5, 2.5 gives 7.5 / 10 = 0.75. Equal ends give 0, which avoids a division by zero;
// NaN gives 1.
float Ctl_Slider::PositionOfBits(uint64_t bits) {
  if (GetDataType() != VT_DOUBLE) return CControl::PositionOfBits(bits);
  const float lo = m_lo.load(), hi = m_hi.load();
  if (hi == lo) return 0.0f;
  const float x = (static_cast<float>(tw::BitsDouble(bits)) - lo) / (hi - lo);
  if (std::isnan(x) || x > 1.0f) return 1.0f;
  return x < 0.0f ? 0.0f : x;
}

// The way back from PositionOfBits: with lo -5 and hi 5, x = 0.75 gives 2.5. When the ends are
// equal each position gives that one value.
bool Ctl_Slider::BitsForPosition(float x, uint64_t& bits) {
  if (GetDataType() != VT_DOUBLE) return CControl::BitsForPosition(x, bits);
  const float lo = m_lo.load(), hi = m_hi.load();
  bits = tw::DoubleBits(static_cast<double>(lo + (hi - lo) * x));
  return true;
}

// The plug texts are written first because CacheRange reads the range back from them. The cached
// range is therefore the text's rounded one: an end of 3.33333 is kept as 3.333.
void Ctl_Slider::AdoptPinRange(tw::PinRange range) {
  SetPlugText("Lo Value", CString(platform::DoubleToFixedText(range.d, 3).c_str()));
  SetPlugText("Hi Value", CString(platform::DoubleToFixedText(range.c, 3).c_str()));
  CacheRange();
  RefreshPositions();
}

// Renews the cache before the base class passes the plug on, so reads that follow already use the
// new range. A null plug ends after these two steps. A new Lo or Hi moves the position of the same
// stored value, which is why only those two refresh positions and display.
void Ctl_Slider::SendPlugValueToDsp(CPlug2* plug) {
  CacheRange();
  CControl::SendPlugValueToDsp(plug);
  if (!plug) return;
  const CString name = plug->GetName();
  if (name == CString("Lo Value") || name == CString("Hi Value")) {
    RefreshPositions();
    RefreshDisplay();
  }
}

float Ctl_Slider::GetNormalized() {
  if (GetDataType() != VT_DOUBLE) return CControl::GetNormalized();
  const float lo = m_lo.load(), hi = m_hi.load();
  // With no range every value sits at the start.
  if (hi == lo) return 0.0f;
  // Reads through GetDoubleValue, so a button yields 0 or 1: with range 0..10 a stored 7 is read
  // as 10 and gives 1.
  const float x = (static_cast<float>(GetDoubleValue(-1)) - lo) / (hi - lo);
  if (std::isnan(x) || x > 1.0f) return 1.0f;
  return x < 0.0f ? 0.0f : x;
}

// Stores the exact value for x, even for a button: with range 0..10, x = 0.3 stores 3, which a
// button then reads as 0.
void Ctl_Slider::SetNormalized(float x) {
  if (GetDataType() != VT_DOUBLE) {
    CControl::SetNormalized(x);
    return;
  }
  const float lo = m_lo.load(), hi = m_hi.load();
  SetDoubleValue(-1, static_cast<double>(lo + (hi - lo) * x));
}

CString Ctl_Slider::NormalizedToText(float x) {
  if (GetDataType() != VT_DOUBLE) return CControl::NormalizedToText(x);
  const float lo = m_lo.load(), hi = m_hi.load();
  return CString(platform::DoubleToFixedText(lo + (hi - lo) * x, 3).c_str());
}

void Ctl_Slider::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) tw::panel::PopulateSlider(*this, frame);
}

// --- list entry ---------------------------------------------------------------------------------

Ctl_Combo::Ctl_Combo(Module_Info* type) : CControl(type) { SetValueType(VT_INT); }

CString Ctl_Combo::GetEnumList() {
  CPlug2* choice = FindPlugByName(CString("Choice"));
  const CString list = choice ? choice->GetEnumList() : CString();
  return list.IsEmpty() ? CString("<none>") : list;
}

// The entries are handed over here, as the DSP object is made, because the twin builds its value
// table from them before the engine runs.
ug_base* Ctl_Combo::CreateDspObject() {
  ug_base* dsp = CControl::CreateDspObject();
  if (auto* combo = dynamic_cast<ug_control*>(dsp)) combo->SetListText(GetEnumList().str());
  return dsp;
}

// Handles two queries on the "Choice" plug and returns 0 for them; other plugs and codes go to the
// base class, as does PQ_TAKE_VALUE without a sender.
int32_t Ctl_Combo::RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) {
  if (!plug || plug != FindPlugByName(CString("Choice"))) return CControl::RoutePlugQuery(plug, sender, code);
  if (code == tw::PQ_AUTO_LIST) {
    // The drop-down list reloads its entries; every other presentation has
    // as many widgets as entries (or shows the entry's name), so the panel
    // object is made again.
    const int32_t appearance = HasPlug("Appearance") ? platform::TextToInt32(PlugText("Appearance").str()) : 0;
    if (appearance != 0)
      RebuildPanelObject();
    else
      NotifyListChanged();
  } else if (code == tw::PQ_TAKE_VALUE && sender) {
    // Takes over the sender's value by its text, for the slot that -1 selects.
    SetValueFromText(-1, sender->GetValueText());
  } else {
    return CControl::RoutePlugQuery(plug, sender, code);
  }
  return 0;
}

void Ctl_Combo::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) tw::panel::PopulateListEntry(*this, frame);
}

// --- text entry ---------------------------------------------------------------------------------

Ctl_Text::Ctl_Text(Module_Info* type) : CControl(type) { SetValueType(VT_TEXT); }

// An unchanged extension returns early, which spares a needless rebuild. The rebuild makes
// PopulateTextEntry ask IsFilename again, so the browse button comes or goes.
void Ctl_Text::AdoptFileExtension(const CString& extension) {
  if (extension == m_extension) return;
  m_extension = extension;
  RebuildPanelObject();
}

// Only a control titled "Program Name" has a list: the text stored for each patch, in patch order.
// Two patches with the texts Bass and Lead give "=0,Bass,Lead". GetMaxValue tests the same title,
// so the two must change together.
CString Ctl_Text::GetEnumList() {
  if (GetTitle() != CString("Program Name")) return CString();
  std::string list = "=0,";
  const int32_t n = GetPatchCount();
  for (int32_t i = 0; i < n; ++i) {
    if (i) list += ",";
    list += GetValueText(i).str();
  }
  return CString(list.c_str());
}

int32_t Ctl_Text::GetMaxValue() {
  return GetTitle() == CString("Program Name") ? GetPatchCount() - 1 : CControl::GetMaxValue();
}

namespace {
// The plug that "Text Out" feeds decides whether the text is a file name and which extension it
// has. Null when the pin is missing or unconnected; the callers then report no extension and no
// file name.
CPlug2* TextTarget(CControl* c) {
  CPlug2* out = c->FindPlugByName(CString("Text Out"));
  return out ? out->GetConnectedPlug() : nullptr;
}
}  // namespace

CString Ctl_Text::GetFileExtension() {
  CPlug2* p = TextTarget(this);
  return p ? p->GetFileExtension() : CString();
}

bool Ctl_Text::IsFilename() {
  CPlug2* p = TextTarget(this);
  return p && p->IsFilename();
}

void Ctl_Text::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) tw::panel::PopulateTextEntry(*this, frame);
}

// --- retired button -----------------------------------------------------------------------------

Ctl_PushButton::Ctl_PushButton(Module_Info* type) : CControl(type) { SetValueType(VT_DOUBLE); }

void Ctl_PushButton::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) tw::panel::PopulatePushButton(*this, frame);
}

// --- patch selector -----------------------------------------------------------------------------

Ctl_PatchSel::~Ctl_PatchSel() { delete m_legacy; }

// Acts only on loading. From version 50 the base class reads the selector; before that the data is
// that of a CControl, which has to be read in full to keep the archive in step for whatever
// follows.
void Ctl_PatchSel::Serialize(CArchive& ar) {
  if (!ar.IsLoading()) return;
  const int32_t version = GetArchiveVersion();
  if (version >= 50) {
    CUG::Serialize(ar);
    return;
  }
  // Older projects stored a control in the selector's place.
  if (Module_Info* type = ModuleRegistry::Instance().GetModuleInfo(CString("Patch Select"))) SetModuleType(type);
  // Slot count and value type are set before the read. The unique_ptr frees the control if reading
  // throws, and m_legacy is replaced only once the read has succeeded.
  auto legacy = std::make_unique<CControl>();
  legacy->SetSlotCount(1);
  legacy->SetValueType(CControl::VT_INT);
  legacy->Serialize(ar);
  // Version 18 values are moved up by one: a stored 0 becomes 1.
  if (version == 18) legacy->SetIntValue(0, legacy->GetIntValue(0) + 1);
  delete m_legacy;
  m_legacy = legacy.release();
}

// Gives the new DSP selector the container's current program before it runs. A parent that is not
// a container gives program 0.
ug_base* Ctl_PatchSel::CreateDspObject() {
  ug_base* dsp = CUG::CreateDspObject();
  auto* container = dynamic_cast<CContainer*>(GetParent());
  if (auto* sel = dynamic_cast<ug_patch_sel*>(dsp))
    sel->SetProgramField(container ? static_cast<uint16_t>(container->GetCurrentProgram()) : 0);
  return dsp;
}

// Null when the parent is no container or has no patch manager; SelectProgram then skips its
// ticket test and always notifies the module.
tw::TimedCell* Ctl_PatchSel::GetProgramCell() {
  auto* container = dynamic_cast<CContainer*>(GetParent());
  CPatchManager* patches = container ? container->GetPatchManager() : nullptr;
  return patches ? patches->GetProgramCell() : nullptr;
}

// Does nothing without a DSP selector. The tickets tell which side chose last: engine 12 against
// document 9 returns early, while equal tickets go on to the module.
void Ctl_PatchSel::SelectProgram(int32_t program) {
  auto* sel = dynamic_cast<ug_patch_sel*>(GetDspObject());
  if (!sel) return;
  // A program the engine selected (newer in the engine's half of the
  // cell) is in force there already; one the host or the editor selected
  // goes to the module, even when it is the program shown: it may have to
  // undo a change the engine has waiting for a later sample.
  if (tw::TimedCell* cell = GetProgramCell())
    if (cell->Engine().Read().ticket > cell->Document().Read().ticket) return;
  // Set ahead of the notification, so the program is in place when the module handles it.
  sel->SetProgramField(static_cast<uint16_t>(program));
  sel->SendNotification(5, 0);
}

void Ctl_PatchSel::Refresh() {
  // The document shows the program in force (one MIDI selected).
  auto* container = dynamic_cast<CContainer*>(GetParent());
  CPatchManager* patches = container ? container->GetPatchManager() : nullptr;
  // A non-null patches implies a non-null container. FollowProgram is called only on a difference,
  // so repeated refreshes do no extra work.
  if (patches && patches->ProgramNow() != patches->GetCurrentPatch()) container->FollowProgram(patches->ProgramNow());
}
