// hasOwnerDrawn: the part of a document module that paints an area of its
// own on the panel instead of using skinned widgets (program selectors,
// envelope and wave-shape editors, keyboards, consoles, hosted plug-ins).
//
// The module constructs the part with itself (its notifier, and the
// document whose panel makes the hosts) and says which host it wants: a child window of its own (windowed) or a
// windowless area drawn into the parent's context. CreateVisualObject makes that host through the panel's factory; the
// host routes every mouse, key, paint, menu and open/close event to the virtual operations below, naming itself, since
// one module may serve several hosts at once (one per open view). The
// module asks its hosts to repaint by sending notification 28 on its
// notifier.
//
// Owner and host do not own each other. A host that outlives its module
// (the module was deleted while a view still shows it) is told to forget
// it when the part goes, so it never calls a module that is gone.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDC;
class CDocOb;
class CUG;
class CVisualOb;
class Notifier;

namespace platform::ui {
class Menu;
}

namespace tw {
// What a host of an owner-drawn area offers its owner.
class IOwnerDrawnHost {
public:
  virtual ~IOwnerDrawnHost() = default;
  // The owner is going away: forget it and its notifier.
  virtual void ForgetOwner() = 0;
  // The visual object that is this host.
  virtual CVisualOb* GetVisualObject() const = 0;
};
}  // namespace tw

// The notification that asks the hosts to repaint.
constexpr int32_t kOwnerDrawnRepaint = 28;

class hasOwnerDrawn {
public:
  hasOwnerDrawn(CDocOb* module, bool windowed);
  virtual ~hasOwnerDrawn();
  hasOwnerDrawn(const hasOwnerDrawn&) = delete;
  hasOwnerDrawn& operator=(const hasOwnerDrawn&) = delete;

  // Coordinates are the host's client coordinates.
  virtual void OnLButtonDown(CVisualOb* host, unsigned flags, int x, int y) {
    (void)host, (void)flags, (void)x, (void)y;
  }
  virtual void OnLButtonUp(CVisualOb* host, unsigned flags, int x, int y) { (void)host, (void)flags, (void)x, (void)y; }
  virtual void OnMouseMove(CVisualOb* host, unsigned flags, int x, int y) { (void)host, (void)flags, (void)x, (void)y; }
  virtual void OnKeyDown(CVisualOb* host, unsigned key, unsigned repeat, unsigned flags) {
    (void)host, (void)key, (void)repeat, (void)flags;
  }
  virtual void OnKeyUp(CVisualOb* host, unsigned key, unsigned repeat, unsigned flags) {
    (void)host, (void)key, (void)repeat, (void)flags;
  }
  virtual void OnPaint(CVisualOb* host, CDC& dc) { (void)host, (void)dc; }
  virtual void OnContextMenu(CVisualOb* host, platform::ui::Menu& menu, int x, int y) {
    (void)host, (void)menu, (void)x, (void)y;
  }
  virtual void OnWindowOpened(CVisualOb* host) { (void)host; }
  virtual void OnWindowClosed(CVisualOb* host) { (void)host; }
  // The size of the drawing area.
  virtual void GetSize(int32_t& width, int32_t& height) { width = height = 100; }

  // Makes the host (a child window when windowed, else windowless), adds
  // it to parent at the back and registers it with the notifier; null
  // without a panel.
  CVisualOb* CreateVisualObject(CVisualOb* parent);
  // The module's structure (256) and panel (128) rectangles keep their
  // top-left corners and take the drawing size, 16 pixels higher.
  void FitModuleRects(CUG* module);

  Notifier* GetNotifier() const { return m_notifier; }
  // The module this part draws for; its document's panel serves the hosts.
  CDocOb* GetModule() const { return m_module; }
  bool IsWindowed() const { return m_windowed; }
  // Hosts made from now on are child windows (true) or windowless.
  void SetWindowed(bool windowed) { m_windowed = windowed; }
  // Hosts tell the owner when they come and go.
  void AttachHost(tw::IOwnerDrawnHost* host);
  void DetachHost(tw::IOwnerDrawnHost* host);
  size_t GetHostCount() const { return m_hosts.size(); }
  // Whether ob is one of this owner's live hosts (a pointer handed in by
  // code outside the panel is checked before it is used).
  bool IsHost(const CVisualOb* ob) const;

private:
  CDocOb* m_module;
  Notifier* m_notifier;
  bool m_windowed;
  std::vector<tw::IOwnerDrawnHost*> m_hosts;
};
