// The control gallery (tests/tw_vst/demo/GalleryProject.h) in tw_vst's
// headless editor, judged from the drawing itself: every text a control
// draws lies whole inside the clip it was drawn in (nothing cut mid-number)
// and clear of the other texts drawn with it; the frames keep clear of one
// another. Checked as the editor opens and again after the
// gallery's knob drag, list steps and envelope drag, with the drop-down
// left open over the panel. The picture is saved
// as tests/tw_vst/panel-gallery.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "panel/views/CMyView.h"
#include "panel/skins/SkinRegistry.h"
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

std::string Describe(const CRect& r) {
  std::ostringstream s;
  s << '(' << r.left << ',' << r.top << ")-(" << r.right << ',' << r.bottom << ')';
  return s.str();
}

bool Overlap(const CRect& a, const CRect& b) {
  CRect o;
  return o.IntersectRect(a, b);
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
      const auto r = child->GetRect();
      frames.push_back({child->GetOwner() ? std::string(child->GetOwner()->GetTitle()) : std::string(),
                        CRect(r.left, r.top, r.right, r.bottom)});
    }
    return frames;
  }

  // The checks on the texts drawn since the probe was made.
  static void CheckTexts(const platform::gfx::TextProbe& probe, size_t atLeast) {
    EXPECT_GE(probe.Texts().size(), atLeast) << "texts drawn";
    for (const DrawnText& t : probe.CutTexts()) ADD_FAILURE() << "cut: " << Describe(t);
    // Texts one object draws in one paint (the labels of a self-drawing
    // control, the parts of a label) share its clip and its coordinates.
    const std::vector<DrawnText>& texts = probe.Texts();
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const DrawnText& t = texts[i];
        const DrawnText& u = texts[j];
        if (u.surface != t.surface || u.paint != t.paint || !(u.clip == t.clip) || (u.text == t.text && u.box == t.box))
          continue;
        EXPECT_FALSE(Overlap(t.box, u.box)) << "overlap: " << Describe(t) << " and " << Describe(u);
      }
  }
};

TEST_F(Gallery, EveryControlsTextsFitTheirBoxesAndFramesBeforeAndAfterUse) {
  DocPlugin p(GalleryProject());
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  {
    SCOPED_TRACE("as the editor opens");
    platform::gfx::TextProbe probe;
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    p.Dispatch(effEditIdle);
    Ctx(p).PaintPending();
    CheckTexts(probe, 40);  // the titles, readouts and labels
  }
  const std::vector<Frame> frames = Frames(p);
  ASSERT_GE(frames.size(), 30u) << "one frame a control";
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = i + 1; j < frames.size(); ++j)
      EXPECT_FALSE(Overlap(frames[i].rect, frames[j].rect))
          << frames[i].title << " and " << frames[j].title << ": " << Describe(frames[i].rect) << ", "
          << Describe(frames[j].rect);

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
    CheckTexts(probe, 3);  // the knob's readout, the steps' entry, the segment boxes
  }
  // The drop-down opened last stays open in the picture, below its box,
  // every entry whole inside it.
  ASSERT_TRUE(headless->MenuOpen());
  const platform::ui::Rect list = headless->OpenMenuRect();
  platform::gfx::TextProbe menuProbe;
  headless->SavePng(Ctx(p), std::string(TW_BINARY_DIR) + "/tests/tw_vst/panel-gallery.png");
  std::vector<std::string> entries;
  for (const DrawnText& t : menuProbe.Texts()) {
    entries.push_back(t.text.substr(t.text.find_first_not_of(' ')));  // the list's texts keep their blanks
    EXPECT_TRUE(t.box.left >= list.left && t.box.right <= list.right && t.box.top >= list.top &&
                t.box.bottom <= list.bottom)
        << Describe(t);
  }
  EXPECT_TRUE(menuProbe.CutTexts().empty());
  EXPECT_EQ(entries,
            (std::vector<std::string>{"Sine", "Saw", "Ramp", "Triangle", "Pulse", "White Noise", "Pink Noise"}));
  headless->CloseMenu();
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
