// The sub-panel ("Sub Panel"): its choice list of the container's child
// containers and hosted plug-ins, the target it finds by title, the panel
// it embeds 4 pixels inside itself, and its stream.
#include <gtest/gtest.h>

#include <memory>

#include "engine/registry/BuiltInModules.h"
#include "project/CUG.h"
#include "panel/views/PanelContents.h"
#include "panel/views/ScrollDecorator.h"
#include "panel/views/SubPanel.h"
#include "platform/classlib/CArchive.h"
#include "platform/gfx/TextProbe.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/app/doc/panel/CPortal.h"
#include "project/app/doc/SmallDocuments.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using tw::test::TestEditor;

class SubPanel : public tw::test::PanelContentsTest {
protected:
  void TearDown() override {
    owner.reset();
    PanelContentsTest::TearDown();
  }
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterBuiltInModules();
    tw::RegisterSmallDocumentClasses();
    root.SetDocumentServices(&panelDocument);
    // A hosted plug-in module stands in as a plain module of its type.
    ModuleRegistry::Instance().BindFactories(
        CString("VST Plugin"), [](Module_Info* t) -> CDocOb* { return new CUG(t); }, nullptr);
    // Main's children in order: Filter Section (a container), Osc (not a
    // container), Reverb (a hosted plug-in) and the sub-panel. Children are
    // listed newest first.
    portal = static_cast<CPortal*>(Type("Sub Panel")->CreateDocumentObject());
    root.InsertChild(portal);
    auto* reverb = Type("VST Plugin")->CreateDocumentObject();
    reverb->SetTitle("Reverb");
    root.InsertChild(reverb);
    auto* osc = Type("Framed")->CreateDocumentObject();
    osc->SetTitle("Osc");
    root.InsertChild(osc);
    auto* filter = new CContainer(Type("Container"));
    filter->SetTitle("Filter Section");
    root.InsertChild(filter);
    inner = filter;
  }
  // Goes before the registry the modules' pins describe themselves by.
  std::unique_ptr<CContainer> owner = std::make_unique<CContainer>();
  CContainer& root = *owner;
  CContainer* inner = nullptr;
  CPortal* portal = nullptr;
};

TEST_F(SubPanel, OffersTheContainersAndPluginsOfItsContainerByTitle) {
  EXPECT_STREQ(portal->GetChoiceList(), "<none>,Filter Section,Reverb");
  EXPECT_EQ(portal->GetTargetIndex(), 0);
  EXPECT_EQ(portal->FindTarget(), nullptr);
  portal->GetTargetParameter().SetValueFromText("1");
  EXPECT_STREQ(portal->GetTitle(), "Filter Section");
  EXPECT_EQ(portal->FindTarget(), inner);
  portal->GetTargetParameter().SetValueFromText("7");  // names no entry
  EXPECT_STREQ(portal->GetTitle(), "Filter Section");
  // A renamed target is not found again until chosen again.
  inner->SetTitle("Filters");
  EXPECT_EQ(portal->GetTargetIndex(), 0);
  EXPECT_EQ(portal->FindTarget(), nullptr);
  portal->GetScrollParameter().SetValueFromText("2");
  EXPECT_EQ(portal->GetScrollMode(), 2);
}

TEST_F(SubPanel, EmbedsTheTargetsPanelFourPixelsInside) {
  portal->GetTargetParameter().SetValueFromText("1");
  portal->GetScrollParameter().SetValueFromText("1");
  CDocOb* cutoff = Type("Framed")->CreateDocumentObject();
  cutoff->SetTitle("Cutoff");
  inner->InsertChild(cutoff);
  TestEditor ed({0, 0, 320, 240});
  ed.top.skin = Skin("default");
  auto* wnd = static_cast<CPortalWnd*>(portal->CreateVisualObject(tw::VK_PANEL));
  ASSERT_NE(wnd, nullptr);
  ed.top.AddChild(wnd, true);
  wnd->SetRect({10, 20, 310, 220});
  wnd->Open();
  EXPECT_EQ(wnd->GetTarget(), inner);
  CVisualOb* child = wnd->GetEmbedded();
  ASSERT_NE(child, nullptr);
  const platform::ui::Rect r = child->GetRect();
  EXPECT_EQ(r.Width(), 292);
  EXPECT_EQ(r.Height(), 192);
  EXPECT_EQ(portal->GetRect(tw::VK_PANEL), (tw::Rect{10, 20, 310, 220}));
  // The scrolling frame takes the sub-panel's scroll mode.
  auto* frame = dynamic_cast<ScrollDecorator*>(child);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetScrollMode(), 1);
  // The embedded panel is drawn: Cutoff's frame shows its title inside
  // the sub-panel, 4 pixels in from its edges.
  {
    platform::gfx::TextProbe probe;
    ed.top.Invalidate(true);
    ed.Save("sub_panel.png");
    bool titled = false;
    for (const platform::gfx::DrawnText& t : probe.Texts())
      if (t.text == "Cutoff") {
        titled = true;
        EXPECT_TRUE(t.box.left >= 14 && t.box.top >= 24 && t.box.right <= 306 && t.box.bottom <= 216)
            << t.box.left << ',' << t.box.top;
        EXPECT_FALSE(t.Cut());
      }
    EXPECT_TRUE(titled) << "Cutoff's title is drawn";
  }
  // Inside it, the contents view holds Cutoff's frame.
  CVisualOb* contents = frame->GetChild();
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->GetChildList()->size(), 1u);
  // The target goes: the embedded panel goes with it.
  root.RemoveChild(inner);
  delete inner;
  EXPECT_EQ(wnd->GetEmbedded(), nullptr);
  EXPECT_EQ(wnd->GetTarget(), nullptr);
  wnd->Close();
}

TEST_F(SubPanel, StreamsBeforeVersion68HaveScrollMode3) {
  const int32_t rect[4] = {5, 6, 105, 86};
  for (int32_t version : {67, 68}) {
    tw::kit::ProjectStreamWriter w(version);
    w.WritePortal("Filter Section", rect, 2);
    std::unique_ptr<CObject> ob = tw::test::ReadProjectObject(w.Bytes(), version, RUNTIME_CLASS(CPortal));
    auto* p = dynamic_cast<CPortal*>(ob.get());
    ASSERT_NE(p, nullptr) << version;
    EXPECT_STREQ(p->GetTitle(), "Filter Section");
    EXPECT_EQ(p->GetRect(tw::VK_PANEL), (tw::Rect{5, 6, 105, 86}));
    EXPECT_EQ(p->GetScrollMode(), version == 67 ? 3 : 2) << version;
  }
}

}  // namespace
