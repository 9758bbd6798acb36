// The "Control Plugs" document object with its DSP twin running: text
// inputs get pending-text records, and a refresh carries the twin's moved
// averages and texts to the pins' holders once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "engine/modules/ug_control_plugs.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/CPlugNameable.h"
#include "project/FileVersion.h"
#include "project/ProjectClasses.h"
#include "project/app/doc/CControlPlugs.h"
#include "project/variable.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"
#include "tests/modules/audio/ControlPlugsGraph.h"

namespace {

using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;
using tw::test::ControlPlugsGraph;

// The twin of a running test graph stands in for the one the module type
// would make: the probe hands it in and prepares it as the module does.
class ControlPlugsProbe : public CControlPlugs {
public:
  explicit ControlPlugsProbe(ug_base* twin) : m_twin(twin) {}
  ug_base* CreateDspObject() override {
    SetDspObject(m_twin);
    PrepareDspObject(m_twin);
    return m_twin;
  }

private:
  ug_base* m_twin;
};

// A pin as the reader makes it (its holder comes with it).
CPlug2* ControledPin(const std::string& name, int32_t direction, int32_t datatype, const std::string& value = "") {
  PinSpec spec;
  spec.cls = "CPlugControled";
  spec.name = name;
  spec.direction = direction;
  spec.datatype = datatype;
  spec.value = value;
  return tw::test::ReadPin(spec);
}

// Pins 0 float output, 1 audio input, 2 text input, 3 text output, 4 float
// input.
void AddPins(CUG& m) {
  m.AddPlug(ControledPin("Level", 1, 5));
  m.AddPlug(ControledPin("Signal", 0, 5));
  m.AddPlug(ControledPin("Label", 0, 1, "start"));
  m.AddPlug(ControledPin("Shown", 1, 1));
  m.AddPlug(ControledPin("Gain", 0, 6));
}

// Document pins 0 float output, 1 audio input, 2 text input, 3 text
// output, 4 float input over a running twin whose plugs are 0 output,
// 1 audio input (fed a constant 0.5), 2 text input (fed by a text source).
struct ControlPlugsRig {
  ControlPlugsRig() {
    tw::RegisterProjectClasses();
    doc = std::make_unique<ControlPlugsProbe>(t.cp);
    AddPins(*doc);
  }
  ~ControlPlugsRig() { doc.reset(); }  // the document goes before its engine
  generic_control* Relay(int pin) { return dynamic_cast<generic_control*>(doc->GetPlug(pin)->GetOwnedValueObject()); }

  ControlPlugsGraph t;
  std::unique_ptr<ControlPlugsProbe> doc;
};

TEST(ControlPlugsDocument, OnlyTextInputsGetPendingTexts) {
  tw::RegisterProjectClasses();
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("Control Plugs");
  ASSERT_NE(type, nullptr);
  if (!type->HasDspFactory()) type->BindFactories(nullptr, []() -> ug_base* { return new ug_control_plugs; });
  CControlPlugs doc(type);
  AddPins(doc);
  EXPECT_EQ(doc.PendingTextCount(), 0);
  std::unique_ptr<ug_base> twin(doc.CreateDspObject());
  ASSERT_NE(dynamic_cast<ug_control_plugs*>(twin.get()), nullptr);
  // The type's own output pin comes first; every pin has a DSP plug at its
  // own position.
  EXPECT_EQ(twin->plugs.size(), 6u);
  ASSERT_EQ(doc.PendingTextCount(), 1) << "a text output or a float input gets none";
  EXPECT_EQ(doc.PendingTextPlug(0), 3);
  twin.reset(doc.CreateDspObject());
  EXPECT_EQ(doc.PendingTextCount(), 1) << "rebuilt, not added to, at each build";

  // Features: one per controlled pin (the type's own pin is none), the
  // holder as control where it is one.
  feature_info info;
  ASSERT_TRUE(doc.GetFeatureInfo(1, info));
  EXPECT_EQ(info.name, "Signal");
  EXPECT_EQ(info.value, doc.GetPlug(2)->GetOwnedValueObject());
  EXPECT_NE(info.control, nullptr) << "an input's relay is a control";
  ASSERT_TRUE(doc.GetFeatureInfo(0, info));
  EXPECT_EQ(info.control, nullptr) << "an output's plain holder is not";
  EXPECT_TRUE(doc.GetFeatureInfo(4, info));
  EXPECT_FALSE(doc.GetFeatureInfo(5, info));
  twin.reset();
  ModuleRegistry::ResetForTests();
}

TEST(ControlPlugsDocument, RefreshCarriesMovedValuesAndTextsOnce) {
  ControlPlugsRig rig;
  var_float level;
  var_text label;
  ASSERT_TRUE(rig.Relay(1)->Attach(&level));
  ASSERT_TRUE(rig.Relay(2)->Attach(&label));
  rig.doc->CreateDspObject();

  rig.doc->Refresh();
  EXPECT_EQ(level.GetValue(), 0.0f) << "nothing pending yet";
  EXPECT_EQ(label.GetValue(), "") << "the build's text is not pending";

  rig.t.RunTo(1000);
  rig.t.text->text = "hello";
  rig.t.text->GetPlug(0)->TransmitState(1000, ST_STATIC);
  rig.t.RunTo(4411);  // past the first tick
  rig.doc->Refresh();
  EXPECT_GT(level.GetValue(), 0.49f);
  EXPECT_EQ(label.GetValue(), "hello");

  level.SetValue(-1.0f);
  label.SetValue("edited");
  rig.doc->Refresh();
  EXPECT_EQ(level.GetValue(), -1.0f) << "each moved value is applied once";
  EXPECT_EQ(label.GetValue(), "edited") << "each text is applied once";

  // A text longer than the room made for it arrives cut to that room (the
  // audio thread never allocates).
  const std::string longText(CControlPlugs::kTextCapacity * 2, 'x');
  rig.doc->SetPlugText(2, longText);
  rig.doc->SetPlugText(7, "no such record");
  rig.doc->Refresh();
  EXPECT_EQ(label.GetValue(), longText.substr(0, CControlPlugs::kTextCapacity).c_str());
}

TEST(ControlPlugsDocument, WithoutATwinRefreshDoesNothing) {
  ControlPlugsRig rig;
  var_text label;
  ASSERT_TRUE(rig.Relay(2)->Attach(&label));
  rig.doc->CreateDspObject();
  rig.doc->SetPlugText(2, "late");
  rig.doc->SetDspObject(nullptr);
  rig.doc->Refresh();
  EXPECT_EQ(label.GetValue(), "");
  rig.doc->OnCommand(CControlPlugs::kIgnoredCommand);  // taken, does nothing
}

}  // namespace
