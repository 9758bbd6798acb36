// CVisualOb: base of every object shown in the editor window.
//
// The objects form one tree (at most one parent, any number of children).
// Each object has a rectangle in its parent's coordinates, may show a
// document module (its owner), carries a word of flag bits and answers a
// fixed set of virtual operations for input, focus, capture, z-order,
// hit testing, coordinates, menus, commands and notifications.
//
// A container keeps its children in a list returned by GetChildList (null
// for objects without children); the head of the list is the front of the
// z-order (drawn last, hit first), the tail the back.
//
// The input state (focus, capture, keyboard and menu targets, the last
// press and the drag point) belongs to one editor: it lives in a
// VisualState that the top object of the tree answers through
// GetVisualState, so two editors in one process never share it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "base/Notifier.h"
#include "platform/classlib/CString.h"
#include "platform/ui/Geometry.h"

class CDC;
class CUG;
class generic_parameter;
class SkinInfo;
class CVisualOb;
class CWndOb;

namespace platform::ui {
class Context;
class Menu;
class Window;
}  // namespace platform::ui

// Flag bits of CVisualOb.
enum : uint32_t {
  VOF_CENTRE_IN_CELL = 0x4,
  VOF_OPEN = 0x8,
  VOF_FILL_COLUMN = 0x10,
  VOF_READ_ONLY = 0x40,
  VOF_OWNED_CHILD = 0x100,
  VOF_MOVES_WITH_SELECTION = 0x200,
  VOF_HIGHLIGHT_FRAME = 0x400,
  VOF_FILL_ROW = 0x800,
  VOF_TRANSPARENT = 0x1000,
  VOF_MENU_TO_PARENT = 0x2000,
  VOF_HAS_TOOLTIP = 0x4000,
  VOF_MOVABLE = 0x10000,
  VOF_REPAINT_ON_RESIZE = 0x40000,
  VOF_HINT_FROM_PARENT = 0x80000,
  VOF_NO_SCROLLING_FRAME = 0x100000,
  VOF_AUTO_SIZE = 0x200000,
};

// Notification codes a visual object reacts to.
enum : int32_t {
  VN_DESTROYED = 8,
  VN_SELECTION = 9,
  VN_GOING_AWAY = 16,
  VN_RECT_CHANGED = 35,
  VN_HIGHLIGHT = 36,
  VN_BRING_TO_FRONT = 51,
  VN_SEND_TO_BACK = 55,
};

// The input state of one editor.
struct VisualState {
  CVisualOb* focus = nullptr;
  CVisualOb* keyboardTarget = nullptr;
  CVisualOb* capture = nullptr;
  CVisualOb* menuTarget = nullptr;
  // The last press that was not taken as a double click.
  uint32_t lastPressTime = 0;
  bool hasLastPress = false;
  // Where the current drag started, in the dragged object's coordinates.
  platform::ui::Point dragPoint;
  // The panel is being edited: a press picks up the module object under
  // the mouse (and selects it), a drag moves the selection and the release
  // drops it where it is (PanelEditDrag.h).
  bool editMode = false;
  // The object an edit-mode press picked up, until the release.
  CVisualOb* editDrag = nullptr;
  // The editor's windowing context (its clock and mouse capture), or null.
  platform::ui::Context* ui = nullptr;
  // A clock that replaces the context's (tests); null: the context's, or
  // the steady clock without a context.
  std::function<uint32_t()> clock;

  uint32_t Now() const;
  // Forgets ob wherever it is named.
  void Forget(const CVisualOb* ob);
};

// Milliseconds within which a second press is a double click.
constexpr uint32_t kDoubleClickMs = 200;
// Pixels of a child that KeepChildInside leaves inside.
constexpr int kKeepInside = 8;
// Command ids of a list menu: the first plus the entry's value. The views
// route ids up to kListMenuLastId, so a list menu shows no values beyond.
constexpr int kListMenuFirstId = 34927;
constexpr int kListMenuLastId = 35127;

class CVisualOb : public Notifiable {
public:
  using Point = platform::ui::Point;
  using Rect = platform::ui::Rect;
  using ChildList = std::list<CVisualOb*>;

  explicit CVisualOb(CUG* owner = nullptr);
  ~CVisualOb() override;
  CVisualOb(const CVisualOb&) = delete;
  CVisualOb& operator=(const CVisualOb&) = delete;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  virtual Point GetScrollOffset() { return {}; }
  virtual CString GetHint();
  virtual int GetGridSize() { return 1; }
  virtual SkinInfo* GetSkin() { return parent_ ? parent_->GetSkin() : nullptr; }
  // The children, or null for an object that has none.
  virtual ChildList* GetChildList() { return nullptr; }
  virtual platform::ui::Window* GetHostWnd() { return parent_ ? parent_->GetHostWnd() : nullptr; }
  // The editor's input state; the top object answers (null when the tree
  // has no top view yet).
  virtual VisualState* GetVisualState() { return parent_ ? parent_->GetVisualState() : nullptr; }
  virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
  virtual void OnKeyUp(unsigned key, unsigned repeat, unsigned flags);
  virtual void OnChar(unsigned, unsigned, unsigned) {}
  virtual Point LocalToHost(Point p);
  virtual void SetCapture();
  virtual bool IsMovable() { return HasFlags(VOF_MOVABLE); }
  virtual bool IsMouseTarget() { return false; }
  virtual void OnKillFocus();
  virtual void KeepChildInside(CVisualOb* child);
  virtual int GetViewKind() { return parent_ ? parent_->GetViewKind() : 0; }
  virtual void SnapToGrid(int dx, int dy);
  virtual void OnClickedByParent(CVisualOb*) {}
  virtual void ClickChildAt(int x, int y);
  virtual void RequestSelect(CVisualOb* requester, bool takeFocus);
  virtual void OnChildReleased(CVisualOb*);
  virtual void OnLButtonDown(unsigned flags, int x, int y) { HandleLButtonDown(flags, x, y); }
  virtual void OnLButtonUp(unsigned flags, int x, int y) { HandleLButtonUp(flags, x, y); }
  virtual void OnMouseMove(unsigned flags, int x, int y) { HandleMouseMove(flags, x, y); }
  virtual void OnLButtonDblClk(unsigned, int, int) {}
  virtual void Invalidate(bool erase) = 0;
  virtual void Draw(CDC& dc) = 0;
  virtual void BringToFront();
  virtual void SendToBack();
  virtual void OnBroughtToFront();
  virtual void OnSentToBack();
  virtual void SetFocus();
  virtual CUG* GetOwner() { return owner_; }
  virtual void SetOwner(CUG* owner) { owner_ = owner; }
  virtual void SetSelected(bool selected);
  virtual bool IsSelected();
  virtual void OnContextMenu(platform::ui::Menu& menu, int x, int y);
  virtual void OnCommand(int id, int x, int y);
  virtual void MoveBy(int dx, int dy);
  virtual void Close();
  virtual void Open();
  virtual void SetRect(const Rect& r);
  virtual Rect GetRect();
  virtual Rect GetClientRect() = 0;
  virtual int GetLayer() { return 100; }
  virtual bool HitTest(int x, int y);
  virtual void InvalidateRect(Rect) {}
  virtual Point GetPreferredSize() { return {10, 10}; }
  virtual void AddChild(CVisualOb* child, bool atFront);
  virtual void RemoveChild(CVisualOb* child);
  virtual void AutoSize(CVisualOb* child);
  // A window-backed object (CWndOb) answers itself.
  virtual CWndOb* AsWndOb() { return nullptr; }

  CVisualOb* GetParent() const { return parent_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t mask, bool on) { flags_ = on ? (flags_ | mask) : (flags_ & ~mask); }
  bool HasFlags(uint32_t mask) const { return (flags_ & mask) != 0; }
  bool IsOpen() const { return HasFlags(VOF_OPEN); }
  int GetTabIndex() const { return tabIndex_; }
  void SetTabIndex(int index) { tabIndex_ = index; }

  void AddOwnedChild(CVisualOb* child, bool atFront);
  void DeleteChild(CVisualOb* child);
  void OpenChildren();
  void CloseChildren();
  void DeleteOwnedChildren();
  void MoveChildToFront(CVisualOb* child);
  void MoveChildToBack(CVisualOb* child);
  void KeepSelectedChildrenInside();
  void RequestSelectSelf();
  void Translate(int dx, int dy);
  void MapPointTo(CVisualOb* other, Point& p);
  CVisualOb* GetCapture();
  void ReleaseCapture();
  CVisualOb* GetFocus();
  CWndOb* GetHostWndOb();
  Point GetChildrenExtent();
  void MoveSelectedChildren(int dx, int dy);
  // The object a mouse event at (x, y) of this object goes to, or null.
  CVisualOb* FindObjectAt(int x, int y, bool* childHit = nullptr);
  void TabToNext(bool forward);
  void PaintChildren(CDC& dc);
  void HandleLButtonDown(unsigned flags, int x, int y);
  void HandleLButtonUp(unsigned flags, int x, int y);
  void HandleMouseMove(unsigned flags, int x, int y);
  // Opens menu at the screen point with this object as the menu target,
  // which gets the chosen command (OnCommand, at the point in its own
  // coordinates); nothing without a host window or entries. The menu stays
  // open while the host's event loop runs: the command comes later.
  void TrackMenu(platform::ui::Menu& menu, Point screen);
  // Opens menu over owner; when an entry is chosen, calls chosen with the
  // state's menu target at that time, unless the target (forgotten by the
  // state), the state or the window went while the menu was open.
  static void OpenMenuForTarget(platform::ui::Window& owner, VisualState& state, const platform::ui::Menu& menu,
                                Point screen, std::function<void(CVisualOb& target, unsigned id)> chosen);
  // Tab (backwards with Shift) and Enter move the focus; shift: the Shift
  // key is held down (the first form asks the editor's context).
  void HandleChar(unsigned key);
  void HandleChar(unsigned key, bool shift);
  // Pops up a menu of the parameter's values 0 .. its maximum ("1:name",
  // "2:name", ...) at a screen point, with this object as the menu target;
  // the chosen value's command (kListMenuFirstId + value) goes to the menu
  // target's OnCommand.
  void ShowListMenu(int screenX, int screenY, generic_parameter* parameter);

protected:
  Rect rect_;
  CUG* owner_ = nullptr;
  uint32_t flags_ = 0;
  CVisualOb* parent_ = nullptr;
  int tabIndex_ = -1;

private:
  bool ContainsChild(CVisualOb* child);
  void ForgetSubtree(VisualState& state);
  CVisualOb* FindHostOb();
};

// A windowless object that keeps its children in a list (the base of the
// containers and of test trees).
template <class Base>
class WithChildren : public Base {
public:
  using Base::Base;
  // Owned children go with the container also when it was never opened
  // (Close deletes them only while open).
  ~WithChildren() override { this->DeleteOwnedChildren(); }
  CVisualOb::ChildList* GetChildList() override { return &children_; }

private:
  CVisualOb::ChildList children_;
};
