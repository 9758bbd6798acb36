// CTabBoxWnd: a tab box (CTabBox) on the panel. It fills the tab box's
// frame and shows the objects held on the current page, placed relative to
// its own top-left corner; it rebuilds them whenever the page changes. When
// it opens it takes the held objects' own objects out of the view that
// shows the tab box, so each held object appears only inside the box.
//
// Selected objects dropped on it (OnClickedByParent) that lie wholly
// inside it join the page shown; selected objects of its own dropped
// outside it (ClickChildAt) go back to the view. Positions change between
// the view's coordinates and the tab box's on the way. A tab box cannot be
// dropped into a tab box: that stops the drop with an error message.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"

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
  // A selection dropped on the tab box in view.
  void OnClickedByParent(CVisualOb* view) override;
  // A drop at (x, y) outside the tab box releases its selected objects.
  void ClickChildAt(int x, int y) override;

  CTabBox* GetBox() const { return box_; }
  // Shows the objects held on page p (every held object for -1).
  void ShowPage(int p);

  // Told when a tab box is dropped into a tab box.
  static constexpr const char* kNestedError = "A Paged Group can't be placed inside another Paged Group.";

  static CVisualOb* Create(CTabBox* box);

private:
  void ClaimHeldObjects();
  // The view that shows the tab box's frame, or null.
  CVisualOb* GetView();

  CTabBox* box_;
  bool listening_ = false;
};
