// A project with control objects as a saved project holds them: an "Image",
// a "Tinted Image", a "Joystick Image", a "Text Entry2" and a "List Entry2"
// on the top module's panel, wired to one another (the list entry picks the
// label's style, the label shows and edits the image's file name), and a
// "Control Group" whose members are control objects too. It loads, and the
// editor shows each widget with its stored settings
// (tests/tw_vst/control_ob_project.png in the build folder).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/widgets/CMyTextLabel2.h"
#include "panel/views/CMyView.h"
#include "panel/views/ControlGroup.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/win/MessageSink.h"
#include "project/CPlugFeature.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/panel/ControlOb.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tw_vst/tw_vst_editor.h"

namespace tw::test {
namespace {

struct FeaturePin {
  const char* name;
  int32_t featureIndex;
  int32_t direction;  // 1: the widget's output, a relay
  int32_t datatype;
  const char* value;
  const char* list = "";
};

// A CPlugFeature3 whose wire list wires(self) writes.
uint32_t WriteFeaturePin(kit::ProjectStreamWriter& w, const FeaturePin& p, const std::function<void(uint32_t)>& wires) {
  const uint32_t self = w.NewObject("CPlugFeature3", 1);
  w.I16(-1);
  w.Text(p.value);
  wires(self);
  w.I32(p.direction);
  w.I32(p.datatype);
  w.I32(p.featureIndex);
  w.Text(p.name);
  w.Text(p.list);
  w.I32(0);
  w.U8(p.direction == 1 ? 1 : 0);
  return self;
}

void NoWires(kit::ProjectStreamWriter& w) { w.Count(0); }

// A source pin carrying one wire to a destination pin written inside it;
// the wire's and the destination's indexes come back.
uint32_t WireTo(kit::ProjectStreamWriter& w, const FeaturePin& source, const FeaturePin& dest, uint32_t& wire,
                uint32_t& destIndex) {
  return WriteFeaturePin(w, source, [&](uint32_t self) {
    w.Count(1);
    wire = w.NewObject("CLine2", 1);
    w.Text("Line");
    w.Ref(self);
    destIndex = WriteFeaturePin(w, dest, [&](uint32_t) {
      w.Count(1);
      w.Ref(wire);
    });
  });
}

kit::ModuleSpec ControlObSpec(const char* cls, const char* type, const char* title, std::array<int32_t, 4> rect) {
  kit::ModuleSpec m;
  m.cls = cls;
  m.typeId = type;
  m.title = title;
  std::copy(rect.begin(), rect.end(), m.panelRect);
  m.controlObRecords = {{1, 0, 0}};
  return m;
}

const FeaturePin kPosition{"Animation Position", 0, 1, 6, "0"};
const FeaturePin kLabelText{"Text", 0, 1, 1, ""};
const FeaturePin kLabelStyle{"Style", 1, 0, 0, "3", "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3"};
const FeaturePin kList{"List", 0, 1, 0, "0"};

std::vector<uint32_t> ControlObjects(kit::ProjectStreamWriter& w) {
  std::vector<uint32_t> wires(2);
  uint32_t labelStyle = 0, imageFile = 0;

  // The list entry picks the label's style.
  kit::ModuleSpec list = ControlObSpec("control_ob_list", "List Entry2", "Style", {20, 150, 140, 172});
  w.BeginModule(list);
  w.Count(2);
  WireTo(w, kList, kLabelStyle, wires[0], labelStyle);
  WriteFeaturePin(w, {"Style", 1, 0, 0, "0", "Normal,Heading 1"}, [&](uint32_t) { NoWires(w); });
  w.EndModule(list);

  // The label shows the image's file name.
  kit::ModuleSpec label = ControlObSpec("control_ob_text", "Text Entry2", "Name", {20, 110, 180, 134});
  w.BeginModule(label);
  w.Count(4);
  WireTo(w, kLabelText, {"Filename", 1, 0, 1, "knob_med", "bmp"}, wires[1], imageFile);
  w.Ref(labelStyle);
  WriteFeaturePin(w, {"Mode", 2, 0, 0, "0", "Normal,Read-Only"}, [&](uint32_t) { NoWires(w); });
  WriteFeaturePin(w, {"Multiline", 3, 0, 4, "0"}, [&](uint32_t) { NoWires(w); });
  w.EndModule(label);

  kit::ModuleSpec image = ControlObSpec("control_ob_bitmap", "Image", "Knob", {20, 30, 70, 80});
  w.BeginModule(image);
  w.Count(2);
  WriteFeaturePin(w, kPosition, [&](uint32_t) { NoWires(w); });
  w.Ref(imageFile);
  w.EndModule(image);

  kit::ModuleSpec tinted = ControlObSpec("control_ob_bitmap_tinted", "Tinted Image", "Tint", {100, 30, 150, 80});
  w.BeginModule(tinted);
  w.Count(5);
  WriteFeaturePin(w, kPosition, [&](uint32_t) { NoWires(w); });
  WriteFeaturePin(w, {"Filename", 1, 0, 1, "knob_med", "bmp"}, [&](uint32_t) { NoWires(w); });
  WriteFeaturePin(w, {"Hue", 2, 0, 6, "0.55"}, [&](uint32_t) { NoWires(w); });
  WriteFeaturePin(w, {"Saturation", 3, 0, 6, "0.9"}, [&](uint32_t) { NoWires(w); });
  WriteFeaturePin(w, {"Brightness", 4, 0, 6, "1"}, [&](uint32_t) { NoWires(w); });
  w.EndModule(tinted);

  kit::ModuleSpec pad = ControlObSpec("control_ob_bitmap_joystick", "Joystick Image", "Pad", {180, 30, 260, 110});
  w.BeginModule(pad);
  w.Count(1);
  WriteFeaturePin(w, {"Filename", 3, 0, 1, "led", "bmp"}, [&](uint32_t) { NoWires(w); });
  w.EndModule(pad);

  // A group of two more control objects.
  kit::ModuleSpec group;
  group.cls = "control_group_ob";
  group.typeId = "Control Group";
  group.title = "Group";
  w.BeginModule(group);
  w.Count(0);
  w.EndModule(group);
  w.Null();
  for (int32_t v : {200, 150, 260, 190}) w.I32(v);
  for (auto [cls, type] : {std::pair{"control_ob_text", "Text Entry2"}, std::pair{"control_ob_list", "List Entry2"}}) {
    kit::ModuleSpec member = ControlObSpec(cls, type, "Member", {200, 150, 260, 170});
    w.BeginModule(member);
    w.Count(1);
    WriteFeaturePin(w, {"Style", 1, 0, 0, "2", "Normal,Heading 1"}, [&](uint32_t) { NoWires(w); });
    w.EndModule(member);
  }
  w.Null();
  return wires;
}

std::vector<uint8_t> ControlObProject() {
  PassThroughSpec spec;
  spec.editorWidth = 300;
  spec.editorHeight = 200;
  spec.moreModules = &ControlObjects;
  return PassThroughProject(spec);
}

class TwVstControlObjects : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }
  template <class T>
  static std::vector<T*> ChildrenOf(CContainer* c) {
    std::vector<T*> out;
    for (CDocOb* child : c->GetChildren())
      if (auto* t = dynamic_cast<T*>(child)) out.push_back(t);
    return out;
  }
};

TEST_F(TwVstControlObjects, AProjectWithControlObjectsAndAGroupOfThemLoadsAndShowsTheWidgets) {
  DocPlugin p(ControlObProject());
  ASSERT_NE(p.effect, nullptr) << "the project loads";
  CContainer* top = p.Project()->GetTopModule();
  const std::vector<control_ob*> controls = ChildrenOf<control_ob>(top);
  ASSERT_EQ(controls.size(), 5u);
  const std::vector<control_group_ob*> groups = ChildrenOf<control_group_ob>(top);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0]->GetMembers().size(), 2u);
  EXPECT_NE(dynamic_cast<control_ob_text*>(groups[0]->GetMembers()[0]), nullptr);
  EXPECT_NE(dynamic_cast<control_ob_list*>(groups[0]->GetMembers()[1]), nullptr);
  EXPECT_EQ(groups[0]->GetMembers()[1]->GetParent(), top);

  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  tw_vst_editor* editor = p.Vst()->GetPanelEditor();
  auto* contents = dynamic_cast<CMyView*>(editor->GetView().GetChild());
  ASSERT_NE(contents, nullptr);
  CMyBmpCtrl2* image = nullptr;
  CMyBmpCtrlTinted* tinted = nullptr;
  MyBmpCtrl_Joystick* pad = nullptr;
  CMyListEntry* list = nullptr;
  CMyTextLabel2* label = nullptr;
  for (CVisualOb* child : *contents->GetChildList()) {
    auto* frame = dynamic_cast<control_frame2*>(child);
    CVisualOb* widget = frame ? frame->GetChild() : nullptr;
    if (auto* t = dynamic_cast<CMyBmpCtrlTinted*>(widget))
      tinted = t;
    else if (auto* j = dynamic_cast<MyBmpCtrl_Joystick*>(widget))
      pad = j;
    else if (auto* b = dynamic_cast<CMyBmpCtrl2*>(widget))
      image = b;
    else if (auto* l = dynamic_cast<CMyListEntry*>(widget))
      list = l;
    else if (auto* t2 = dynamic_cast<CMyTextLabel2*>(widget))
      label = t2;
  }
  ASSERT_TRUE(image && tinted && pad && list && label);
  editor->GetContext()->PaintPending();
  editor->GetContext()->Headless()->SavePng(*editor->GetContext(),
                                            std::string(TW_BINARY_DIR) + "/tests/tw_vst/control_ob_project.png");
  // Stored settings and wires: the image and the label share the file
  // name, the list shows and sets the label's style.
  ASSERT_TRUE(image->GetImage());
  EXPECT_STREQ(image->GetImage()->GetFileName(), "knob_med");
  // The frames measured the images before opening them: each takes its
  // image's size, not the placeholder's.
  for (CMyBmpCtrl2* b : {image, static_cast<CMyBmpCtrl2*>(tinted)}) {
    int32_t w = 0, h = 0;
    b->GetImage()->GetPaddedSize(w, h);
    EXPECT_EQ(b->GetParent()->GetRect().Width(), w);
    EXPECT_EQ(b->GetParent()->GetRect().Height(), h);
  }
  EXPECT_STREQ(label->TextControl().GetBoundValue(), "knob_med");
  EXPECT_EQ(label->StyleControl().GetBoundValue(), 3);
  EXPECT_STREQ(list->GetEntryText(), "Heading 3");
  EXPECT_EQ(tinted->GetTint(), CMyBmpCtrlTinted::ComputeTint(0.55f, 0.9f, 1.0f));
  ASSERT_TRUE(pad->GetImage());
  // Editing the label changes the image.
  label->TextControl().SetBoundValue(CString("knob_sm"));
  ASSERT_TRUE(image->GetImage());
  EXPECT_STREQ(image->GetImage()->GetFileName(), "knob_sm");
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
