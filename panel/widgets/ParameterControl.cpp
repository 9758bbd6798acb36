/*
 * Chooses and assembles the widget that edits or shows a parameter, according to its data type
 * and, for text-like types, whether it is editable or a file name. The small builders set common
 * layout flags, attach each part to the parameter, and put compound controls into a group. They
 * use the parameter without a null check, so calls have to come through CreateParameterControl,
 * which tests it first.
 */
#include "panel/widgets/ParameterControl.h"

#include <algorithm>

#include "base/it_enum_list.h"
#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/widgets/CMyTextLabel.h"
#include "project/generic_parameter.h"

namespace tw::panel {

namespace {

constexpr uint32_t kMadeFlags = VOF_OWNED_CHILD | VOF_FILL_ROW;
constexpr int32_t kEditChars = 10;

template <class T>
T* Made(T* ob) {
  ob->SetFlags(kMadeFlags, true);
  return ob;
}

// A bitmap control over the parameter's normalised value.
CMyBmpCtrl* BitmapControl(const char* image, generic_parameter* parameter) {
  return Made(new CMyBmpCtrl(CString(image), new control_mapper_bmc_param(parameter)));
}

CMyTextLabel* DisplayLabel(generic_parameter* parameter) {
  auto* label = Made(new CMyTextLabel);
  label->SetTransparent(true);
  label->Watch(parameter);
  return label;
}

CMyEdit* Edit(generic_parameter* parameter, int32_t widthChars, int tabIndex) {
  auto* edit = Made(new CMyEdit);
  edit->SetWidthChars(widthChars);
  edit->SetTabIndex(tabIndex);
  edit->Watch(parameter);
  return edit;
}

CVisualOb* RangeControl(generic_parameter* parameter) {
  auto* group = Made(new CGroup);
  auto* edit = Edit(parameter, kDefaultWidthChars, 1);
  auto* spin = Made(new CMySpinButtonCtrl);
  // The spinner is tied to the edit box beside it, yet both also watch the parameter themselves.
  // The group places them in row 0, columns 0 and 1.
  spin->SetBuddyEdit(edit);
  spin->Watch(parameter);
  group->AddItem(edit, 0, 0);
  group->AddItem(spin, 0, 1);
  return group;
}

CVisualOb* ListControl(generic_parameter* parameter) {
  auto* combo = Made(new CMyCombobox);
  // The width is taken from the entries present now; nothing here recomputes it if the list
  // changes later.
  combo->SetWidthChars(ListWidthChars(parameter->GetEnumList()));
  combo->Watch(parameter);
  return combo;
}

CVisualOb* KnobControl(generic_parameter* parameter) {
  auto* group = Made(new CGroup);
  group->AddItem(BitmapControl("knob_sm", parameter), 0, 0);
  // The text sits level with the knob's centre rather than at its top.
  CMyTextLabel* message = DisplayLabel(parameter);
  // Made has just set this flag along with the others, so it is taken off again afterwards.
  message->SetFlags(VOF_FILL_ROW, false);
  group->AddItem(message, 0, 1);
  return group;
}

CVisualOb* FileNameControl(generic_parameter* parameter) {
  auto* group = Made(new CGroup);
  group->AddItem(Edit(parameter, kEditChars, 1), 0, 0);
  auto* browse = Made(new CMyBrowseButton);
  browse->SetTabIndex(2);
  browse->Watch(parameter);
  group->AddItem(browse, 0, 1);
  return group;
}

}  // namespace

// Entries of 3, 4 and 8 characters give 8; a 20-character entry gives 12, and an empty list gives
// 2.
int32_t ListWidthChars(const CString& enumList) {
  int32_t longest = 0;
  it_enum_list it(enumList);
  for (it.First(); !it.IsDone(); it.Next()) longest = std::max(longest, it.CurrentItem()->text.GetLength());
  return std::clamp(longest, 2, 12);
}

CVisualOb* CreateParameterControl(generic_parameter* parameter) {
  if (!parameter) return nullptr;
  // MIDI (2) and unknown types have no widget.
  const int32_t type = parameter->GetDataType();
  if (type == 2 || type < 0 || type > 8) return nullptr;
  switch (type) {
    // An enum list has two forms, a numeric range or named entries, and only the parsed text tells
    // which one this is.
    case 0: return it_enum_list(parameter->GetEnumList()).IsRange() ? RangeControl(parameter) : ListControl(parameter);
    case 2: return nullptr;
    case 4: {
      CMyBmpCtrl* toggle = BitmapControl("button_sm", parameter);
      toggle->SetToggle(true);
      return toggle;
    }
    case 7: return KnobControl(parameter);
    default:
      // Types 1, 3, 5, 6 and 8 arrive here. Editability is tested first, so a read-only file name
      // gets a plain label and no browse button.
      if (!parameter->IsEditable()) return DisplayLabel(parameter);
      if (parameter->IsFilename()) return FileNameControl(parameter);
      return Edit(parameter, kEditChars, -1);
  }
}

}  // namespace tw::panel
