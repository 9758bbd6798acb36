// The program selector in the frame of a module with programs: its area
// (128 x 50, a child window) under the title, "%3d %s" and "EDIT" drawn in
// the skin's "tty" style with the green triangle, and a release on the
// triangle popping up the menu of program names whose entry i sends
// command 34927 + i, which selects program i.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyOwnerDrawn.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "panel/views/Ctl_Wnd.h"
#include "platform/ui/Input.h"
#include "project/ParamIterators.h"
#include "project/app/doc/CUG_with_patches.h"
#include "tests/kit/BuiltPlugins.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/project/FakeParameter.h"

namespace {

using platform::ui::MouseButton;
using platform::ui::Point;
using tw::test::ListParameter;
using tw::test::TestEditor;

constexpr uint32_t kTtyText = 0x9CF09C, kTtyBackground = 0x0C0C0C;

// A module with programs whose "Program" and "Program Name" are plain list
// parameters (the names are the programs' names).
class Programs : public CUG_with_patches {
public:
  ListParameter program{"Program", "range 0,2", "1"};
  ListParameter name{"Program Name", "Init,Bass Line,Lead", "Bass Line"};
  std::vector<generic_parameter*> parameters{&program, &name};
  GenericIterator<generic_parameter>* CreateParameterIterator() override { return new it_parameter_list(parameters); }
};

class PatchSelectorTest : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    folder.PutText("green/global.txt",
                   "FONT_CATEGORY tty\nfont-color #9CF09C\nbackground-color #0C0C0C\nfont-size 12\n"
                   "FONT_CATEGORY control_label\nfont-color #000000\nfont-size 12\n");
  }

  // Pixels of a region of the area that show text (not the background;
  // the text's edges are blended).
  static int TextPixels(TestEditor::Shot& shot, Point origin, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += shot.At(origin.x + x, origin.y + y) != kTtyBackground;
    return n;
  }
  // Where a window-backed object lies in the editor's top window.
  static Point InTop(TestEditor& ed, CWndOb& ob) {
    const Point a = ob.GetWnd()->ClientToScreen({0, 0}), t = ed.top.GetWnd()->ClientToScreen({0, 0});
    return {a.x - t.x, a.y - t.y};
  }
};

TEST_F(PatchSelectorTest, PaintsTheProgramAndOpensTheMenuOfProgramNamesFromTheTriangle) {
  Programs module;
  module.SetDocumentServices(&panelDocument);
  EXPECT_STREQ(module.GetSelectorText(), "  2 Bass Line");
  TestEditor ed({0, 0, 300, 200});
  ed.top.skin = Skin("green");
  auto* frame = new Ctl_Wnd(&module);
  frame->CVisualOb::SetRect({20, 30, 21, 31});
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();

  // The title, then the selector's area: a child window of 128 x 50.
  ASSERT_EQ(frame->GetGrid()->GetChildList()->size(), 2u);
  auto* area = dynamic_cast<CMyOwnerDrawn*>(frame->GetGrid()->GetChildList()->back());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->GetClientRect(), (platform::ui::Rect{0, 0, 128, 50}));
  EXPECT_EQ(module.GetSelectorPart().GetHostCount(), 1u);

  const Point at = InTop(ed, *area);
  auto shot = ed.Snapshot();
  ed.Save("patch_selector.png");
  EXPECT_EQ(shot->At(at.x + 60, at.y + 45), kTtyBackground);
  // "  2 Bass Line" along the top, "EDIT" at the right from y 20.
  EXPECT_GT(TextPixels(*shot, at, 0, 0, 110, 18), 60);
  EXPECT_GT(TextPixels(*shot, at, 90, 20, 126, 40), 30);
  EXPECT_EQ(TextPixels(*shot, at, 0, 20, 80, 50), 0);
  int brightest = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 110; ++x) brightest += shot->At(at.x + x, at.y + y) == kTtyText;
  EXPECT_GT(brightest, 10) << "the text is drawn in the style's colour";
  // The triangle: filled (0, 155, 0), outlined (0, 255, 0).
  EXPECT_EQ(shot->At(at.x + 122, at.y + 3), 0x009B00u);
  EXPECT_EQ(shot->At(at.x + 119, at.y + 2), 0x00FF00u);

  // Another program repaints the number.
  module.program.SetValueFromText("0");
  module.name.SetValueFromText("Init");
  module.NotifyProgramsChanged();
  auto after = ed.Snapshot();
  int changed = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 30; ++x) changed += after->At(at.x + x, at.y + y) != shot->At(at.x + x, at.y + y);
  EXPECT_GT(changed, 5);

  // A release on the triangle: the menu of program names at the triangle.
  ed.Headless().QueueMenuAnswer(34927 + 2);
  ed.Headless().InjectClick(*ed.ctx, MouseButton::Left, {at.x + 121, at.y + 3});
  ASSERT_EQ(ed.Headless().ShownMenus().size(), 1u);
  const auto& items = ed.Headless().ShownMenus()[0].menu.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "1:Init");
  EXPECT_EQ(items[1].text, "2:Bass Line");
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].id, 34927u + i) << "entry " << i;
  EXPECT_EQ(ed.Headless().ShownMenus()[0].screen, area->GetWnd()->ClientToScreen({118, 2}));
  EXPECT_STREQ(module.program.GetValueAsText(), "2");

  // Releases elsewhere open nothing.
  ed.Headless().InjectClick(*ed.ctx, MouseButton::Left, {at.x + 30, at.y + 40});
  EXPECT_EQ(ed.Headless().ShownMenus().size(), 1u);
}

// A hosted plug-in that did not load shows "LOAD ERROR" in red where the
// selector would be and takes no clicks; one whose library was replaced
// and reloaded shows "CREATED h:mm" (the new file's local time) under its
// selector.
TEST_F(PatchSelectorTest, AHostedPluginShowsItsLoadErrorAndWhenItsLibraryWasReplaced) {
  const std::string gate = tw::test::BuiltPlugin("vst2test_gate.so");
  ASSERT_TRUE(std::filesystem::exists(gate)) << gate << " is built with the tree";
  // The skins' scratch folder is this test's own.
  const std::string copy = folder.root + "gate.so";
  std::filesystem::copy_file(gate, copy);

  Ctl_VST_Plugin missing, replaced;
  missing.SetDocumentServices(&panelDocument);
  replaced.SetDocumentServices(&panelDocument);
  EXPECT_FALSE(missing.ReloadByName(folder.root + "absent.so"));
  ASSERT_TRUE(replaced.ReloadByName(copy));
  std::tm when{};
  when.tm_year = 124, when.tm_mon = 4, when.tm_mday = 3, when.tm_hour = 14, when.tm_min = 7, when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  struct utimbuf times {
    stamp, stamp
  };
  ASSERT_EQ(::utime(copy.c_str(), &times), 0);
  ASSERT_TRUE(replaced.OnFileUpdate());
  EXPECT_EQ(replaced.GetSelectorNote(), "CREATED 14:07");
  EXPECT_TRUE(missing.GetSelectorNote().IsEmpty());

  // Each module's frame in an editor of its own; the pictures are kept.
  struct Shown {
    std::unique_ptr<TestEditor> ed;
    CMyOwnerDrawn* area = nullptr;
    Point at{};
    std::unique_ptr<TestEditor::Shot> shot;
  };
  auto show = [&](Ctl_VST_Plugin& module, const char* picture) {
    Shown s;
    s.ed = std::make_unique<TestEditor>(platform::ui::Rect{0, 0, 160, 90});
    s.ed->top.skin = Skin("green");
    auto* frame = new Ctl_Wnd(&module);
    frame->CVisualOb::SetRect({10, 10, 11, 11});
    s.ed->top.AddOwnedChild(frame, false);
    s.ed->top.Open();
    s.area = dynamic_cast<CMyOwnerDrawn*>(frame->GetGrid()->GetChildList()->back());
    if (s.area) s.at = InTop(*s.ed, *s.area);
    s.shot = s.ed->Snapshot();
    s.ed->Save(picture);
    return s;
  };
  auto reddish = [](const Shown& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = s.shot->At(s.at.x + x, s.at.y + y);
        n += ((c >> 16) & 0xFF) > 0x80 && (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x60;
      }
    return n;
  };

  // Not loaded: red text from y 20, nothing above it, no triangle, no
  // "EDIT", and a click on the selector opens no menu.
  Shown a = show(missing, "patch_selector_load_error.png");
  ASSERT_NE(a.area, nullptr);
  EXPECT_GT(reddish(a, 0, 20, 100, 36), 20);
  EXPECT_EQ(TextPixels(*a.shot, a.at, 0, 0, 128, 18), 0);
  EXPECT_EQ(TextPixels(*a.shot, a.at, 100, 20, 128, 36), 0) << "no EDIT label";
  EXPECT_EQ(TextPixels(*a.shot, a.at, 0, 36, 128, 50), 0) << "no note";
  a.ed->Headless().InjectClick(*a.ed->ctx, MouseButton::Left, {a.at.x + 121, a.at.y + 3});
  EXPECT_TRUE(a.ed->Headless().ShownMenus().empty());

  // Reloaded: the selector (its triangle, "EDIT") and the note from y 30.
  Shown b = show(replaced, "patch_selector_created.png");
  ASSERT_NE(b.area, nullptr);
  EXPECT_EQ(b.shot->At(b.at.x + 122, b.at.y + 3), 0x009B00u);
  EXPECT_GT(TextPixels(*b.shot, b.at, 2, 36, 90, 50), 20) << "the note's lower half";
  EXPECT_EQ(reddish(b, 0, 0, 128, 50), 0);
}

TEST_F(PatchSelectorTest, AnAreaOutlivedByItsModuleCallsItNoMore) {
  auto module = std::make_unique<Programs>();
  module->SetDocumentServices(&panelDocument);
  TestEditor ed;
  ed.top.skin = Skin("green");
  auto* frame = new Ctl_Wnd(module.get());
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();
  auto* area = dynamic_cast<CMyOwnerDrawn*>(frame->GetGrid()->GetChildList()->back());
  ASSERT_NE(area, nullptr);
  // The frame goes with its module (code 16); the area forgot the module
  // before that.
  module.reset();
  ed.Snapshot();
  EXPECT_TRUE(ed.top.GetChildList()->empty());
}

}  // namespace
