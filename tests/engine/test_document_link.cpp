// Modules made from a document twin: plugs from the pins, the message
// handle, value texts applied to plugs.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/graph/DocumentLink.h"

using namespace tw::test;

namespace {
// Stands in for the document side with a plain list of pins. The fromModule flag picks the source
// of the plug descriptions, so one test can cover both ways of building them.
class FakeDoc : public tw::IDspDocument {
public:
  FakeDoc(TwAudioMaster* m, bool fromModule) : master(m), fromModule(fromModule) {}
  int GetPinCount() const override { return static_cast<int>(pins.size()); }
  tw::DocPin GetPin(int i) const override { return pins[i]; }
  int32_t GetMessageHandle() const override { return 4242; }
  std::string GetTitle() const override { return "Level Knob"; }
  bool PlugsFromModule() const override { return fromModule; }
  bool GetStaticPlugDescription(int i, InterfaceObject& out) const override {
    // The description carries no variable, so a module built this way has to bind its own in
    // AssignPlugVariable.
    out = InterfaceObject::Var(nullptr, pins[i].direction, pins[i].datatype, "x");
    return true;
  }
  TwAudioMaster* GetAudioMaster() override { return master; }
  std::vector<tw::DocPin> pins;
  TwAudioMaster* master;
  bool fromModule;
};

class Gain : public ug_base {
public:
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
    l.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_TEXT, "Name", "", "", IO_GUI_ONLY));
    l.push_back(InterfaceObject::Var(&gain, DR_IN, DT_FLOAT, "Gain", "1"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void AssignPlugVariable(int pin, UPlug* p) override {
    // The number counts pins, including the GUI-only one. Gain is therefore pin 2 here although it
    // ends up as plug 1.
    if (pin == 2) p->io_variable = &gain;
  }
  float* in = nullptr;
  float* out = nullptr;
  // Starts at 0 and has the listed default 1, so the 0.7 expected at the end can only come from
  // the document's text.
  float gain = 0.0f;
};
}  // namespace

TEST(DocumentLink, PlugsFollowThePinsAndValuesAreApplied) {
  for (bool fromModule : {true, false}) {
    Graph g;
    FakeDoc doc(g.master.get(), fromModule);
    doc.pins = {{DR_IN, DT_AUDIO, 0, "0", true},
                {DR_IN, DT_TEXT, tw::PIN_GUI_ONLY, "hidden", true},
                {DR_IN, DT_FLOAT, 0, "0.7", true},
                {DR_OUT, DT_AUDIO, 0, "", false},
                {DR_IN, DT_AUDIO, tw::PIN_SPARE, "", false}};
    auto* m = new Gain;
    m->CreatePlugs(&doc);
    g.top->AddModule(m);
    // Five pins less the GUI-only one leave In 0, Gain 1, Out 2 and the spare 3. The spare has no
    // entry in ListPlugs.
    ASSERT_EQ(m->GetPlugCount(), 4) << fromModule;  // the GUI pin has no plug
    EXPECT_EQ(m->GetPlug(1)->io_variable, &m->gain);
    EXPECT_EQ(m->GetPlug(3)->DataType, DT_AUDIO);  // the spare pin's plain plug
    EXPECT_EQ(g.master->FindMessageTarget(4242), m);
    EXPECT_EQ(m->GetModuleName(), "Level Knob");
    // Needs the plugs to exist already, and comes before the start so that the first block runs
    // with the document's values.
    m->SetPlugDefaultsFromDocument();
    g.Start();
    g.master->ProcessSamples(16);
    EXPECT_FLOAT_EQ(m->gain, 0.7f) << fromModule;
  }
}
