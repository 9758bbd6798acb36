// The panel of a "VST Plugin" module (Ctl_VST_Plugin): the program
// selector strip (CPatchSelDecorator: program arrows, name and list, "FILE"
// and " COPY") above a scroll frame that shows
//
//   CControlClient_vst2  a plug-in with its own editor: a child window of
//                        the editor's window that the plug-in opens its
//                        editor in (effEditOpen with the child's native
//                        window), sized to the editor's rectangle; closing
//                        the client closes the plug-in's editor.
//   CControlClient_vst1  a plug-in without one: a table of its parameters,
//                        a header row "Name", "Value", "Units", then one
//                        row per parameter (name, display text, label).
//
// OpenVstPanel builds them for the document module when its panel opens.
// GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "panel/views/CHostWnd.h"
#include "panel/widgets/CPaintObject.h"

class Ctl_VST_Plugin;

class CControlClient_vst1 : public CPaintObject {
public:
  static constexpr int kRowHeight = 16;
  static constexpr int kColumnWidth[3] = {130, 90, 50};

  explicit CControlClient_vst1(Ctl_VST_Plugin* module) : m_module(module) {}
  // The header, then one row per parameter of the plug-in.
  std::vector<std::array<CString, 3>> GetRows();
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;

private:
  Ctl_VST_Plugin* m_module;
};

class CControlClient_vst2 : public CHostWnd {
public:
  explicit CControlClient_vst2(Ctl_VST_Plugin* module) : m_module(module) {}
  ~CControlClient_vst2() override;
  // Creates the child window, then opens the plug-in's editor in it.
  void Open() override;
  void Close() override;
  // The editor's rectangle.
  Point GetPreferredSize() override;

private:
  Ctl_VST_Plugin* m_module;
  bool m_editorOpened = false;
};

namespace tw::panel {
// Adds the module's client, in a scroll frame under the program selector
// strip, to the view (nothing without a view).
void OpenVstPanel(Ctl_VST_Plugin* module, CVisualOb* view);
}  // namespace tw::panel
