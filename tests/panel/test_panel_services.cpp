// The panel's services reach document objects through their own document:
// two documents in one process each see the services they were given, a
// document without a panel makes nothing to show, and the services a
// container's views are built with are those of its document.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "panel/views/CMyView.h"
#include "panel/PanelFactories.h"
#include "project/ui/OwnerDrawnServices.h"
#include "project/ui/PanelServices.h"
#include "project/ui/VisualFactory.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/doc/CContainer.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using tw::test::PanelDocumentServices;
using tw::test::TestEditor;

// Counts the container views it is asked to fill, then fills them as the
// panel does.
class CountingPanel : public tw::panel::PanelServices {
public:
  int opened = 0;
  void OpenContainerPanel(CContainer* container, CVisualOb* view) override {
    ++opened;
    PanelServices::OpenContainerPanel(container, view);
  }
};

struct CountingDocument : tw::IDocumentServices {
  CountingPanel panel;
  tw::IPanelServices* GetPanelServices() override { return &panel; }
};

class PanelServicesTest : public tw::test::PanelContentsTest {
protected:
  // A root container with one "Framed" module in it.
  std::unique_ptr<CContainer> Document(tw::IDocumentServices* services) {
    auto root = std::make_unique<CContainer>();
    root->SetDocumentServices(services);
    CDocOb* m = Type("Framed")->CreateDocumentObject();
    root->InsertChild(m);
    return root;
  }
  static CDocOb* FirstChild(CContainer& root) { return root.GetChildren().front(); }
};

TEST_F(PanelServicesTest, EachDocumentReachesItsOwnServicesFromEveryObject) {
  CountingDocument first, second;
  auto a = Document(&first);
  auto b = Document(&second);
  EXPECT_EQ(tw::PanelServicesOf(a.get()), &first.panel);
  EXPECT_EQ(tw::PanelServicesOf(FirstChild(*a)), &first.panel);
  EXPECT_EQ(tw::PanelServicesOf(FirstChild(*b)), &second.panel);
  // And through them the factories and services the panel makes per
  // document: visual objects, owner-drawn areas, control-object widgets.
  for (auto [doc, panel] : {std::pair{a.get(), &first.panel}, std::pair{b.get(), &second.panel}}) {
    CDocOb* child = FirstChild(*doc);
    ASSERT_NE(panel->GetVisualFactory(), nullptr);
    ASSERT_NE(panel->GetOwnerDrawnServices(), nullptr);
    ASSERT_NE(panel->GetControlWidgetFactory(), nullptr);
    EXPECT_EQ(tw::VisualFactoryOf(child), panel->GetVisualFactory());
    EXPECT_EQ(tw::OwnerDrawnServicesOf(child), panel->GetOwnerDrawnServices());
    EXPECT_EQ(tw::PanelServicesOf(child)->GetControlWidgetFactory(), panel->GetControlWidgetFactory());
  }
  EXPECT_NE(first.panel.GetVisualFactory(), second.panel.GetVisualFactory());
  EXPECT_NE(first.panel.GetOwnerDrawnServices(), second.panel.GetOwnerDrawnServices());
  EXPECT_NE(first.panel.GetControlWidgetFactory(), second.panel.GetControlWidgetFactory());

  // Each document's views are filled by its own panel.
  TestEditor ed;
  ed.top.skin = Skin("default");
  a->OpenPanel(&ed.top);
  EXPECT_EQ(first.panel.opened, 1);
  EXPECT_EQ(second.panel.opened, 0);
  ASSERT_NE(ed.top.GetChildList(), nullptr);
  EXPECT_FALSE(ed.top.GetChildList()->empty());
  ed.top.DeleteOwnedChildren();
}

TEST_F(PanelServicesTest, ADocumentWithoutAPanelShowsNothingAndOffersTheDefaultSkin) {
  tw::IDocumentServices plain;
  auto root = Document(&plain);
  EXPECT_EQ(tw::PanelServicesOf(FirstChild(*root)), nullptr);
  EXPECT_EQ(tw::PanelServicesOf(nullptr), nullptr);
  EXPECT_EQ(tw::VisualFactoryOf(FirstChild(*root)), nullptr);
  EXPECT_EQ(tw::OwnerDrawnServicesOf(FirstChild(*root)), nullptr);
  EXPECT_EQ(FirstChild(*root)->CreateVisualObject(tw::VK_PANEL), nullptr);
  int w = 0, h = 0;
  tw::AreaSize(FirstChild(*root), nullptr, w, h);
  EXPECT_EQ(std::pair(w, h), std::pair(1, 1)) << "no panel: a 1 x 1 area";

  TestEditor ed;
  root->OpenPanel(&ed.top);
  EXPECT_TRUE(!ed.top.GetChildList() || ed.top.GetChildList()->empty());
  EXPECT_EQ(tw::SkinCatalogueOf(root.get()).Count(), 1);
  EXPECT_STREQ(tw::SkinCatalogueOf(root.get()).NameAt(0), "default");
  EXPECT_EQ(root->AddPatchSelector(&ed.top), &ed.top);
}

TEST_F(PanelServicesTest, AnObjectMovedToAnotherDocumentFollowsIt) {
  CountingDocument first, second;
  auto a = Document(&first);
  auto b = Document(&second);
  CDocOb* m = FirstChild(*a);
  a->RemoveChild(m);
  EXPECT_EQ(tw::PanelServicesOf(m), nullptr);
  b->InsertChild(m);
  EXPECT_EQ(tw::PanelServicesOf(m), &second.panel);
}

}  // namespace
