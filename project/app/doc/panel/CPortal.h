// CPortal: a sub-panel ("Sub Panel"), a rectangle on a container's panel
// that shows the panel of another module of the same container: a child
// container or a hosted VST plug-in.
//
// Not a module: no pins and no DSP side. It keeps the title of the module
// it shows (empty for none), its panel rectangle ((0, 0, 200, 150) at
// first) and a scroll mode for the scrolling frame around the shown panel
// (0 "Auto", 1 "None", 2 "Enable"; 3 for sub-panels read from files older
// than version 68). Two parameters set them: "Sub Panel" (a list of
// "<none>" and the titles of the candidates, in the container's child
// order; the value is the position) and "Scroll Bars". A change of either
// is announced with code 48 to the sub-panel's listeners and
// NC_PLUGS_CHANGED to the container. A renamed target is no longer found:
// the sub-panel then shows nothing and "Sub Panel" reads 0.
//
// Stream (read only): the CDocOb part; the target title (text); the panel
// rectangle (four int32); from file version 68 on, the scroll mode (int32).
//
// On the panel (view kind 128) it shows as the panel's sub-panel object,
// made by the panel's services of the portal's document.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "project/CDocOb.h"
#include "project/parameter_cug_xtra2.h"

class CUG;

class CPortal : public CDocOb {
  DECLARE_SERIAL(CPortal)

public:
  // Told to the sub-panel's listeners when its target or scroll mode changed.
  static constexpr int32_t kSettingsChanged = 48;

  explicit CPortal(Module_Info* type = nullptr);
  ~CPortal() override;

  void Serialize(CArchive& ar) override;

  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  CString GetTitle() override { return m_targetName; }
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // "Sub Panel", then "Scroll Bars".
  GenericIterator<generic_parameter>* CreateParameterIterator() override;

  // The first container or hosted plug-in among the container's children
  // whose title is the target name; null for none.
  CUG* FindTarget();
  int32_t GetScrollMode() { return m_scrollMode; }
  void SetScrollMode(int32_t mode);
  const CString& GetTargetName() const { return m_targetName; }

  // "Sub Panel": the position of the target in the choice list (0 when not
  // found); setting a position that names no entry changes nothing.
  int32_t GetTargetIndex();
  void SetTargetIndex(int32_t index);
  // "<none>" and the candidates' titles, comma-separated.
  CString GetChoiceList();

  generic_parameter& GetTargetParameter() { return m_targetParameter; }
  generic_parameter& GetScrollParameter() { return m_scrollParameter; }

  // Whether a child module can be shown: a container or a hosted plug-in.
  static bool IsCandidate(CDocOb* child);

private:
  std::vector<CString> Choices();
  void Changed();

  CString m_targetName;
  tw::Rect m_panelRect{0, 0, 200, 150};
  int32_t m_scrollMode = 0;
  parameter_cug_xtra2 m_targetParameter;
  parameter_cug_xtra2 m_scrollParameter;
  std::vector<generic_parameter*> m_parameters;
};
