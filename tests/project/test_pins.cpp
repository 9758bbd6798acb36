// Document pins: connection rules, spares, values, IO pins and the pin
// subclasses.
#include "tests/project/ProjectFixture.h"

#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"
#include "project/variable.h"
#include "project/variable_float_normalised_plug.h"

namespace tw::test {
namespace {

class PinTest : public ProjectTest {};

TEST_F(PinTest, ConnectionRules) {
  CUG a(type), b(type);
  Wire(Pin(a, 1), Pin(b, 0));  // float output to float input
  Wire(Pin(a, 7), Pin(b, 6));  // list output to list input "A,B"
  Wire(Pin(a, 3), Pin(b, 2));  // audio

  struct Case {
    CPlug2* from;
    CPlug2* to;
    const char* message;  // null: may connect
  } cases[] = {
      {Pin(a, 1), Pin(a, 1), ""},
      {Pin(a, 1), Pin(b, 1),
       "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs"},
      {Pin(a, 3), Pin(b, 0), "Can't connect different plug types (eg you can't connect a voltage p_to a filename)"},
      {Pin(a, 11), Pin(b, 0), "Can't connect different plug types"},
      {Pin(b, 0), Pin(a, 9), "This type of plug accepts only one output"},
      {Pin(a, 9), Pin(b, 0), "This type of plug accepts only one input"},
      {Pin(a, 3), Pin(b, 2), "These two plugs are already connected"},
      {Pin(b, 13), Pin(a, 7), "These plug's lists are not compatible"},
      {Pin(a, 7), Pin(b, 13), "These plug's lists are not compatible"},
      {Pin(b, 3), Pin(b, 2), nullptr},                                      // audio inputs take any number of wires
      {Pin(b, 5), Pin(a, 4), nullptr},                                      // so do MIDI inputs
      {Pin(a, 12), Pin(b, 0), "This type of plug accepts only one input"},  // IO pins skip the type rules
      {Pin(b, 12), Pin(a, 2), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from->GetName()) + " -> " + std::string(c.to->GetName()));
    CString message("stale");
    EXPECT_EQ(c.from->CanConnect(c.to, message), c.message == nullptr);
    EXPECT_EQ(message, CString(c.message ? c.message : ""));
  }
}

TEST_F(PinTest, GuiPinsAcceptWires) {
  CUG a(type), b(type);
  CPlug2* out = Pin(a, 11);
  Wire(out, Pin(b, 10));
  CString msg;
  EXPECT_FALSE(out->CanConnect(Pin(a, 10), msg));  // a GUI output takes one wire
  EXPECT_EQ(msg, CString("This type of plug accepts only one output"));
  CUG c(type);
  EXPECT_TRUE(Pin(c, 11)->CanConnect(Pin(b, 10), msg));  // a GUI input takes several
}

TEST_F(PinTest, WiringASpareAddsOneSpareAndTakesTheName) {
  CUG a(type), b(type);
  const int before = b.GetPlugCount();
  CPlug2* spare = Pin(b, 8);
  Wire(Pin(a, 3), spare);
  EXPECT_EQ(b.GetPlugCount(), before + 1);
  EXPECT_EQ(spare->GetName(), CString("AOut"));  // renamable: takes the far pin's name
  Wire(Pin(a, 3), spare);                        // a second wire adds nothing
  EXPECT_EQ(b.GetPlugCount(), before + 1);
  // Exactly one unused spare of that entry remains.
  int unused = 0;
  for (CPlug2* p : b.GetPlugs()) unused += (p->GetPinIndex() == 8 && p->IsUnused()) ? 1 : 0;
  EXPECT_EQ(unused, 1);
  // "{AUTO}" lists the wired spares.
  EXPECT_EQ(b.ExpandAutoEnumList("{AUTO}"), CString("AOut"));
  EXPECT_EQ(a.ExpandAutoEnumList("{AUTO}"), CString("<none>"));
  EXPECT_EQ(b.ExpandAutoEnumList("{auto}"), CString("{auto}"));
  EXPECT_EQ(Pin(b, 14)->GetEnumList(), CString("AOut"));
}

TEST_F(PinTest, UserValueOutputTakesTheFirstInputsValue) {
  CountingModule a(type);
  CUG b(type), c(type);
  Pin(b, 0)->SetValueText("3");
  Pin(c, 0)->SetValueText("4");
  CPlug2* out = Pin(a, 9);
  EXPECT_EQ(out->GetValueText(), CString("7"));
  Wire(out, Pin(b, 0));
  EXPECT_EQ(out->GetValueText(), CString("3"));
  Wire(out, Pin(c, 0));
  EXPECT_EQ(out->GetValueText(), CString("3"));
  EXPECT_EQ(a.sent, 1);
  out->SetValueText("3");  // the stored text: nothing happens
  EXPECT_EQ(a.sent, 1);
}

TEST_F(PinTest, SetValueFromTextWritesTheHolderOnlyWhenUnwired) {
  CUG a(type), b(type);
  a.Init(false);
  b.Init(false);
  auto* in = dynamic_cast<CPlugFeature4*>(Pin(a, 10));
  ASSERT_NE(in, nullptr);
  auto* holder = dynamic_cast<vb_float*>(in->GetValueObject());
  ASSERT_NE(holder, nullptr);
  NoticeRecorder r;
  in->AddListener(&r);
  in->SetValueFromText("2.5");
  EXPECT_EQ(holder->GetValue(), 2.5f);
  Wire(Pin(b, 11), in);
  in->SetValueFromText("6");
  EXPECT_EQ(in->GetStoredValueText(), CString("6"));
  EXPECT_EQ(holder->GetValue(), 2.5f);
  EXPECT_EQ(r.codes, (std::vector<int32_t>{NC_VALUE_CHANGED, NC_VALUE_CHANGED}));
  in->RemoveListener(&r);
}

TEST_F(PinTest, ValueTextsFollowTheHolderKind) {
  // A text pin whose value object is a float holder is left alone (the
  // holder is cast by kind, never blindly).
  CUG a(type);
  CPlug2* in = Pin(a, 0);  // float input
  in->SetOwnedValueObject(new var_text());
  in->SetValueText("1.25");
  EXPECT_EQ(in->GetValueText(), CString());
  in->SetOwnedValueObject(new var_float());
  in->SetValueText("2");
  EXPECT_EQ(in->GetValueText(), CString("2.000"));
}

TEST_F(PinTest, TypeColours) {
  EXPECT_EQ(CPlug2::GetTypeColour(6, true), 0u);
  EXPECT_EQ(CPlug2::GetTypeColour(6, false), 0x8C5000u);
  EXPECT_EQ(CPlug2::GetTypeColour(5, true), 0xFF3200u);
  EXPECT_EQ(CPlug2::GetTypeColour(7, true), 0u);
}

TEST_F(PinTest, NegativeIndexIsAnInvalidArgument) {
  CUG a(type);
  CPlug2 p(-1, "");
  p.SetOwner(&a);
  EXPECT_THROW(p.GetPinDescription(), std::invalid_argument);
  CPlug2 far(200, "");
  far.SetOwner(&a);
  EXPECT_EQ(far.GetPinDescription(), &CPlug2::EmptyDescription());
  EXPECT_EQ(far.GetDataType(), 0);
}

// The IO pin on the other side of the boundary, for first links.
CPlugIO2* g_otherSide = nullptr;
// A module whose IO pins find their partner on the other side.
class BoundaryModule : public CUG {
public:
  using CUG::CUG;
  CPlugIO2* FindIoPartner(CPlugIO2*) override { return g_otherSide; }
};

TEST_F(PinTest, IoPinsLinkOnTheirFirstWire) {
  CUG inner(type), src(type), dst(type);
  BoundaryModule outer(type);
  auto* io = dynamic_cast<CPlugIO2*>(Pin(outer, 12));
  auto* other = dynamic_cast<CPlugIO2*>(Pin(inner, 12));
  ASSERT_NE(io, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(io->GetDirection(), 2);

  // Wired to an output: the pin becomes an input, its partner an output.
  g_otherSide = other;
  Wire(Pin(src, 1), io);
  EXPECT_EQ(io->GetPartner(), other);
  EXPECT_EQ(other->GetPartner(), io);
  EXPECT_EQ(io->GetDirection(), 0);
  EXPECT_EQ(other->GetDirection(), 1);
  EXPECT_EQ(io->GetDataType(), 6);
  EXPECT_EQ(other->GetName(), CString("Out"));

  // Renaming renames the partner.
  io->SetName("Level");
  EXPECT_EQ(other->GetName(), CString("Level"));

  // Wired to an input: an output whose partner takes the input's value.
  BoundaryModule outer2(type);
  CUG inner2(type);
  auto* io2 = dynamic_cast<CPlugIO2*>(Pin(outer2, 12));
  g_otherSide = dynamic_cast<CPlugIO2*>(Pin(inner2, 12));
  Pin(dst, 0)->SetValueText("8");
  Wire(io2, Pin(dst, 0));
  EXPECT_EQ(io2->GetDirection(), 1);
  EXPECT_EQ(g_otherSide->GetDirection(), 0);
  EXPECT_EQ(g_otherSide->GetStoredValueText(), CString("8"));
  g_otherSide = nullptr;
}

TEST_F(PinTest, IoPinFlags) {
  // A linked pair with nothing behind it resolves to itself: 0x404C.
  CUG a(type), b(type);
  auto* x = dynamic_cast<CPlugIO2*>(Pin(a, 12));
  auto* y = dynamic_cast<CPlugIO2*>(Pin(b, 12));
  CPlugIO2::Link(x, y);
  x->SetDirection(0);
  y->SetDirection(1);
  EXPECT_EQ(x->GetFlags(), 0x404C);

  // Behind a real pin: its flags without 0x8000, with 0x4C.
  CUG c(type);
  Wire(y, Pin(c, 10));  // the partner drives a GUI input (0x400)
  EXPECT_EQ(x->ResolveThroughIOPlugs(), Pin(c, 10));
  EXPECT_EQ(x->GetFlags(), 0x400 | 0x4C);

  // Removing an IO pin removes its partner from the other module.
  const int before = b.GetPlugCount();
  a.RemovePlug(x);
  EXPECT_EQ(b.GetPlugCount(), before - 1);
}

TEST_F(PinTest, FeaturePins) {
  CUG m(type);
  CPlugFeature none(-1, -1, "", "X", 0, 0, "a,b");
  none.SetOwner(&m);
  EXPECT_EQ(none.GetValueObject(), nullptr);
  EXPECT_EQ(none.GetEnumList(), CString());
  none.SetOwnFlags(0x800);
  EXPECT_EQ(none.GetEnumList(), CString("<none>"));

  // Feature 0 of a module is its "Short Name": the title holder.
  CPlugFeature title(0, -1, "", "Short Name", 0, 1, "");
  title.SetOwner(&m);
  EXPECT_EQ(title.GetValueObject(), &m.GetTitleHolder());
  EXPECT_EQ(title.GetFlags(), 0x400);

  std::unique_ptr<CPlug2> spare(title.Duplicate());
  EXPECT_EQ(spare->GetPinIndex(), -1);
  EXPECT_EQ(spare->GetName(), CString("Spare"));

  auto* gui = dynamic_cast<CPlugFeature4*>(Pin(m, 10));
  ASSERT_NE(gui, nullptr);
  std::unique_ptr<CPlug2> dup(gui->Duplicate());
  EXPECT_EQ(dup->GetPinIndex(), 10);
  EXPECT_NE(dup->GetValueObject(), nullptr);

  CPlugFeature4 midi(-1, -1, "", "M", 0, 2, "");
  midi.SetOwner(&m);
  midi.CreateValueObjects();
  EXPECT_EQ(midi.GetValueObject(), nullptr);
  EXPECT_EQ(midi.GetControl(), nullptr);
}

TEST_F(PinTest, ControledAudioPinMapsNormalisedToVolts) {
  CPlugControled p;
  p.SetNormalized(0.5f);
  EXPECT_EQ(p.GetStoredValueText(), CString("5"));
}

// A pin that records the normalised positions it is given.
class RecordingControledPin : public CPlugControled {
public:
  std::vector<float> positions;
  void SetNormalized(float x) override {
    positions.push_back(x);
    CPlugControled::SetNormalized(x);
  }
};

// A float control that records the pin's stored text when told of a value.
class PinWatcher : public control_std<float, MetaData_float> {
public:
  explicit PinWatcher(CPlug2* pin) : m_pin(pin) {}
  void OnValueChanged() override { seen.push_back(m_pin->GetStoredValueText().str()); }
  std::vector<std::string> seen;

private:
  CPlug2* m_pin;
};

TEST_F(PinTest, NormalisedPlugHolderMovesItsPinAfterItsControls) {
  struct Case {
    float volts;
    float position;
    const char* stored;
  } cases[] = {{5.0f, 0.5f, "5"}, {10.0f, 1.0f, "10"}, {-2.5f, -0.25f, "-2.5"}};
  RecordingControledPin pin;
  variable_float_normalised_plug holder(&pin);
  EXPECT_EQ(holder.GetPlug(), &pin);
  holder.SetValueQuiet(1.0f);  // quiet: the pin is not moved
  EXPECT_TRUE(pin.positions.empty());
  holder.SetValueQuiet(0.0f);
  PinWatcher watcher(&pin);
  ASSERT_TRUE(watcher.Attach(&holder));
  watcher.seen.clear();
  std::string before = pin.GetStoredValueText().str();
  for (const Case& c : cases) {
    pin.positions.clear();
    holder.SetValue(c.volts);
    ASSERT_EQ(pin.positions.size(), 1u) << c.volts;
    EXPECT_FLOAT_EQ(pin.positions[0], c.position);
    EXPECT_EQ(pin.GetStoredValueText(), CString(c.stored));
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.front(), before) << "controls hear of the value before the pin moves";
    watcher.seen.clear();
    before = c.stored;
  }
  pin.positions.clear();
  holder.SetValue(-2.5f);  // the stored value again
  EXPECT_TRUE(pin.positions.empty());
  EXPECT_TRUE(watcher.seen.empty());
}

TEST_F(PinTest, ControledOutputsOfFloatTypesGetAHolderBoundToThemselves) {
  for (int32_t datatype : {5, 6}) {
    tw::kit::PinSpec spec;
    spec.cls = "CPlugControled";
    spec.name = "Level";
    spec.direction = 1;
    spec.datatype = datatype;
    std::unique_ptr<CPlug2> out(ReadPin(spec));
    ASSERT_NE(out, nullptr);
    auto* holder = dynamic_cast<variable_float_normalised_plug*>(out->GetOwnedValueObject());
    ASSERT_NE(holder, nullptr) << datatype;
    EXPECT_EQ(holder->GetPlug(), out.get());
    spec.direction = 0;
    std::unique_ptr<CPlug2> in(ReadPin(spec));
    EXPECT_EQ(dynamic_cast<variable_float_normalised_plug*>(in->GetOwnedValueObject()), nullptr) << "inputs relay";
  }
  // A value written into the pin reaches the holder and settles: the pin
  // and the holder agree and nothing bounces between them.
  tw::kit::PinSpec spec;
  spec.cls = "CPlugControled";
  spec.direction = 1;
  spec.datatype = 5;
  std::unique_ptr<CPlug2> out(ReadPin(spec));
  auto* holder = dynamic_cast<variable_float_normalised_plug*>(out->GetOwnedValueObject());
  ASSERT_NE(holder, nullptr);
  for (const char* text : {"7.3", "0.1", "3"}) {
    out->SetValueFromText(text);
    EXPECT_EQ(out->GetStoredValueText(), CString(text));
    EXPECT_FLOAT_EQ(holder->GetValue(), std::stof(text));
  }
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// A parent that makes wires and an application with a running engine.
class WiringParent : public CUG {
public:
  WiringParent() : CUG(nullptr) {}
  IWire* ConnectPlugs(CPlug2* from, CPlug2* to) override {
    made.push_back(std::make_unique<FakeWire>(from, to));
    return made.back().get();
  }
  std::vector<std::unique_ptr<FakeWire>> made;
};

class RunningApp : public IDocumentServices {
public:
  bool IsEngineRunning() override { return true; }
  void StopEngine() override { log.push_back("stop"); }
  void RestartEngine() override { log.push_back("restart"); }
  void ShowMessage(const CString& text) override { log.push_back(text.str()); }
  std::vector<std::string> log;
};

TEST_F(PinTest, ConnectToStopsTheEngineAroundTheJoin) {
  WiringParent parent;
  RunningApp app;
  parent.SetDocumentServices(&app);
  {
    CUG a(type), b(type);
    a.SetContainer(&parent);
    b.SetContainer(&parent);
    IWire* w = Pin(a, 1)->ConnectTo(Pin(b, 0));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetDestPlug(), Pin(b, 0));
    EXPECT_EQ(Pin(a, 1)->ConnectTo(Pin(b, 0)), nullptr);  // refused: shown, engine untouched
    EXPECT_EQ(app.log, (std::vector<std::string>{"stop", "restart", "This type of plug accepts only one input"}));

    // Copying wires joins the new pin to every far end of the old one.
    CUG c(type);
    c.SetContainer(&parent);
    Pin(c, 1)->CopyWiresFrom(Pin(a, 1));
    EXPECT_TRUE(Pin(c, 1)->IsConnectedTo(Pin(b, 0)));
    for (auto& wire : parent.made) wire->Cut();
    a.SetContainer(nullptr);
    b.SetContainer(nullptr);
    c.SetContainer(nullptr);
  }
  parent.SetDocumentServices(nullptr);
}

TEST(ParameterIterators, HostedTableSkipsEmptySlots) {
  struct P : generic_parameter {
    CString GetUnits() override { return ""; }
    bool HasPatchMemory() override { return false; }
    bool IsRenamable() override { return false; }
    bool IsEditable() override { return false; }
    CString GetValueAsText() override { return ""; }
    void SetValueFromText(const CString&) override {}
    CString GetName() override { return ""; }
    void SetName(const CString&) override {}
    int32_t GetDataType() override { return 6; }
    CString GetEnumList() override { return ""; }
    CString GetDefault() override { return ""; }
    CString GetFileExtension() override { return ""; }
    bool IsFilename() override { return false; }
  } x, y;
  generic_parameter* table[] = {nullptr, nullptr, &x, nullptr, &y};
  it_parameter_vst it(table, 5);
  it.First();
  EXPECT_EQ(it.GetIndex(), 2);
  EXPECT_EQ(it.CurrentItem(), &x);
  it.Next();
  EXPECT_EQ(it.CurrentItem(), &y);
  it.Next();
  EXPECT_TRUE(it.IsDone());
}

}  // namespace
}  // namespace tw::test
