// The widgets of the panel controls: what a control module shows inside
// its panel frame, by its class and its "Appearance" plug. Each document
// class of modules/controls/PanelControls.h calls its function here from
// its PopulateVisualObject, after the module's own part (the title).
//
//   "Slider"        by appearance: a track bar (0), the bitmap controls
//                   "vslider_med" (1), "hslider_med" (2), "knob_med" (3),
//                   "button" (4 momentary, 5 toggle), "knob_sm" (7),
//                   "button_sm" (8 momentary, 9 toggle), a plain push
//                   button (6); none for -1 and numbers above 9. The widget
//                   has tab index 1. Below it a five-character readout (tab
//                   index 2) unless the "Show Readout" plug is there and
//                   not "1".
//   "List Entry"    by appearance 0..7 (see ListControl.h).
//   "Text Entry"    an edit box; beside it a browse button when the text
//                   is a file name.
//   "Button"        the retired button's bitmap button, latching when its
//                   "Toggle" pin is set.
//   "Patch Select" and other controls show only their frame.
//
// Every widget follows the control's parameter (generic_parameter part):
// a drag sets the value on the GUI thread, the control tells its DSP twin
// through the UI-to-DSP queue and the host through its parameter's
// listeners (one automation report per change).
//
// The frame lays its children out one per row under the title.
//
// GUI thread only.
#pragma once

class CVisualOb;
class Ctl_Combo;
class Ctl_PushButton;
class Ctl_Slider;
class Ctl_Text;

namespace tw::panel {

// Each adds the control's widgets to its panel frame (not null).
void PopulateSlider(Ctl_Slider& slider, CVisualOb* frame);
void PopulateListEntry(Ctl_Combo& list, CVisualOb* frame);
void PopulateTextEntry(Ctl_Text& text, CVisualOb* frame);
void PopulatePushButton(Ctl_PushButton& button, CVisualOb* frame);

}  // namespace tw::panel
