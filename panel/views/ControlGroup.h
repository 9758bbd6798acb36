// How modules are placed on a panel.
//
// control_frame2 is the panel frame of one panel control module: a
// windowless object that asks its module for its contents when it opens
// and sizes itself to them. A module that builds one widget for its frame
// (AddPanelContents) gets it as the frame's single child; a panel control
// that fills its frame the way module frames are filled (PopulateVisualObject:
// title label, widgets, drawing area) gets a one-column grid as the child,
// which takes each object it adds in the next row. A module that adds
// nothing leaves an empty 20 x 20 frame. The frame keeps its module's panel
// rectangle (the module stores where it lies); a module without one leaves
// the rectangle to the frame.
//
// control_group is a panel view base that keeps a list of children and
// focuses them by tab index. control_group_auto_size is the area of a
// sub-container whose controls are shown on the parent's panel: it holds
// one frame per module and sizes itself to the union of their rectangles.
// The children keep their own (container) coordinates; the group draws
// and hit-tests them shifted by the union's top-left corner (the content
// origin), so the top-left child sits at the group's top-left corner. When
// a child's module moves, the group refits: new size, new origin, and the
// parent is asked to make room.
//
// GUI thread only.
#pragma once

#include "panel/views/CMyView.h"
#include "panel/widgets/CPaintObject.h"

class CGroup;

class control_frame2 : public WithChildren<CPaintObject> {
public:
  explicit control_frame2(CUG* module);
  ~control_frame2() override;

  // The module's contents; null until the frame is filled.
  CVisualOb* GetChild();

  void Open() override;
  void Close() override;
  Point GetPreferredSize() override;
  void SetRect(const Rect& r) override;
  Rect GetRect() override;
  void AutoSize(CVisualOb* child) override;
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void OnClickedByParent(CVisualOb* parent) override;
  void SnapToGrid(int, int) override {}
  // While the module fills its frame through a grid, each object goes into
  // the grid's next row; otherwise the first object becomes the child.
  void AddChild(CVisualOb* child, bool atFront) override;

  // The size of a frame whose module adds nothing.
  static constexpr int kEmptySize = 20;

private:
  // Asks the module for its contents when the frame has none yet.
  void Fill();

  CGroup* grid_ = nullptr;  // the grid being filled
  bool filling_ = false;
  bool ownRect_ = false;  // the module keeps no rectangle for this view
};

class control_group : public CMyView_base {
public:
  explicit control_group(CContainer* container);
  // Among the children in the tab order the lowest tab index (the highest
  // with Shift) takes the focus; without any, the group itself.
  void SetFocus() override;
  // The largest right and bottom edge over the children, each measured at
  // its own position.
  Point GetPreferredSize() override;
};

class control_group_auto_size : public control_group {
public:
  explicit control_group_auto_size(CContainer* container);
  ~control_group_auto_size() override;

  // The union of the children's rectangles; its top-left corner becomes
  // the content origin (an empty union: 0 x 0).
  Point GetPreferredSize() override;
  Point GetScrollOffset() override { return origin_; }
  int GetViewKind() override { return 128; }
  void KeepChildInside(CVisualOb*) override {}
  void Draw(CDC& dc) override;
  void InvalidateRect(Rect r) override;
  void Open() override;
  void AddChild(CVisualOb* child, bool atFront) override;
  void RemoveChild(CVisualOb* child) override;
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;

  Point GetContentOrigin() const { return origin_; }

private:
  // New size and origin after the children changed; the parent is asked
  // to make room and the children move by the change of origin.
  void Refit();
  void Listen(CVisualOb* child);
  void StopListening(CVisualOb* child);

  Point origin_;
};
