// tw_vst's editor showing panel frames and the program selector: a panel
// control's frame at its stored place with its title drawn in the skin's
// font over the background, and the program selector strip above the panel
// of a project with a "Patch Select" module, whose arrows and program list
// change the project's program.
#include <gtest/gtest.h>

#include "panel/widgets/CMyTextButton.h"
#include "panel/views/CMyView.h"
#include "panel/views/CUGWndTitle.h"
#include "panel/views/ControlGroup.h"
#include "panel/controls/ProgramSelector.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Input.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/EditorProject.h"
#include "tests/tw_vst/SliderProject.h"
#include "tw_vst/tw_vst_editor.h"

#include <cairo.h>

namespace tw::test {
namespace {

using platform::ui::MouseButton;
using platform::ui::Point;
using platform::ui::Rect;

// Fixture for tests that open the editor headless and judge it by its view tree and its pixels.
// The skin registry starts empty, so a test that needs the shipped skin's images sets the skins
// folder itself before it loads its project.
class TwVstPanelFrames : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    GetSkinRegistry().Clear();
  }
  // Skins stored in a project stay registered after the plug-in is gone, so the registry is
  // cleared again for the next test.
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }

  static tw_vst_editor* Editor(DocPlugin& p) { return p.Vst()->GetPanelEditor(); }
  // Valid only between effEditOpen and effEditClose; a closed editor has a null context.
  static platform::ui::Context& Ctx(DocPlugin& p) { return *Editor(p)->GetContext(); }

  // One picture of the editor, taken when the object is made. It owns the cairo surface, so pixels
  // can be read through At for as long as the Shot lives.
  struct Shot {
    cairo_surface_t* s;
    explicit Shot(platform::ui::Context& ctx) {
      // Pending repaints have to run first, or the snapshot could show the state before the last
      // change.
      ctx.PaintPending();
      s = ctx.Headless()->Snapshot(ctx);
    }
    ~Shot() { cairo_surface_destroy(s); }
    uint32_t At(int x, int y) const { return platform::ui::HeadlessBackend::PixelAt(s, x, y); }
  };

  // The picture is for looking at; no check reads it back.
  static void Save(DocPlugin& p, const char* name) {
    Ctx(p).PaintPending();
    Ctx(p).Headless()->SavePng(Ctx(p), std::string(TW_BINARY_DIR) + "/tests/tw_vst/" + name);
  }

  static void Click(DocPlugin& p, Point at) { Ctx(p).Headless()->InjectClick(Ctx(p), MouseButton::Left, at); }

  // The current program as text, counted from "0". Without a "Program" parameter it gives "none",
  // so a comparison fails readably instead of following a null pointer.
  static CString ProgramText(DocPlugin& p) {
    generic_parameter* program = p.Project()->GetTopModule()->FindParameter("Program", false);
    return program ? program->GetValueAsText() : CString("none");
  }
};

TEST_F(TwVstPanelFrames, APanelControlsFrameShowsItsTitleInTheSkinsFontAtItsStoredPlace) {
  DocPlugin p(PassThroughProject(EditorSpec(300, 200)));
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  auto* contents = dynamic_cast<CMyView*>(Editor(p)->GetView().GetChild());
  ASSERT_NE(contents, nullptr);
  control_frame2* frame = nullptr;
  for (CVisualOb* child : *contents->GetChildList())
    if (auto* f = dynamic_cast<control_frame2*>(child)) frame = f;
  ASSERT_NE(frame, nullptr) << "the slider's frame";
  EXPECT_EQ(frame->GetRect().left, kSliderRect[0]);
  EXPECT_EQ(frame->GetRect().top, kSliderRect[1]);
  CUGWndTitle* title = nullptr;
  for (CVisualOb* row : *frame->GetChild()->GetChildList())
    if (auto* t = dynamic_cast<CUGWndTitle*>(row)) title = t;
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->GetText(), "Level");

  // The title's text lies over the background, as wide as the skin's font
  // makes "Level".
  Save(p, "panel_frame_title.png");
  Shot shot(Ctx(p));
  // The title's rectangle is relative to its frame, while Shot::At takes editor coordinates, hence
  // the shift by the frame's corner.
  const Rect r = title->GetRect().Offset(frame->GetRect().left, frame->GetRect().top);
  // The bounds start inverted, so the first inked pixel sets both. With no ink at all the width
  // comes out negative and the lower bound below fails.
  int inked = 0, inkLeft = r.right, inkRight = r.left;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (shot.At(x, y) != BackgroundPixel(x % 64, y % 64)) {
        ++inked;
        inkLeft = std::min(inkLeft, x);
        // The right bound is exclusive: ink in columns 10 to 39 gives 40 - 10 = 30 pixels.
        inkRight = std::max(inkRight, x + 1);
      }
  EXPECT_GT(inked, 20);
  const CSize text = CMyTextLabel::MeasureText(contents->GetSkin(), "control_label", "Level");
  // A measured width of 30 accepts ink from 26 to 31 pixels wide.
  EXPECT_LE(inkRight - inkLeft, text.cx + 1);
  EXPECT_GE(inkRight - inkLeft, text.cx - 4);
  // Beside the frame the background shows.
  EXPECT_EQ(shot.At(r.right + 3, r.top + 2), BackgroundPixel((r.right + 3) % 64, (r.top + 2) % 64));
  p.Dispatch(effEditClose);
}

TEST_F(TwVstPanelFrames, APatchSelectProjectShowsTheProgramSelectorAboveItsPanel) {
  // The shipped skin brings the strip's images.
  GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  DocPlugin p(SliderVcaProject(5.0, 4));
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  // With a "Patch Select" module the editor's child is this decorator, and the panel's CMyView
  // sits inside it.
  auto* decorator = dynamic_cast<CPatchSelDecorator*>(Editor(p)->GetView().GetChild());
  ASSERT_NE(decorator, nullptr);
  // The container has "Program" and "Program Name" but no "Channel".
  const auto& items = decorator->GetItems();
  ASSERT_EQ(items.size(), 7u);
  auto* view = dynamic_cast<CMyView*>(decorator->GetWrappedView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetTabIndex(), 0);
  const int strip = decorator->LayoutStrip(decorator->GetRect().Width(), false);
  // The panel starts where the strip ends and fills the rest of the decorator.
  EXPECT_EQ(view->GetRect(), (Rect{0, strip, decorator->GetRect().Width(), decorator->GetRect().Height()}));
  Save(p, "program_selector_panel.png");
  Shot shot(Ctx(p));
  EXPECT_EQ(shot.At(decorator->GetRect().Width() - 2, 1), 0xFFFFFFu);

  EXPECT_STREQ(ProgramText(p), "0");
  const Rect next = items[1].ob->GetRect();
  Click(p, {next.left + 3, next.top + 3});
  EXPECT_STREQ(ProgramText(p), "1");
  const Rect previous = items[0].ob->GetRect();
  Click(p, {previous.left + 3, previous.top + 3});
  // The program is 1 here: the first click goes back to 0 and the second has to leave it there.
  Click(p, {previous.left + 3, previous.top + 3});
  EXPECT_STREQ(ProgramText(p), "0") << "not below the first program";

  // The drop-down lists the programs of the patch memory; choosing the
  // third selects it.
  const Rect drop = items[3].ob->GetRect();
  // The answer is queued before the click because the menu is shown and answered during it. Entry
  // ids count up from 34927 with the program's index, so the third program is 34929.
  Ctx(p).Headless()->QueueMenuAnswer(34927 + 2);
  Click(p, {drop.left + 3, drop.top + 3});
  // Exactly one menu also shows that the arrow clicks opened none.
  ASSERT_EQ(Ctx(p).Headless()->ShownMenus().size(), 1u);
  const auto& entries = Ctx(p).Headless()->ShownMenus()[0].menu.Items();
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[2].id, 34927u + 2);
  EXPECT_STREQ(ProgramText(p), "2");
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
