// CMyTextButton: a text label that acts as a push or toggle button on a
// parameter and can open a menu.
//
// A push button sets its parameter to 1 while pressed and to 0 when let
// go; a toggle button flips it between 0 and 1 on each press and ignores
// releases. Space does the same as the mouse. The text shows the on colour
// while the parameter is above 0.5, else the off colour. A menu mapper
// (the program selector's buttons) hears the same presses and releases and
// opens its menu on the release; the commands chosen there come back
// through the button (OnCommand) to the mapper. The button owns its
// mapper.
//
// GUI thread only.
#pragma once

#include <utility>
#include <vector>

#include "panel/widgets/CMyTextLabel.h"
#include "project/control_mapper.h"

class CMyTextButton : public CMyTextLabel, public control_mapper_widget {
public:
  // A filled (not transparent) label; takes the mapper (may be null) and
  // stores itself in it.
  CMyTextButton(const CString& text, const Rect& rect, COLORREF onColour, COLORREF offColour,
                control_mapper_bmc_menu* mapper);
  ~CMyTextButton() override;

  void SetToggle(bool on) { m_toggle = on; }
  bool IsToggle() const { return m_toggle; }

  // The watched parameter's position picks the text colour.
  void OnValueChanged() override;

  bool IsMouseTarget() override { return true; }
  void OnCommand(int id, int x, int y) override;
  void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;

  // control_mapper_widget: the button shows its parameter, not the
  // mapper's position.
  void SetFromNormalized(float) override {}
  void ShowListMenu(generic_parameter* parameter) override;
  void ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) override;

private:
  void PressAction();
  void ReleaseAction();

  COLORREF m_offColour;
  COLORREF m_onColour;
  bool m_toggle = false;
  control_mapper_bmc_menu* m_mapper;
};
