/*
 * Keeps the DSP value of each panel control in step with its document twin and puts it on the
 * control's output pin. Open reads the twin's value as the graph starts; after that
 * ApplyPatchValue pulls values from the twin, while OnControllerValue sends a value that arrives
 * on the engine side back to it with a ticket. Slider changes go through the ramping m_output,
 * list and text changes are announced on pin 6 with TransmitState. The slider and the list copy
 * m_value to the atomic m_shown after each change, because GetValueText runs on another thread.
 * The retired types list their pins and report a message when opened.
 */
#include "modules/controls/PanelControlModules.h"

#include <cmath>

#include "engine/midi/ControllerNames.h"
#include "engine/graph/WriteTimeline.h"
#include "base/Conversion.h"
#include "engine/modules/ug_patch_sel.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/controls/PanelControls.h"
#include "project/app/doc/Ctl_SelfDrawing.h"
#include "platform/classlib/Text.h"

namespace {
bool IsButtonAppearance(int a) { return a == 4 || a == 5 || a == 6; }
}  // namespace

// --- slider -------------------------------------------------------------------------------------

ug_slider::ug_slider() : m_output(smart_output::CURVE_LINEAR, 4) { m_flags |= UGF_NEVER_SUSPEND; }

void ug_slider::Resume() {
  ug_control::Resume();
  m_output.OnResume();
}

// The base class adds its six pins first, so the order here must match PN_SIGNAL_OUT (6) to
// PN_APPEARANCE (9). Pins given a null variable have no DSP member behind them; PopulateSlider
// reads "Show Readout" from the document side.
void ug_slider::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_control::ListPlugs(list);
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Signal Out", "", 0));
  list.push_back(InterfaceObject::Var(&m_lo, DR_PARAMETER, DT_FLOAT, "Lo Value", "0", "", 0, "Minimum output value"));
  list.push_back(InterfaceObject::Var(&m_hi, DR_PARAMETER, DT_FLOAT, "Hi Value", "10", "", 0, "Maximum output value"));
  // The entries count up from None=-1, so Plain Slider is 0, Knob is 3 and the last entry is 9.
  // These are the numbers that SliderImage and IsButtonAppearance test, so an entry put in the
  // middle would shift their meaning.
  list.push_back(InterfaceObject::Var(&m_appearance, DR_PARAMETER, DT_LIST, "Appearance", "1",
                                      "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),"
                                      "Plain Button, Small Knob, Small Button, Small Button (Toggle)",
                                      0, "Sets the appearance of the control"));
  list.push_back(
      InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Show Readout", "1", "", 0, "Adds text readout of value"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Show Title On Panel", "1", "", 0,
                                      "Leaves control's title blank on Control Panel"));
}

// Appearances 4, 5 and 6 switch within 4 samples. The others take 1/32 of a second: at 44100 Hz
// that is 44100 / 32 = 1378 samples, rounded down.
int ug_slider::RampLength() const {
  return IsButtonAppearance(m_appearance) ? 4 : static_cast<int>(EngineSampleRate()) / 32;
}

int ug_slider::Open() {
  ug_control::Open();
  if (GetPlugCount() > PN_SIGNAL_OUT) m_output.SetPlug(plugs[PN_SIGNAL_OUT]);
  // The twin's value as the graph starts (its creation notice may come
  // before the module has an engine to deliver it).
  if (tw::IControlValues* values = ControlValues()) {
    // The resolved slot is kept in m_slot because later controller values are stored under it.
    m_slot = values->ResolveSlot(-1);
    // The twin stores volts and the output works in volts / 10, so 2.5 stored becomes 0.25 here.
    m_value = static_cast<float>(values->ReadDoubleValue(m_slot) * 0.1);
  }
  m_shown.store(m_value, std::memory_order_relaxed);
  // The output stands at the value from the start: a host value that
  // comes before the first block ramps from here, not from 0.
  m_output.JumpTo(m_clock, m_value);
  SET_PROCESS_FUNC(&ug_slider::ProcessOutput);
  return 0;
}

// Pulls the twin's value for a patch change or an edit. A patch of 0 or more selects a new slot; a
// negative one reads the slot already in use again. Without a twin nothing changes.
void ug_slider::ApplyPatchValue(int patch, bool ramp) {
  tw::IControlValues* values = ControlValues();
  if (!values) return;
  if (patch >= 0) m_slot = values->ResolveSlot(patch);
  m_value = static_cast<float>(values->ReadDoubleValue(m_slot) * 0.1);
  m_shown.store(m_value, std::memory_order_relaxed);
  // Before Open the output has no plug to write to. The value is kept in m_value, and Open reads
  // the twin again anyway.
  if (!IsOpen()) return;
  // A ramp length of 0 asks for the new value without a glide.
  m_output.SetValueRamped(m_clock, m_value, ramp ? RampLength() : 0);
  SET_PROCESS_FUNC(&ug_slider::ProcessOutput);
}

namespace {
// Limits a position to 0..1. NaN fails the first comparison and so gives 0.
float Position(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
}  // namespace

bool ug_slider::OnControllerValue(float x, uint64_t ticket) {
  const float v = ValueAt(x);
  // The store keeps the write even when the value played stays: it is the
  // newest write of the slot. The volts it stores: float(volts x 0.1)
  // gives m_value back.
  if (tw::IControlValues* values = ControlValues())
    values->TakeDoubleFromDsp(m_slot, ticket ? ticket : tw::TakeTicket(), static_cast<double>(v) * 10.0, Position(x));
  if (v == m_value) return false;
  m_value = v;
  m_shown.store(v, std::memory_order_relaxed);
  // The module may be asleep after its last ramp, so it is woken before the new ramp starts at
  // m_clock.
  Wake();
  m_output.SetValueRamped(m_clock, v, RampLength());
  SET_PROCESS_FUNC(&ug_slider::ProcessOutput);
  RequestGuiRefresh();
  return true;
}

// The read is made for its ticket alone; the value is dropped. The result stays 0 when there is no
// twin.
uint64_t ug_slider::NewestTicket(int slot) {
  uint64_t ticket = 0;
  if (tw::IControlValues* values = ControlValues()) values->ReadDoubleValue(slot, &ticket);
  return ticket;
}

// Records a value for a slot without playing it: m_value, m_shown and the output stay as they are.
// Unlike OnControllerValue it passes the ticket on unchanged, even if it is 0.
void ug_slider::KeepForSlot(int slot, float x, uint64_t ticket) {
  if (tw::IControlValues* values = ControlValues())
    values->TakeDoubleFromDsp(slot, ticket, static_cast<double>(ValueAt(x)) * 10.0, Position(x));
}

// Reads m_shown and not m_value, which the audio thread may be writing. A value of 0.25 is shown
// as 2.5 volts.
std::string ug_slider::GetValueText() {
  return platform::DoubleToFixedText(m_shown.load(std::memory_order_relaxed) * 10.0f, 3);
}

float ug_slider::GetNormalizedValue() {
  const float span = m_hi - m_lo;
  if (span == 0.0f) return 0.0f;
  const float n = (m_value * 10.0f - m_lo) / span;
  if (std::isnan(n) || n < 0.0f) return 0.0f;
  return n > 1.0f ? 1.0f : n;
}

// Runs while the output is still moving. Once m_output leaves canSleep true the module switches to
// ProcessSleep, so any code that starts a new ramp has to set ProcessOutput again, as
// ApplyPatchValue and OnControllerValue do.
void ug_slider::ProcessOutput(int offset, int count) {
  bool canSleep = true;
  m_output.Process(offset, count, canSleep);
  if (canSleep) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- list entry ---------------------------------------------------------------------------------

ug_combobox::ug_combobox() { m_flags |= UGF_NEVER_SUSPEND; }

// "Choice" follows the six base pins, which makes it plugs[6] in the methods below. It is bound to
// m_value, so m_value must be written before TransmitState announces a change.
void ug_combobox::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_control::ListPlugs(list);
  list.push_back(InterfaceObject::Var(&m_value, DR_OUT, DT_LIST, "Choice", "", "", 0,
                                      "Connect this to any input needing a list of values"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_LIST, "Appearance", "0",
                                      "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary "
                                      "Switch, Rotary (No Text), Up/Down Select",
                                      0, "Sets the appearance of the control"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Show Title On Panel", "1", "", 0,
                                      "Leaves control's title blank on Control Panel"));
}

int ug_combobox::Open() {
  ug_control::Open();
  if (tw::IControlValues* values = ControlValues()) {
    m_slot = values->ResolveSlot(-1);
    m_value = static_cast<int16_t>(values->ReadIntValue(m_slot));
  }
  m_shown.store(m_value, std::memory_order_relaxed);
  // A choice is a state and not a signal: there is nothing to compute per block, so the module
  // sleeps from the start and sends only when the choice changes.
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}

// Announces the choice even when it equals the old one, unlike OnControllerValue, which stops at
// an unchanged value. The ramp flag has no use for a list.
void ug_combobox::ApplyPatchValue(int patch, bool /*ramp*/) {
  tw::IControlValues* values = ControlValues();
  if (!values) return;
  if (patch >= 0) m_slot = values->ResolveSlot(patch);
  m_value = static_cast<int16_t>(values->ReadIntValue(m_slot));
  m_shown.store(m_value, std::memory_order_relaxed);
  if (GetPlugCount() > 6) plugs[6]->TransmitState(m_clock, ST_STATIC);
}

// Turns position x into a list entry through m_values, the table that SetListText filled before
// the engine ran. The twin gets the entry's own position, not the raw x, so that value and
// position agree. The store comes before the test for an unchanged value, so the newest ticket is
// recorded either way.
bool ug_combobox::OnControllerValue(float x, uint64_t ticket) {
  const int16_t v = static_cast<int16_t>(m_values.FromNormalized(x));
  if (tw::IControlValues* values = ControlValues())
    values->TakeIntFromDsp(m_slot, ticket ? ticket : tw::TakeTicket(), v, m_values.ToNormalized(v));
  if (v == m_value) return false;
  m_value = v;
  m_shown.store(v, std::memory_order_relaxed);
  Wake();
  if (GetPlugCount() > 6) plugs[6]->TransmitState(m_clock, ST_STATIC);
  RequestGuiRefresh();
  return true;
}

uint64_t ug_combobox::NewestTicket(int slot) {
  uint64_t ticket = 0;
  if (tw::IControlValues* values = ControlValues()) values->ReadIntValue(slot, &ticket);
  return ticket;
}

// Converts x with the same table as OnControllerValue but leaves the choice being played alone.
void ug_combobox::KeepForSlot(int slot, float x, uint64_t ticket) {
  const int16_t v = static_cast<int16_t>(m_values.FromNormalized(x));
  if (tw::IControlValues* values = ControlValues()) values->TakeIntFromDsp(slot, ticket, v, m_values.ToNormalized(v));
}

std::string ug_combobox::GetValueText() { return platform::IntToText(m_shown.load(std::memory_order_relaxed)); }

float ug_combobox::GetNormalizedValue() { return m_values.ToNormalized(m_value); }

// --- text entry ---------------------------------------------------------------------------------

void ug_text_entry::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_control::ListPlugs(list);
  list.push_back(InterfaceObject::Var(&m_text, DR_OUT, DT_TEXT, "Text Out", "0", "", 0));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Show Title On Panel", "1", "", 0,
                                      "Leaves control's title blank on Control Panel"));
}

int ug_text_entry::Open() {
  // Reserved first, so that the assign calls here and in ApplyPatchValue reuse this memory and
  // don't allocate on the audio thread.
  m_text.reserve(kTextCapacity);
  if (tw::IControlValues* values = ControlValues())
    m_text.assign(m_buffer, values->ReadTextValue(-1, m_buffer, sizeof m_buffer));
  return ug_control::Open();
}

// Hands the patch number straight to the twin, negative ones included, and keeps no slot of its
// own. m_text is what the "Text Out" pin is bound to, so it is filled before the pin announces it.
void ug_text_entry::ApplyPatchValue(int patch, bool /*ramp*/) {
  tw::IControlValues* values = ControlValues();
  if (!values) return;
  const size_t n = values->ReadTextValue(patch, m_buffer, sizeof m_buffer);
  m_text.assign(m_buffer, n);  // within the capacity reserved at open
  if (GetPlugCount() > 6) plugs[6]->TransmitState(m_clock, ST_STATIC);
}

// --- obsolete modules ---------------------------------------------------------------------------

int ug_obsolete::Open() {
  // Sets no process function of its own, so the retired types do no audio work.
  ug_base::Open();
  ReportMessage(" This patch contains an obsolete module, it will be disabled");
  return 0;
}

void ug_obs_USwitch_v1::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_LIST, "Choice", "0", "1,2,3,4", 0x1));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Input", "", 0x200));
  for (const char* name : {"Output 1", "Output 2", "Output 3", "Output 4"})
    list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, name, "", 0));
}

void ug_obs_USwitch2_v1::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_LIST, "Choice", "0", "1,2,3,4", 0x1));
  for (const char* name : {"Input 1", "Input 2", "Input 3", "Input 4"})
    list.push_back(InterfaceObject::Audio(nullptr, DR_IN, name, "", 0x200));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Output", "", 0));
}

// Lists its first pins itself because ug_obsolete derives from ug_base and gets none from
// ug_control. PopulatePushButton looks up "Toggle" by name, so that name has to stay.
void ug_obs_UPushButton::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 0x3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, "MIDI In", "0", "", 0,
                                      "Use this to automate the control from a MIDI sequence"));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0,
                                      "Sends MIDI controller messages when control is changed"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_LIST, "MIDI Controller ID", "11",
                                      ControllerNameListText(), 0x1,
                                      "Sets which MIDI controller this sends/responds to"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "0", "", 0,
                                      "Prevents this control responding to patch changes from 'Patch Select' module"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_LIST, "MIDI NRPN", "0", "range 0,16255", 0,
                                      "Used with Controller 99 and 101 to provide user definable controllers"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Signal Out", "", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Inverse Out", "", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_PARAMETER, "Lo Value", "0", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_PARAMETER, "Hi Value", "10", 0));
  list.push_back(
      InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Toggle", "0", "", 0, "One click for ON one for OFF"));
}

namespace tw {
// Ties each module type name to its DSP class and its document factory. The strings must be the
// same in both groups of calls, or a type would have only one of its halves. "Switch" and
// "Switch2" get no document class here.
void RegisterPanelControlModules() {
  BindDsp<ug_slider>("Slider");
  BindDsp<ug_combobox>("List Entry");
  BindDsp<ug_text_entry>("Text Entry");
  BindDsp<ug_obs_USwitch_v1>("Switch");
  BindDsp<ug_obs_USwitch2_v1>("Switch2");
  BindDsp<ug_obs_UPushButton>("Button");
  BindDsp<ug_patch_sel>("Patch Select");
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_Slider), RUNTIME_CLASS(Ctl_Combo), RUNTIME_CLASS(Ctl_Text),
                                   RUNTIME_CLASS(Ctl_PushButton), RUNTIME_CLASS(Ctl_PatchSel)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Slider", &MakeDocument<Ctl_Slider>, nullptr);
  registry.BindFactories("List Entry", &MakeDocument<Ctl_Combo>, nullptr);
  registry.BindFactories("Text Entry", &MakeDocument<Ctl_Text>, nullptr);
  registry.BindFactories("Button", &MakeDocument<Ctl_PushButton>, nullptr);
  registry.BindFactories("Patch Select", &MakeDocument<Ctl_PatchSel>, nullptr);
}
}  // namespace tw
