/*
 * Assembles a container's view from the inside out, contents first, then the scrolling frame, then
 * the program selector, and attaches the finished result to the view last.
 */
#include "panel/views/PanelContents.h"

#include "panel/views/CMyView.h"
#include "panel/views/ScrollDecorator.h"
#include "project/app/doc/CContainer.h"

void BuildContainerPanel(CContainer* container, CVisualOb* view) {
  if (!container || !view) return;
  const int kind = view->GetViewKind();
  if (kind == 512 || kind == 2048) return;
  auto* contents = new CMyView(container);
  const bool patchSelect = container->AddChildVisualObjects(contents, kind);
  CVisualOb* result = contents;
  if (!view->HasFlags(VOF_NO_SCROLLING_FRAME)) {
    auto* frame = new ScrollDecorator();
    frame->SetScrollMode(PortalScrollMode(view, 0));
    frame->AddChild(contents, true);
    int x = 0, y = 0;
    container->GetScrollPosition(kind, x, y);
    // The new frame has no window yet, so this stores the position without sending the child a
    // scroll notification.
    frame->SetScrollPosition(x, y);
    result = frame;
  }
  // A panel with a "Patch Select" module gets the program selector above.
  if (kind == 128 && patchSelect) result = container->AddPatchSelector(result);
  view->AddChild(result, true);
}
