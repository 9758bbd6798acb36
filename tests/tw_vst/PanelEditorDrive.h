// Driving the panel of tw_vst's headless editor: finding a control's
// widget and dragging it with injected mouse events.
#pragma once

#include <functional>

#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/views/CMyView.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tw_vst/tw_vst_editor.h"

namespace tw::test {

inline tw_vst_editor* PanelEditor(DocPlugin& p) { return p.Vst()->GetPanelEditor(); }

inline void WalkVisuals(CVisualOb* ob, const std::function<void(CVisualOb*)>& f) {
  f(ob);
  if (auto* children = ob->GetChildList())
    for (CVisualOb* child : *children) WalkVisuals(child, f);
}

// The first bitmap control of the open editor showing that image.
inline CMyBmpCtrl* FindBitmapControl(DocPlugin& p, const char* image) {
  CMyBmpCtrl* found = nullptr;
  WalkVisuals(&PanelEditor(p)->GetView(), [&](CVisualOb* ob) {
    auto* b = dynamic_cast<CMyBmpCtrl*>(ob);
    if (b && !found && b->GetImageName() == CString(image)) found = b;
  });
  return found;
}

// The centre of an object in the editor's coordinates.
inline platform::ui::Point CentreInEditor(DocPlugin& p, CVisualOb* ob) {
  const platform::ui::Rect r = ob->GetClientRect();
  platform::ui::Point at{r.Width() / 2, r.Height() / 2};
  ob->MapPointTo(&PanelEditor(p)->GetView(), at);
  return at;
}

// A drag from `from` by (dx, dy) in `steps` moves.
inline void DragInEditor(DocPlugin& p, platform::ui::Point from, int dx, int dy, int steps = 1) {
  platform::ui::Context& ctx = *PanelEditor(p)->GetContext();
  platform::ui::HeadlessBackend& h = *ctx.Headless();
  h.InjectMouseDown(ctx, platform::ui::MouseButton::Left, from);
  for (int i = 1; i <= steps; ++i) h.InjectMouseMove(ctx, {from.x + dx * i / steps, from.y + dy * i / steps});
  h.InjectMouseUp(ctx, platform::ui::MouseButton::Left, {from.x + dx, from.y + dy});
}

}  // namespace tw::test
