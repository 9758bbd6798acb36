// CPlugWnd: the label of one pin inside a module frame in the structure
// view: "-name" for an input (left aligned), "name-" for an output (right
// aligned), in the dim colour of the pin's data type on a transparent
// background (GUI pins: filled beige). It publishes where the pin's wires
// attach: one pixel outside its left edge (inputs) or right edge
// (outputs), at half its height, in the coordinates of the view three
// levels up (label, grid, frame, view).
//
// The panel (the plug-in's only view) never shows pin labels.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CMyTextLabel.h"

class CPlug2;

class CPlugWnd : public CMyTextLabel {
public:
  static constexpr COLORREF kGuiPinBackground = 0xC9BCA7;

  // Listens to the pin and shows it.
  explicit CPlugWnd(CPlug2* pin);
  ~CPlugWnd() override;

  // 8: the pin goes (forgotten; the text stays); 36: text colour from the
  // data; 45: republish the anchor; 46: the pin's wires repaint (code 9).
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Open() override;

  void UpdateFromPin();
  void UpdatePinPosition();
  CPlug2* GetPin() const { return pin_; }

private:
  CPlug2* pin_;
};
