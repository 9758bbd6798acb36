/*
 * Creates the hosting window, either through CreateTop or through Open, and converts points and
 * text between the window and the object tree.
 */
#include "panel/views/CHostWnd.h"

#include "platform/ui/Context.h"

CHostWnd::~CHostWnd() {
  DetachVisualState();
  Destroy();
}

bool CHostWnd::CreateTop(platform::ui::Context& context) {
  // The visual state is attached only to a window that exists; on failure nothing is attached.
  if (!Create(context, nullptr, CWndOb::GetRect(), platform::ui::kStyleToolTips)) return false;
  AttachVisualState();
  return true;
}

void CHostWnd::Open() {
  CreateInHost(platform::ui::kStyleToolTips);
  CWndOb::Open();
}

void CHostWnd::OnContextMenu(platform::ui::Point screen) {
  platform::ui::Point p = ScreenToClient(screen);
  HostContextMenu(screen.x, screen.y, p.x, p.y);
}

std::string CHostWnd::OnToolTipText(platform::ui::Point p) {
  CString text = HostToolTipText(p.x, p.y);
  return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}
