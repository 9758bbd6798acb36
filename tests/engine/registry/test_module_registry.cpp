// Module registry and built-in module table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "platform/win/MessageSink.h"

namespace {

// The tests drive the process-wide module registry and its two built-in tables, looking types up
// by text id, by legacy number and by the "BI" number form. The fixture resets the registry and
// empties the message sink around each test, so tests don't depend on each other and message lists
// can be compared exactly. Tests that need the load-time types call RegisterBuiltInModules
// themselves; those that don't see only what a freshly reset registry resolves. Lookups lead to
// Module_Info objects, whose plugs, flags and factories are then checked.
class RegistryTest : public ::testing::Test {
protected:
  // Echo goes off first, then leftovers from earlier code are drained, so the first Messages()
  // call in a test holds nothing older than the test.
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    ModuleRegistry::ResetForTests();
  }
  void TearDown() override {
    ModuleRegistry::ResetForTests();
    platform::MessageSink::Drain();
  }
  // Reading empties the sink: each call returns only the texts posted since the last drain. A call
  // whose result is ignored therefore serves to discard messages.
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (auto& m : platform::MessageSink::Drain()) out.push_back(m.text);
    return out;
  }
};

// The document factory is a plain function with no state of its own, so it counts here. The
// fixture doesn't zero this; a test that reads it must.
int g_docCalls = 0;
// Returns null, so a caller can't tell success from refusal by the result. The counter is the
// evidence that creation got this far.
CDocOb* CountingDocFactory(Module_Info*) {
  ++g_docCalls;
  return nullptr;
}

// A DSP class listing two plugs.
class ug_two_plugs : public ug_base {
public:
  // The variable addresses are null: these plugs are there to be listed, not to carry signal. The
  // order matters, as a test expects "Out" at index 1.
  void ListPlugs(std::vector<InterfaceObject>& list) override {
    list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_FLOAT, "Freq", "5"));
    list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_AUDIO, "Out"));
  }
};
ug_base* MakeTwoPlugs() { return new ug_two_plugs; }

// Runs without RegisterBuiltInModules, so it shows that the own table resolves straight after a
// reset.
TEST_F(RegistryTest, OwnTableResolvesLegacyIdsAndBiIds) {
  ModuleRegistry& r = ModuleRegistry::Instance();
  int count = 0;
  const tw::BuiltInModuleRow* rows = tw::OwnModuleTable(count);
  ASSERT_EQ(count, 44);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i + 1);
    // Row index and legacy id are tied: row 0 is 1, row 43 is 44. A row inserted in the middle
    // would shift every later number. Legacy id 10 is row 9, and since the lookup for 10 must also
    // give an empty string, that row holds its place without an id.
    EXPECT_EQ(rows[i].legacyId, i + 1);
    EXPECT_EQ(r.GetIdFromLegacyId(i + 1), CString(rows[i].id));
  }
  EXPECT_EQ(r.GetIdFromLegacyId(10), CString());

  // The prefix and ids are case-sensitive, so "bi2" and "Adsr" fail. "BI3x" reads the leading
  // digits, 3, and ignores the rest. "BI10" hits the row without an id, and the eleven-digit
  // number doesn't fit in 32 bits; both must give null rather than some other type.
  struct Case {
    const char* id;
    const char* expected;  // null: not found
  } cases[] = {
      {"ADSR", "ADSR"},           {"BI2", "ADSR"},   {"BI10", nullptr}, {"bi2", nullptr}, {"BI3x", "Container"},
      {"BI99999999999", nullptr}, {"Adsr", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Module_Info* info = r.GetModuleInfo(c.id);
    if (!c.expected) {
      EXPECT_EQ(info, nullptr);
    } else {
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GetId(), CString(c.expected));
    }
  }
  // No load-time rows yet: "BI" alone means legacy 0, which only the
  // load-time "Oscillator" has.
  EXPECT_EQ(r.GetModuleInfo("BI"), nullptr);
  // A failed lookup is silent; none of the misses above may post a message.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(RegistryTest, EveryBuiltInRowRegistersOnceWithItsLegacyId) {
  tw::RegisterBuiltInModules();
  tw::RegisterBuiltInModules();  // a second call changes nothing
  ModuleRegistry& r = ModuleRegistry::Instance();
  // The total fits 43 own rows that have an id plus 100 load-time rows. Registering twice must
  // neither raise it nor post duplicate messages.
  EXPECT_EQ(r.GetTypes().size(), 143u);
  EXPECT_TRUE(Messages().empty());

  int count = 0;
  const tw::BuiltInModuleRow* rows = tw::LoadTimeModuleTable(count);
  ASSERT_EQ(count, 100);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].id);
    Module_Info* info = r.GetModuleInfo(rows[i].id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetLegacyId(), rows[i].descriptor ? -1 : rows[i].legacyId);
    // Negative numbers are shared by several types, so the way back from number to id is checked
    // only from 0 up. What -1 gives is tested by itself below.
    if (rows[i].legacyId >= 0) {
      EXPECT_EQ(r.GetIdFromLegacyId(rows[i].legacyId), CString(rows[i].id));
    }
    // Descriptor types keep their flags; every other row gets 0x1000.
    EXPECT_EQ(info->GetFlags(), rows[i].descriptor ? rows[i].flags : rows[i].flags | 0x1000);
    EXPECT_EQ(info->GetNameId(), rows[i].nameId);
    EXPECT_EQ(info->GetGroupId(), rows[i].groupId);
  }
  EXPECT_EQ(r.GetModuleInfo("BI")->GetId(), CString("Oscillator"));
  EXPECT_EQ(r.GetIdFromLegacyId(0), CString("Oscillator"));
  // The first type in key order without a legacy id.
  EXPECT_EQ(r.GetIdFromLegacyId(-1), CString("Bool Splitter"));
  EXPECT_EQ(r.GetIdFromLegacyId(10), CString());
}

TEST_F(RegistryTest, DescriptorTypesCarryTheirPinRecords) {
  tw::RegisterBuiltInModules();
  ModuleRegistry& r = ModuleRegistry::Instance();
  Module_Info* v2f = r.GetModuleInfo("VoltsToFloat");
  ASSERT_NE(v2f, nullptr);
  EXPECT_EQ(v2f->GetFlags() & 0x1000, 0);
  ASSERT_EQ(v2f->GetPlugCount(), 4);
  // An audio input with 0x200 set is not made a plain input.
  EXPECT_EQ(v2f->GetPlug(0)->flags, 0x200);
  EXPECT_EQ(v2f->GetPlug(1)->defaultText, "4");
  EXPECT_EQ(v2f->GetPlug(2)->metaData, "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40");
  EXPECT_EQ(v2f->GetPlug(3)->direction, 1);

  Module_Info* fout = r.GetModuleInfo("PatchMemFloatOut");
  ASSERT_EQ(fout->GetPlugCount(), 7);
  EXPECT_EQ(fout->GetPlug(1)->flags, 0x10400);
  EXPECT_EQ(fout->GetPlug(2)->name, "P");
  EXPECT_EQ(fout->GetPlug(2)->flags, 0x10100);
  // The descriptor's own pins stand, not a DSP object's.
  EXPECT_FALSE(fout->HasDspFactory());
  // Having pins doesn't mean having a DSP class: this type lists seven plugs and is still pending.
  EXPECT_TRUE(fout->IsDspPending());
}

TEST_F(RegistryTest, DuplicatesAndEmptyIdsAreRefused) {
  ModuleRegistry& r = ModuleRegistry::Instance();
  tw::RegisterBuiltInModules();
  Messages();
  Module_Info* first = r.GetModuleInfo("Float Adder");
  ASSERT_NE(first, nullptr);
  // Kept to show that the duplicate, which brings MakeTwoPlugs, doesn't overwrite the factory of
  // the type already there.
  ModuleDspFactory firstDsp = first->GetDspFactory();

  // A duplicate returns true although it is not taken over; only the message tells of it. The
  // missing id below returns false, so the result alone can't confirm that an object was stored.
  EXPECT_TRUE(r.RegisterModule(new Module_Info("Float Adder", "", 0, 0, nullptr, &MakeTwoPlugs, 0, 7)));
  EXPECT_EQ(Messages(), std::vector<std::string>{"RegisterModule Error. Module found twice. Float Adder"});
  EXPECT_EQ(r.GetModuleInfo("Float Adder"), first);
  EXPECT_EQ(first->GetDspFactory(), firstDsp);

  EXPECT_FALSE(r.RegisterModule(new Module_Info("", "", 0, 0, nullptr, nullptr, 0, 7)));
  EXPECT_EQ(Messages(), std::vector<std::string>{"RegisterModule Error. Module has no id."});
  // Both refused objects were built with 7 as the last argument, yet 7 must still lead to the type
  // that had it before.
  EXPECT_EQ(r.GetIdFromLegacyId(7), CString("List Entry"));
}

// "Float Adder" gives an empty name, so the id is not a fallback for every type that lacks a text.
TEST_F(RegistryTest, NamesComeFromTheStringTableOrTheId) {
  tw::RegisterBuiltInModules();
  ModuleRegistry& r = ModuleRegistry::Instance();
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {
      {"Oscillator", "Oscillator"}, {"ADSR", "ADSR"},           {"VST Input", "VST Input"},
      {"Float Adder", ""},          {"Container", "Container"}, {"Phase Dist Osc", "Phase Dist Osc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(r.GetModuleInfo(c.id)->GetName(), CString(c.name));
  }
}

TEST_F(RegistryTest, UnbuiltClassesAreUnavailableUntilBound) {
  tw::RegisterBuiltInModules();
  ModuleRegistry& r = ModuleRegistry::Instance();
  g_docCalls = 0;
  r.SetPlainDocumentFactory(&CountingDocFactory);

  // The oscillator's DSP class is not built: it resolves but is refused.
  Module_Info* osc = r.GetModuleInfo("Oscillator");
  ASSERT_NE(osc, nullptr);
  EXPECT_FALSE(osc->IsAvailable());
  // The list is empty because it comes from the DSP object, which can't be made yet.
  EXPECT_EQ(osc->GetPlugCount(), 0);
  EXPECT_EQ(osc->CreateDspObject(), nullptr);
  EXPECT_EQ(r.CreateModule("Oscillator"), nullptr);
  // The refusal comes before the document factory is reached, so no half-made module exists.
  EXPECT_EQ(g_docCalls, 0);
  // Exactly one message for all the steps so far: asking for the DSP object directly fails
  // silently, and only CreateModule reports.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Can't load Module. 'Oscillator'"});

  // An unregistered id is refused without a word.
  EXPECT_EQ(r.CreateModule("No Such Module"), nullptr);
  EXPECT_TRUE(Messages().empty());

  // Binding the DSP factory fills the plug list and makes it available.
  EXPECT_TRUE(r.BindFactories("Oscillator", nullptr, &MakeTwoPlugs));
  EXPECT_FALSE(r.BindFactories("No Such Module", nullptr, &MakeTwoPlugs));
  EXPECT_TRUE(osc->IsAvailable());
  ASSERT_EQ(osc->GetPlugCount(), 2);
  EXPECT_EQ(osc->GetPlug(1)->name, "Out");
  std::unique_ptr<ug_base> dsp(osc->CreateDspObject());
  EXPECT_NE(dsp, nullptr);
  // The result is ignored because the counting factory returns null; the count below proves the
  // call.
  r.CreateModule("Oscillator");
  EXPECT_EQ(g_docCalls, 1);

  // A document class of a later area keeps the type unavailable even with
  // its DSP class present.
  Module_Info* fb = r.GetModuleInfo("Feedback Delay");
  EXPECT_TRUE(fb->HasDspFactory());
  EXPECT_TRUE(fb->IsDocumentPending());
  EXPECT_EQ(r.CreateModule("Feedback Delay"), nullptr);

  // Types without DSP objects and with the plain document class are
  // available at once.
  EXPECT_TRUE(r.GetModuleInfo("Line")->IsAvailable());
  EXPECT_TRUE(r.GetModuleInfo("IO Mod")->IsAvailable());
}

TEST_F(RegistryTest, EngineClassesListTheirPlugs) {
  tw::RegisterBuiltInModules();
  ModuleRegistry& r = ModuleRegistry::Instance();
  for (const char* id : {"Float Adder", "VoiceMonitor", "Voice Combiner", "Feedback Delay", "Notesource"}) {
    SCOPED_TRACE(id);
    Module_Info* info = r.GetModuleInfo(id);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsDspPending());
    EXPECT_GT(info->GetPlugCount(), 0);
    // The caller owns the object, hence the unique_ptr.
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    EXPECT_NE(dsp, nullptr);
  }
}

// Extensions match in either case, and an unknown or empty one falls back to the "default" entry
// instead of failing.
TEST_F(RegistryTest, FileTypes) {
  ModuleRegistry& r = ModuleRegistry::Instance();
  r.InitFileTypes();
  EXPECT_EQ(r.FindFileType("WAV").description, CString("Wave Files"));
  EXPECT_EQ(r.FindFileType("Fxp").description, CString("VST Inst"));
  EXPECT_EQ(r.FindFileType("png").description, CString("Image Files"));
  EXPECT_EQ(r.FindFileType("xyz").description, CString("default"));
  EXPECT_EQ(r.FindFileType("").description, CString("default"));
  const CString folder = r.GetDefaultFolder("wav");
  EXPECT_FALSE(folder.IsEmpty());
  // Stops one short of the last entry, so nothing is asserted about that one's folder.
  for (int i = 0; i < ModuleRegistry::kFileTypeCount - 1; ++i) EXPECT_EQ(r.GetFileType(i).defaultFolder, folder);
  EXPECT_TRUE(r.GetFileType(11).extension.IsEmpty());

  // The extension test ignores case, and the stored path keeps the spelling given. The .wav file
  // is dropped without entering the list.
  r.RegisterModuleFile("C:\\mods", "Boolean.TW1");
  r.RegisterModuleFile("C:\\mods", "sound.wav");
  EXPECT_EQ(r.GetFileList(), std::vector<CString>{CString("C:\\mods\\Boolean.TW1")});
}

}  // namespace
