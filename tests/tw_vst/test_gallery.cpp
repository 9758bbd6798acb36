// The control gallery (tests/tw_vst/demo/GalleryProject.h) in tw_vst's
// headless editor, judged from the drawing itself: every text a control
// draws lies whole inside the clip it was drawn in (nothing cut mid-number),
// inside its module's frame, and clear of every other text; the frames keep
// clear of one another. Checked as the editor opens and again after the
// gallery's knob drag, list steps and envelope drag. The picture is saved
// as tests/tw_vst/panel-gallery.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "panel/CMyView.h"
#include "panel/SkinRegistry.h"
#include "platform/gfx/TextProbe.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/GalleryProject.h"
#include "project/CUG.h"
#include "tw_vst/tw_vst_editor.h"

namespace tw::test {
namespace {

using platform::gfx::DrawnText;
using platform::ui::Point;

struct Frame {
  std::string title;
  CRect rect;  // top-window coordinates
};

std::string Describe(const DrawnText& t) {
  std::ostringstream s;
  s << '"' << t.text << "\" at (" << t.box.left << ',' << t.box.top << ")-(" << t.box.right << ',' << t.box.bottom
    << ") clip (" << t.clip.left << ',' << t.clip.top << ")-(" << t.clip.right << ',' << t.clip.bottom << ')';
  return s.str();
}

bool Overlap(const CRect& a, const CRect& b) {
  CRect o;
  return o.IntersectRect(a, b);
}

bool Inside(const CRect& inner, const CRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

class Gallery : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }

  static platform::ui::Context& Ctx(DocPlugin& p) { return *p.Vst()->GetPanelEditor()->GetContext(); }

  // Every module frame on the panel, in top-window coordinates.
  static std::vector<Frame> Frames(DocPlugin& p) {
    std::vector<Frame> frames;
    auto* contents = dynamic_cast<CMyView*>(p.Vst()->GetPanelEditor()->GetView().GetChild());
    if (!contents) return frames;
    for (CVisualOb* child : *contents->GetChildList()) {
      platform::ui::Window* host = child->GetHostWnd();
      if (!host) continue;
      const Point at = host->ClientToTop(child->LocalToHost({0, 0}));
      const auto r = child->GetRect();
      frames.push_back({child->GetOwner() ? std::string(child->GetOwner()->GetTitle()) : std::string(), CRect(at.x, at.y, at.x + r.Width(), at.y + r.Height())});
    }
    return frames;
  }

  // The checks on the texts drawn since the probe was made.
  static void CheckTexts(const std::vector<DrawnText>& texts, const std::vector<Frame>& frames) {
    // A window repainted twice draws its texts again at the same place:
    // judge each text once.
    std::vector<DrawnText> unique;
    for (const DrawnText& t : texts) {
      bool seen = false;
      for (const DrawnText& u : unique) seen = seen || (u.text == t.text && u.box == t.box);
      if (!seen) unique.push_back(t);
    }
    ASSERT_GT(unique.size(), 40u) << "the gallery's titles, readouts and labels";
    for (size_t i = 0; i < unique.size(); ++i) {
      const DrawnText& t = unique[i];
      EXPECT_FALSE(t.Cut()) << "cut: " << Describe(t);
      bool framed = false;
      for (const Frame& f : frames) framed = framed || Inside(t.box, f.rect);
      EXPECT_TRUE(framed) << "outside every frame: " << Describe(t);
      for (size_t j = i + 1; j < unique.size(); ++j)
        EXPECT_FALSE(Overlap(t.box, unique[j].box)) << "overlap: " << Describe(t) << " and " << Describe(unique[j]);
    }
  }
};

TEST_F(Gallery, EveryControlsTextsFitTheirBoxesAndFramesBeforeAndAfterUse) {
  DocPlugin p(GalleryProject());
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  std::vector<DrawnText> opened;
  {
    platform::gfx::TextProbe probe;
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    p.Dispatch(effEditIdle);
    Ctx(p).PaintPending();
    opened = probe.Texts();
  }
  const std::vector<Frame> frames = Frames(p);
  ASSERT_GE(frames.size(), 30u) << "one frame a control";
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = i + 1; j < frames.size(); ++j)
      EXPECT_FALSE(Overlap(frames[i].rect, frames[j].rect)) << frames[i].title << " and " << frames[j].title;
  {
    SCOPED_TRACE("as the editor opens");
    CheckTexts(opened, frames);
  }

  // The gallery's actions, as plughost plays them.
  platform::gfx::TextProbe probe;
  const std::vector<std::string>& actions = GalleryActions();
  auto* headless = Ctx(p).Headless();
  for (size_t i = 0; i + 1 < actions.size(); i += 2) {
    int x = 0, y = 0, dx = 0, dy = 0;
    const bool drag = actions[i] == "--drag";
    ASSERT_EQ(std::sscanf(actions[i + 1].c_str(), drag ? "%d,%d:%d,%d" : "%d,%d", &x, &y, &dx, &dy), drag ? 4 : 2);
    headless->InjectMouseMove(Ctx(p), {x, y});
    headless->InjectMouseDown(Ctx(p), platform::ui::MouseButton::Left, {x, y});
    for (int s = 1; s <= 8; ++s) headless->InjectMouseMove(Ctx(p), {x + dx * s / 8, y + dy * s / 8});
    headless->InjectMouseUp(Ctx(p), platform::ui::MouseButton::Left, {x + dx, y + dy});
    p.Dispatch(effEditIdle);
    Ctx(p).PaintPending();
  }
  {
    SCOPED_TRACE("after the drag, the steps and the envelope drag");
    CheckTexts(probe.Texts(), frames);
  }
  headless->SavePng(Ctx(p), std::string(TW_BINARY_DIR) + "/tests/tw_vst/panel-gallery.png");
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
