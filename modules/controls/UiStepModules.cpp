/*
 * Carries out actions set off by bools: stepping a list value, returning a value to rest, and
 * opening a file. The action runs when the bool reports false, so a press followed by a release
 * acts once, on the release. Where that bool is an output control the report comes through
 * OnFeatureValueChanged, and where it is an input through OnFeatureChanged. Both increment modules
 * share Step, which leaves the choice of the next entry to StepEnumValue and writes the result to
 * the value.
 */
#include "modules/controls/UiStepModules.h"

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "base/it_enum_list.h"
#include "modules/controls/UiModules.h"
#include "platform/classlib/Text.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Process.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"

IMPLEMENT_SERIAL(ui_incrementor, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_incrementor2, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_spring, CUG_ui, 1)
IMPLEMENT_SERIAL(ui_system_command, CUG_ui, 1)

namespace tw {

// Finds the neighbours of cur in one pass and then picks one. With the values 3, 5, 9 and cur 5,
// they are 3 and 9; from 9 an increment gives 3 with wrap and stays at 9 without, and from 3 a
// decrement gives 9 with wrap and stays at 3 without. An empty list returns false and leaves
// result untouched.
bool StepEnumValue(const CString& list, int32_t cur, bool increment, bool wrap, int32_t& result) {
  it_enum_list it(list);
  it.First();
  if (it.IsDone()) return false;
  const int32_t first = it.CurrentItem()->value;
  int32_t last = first;
  int32_t prev = 0, next = 0;
  bool found = false;
  bool takeNext = false;
  int32_t before = first;
  for (; !it.IsDone(); it.Next()) {
    const int32_t v = it.CurrentItem()->value;
    if (takeNext) {
      next = v;
      takeNext = false;
    }
    // If a value occurs twice, the first occurrence counts as the current entry.
    if (!found && v == cur) {
      found = true;
      // The first entry has nothing before it, so it becomes its own predecessor.
      prev = it.CurrentItem()->index == 0 ? first : before;
      next = cur;  // stays when cur is the last entry
      takeNext = true;
    }
    // Updated after the test above, so that at the matching entry it still holds the value of the
    // one before.
    before = v;
    last = v;
  }
  // A value outside the list enters it at an end: an increment goes to the first entry, a
  // decrement to the last.
  if (!found) {
    prev = last;
    next = first;
  }
  if (increment) {
    result = (cur == last && wrap) ? first : next;
  } else if (cur == first) {
    result = wrap ? last : prev;
  } else {
    result = prev;
  }
  return true;
}

}  // namespace tw

namespace {

// The result is narrowed because the list control holds a short. With an empty list nothing is
// written.
void Step(ui_ctl_enum& value, bool increment, bool wrap) {
  int32_t v = 0;
  if (tw::StepEnumValue(tw::BoundEnumList(value), value.GetBoundValue(), increment, wrap, v))
    value.SetBoundValue(tw::SaturatedShort(v));
}

}  // namespace

// --- Increment ------------------------------------------------------------------

bool ui_incrementor::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeOutput(info, "Value", 0, &m_value); return true;
    case 1: tw::DescribeOutput(info, "Increment", 4, &m_increment); return true;
    case 2: tw::DescribeOutput(info, "Decrement", 4, &m_decrement); return true;
    case 3: tw::DescribeInput(info, "Wrap", 4, &m_wrap); return true;
    default: return false;
  }
}

// The two bools are tested separately, and a bool that goes true matches neither line. A change of
// Value or Wrap makes no step.
void ui_incrementor::OnFeatureValueChanged(generic_control* c) {
  if (c == &m_increment && !m_increment.GetBoundValue()) Step(m_value, true, m_wrap.GetValue());
  if (c == &m_decrement && !m_decrement.GetBoundValue()) Step(m_value, false, m_wrap.GetValue());
}

// --- Increment2 -----------------------------------------------------------------

bool ui_incrementor2::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeOutput(info, "Value", 0, &m_value); return true;
    case 1: tw::DescribeInput(info, "Increment", 4, &m_increment); return true;
    case 2: tw::DescribeInput(info, "Decrement", 4, &m_decrement); return true;
    case 3: tw::DescribeInput(info, "Wrap", 4, &m_wrap); return true;
    default: return false;
  }
}

// Same stepping as ui_incrementor, but here the triggers are input features, so other modules can
// drive them.
void ui_incrementor2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_increment && !m_increment.GetValue()) Step(m_value, true, m_wrap.GetValue());
  if (v == &m_decrement && !m_decrement.GetValue()) Step(m_value, false, m_wrap.GetValue());
}

// --- Spring ---------------------------------------------------------------------

bool ui_spring::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeOutput(info, "Normalised Value", 6, &m_value); return true;
    case 1: tw::DescribeOutput(info, "Mouse Down", 4, &m_mouseDown); return true;
    case 2: tw::DescribeInput(info, "Reset Value", 6, &m_reset); return true;
    default: return false;
  }
}

void ui_spring::OnFeatureValueChanged(generic_control* c) {
  // While the bool is true the value can move freely; Reset Value is read only at the release, so
  // changing it at another time does not move the value.
  if (c == &m_mouseDown && !m_mouseDown.GetBoundValue()) m_value.SetBoundValue(m_reset.GetValue());
}

// --- System Command2 ------------------------------------------------------------

ui_system_command::ui_system_command(Module_Info* type) : CUG_ui(type) {
  // The leading comma makes a blank first entry, which Run treats like "open".
  m_command.SetEnumList(",edit,explore,find,open,print,properties");
}

bool ui_system_command::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeInput(info, "Trigger", 4, &m_trigger); return true;
    case 1: tw::DescribeInput(info, "Command", 0, &m_command); return true;
    case 2: tw::DescribeInput(info, "Filename", 1, &m_filename); return true;
    default: return false;
  }
}

void ui_system_command::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_trigger && !m_trigger.GetValue()) Run();
}

// Checks the verb before the path, so an unsupported command is reported even if there is no file
// name. Both checks end the call without opening anything.
void ui_system_command::Run() {
  const CString name = m_filename.GetValue();
  CTonewrightDocBase* doc = GetDocument();
  CTonewrightAppBase* app = doc ? doc->GetApp() : nullptr;
  // Without a document or application there is nothing to complete the path with, so the name is
  // used as entered.
  const CString path = app ? app->MakeFullPath(name, CString()) : name;
  const CString verb = EnumValueToText(m_command.GetMetaData()->GetEnumList(), m_command.GetValue());
  if (!verb.IsEmpty() && verb != "open") {
    platform::MessageSink::Post("System Command: '" + verb.str() + "' is not supported here; only 'open' is.");
    return;
  }
  if (path.IsEmpty()) {
    platform::MessageSink::Post("System Command: no file name to open.");
    return;
  }
  // Stored texts are Windows-1252; the file system wants UTF-8. A name that
  // starts with '-' must not read as an option of xdg-open.
  std::string target = platform::Cp1252ToUtf8(path.str());
  // For example, "-a.txt" becomes "./-a.txt", which still names the same file.
  if (target[0] == '-') target = "./" + target;
  const platform::StartResult r = platform::OpenWithDesktop(target);
  // Only a failed start is reported here; started says nothing about whether the desktop could
  // show the file.
  if (!r.started) platform::MessageSink::Post("System Command: " + r.error);
}

namespace tw {
// The strings are the module type ids under which the document factories are bound, so they have
// to match those ids exactly.
void RegisterUiStepModules() {
  RegisterUiModule<ui_incrementor>("Increment", RUNTIME_CLASS(ui_incrementor));
  RegisterUiModule<ui_incrementor2>("Increment2", RUNTIME_CLASS(ui_incrementor2));
  RegisterUiModule<ui_spring>("Spring", RUNTIME_CLASS(ui_spring));
  RegisterUiModule<ui_system_command>("System Command2", RUNTIME_CLASS(ui_system_command));
}
}  // namespace tw
