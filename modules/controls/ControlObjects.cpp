/*
 * Builds the widgets that a control shows inside its panel frame. The Populate functions create
 * the widgets (a list entry leaves this to PopulateListControl), tie them to the control with
 * Watch or a control_mapper_bmc_param and add them to the frame, so later value changes don't pass
 * through here. Which widgets appear is decided once per call from the control's plugs and
 * connections; a different choice needs the panel object built again.
 */
#include "modules/controls/ControlObjects.h"

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/controls/ListControl.h"
#include "project/CPlug2.h"
#include "modules/controls/PanelControls.h"

namespace tw::panel {

namespace {

// The skin image of a bitmap slider appearance, or null.
const char* SliderImage(int32_t appearance) {
  switch (appearance) {
    case 1: return "vslider_med";
    case 2: return "hslider_med";
    case 3: return "knob_med";
    case 4:
    case 5: return "button";
    case 7: return "knob_sm";
    case 8:
    case 9: return "button_sm";
    default: return nullptr;
  }
}

CVisualOb* SliderWidget(Ctl_Slider* slider) {
  generic_parameter* p = slider;
  const int32_t appearance = slider->GetAppearance();
  if (appearance == 0) {
    auto* track = new CMySliderCtrl;
    track->Watch(p);
    return track;
  }
  if (appearance == 6) {
    auto* button = new CMyButton(CString());
    button->Watch(p);
    return button;
  }
  const char* image = SliderImage(appearance);
  if (!image) return nullptr;
  auto* b = new CMyBmpCtrl(CString(image), new control_mapper_bmc_param(p));
  // The picture doesn't tell the two kinds of button apart: 4 and 5 share "button", 8 and 9 share
  // "button_sm", and this flag alone makes 5 and 9 latch.
  b->SetToggle(appearance == 5 || appearance == 9);
  return b;
}

}  // namespace

void PopulateSlider(Ctl_Slider& control, CVisualOb* frame) {
  Ctl_Slider* slider = &control;
  // With no widget for the appearance the frame can still get the readout below.
  if (CVisualOb* widget = SliderWidget(slider)) {
    frame->AddOwnedChild(widget, false);
    widget->SetTabIndex(1);
  }
  CPlug2* readout = slider->FindPlugByName(CString("Show Readout"));
  if (readout && readout->GetValueText() != CString("1")) return;
  auto* edit = new CMyEdit;
  edit->SetWidthChars(5);
  frame->AddOwnedChild(edit, false);
  edit->Watch(slider);
  edit->SetTabIndex(2);
}

void PopulateListEntry(Ctl_Combo& list, CVisualOb* frame) {
  frame->SetFlags(0x20, true);
  PopulateListControl(&list, frame);
}

void PopulateTextEntry(Ctl_Text& control, CVisualOb* frame) {
  Ctl_Text* text = &control;
  auto* edit = new CMyEdit;
  edit->SetFlags(VOF_OWNED_CHILD, true);
  edit->Watch(text);
  frame->SetFlags(0x20, true);
  if (!text->IsFilename()) {
    frame->AddOwnedChild(edit, false);
    return;
  }
  // A file name needs two widgets side by side, so the group becomes the frame's one child in
  // place of the edit box.
  auto* group = new CGroup;
  group->SetSpacing(0, 0);
  group->SetFlags(VOF_OWNED_CHILD | VOF_FILL_COLUMN, true);
  group->AddItem(edit, 0, 0);
  auto* browse = new CMyBrowseButton;
  browse->SetFlags(VOF_OWNED_CHILD, true);
  browse->Watch(text);
  group->AddItem(browse, 0, 1);
  frame->AddOwnedChild(group, false);
}

// The retired button still shows its button, so an old project's panel
// keeps the control it had; it latches when its "Toggle" pin is set.
void PopulatePushButton(Ctl_PushButton& control, CVisualOb* frame) {
  Ctl_PushButton* button = &control;
  auto* b = new CMyBmpCtrl(CString("button"), new control_mapper_bmc_param(button));
  CPlug2* toggle = button->FindPlugByName(CString("Toggle"));
  // A missing "Toggle" pin counts as not set, which leaves the button momentary.
  b->SetToggle(toggle && toggle->GetValueText() == CString("1"));
  frame->AddOwnedChild(b, false);
  b->SetTabIndex(1);
}

}  // namespace tw::panel
