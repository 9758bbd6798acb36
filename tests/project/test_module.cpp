// Module document objects and the document object base.
#include "tests/project/ProjectFixture.h"

#include "engine/graph/ug_base.h"
#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"

namespace tw::test {
namespace {

// Checks a CUG built from the fixture's type: its pins and parameters, then its title, rectangles,
// selection and disabled state. Recorders listen on the module and its container, and their code
// lists are compared whole, so an extra notice fails a test just as a missing one does. Later
// tests cover caption and help page texts, creation by name through CDocOb, and the notices sent
// on destruction. Listeners and DSP objects are passed as plain pointers to locals; where such a
// local would die before the module, the test unhooks it first.
class ModuleTest : public ProjectTest {};

// A parent that records what its children ask of it.
class FakeParent : public CUG {
public:
  FakeParent() : CUG(nullptr) {}
  void SelectAllExcept(bool selected, CDocOb* except) override {
    ++selectCalls;
    (void)selected, (void)except;
  }
  int selectCalls = 0;
};

TEST_F(ModuleTest, PinsAreMadeFromTheTypeByDescription) {
  CUG m(type);
  // An assertion rather than an expectation, because the fixed pin indexes below mean nothing if
  // the count differs from the table.
  ASSERT_EQ(m.GetPlugCount(), static_cast<int>(std::size(kTestPins)));
  EXPECT_EQ(m.GetTitle(), CString("Test Module"));
  struct Case {
    int index;
    const CRuntimeClass* cls;
  } cases[] = {
      {0, RUNTIME_CLASS(CPlug2)},
      {8, RUNTIME_CLASS(CPlugNameable)},
      {10, RUNTIME_CLASS(CPlugFeature4)},
      {12, RUNTIME_CLASS(CPlugIO2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Compares the exact runtime class, so a pin made as a subclass of the expected one fails too.
    EXPECT_EQ(Pin(m, c.index)->GetRuntimeClass(), c.cls);
    EXPECT_EQ(Pin(m, c.index)->GetOwner(), &m);
  }
  EXPECT_EQ(Pin(m, 0)->GetStoredValueText(), CString("1"));  // the default text
  EXPECT_EQ(m.FindPlugByName("LOut"), Pin(m, 7));
  // Pin 1 is a float output as well, so this lookup has to pass over it to reach pin 9.
  EXPECT_EQ(m.FindPlug(1, 6, 1), Pin(m, 9));
  EXPECT_EQ(m.FindLastIoPlug(), Pin(m, 12));
  EXPECT_EQ(m.FindMidiInputPlug(), Pin(m, 4));
  EXPECT_EQ(m.CountAudioPlugs(0), 1);  // the unused spare does not count
  // An index past the end gives null, not an exception, so callers must test the result.
  EXPECT_EQ(m.GetPlug(99), nullptr);
}

TEST_F(ModuleTest, ParametersArePinsThenOwnedParameters) {
  CUG m(type);
  // The iterator comes back as a heap object that the caller must delete.
  std::unique_ptr<GenericIterator<generic_parameter>> it(m.CreateParameterIterator());
  std::vector<std::string> names;
  for (it->First(); !it->IsDone(); it->Next()) names.push_back(it->CurrentItem()->GetName().str());
  // Inputs and parameter pins, renamable outputs, never IO pins or plain
  // outputs; then "Title".
  EXPECT_EQ(names, (std::vector<std::string>{"In", "AIn", "MIn", "LIn", "Spare", "GIn", "LIn3", "Pick", "Title"}));
  EXPECT_NE(m.FindParameter("Title", false), nullptr);
  // With true the same name is not found: the flag narrows the search and leaves out the title,
  // which is no pin.
  EXPECT_EQ(m.FindParameter("Title", true), nullptr);
  // Writing through the parameter changes the module's own title; there is no second copy to keep
  // in step.
  m.FindParameter("Title", false)->SetValueFromText("Renamed");
  EXPECT_EQ(m.GetTitle(), CString("Renamed"));

  it_parameter_cug_plugs pins(m.GetPlugs());
  pins.First();
  while (!pins.IsDone()) pins.Next();
  // Once IsDone() is true, both stepping and reading throw, so a loop has to test IsDone() before
  // either call.
  EXPECT_THROW(pins.Next(), std::invalid_argument);
  EXPECT_THROW(pins.CurrentItem(), std::invalid_argument);
}

TEST_F(ModuleTest, TitleFeatureAndNotifications) {
  FakeParent parent;
  CUG m(type);
  m.SetContainer(&parent);
  NoticeRecorder own, parents;
  m.AddListener(&own);
  parent.AddListener(&parents);
  m.SetTitle("Lead");
  EXPECT_EQ(own.codes, std::vector<int32_t>{NC_TITLE});
  EXPECT_EQ(parents.codes, std::vector<int32_t>{NC_CHILD_CHANGED});
  // The notice carries the address of the changed child, which tells a container's listener which
  // module it was.
  EXPECT_EQ(parents.datas[0], reinterpret_cast<intptr_t>(&m));
  m.SetTitle("Lead");  // unchanged: nothing
  EXPECT_EQ(own.codes.size(), 1u);

  EXPECT_EQ(m.FindFeatureValue("Short Name"), &m.GetTitleHolder());
  // Feature names are matched with regard to case.
  EXPECT_EQ(m.FindFeatureValue("short name"), nullptr);
  feature_info info;
  ASSERT_TRUE(m.GetFeatureInfo(0, info));
  EXPECT_EQ(info.flags, 256);
  EXPECT_FALSE(m.GetFeatureInfo(1, info));

  // Rectangles: only the structure view's, and only when different.
  own.codes.clear();
  m.SetRect(tw::VK_PANEL, {1, 2, 3, 4});
  // Silent because a new module already has this structure rectangle; the next structure call
  // differs and is announced.
  m.SetRect(tw::VK_STRUCTURE, {0, 0, 20, 20});
  EXPECT_TRUE(own.codes.empty());
  m.SetRect(tw::VK_STRUCTURE, {1, 2, 3, 4});
  EXPECT_EQ(own.codes, std::vector<int32_t>{NC_RECT});
  EXPECT_EQ(m.GetRect(tw::VK_STRUCTURE), (tw::Rect{1, 2, 3, 4}));
  // The panel rectangle set above was dropped, not stored: it still reads back as empty.
  EXPECT_EQ(m.GetRect(tw::VK_PANEL), tw::Rect{});

  // Selection: no news for an unchanged flag; exclusive always deselects
  // the siblings.
  own.codes.clear();
  m.SetSelected(true, false);
  m.SetSelected(true, false);
  EXPECT_EQ(own.codes, std::vector<int32_t>{NC_SELECTION});
  // The module is already selected, so its own listener hears nothing more, yet the parent is
  // still asked to deselect the rest.
  m.SetSelected(true, true);
  EXPECT_EQ(parent.selectCalls, 1);
  EXPECT_EQ(own.codes.size(), 1u);
  EXPECT_FALSE(m.IsSelectedForCopy());

  // The disabled flag of a parent disables its children.
  EXPECT_FALSE(m.IsDisabled());
  parent.ToggleDisabled();
  EXPECT_TRUE(m.IsDisabled());

  // The recorders are destroyed before the module, whose destructor notifies its listeners, so
  // they must leave the list here.
  m.RemoveListener(&own);
  parent.RemoveListener(&parents);
  m.SetContainer(nullptr);
}

// The caption is a polyphony mark, the sort order, the voice and the name. Order 12, voice 3 and
// flag 0x4 give "+12v3 Osc"; adding 0x4000 turns the plus into a star. Order -1 shows as "?", and
// voice -1 drops the "v" part with its space, while voice 0 is still printed.
TEST_F(ModuleTest, DebugCaption) {
  struct Case {
    int32_t order, voice;
    uint32_t flags;
    const char* caption;
  } cases[] = {
      {12, 3, 0x4, "+12v3 Osc"}, {12, 3, 0x4 | 0x4000, "*12v3 Osc"},
      {-1, -1, 0, "?Osc"},       {0, -1, 0x4000, "0Osc"},  // the star needs polyphony
      {7, 0, 0, "7v0 Osc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(CUG::DebugCaption("Osc", c.order, c.voice, c.flags), CString(c.caption));
  }
  // The module shows it as a title notification; the title stays.
  CUG m(type);
  m.SetTitle("Osc");
  ug_base dsp;
  dsp.m_sort_order = 4;
  m.SetDspObject(&dsp);
  struct L : Notifiable {
    void OnNotify(Notifier*, int32_t code, intptr_t data) override {
      // For this code the data is the address of the text; copying it at once keeps the check
      // independent of the sender's buffer.
      if (code == NC_TITLE) text = reinterpret_cast<const char*>(data);
    }
    std::string text;
  } l;
  m.AddListener(&l);
  m.UpdateDebugCaption();
  EXPECT_EQ(l.text, "4Osc");
  EXPECT_EQ(m.GetTitle(), CString("Osc"));
  m.RemoveListener(&l);
  // The DSP object is destroyed before the module, which must not keep its address until then.
  m.SetDspObject(nullptr);
}

TEST_F(ModuleTest, HelpPageAndCaption) {
  EXPECT_EQ(CDocOb::HelpPageFor("Midi to CV"), CString("mdl_Midi_to_CV.htm"));
  // The space and ">" become underscores, while the brackets and the hyphen stay.
  EXPECT_EQ(CDocOb::HelpPageFor("Switch (1->Many)"), CString("mdl_Switch_(1-_Many).htm"));
  CUG m(type);
  EXPECT_EQ(m.PropertiesCaption(), CString("Test Module"));
  m.SetTitle("Bass");
  // The title is added in quotes only once it differs from the type's name.
  EXPECT_EQ(m.PropertiesCaption(), CString("Test Module 'Bass'"));
}

TEST_F(ModuleTest, RegistryMakesPlainModulesAndRefusesUnbuiltOnes) {
  std::unique_ptr<CDocOb> line(CDocOb::CreateModule("Line"));
  ASSERT_NE(line, nullptr);
  EXPECT_NE(dynamic_cast<CUG*>(line.get()), nullptr);
  EXPECT_EQ(line->GetModuleType()->GetId(), CString("Line"));
  EXPECT_EQ(line->GetTypeFlags(), 0x1108);
  // A type that cannot be built yields null and no exception, so callers must check.
  EXPECT_EQ(CDocOb::CreateModule("Oscillator"), nullptr);
  EXPECT_EQ(CDocOb::CreateModule("Container"), nullptr);
}

TEST_F(ModuleTest, DestructionTellsListenersUntilTheyLeave) {
  NoticeRecorder r;
  auto* m = new CUG(type);
  m->AddListener(&r);
  // The same listener may be registered twice and then hears each notice once per registration.
  m->AddListener(&r);
  delete m;
  EXPECT_EQ(r.codes, (std::vector<int32_t>{NC_GOING_AWAY, NC_GOING_AWAY}));
}

}  // namespace
}  // namespace tw::test
