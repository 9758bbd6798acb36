// The panel presentations of a list control ("List Entry"), chosen by its
// "Appearance" plug:
//
//   0 Combo Box         a drop-down list
//   1 LED Stack         one "led" per entry in a column (lit on its entry)
//                       beside a "button_sm" that steps to the next entry
//   2 Labeled LED Stack as 1, each LED with the entry's name
//   3 Selector          a "button_sm" stepper and the current entry's name
//   4 Button Stack      one latching "button_sm" per entry with its name
//   5 Rotary Switch     a "switch_rotary" knob with the names placed around
//                       it and leader lines to them
//   6 Rotary (No Text)  the knob alone
//   7 Up/Down Select    "arrow_left" and "arrow_right" steppers and the
//                       current entry's name
//
// Other numbers show nothing. Steppers wrap at both ends of the list.
// A presentation with one widget per entry (1, 2, 4, 5) is made only up to
// kMaxListWidgets entries; a longer list falls back to the drop-down, and a
// range of numbers longer than a list menu (a MIDI NRPN list of 16256
// values) to an edit box with a spinner, so the panel stays responsive.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

class CControl;
class CVisualOb;

namespace tw::panel {

constexpr int32_t kMaxListWidgets = 32;

// Where the entries of a rotary switch sit. Coordinates are relative to
// the knob's centre, x right and y down; angles in radians, 0 pointing
// right, growing clockwise.
struct RotaryLayout {
  int32_t entries = 1;
  double fontHeight = 0;  // the label spacing (the font size, or more)
  double radius = 35;     // where the leader lines end
  int32_t rightSide = 1;  // labels on the right (D); the rest on the left
  bool twoSided = false;
  double halfHeight = 0;  // half the height of a label column (E)
  double start = 0, step = 0;
  double Angle(int32_t i) const { return start + step * i; }
  // The knob's rotary start and range, in turns.
  double StartTurns() const;
  double RangeTurns() const;
  // The height of entry i's label (L) and its anchor x (X).
  double LabelHeight(int32_t i) const;
  double LabelX(int32_t i) const;
};

RotaryLayout ComputeRotaryLayout(int32_t entries, double fontHeight);

// The list control's appearance (the "Appearance" plug as a decimal
// number; 0 without the plug or a number).
int32_t ListAppearance(CControl* control);

// Adds the widgets of the list control's appearance to its frame.
void PopulateListControl(CControl* control, CVisualOb* frame);

}  // namespace tw::panel
