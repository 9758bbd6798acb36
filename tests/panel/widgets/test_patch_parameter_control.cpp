// The widget a patch parameter makes to edit its pin in the panel: a float
// as text, a list as a list entry, a text as a text label, each bound to
// the pin so an edit lands in the patch in use.
#include <gtest/gtest.h>

#include <memory>

#include "panel/widgets/CMyTextLabel2.h"
#include "panel/widgets/ControlObWidgets.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/project/ProjectFixture.h"

namespace {

// GUI pins with patch memory and a value holder of each kind.
const ModulePinRecord kPins[] = {
    {"Level", 0, 6, "3", "10,0,10,0", 0x8400},           // float
    {"Shape", 0, 0, "5", "Off=0,Low=5,High=9", 0x8400},  // list
    {"Caption", 0, 1, "hello", nullptr, 0x8400},         // text
};

class PatchParameterControl : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    RegisterTestType("Editors", kPins);
    root = static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container"));
    module = static_cast<CUG*>(ModuleRegistry::Instance().CreateModule("Editors"));
    root->InsertChild(module);
    root->Attach(nullptr);
    root->Init(true);
    pm = root->GetOwnPatchManager();
    ASSERT_NE(pm, nullptr);
  }
  void TearDown() override {
    delete root;
    ProjectTest::TearDown();
  }
  template <class T>
  PatchParameter<T>* Param(int pin) {
    return dynamic_cast<PatchParameter<T>*>(pm->FindParameterForPlug(Pin(*module, pin)));
  }

  CContainer* root = nullptr;
  CUG* module = nullptr;
  CPatchManager* pm = nullptr;
};

TEST_F(PatchParameterControl, EachKindEditsThePatchInUseThroughItsWidget) {
  control_ob::IWidgetFactory& maker = tw::panel::ControlObWidgetMaker();
  auto* level = Param<float>(0);
  auto* shape = Param<short>(1);
  auto* caption = Param<CString>(2);
  ASSERT_TRUE(level && shape && caption);
  level->Values()[4] = 7.5f;
  shape->Values()[4] = 9;
  caption->Values()[4] = "fourth";

  // A float: a text label (not a list) showing the value as text.
  std::unique_ptr<CVisualOb> levelWidget(level->CreateControl(maker));
  auto* levelLabel = dynamic_cast<CMyTextLabel2*>(levelWidget.get());
  ASSERT_NE(levelLabel, nullptr);
  EXPECT_EQ(dynamic_cast<CMyListEntry*>(levelWidget.get()), nullptr);
  EXPECT_EQ(levelLabel->TextControl().GetBoundValue(), CString("3.00"));
  levelLabel->TextControl().SetBoundValue("6.25");
  EXPECT_FLOAT_EQ(level->Values()[0], 6.25f);
  EXPECT_FLOAT_EQ(level->ValueVariable().GetValue(), 6.25f);

  // A list: a list entry naming the entry in use.
  std::unique_ptr<CVisualOb> shapeWidget(shape->CreateControl(maker));
  auto* shapeList = dynamic_cast<CMyListEntry*>(shapeWidget.get());
  ASSERT_NE(shapeList, nullptr);
  EXPECT_EQ(shapeList->GetEntryText(), CString("Low"));
  shapeList->ListControl().SetBoundValue(0);
  EXPECT_EQ(shape->Values()[0], 0);

  // A text: a text label on the text.
  std::unique_ptr<CVisualOb> captionWidget(caption->CreateControl(maker));
  auto* captionLabel = dynamic_cast<CMyTextLabel2*>(captionWidget.get());
  ASSERT_NE(captionLabel, nullptr);
  EXPECT_EQ(captionLabel->TextControl().GetBoundValue(), CString("hello"));
  captionLabel->TextControl().SetBoundValue("renamed");
  EXPECT_EQ(caption->Values()[0], CString("renamed"));

  // Another patch: every widget shows its value, and edits go there.
  pm->SetCurrentPatch(4);
  EXPECT_EQ(levelLabel->TextControl().GetBoundValue(), CString("7.50"));
  EXPECT_EQ(shapeList->GetEntryText(), CString("High"));
  EXPECT_EQ(captionLabel->TextControl().GetBoundValue(), CString("fourth"));
  levelLabel->TextControl().SetBoundValue("1");
  EXPECT_FLOAT_EQ(level->Values()[4], 1.0f);
  EXPECT_FLOAT_EQ(level->Values()[0], 6.25f);
}

TEST_F(PatchParameterControl, AParameterBoundToNoHolderMakesNoWidget) {
  PatchParameter<float> unbound;
  EXPECT_EQ(unbound.CreateControl(tw::panel::ControlObWidgetMaker()), nullptr);
}

}  // namespace
