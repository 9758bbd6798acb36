// The tab box ("Paged Group"): pages from "Page Names", the page each held
// object is on, the pull-back of pages beyond the last, deletion giving the
// objects back at their absolute positions, and the stream.
#include <gtest/gtest.h>

#include <memory>

#include "engine/registry/BuiltInModules.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "panel/CPanelBoxWnd.h"
#include "panel/TabBox.h"
#include "project/app/doc/CPanelBox2.h"
#include "project/app/doc/CTabBox.h"
#include "project/app/doc/SmallDocuments.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

class TabBox : public tw::test::PanelContentsTest {
 protected:
  void TearDown() override {
    owner.reset();
    PanelContentsTest::TearDown();
  }
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterBuiltInModules();
    tw::RegisterSmallDocumentClasses();
    box = static_cast<CTabBox*>(Type("Paged Group")->CreateDocumentObject());
    root.InsertChild(box);
    box->Init(false);
  }
  CPanelBox2* Group(const char* title, tw::Rect r) {
    auto* g = static_cast<CPanelBox2*>(Type("Panel Group")->CreateDocumentObject());
    g->SetTitle(title);
    g->SetRect(tw::VK_PANEL, r);
    root.InsertChild(g);
    return g;
  }
  // Goes before the registry the modules' pins describe themselves by.
  std::unique_ptr<CContainer> owner = std::make_unique<CContainer>();
  CContainer& root = *owner;
  CTabBox* box = nullptr;
};

TEST_F(TabBox, ANewTabBoxHasTwoPagesOnA200By100Rectangle) {
  EXPECT_EQ(box->GetRect(tw::VK_PANEL), (tw::Rect{0, 0, 200, 100}));
  EXPECT_STREQ(box->GetPageNames(), "Page 1,Page 2");
  EXPECT_EQ(box->GetTabNames(), (std::vector<CString>{"Page 1", "Page 2"}));
  EXPECT_EQ(box->GetPage(), 0);
  // Its two features are its pins.
  ASSERT_EQ(box->GetPlugCount(), 2);
  EXPECT_STREQ(box->GetPlug(0)->GetName(), "Page");
  EXPECT_STREQ(box->GetPlug(1)->GetName(), "Page Names");
}

TEST_F(TabBox, FewerPageNamesPullObjectsAndThePageBack) {
  box->SetPageNames("A,B,C");
  CPanelBox2* a = Group("a", {0, 0, 10, 10});
  CPanelBox2* b = Group("b", {0, 0, 10, 10});
  CPanelBox2* c = Group("c", {0, 0, 10, 10});
  box->Hold(a, 0);
  box->Hold(b, 1);
  box->Hold(c, 2);
  box->SetPage(2);
  box->SetPageNames("A");
  for (const CTabBox::Held& h : box->GetHeld()) EXPECT_EQ(h.page, 0) << h.object->GetTitle().str();
  EXPECT_EQ(box->GetPage(), 0);
  // No names: one page with an empty name.
  box->SetPageNames("");
  EXPECT_EQ(box->GetTabNames(), (std::vector<CString>{""}));
  // A held object that goes leaves the list.
  root.RemoveChild(b);
  delete b;
  EXPECT_EQ(box->GetHeld().size(), 2u);
}

TEST_F(TabBox, DeletingTheBoxGivesItsObjectsBackAtAbsolutePositions) {
  box->SetRect(tw::VK_PANEL, {40, 30, 240, 130});
  CPanelBox2* a = Group("a", {5, 6, 25, 26});  // relative to the box
  box->Hold(a, 1);
  box->Delete();
  EXPECT_EQ(a->GetRect(tw::VK_PANEL), (tw::Rect{45, 36, 65, 56}));
}

TEST_F(TabBox, ThePanelShowsTheObjectsOfTheCurrentPage) {
  CPanelBox2* a = Group("a", {5, 5, 60, 40});
  CPanelBox2* b = Group("b", {10, 10, 80, 50});
  box->Hold(a, 0);
  box->Hold(b, 1);
  tw::test::TestEditor ed;
  ed.top.skin = Skin("default");
  auto* wnd = new CTabBoxWnd(box);
  ed.top.AddChild(wnd, true);
  wnd->Open();
  auto shown = [&]() -> CPanelBox2* {
    if (wnd->GetChildList()->size() != 1) return nullptr;
    auto* pw = dynamic_cast<CPanelBoxWnd*>(wnd->GetChildList()->front());
    return pw ? pw->GetBox() : nullptr;
  };
  EXPECT_EQ(shown(), a);
  box->SetPage(1);
  EXPECT_EQ(shown(), b);
  box->SetPageNames("Only");  // b is pulled back to page 0 with a
  box->SetPage(0);
  wnd->ShowPage(0);
  EXPECT_EQ(wnd->GetChildList()->size(), 2u);
  wnd->Close();
}

TEST_F(TabBox, StreamedPagesAreClampedAndDuplicatesKeptOnce) {
  constexpr int32_t kVersion = 95710;
  tw::kit::ProjectStreamWriter w(kVersion);
  w.BeginContainer("Main");
  w.BeginChildren(2);
  const int32_t rect[4] = {1, 2, 30, 40};
  const uint32_t group = w.WritePanelBox2("g", rect);
  tw::kit::ModuleSpec m;
  m.cls = "CTabBox";
  m.typeId = "Paged Group";
  m.title = "Tabs";
  w.WriteModule(m);  // the module part, without pins
  w.Null();        // linked object
  for (int32_t v : {0, 0, 1, 1}) w.I32(v);
  for (int32_t v : {10, 20, 210, 120}) w.I32(v);
  w.Ref(group);
  w.I32(9);  // beyond the last page
  w.Ref(group);
  w.I32(0);  // the same object again
  w.Null();
  w.EndChildren();
  w.ContainerTail();
  std::unique_ptr<CObject> ob = tw::test::ReadProjectObject(w.Bytes(), kVersion, RUNTIME_CLASS(CContainer));
  std::unique_ptr<CContainer> main(static_cast<CContainer*>(ob.release()));
  main->Attach(nullptr);
  main->Init(true);
  CTabBox* tabs = nullptr;
  for (CDocOb* child : main->GetChildren())
    if (auto* t = dynamic_cast<CTabBox*>(child)) tabs = t;
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetRect(tw::VK_PANEL), (tw::Rect{10, 20, 210, 120}));
  ASSERT_EQ(tabs->GetHeld().size(), 1u);
  EXPECT_EQ(tabs->GetHeld()[0].page, 1);
}

}  // namespace
