// CTabBox: a tab box ("Paged Group"), a rectangle on a container's panel
// that holds other panel objects on numbered pages and shows one page at a
// time.
//
// Its "Page Names" feature lists the pages as comma-separated text ("Page
// 1,Page 2" at first), its "Page" feature chooses the page shown (code 52
// to the listeners when it changes). The held objects stay children of the
// container; the tab box remembers each one's page, and their panel
// rectangles are relative to its top-left corner. A held object that is
// destroyed leaves the list; deleting the tab box gives its objects back
// to the container's panel at their absolute positions. Pages beyond the
// last (from a shorter "Page Names" or from a file) are pulled back to the
// last page.
//
// Stream (read only): the CUG part; a linked object reference; a panel
// rectangle (four int32), then a second one that replaces it; then object
// references until a null one: a document object is followed by its page
// (int32) and is held unless it already is; any other object is skipped.
//
// The tab box is a panel control: on the panel its frame (a panel control
// frame) holds the window its document's panel makes, which
// shows the objects of the current page. The user drops selected objects
// on it to hold them on the page shown and drags them out to release them.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "base/Notifier.h"
#include "project/CUG.h"
#include "project/variable.h"

class CTabBox : public CUG, public Notifiable {
  DECLARE_SERIAL(CTabBox)

public:
  // Told to the listeners when "Page" changed.
  static constexpr int32_t kPageChanged = 52;

  struct Held {
    CDocOb* object;
    int32_t page;
  };

  explicit CTabBox(Module_Info* type = nullptr);
  ~CTabBox() override;

  void Serialize(CArchive& ar) override;
  // Loaded: listens to the held objects and takes the page names. New: the
  // feature pins and a 200 x 100 rectangle.
  void Init(bool loaded) override;
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* value) override;
  // Gives the held objects back to the container, then goes.
  void Delete() override;
  bool IsPanelControl() override { return true; }
  // The page view, into the tab box's panel frame.
  void AddPanelContents(CVisualOb* ob) override;
  // A held object destroyed (8) or going away (16) leaves the list.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;

  // Holds object on a page (an object held already moves to it).
  void Hold(CDocOb* object, int32_t page);
  void Release(CDocOb* object);
  const std::vector<Held>& GetHeld() const { return m_held; }
  int32_t GetPage() { return m_page.GetValue(); }
  void SetPage(int32_t page) { m_page.SetValue(static_cast<short>(page)); }
  CString GetPageNames() { return m_pageNames.GetValue(); }
  void SetPageNames(const CString& names) { m_pageNames.SetValue(names); }
  const std::vector<CString>& GetTabNames() const { return m_tabNames; }
  // Rebuilds the tab names from "Page Names" and pulls pages beyond the
  // last back to it.
  void RebuildTabNames();

private:
  int32_t LastPage() const { return static_cast<int32_t>(m_tabNames.size()) - 1; }

  std::vector<CString> m_tabNames;
  variable_addin<short, MetaData_enum> m_page{this};
  variable_addin<CString, MetaData_filename> m_pageNames{this};
  std::vector<Held> m_held;
  tw::Rect m_panelRect;
};
