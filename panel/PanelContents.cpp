#include "panel/PanelContents.h"

#include "panel/CMyView.h"
#include "panel/PanelFactories.h"
#include "panel/ScrollDecorator.h"
#include "panel/SubPanel.h"
#include "project/app/doc/CContainer.h"

void BuildContainerPanel(CContainer* container, CVisualOb* view) {
  if (!container || !view) return;
  const int kind = view->GetViewKind();
  if (kind == 512 || kind == 2048) return;
  auto* contents = new CMyView(container);
  container->AddChildVisualObjects(contents, kind);
  // The program selector around a container with a "Patch Select" module
  // comes with the selector's decoration; until then the contents show
  // without it.
  CVisualOb* result = contents;
  if (!view->HasFlags(VOF_NO_SCROLLING_FRAME)) {
    auto* frame = new ScrollDecorator();
    frame->SetScrollMode(PortalScrollMode(view, 0));
    frame->AddChild(contents, true);
    int x = 0, y = 0;
    container->GetScrollPosition(kind, x, y);
    frame->SetScrollPosition(x, y);
    result = frame;
  }
  view->AddChild(result, true);
}

namespace tw {
void InstallPanelViews() {
  panel::InstallPanelFactories();
  CContainer::SetOpenPanelHook(&BuildContainerPanel);
}
}  // namespace tw
