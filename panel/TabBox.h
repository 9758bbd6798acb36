// CTabBoxWnd: a tab box (CTabBox) on the panel. It fills the tab box's
// frame and shows the objects held on the current page, placed relative to
// its own top-left corner; it rebuilds them whenever the page changes. When
// it opens it takes the held objects' own objects out of the view that
// shows the tab box, so each held object appears only inside the box.
//
// GUI thread only.
#pragma once

#include "panel/CPaintObject.h"

class CTabBox;

class CTabBoxWnd : public WithChildren<CPaintObject> {
 public:
  explicit CTabBoxWnd(CTabBox* box);
  ~CTabBoxWnd() override;

  void Open() override;
  void Close() override;
  // 52 (page changed) shows the new page; the box going away forgets it.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void PaintSelf(CDC&) override {}
  Rect GetRect() override;

  CTabBox* GetBox() const { return box_; }
  // Shows the objects held on page p (every held object for -1).
  void ShowPage(int p);

  static CVisualOb* Create(CTabBox* box);
  static void InstallFactory();

 private:
  void ClaimHeldObjects();

  CTabBox* box_;
  bool listening_ = false;
};
