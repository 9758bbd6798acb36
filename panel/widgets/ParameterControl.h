// The editing widget of a generic_parameter, by its data type:
//
//   list "range L,U"   an edit box of the default width with a spinner as
//                      its buddy, in a group
//   other lists        a drop-down list as wide as the longest entry
//                      (2 to 12 characters)
//   MIDI               none
//   bool               the toggle button image "button_sm"
//   7                  the knob image "knob_sm" beside a label with the
//                      parameter's display text, in a group
//   other, editable    an edit box 10 characters wide; for a file name, in
//                      a group with a browse button (tab index 2)
//   other, read-only   a label with the display text
//
// Every object made (the groups' parts too) is an owned child that fills
// its row (all but the knob's label, which is centred beside the knob),
// and every part follows the parameter. The caller owns the
// result.
//
// The panel's widgets for parameters (program selectors, parameter
// lists) are made here.
// GUI thread only.
#pragma once

#include <cstdint>

class CVisualOb;
class generic_parameter;
class CString;

namespace tw::panel {

CVisualOb* CreateParameterControl(generic_parameter* parameter);
// The width in characters of a drop-down list over an enum list: the
// longest entry name, kept to 2..12.
int32_t ListWidthChars(const CString& enumList);

}  // namespace tw::panel
