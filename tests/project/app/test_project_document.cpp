// Whole projects read into document objects: containers with modules,
// wires and patch memory, version-gated fields, and damaged streams.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "engine/registry/ModuleRegistry.h"
#include "project/FileVersion.h"
#include "platform/win/MessageSink.h"
#include "platform/win/ResourceTable.h"
#include "project/CPlug2.h"
#include "project/app/ProjectScramble.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CPlugin.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;

namespace {

struct EmbeddedSpec {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The top level of a stream, each field gated as the reader gates it.
void WriteHeader(ProjectStreamWriter& w, const std::string& id = "ab", const std::vector<EmbeddedSpec>& embedded = {}) {
  const int32_t v = w.Version();
  w.I32(v);
  if (v > 82) {
    w.Count(static_cast<uint32_t>(embedded.size()));
    for (const EmbeddedSpec& f : embedded) {
      w.NewObject("imbedded_file", 1);
      w.Text(f.name);
      w.I32(static_cast<int32_t>(f.bytes.size()));
      for (uint8_t b : f.bytes) w.U8(b);
    }
  }
  if (v > 15 && v < 49) w.Text("");
  if (v > 20 && v < 48)
    for (int i = 0; i < 45; ++i) w.I32(0);
  w.Text("");
  if (v > 8) w.I32(0);
  if (v > 19 && v < 94960) w.I32(0);
  if (v > 44) w.I32(0);
  if (v > 55) {
    w.Text(id);
    if (v > 61) w.Text("");
    if (v > 57) {
      w.I32(0);
      w.Text("");
    }
    if (v > 63) w.I32(1);
    if (v > 56) {
      w.I32(400);
      w.I32(300);
    }
    if (v > 68) {
      w.I32(1);
      w.I32(128);
      if (v > 70) w.Text("");
      if (v > 85) w.Text("");
      if (v < 94400) w.Text("");
      w.Text("");
    }
    w.I32(0);  // skins
  }
  if (v > 95272) w.U8(0);
}

// A module of the fixture's "Test Module" type with pins In (0) and
// Out (1); returns the object indexes of the two pins. A damaged module
// holds a null object between its pins.
std::pair<uint32_t, uint32_t> WriteTestModule(ProjectStreamWriter& w, const std::string& title, bool nullPin = false) {
  w.NewObject("CUG", 1);
  w.Text("Test Module");
  w.Count(nullPin ? 3 : 2);
  PinSpec in, out;
  in.index = 0;
  in.value = "1";
  out.index = 1;
  const uint32_t a = w.WritePin(in);
  if (nullPin) w.Null();
  const uint32_t b = w.WritePin(out);
  w.Text(title);
  w.I16(0);
  for (int32_t r : {0, 0, 20, 20}) w.I32(r);
  return {a, b};
}

struct PatchSpec {
  int32_t current = 0;
  std::vector<std::pair<int32_t, std::string>> names;
  bool floatParameter = false;
  int32_t valueCount = 128;
  int32_t parameterClass = 6;
};

void WritePatchManager(ProjectStreamWriter& w, const PatchSpec& p, uint32_t plugRef) {
  w.NewObject("CPatchManager", 1);
  w.I32(p.current);
  w.I32(static_cast<int32_t>(p.names.size()));
  for (auto& [i, n] : p.names) {
    w.I32(i);
    w.Text(n);
  }
  if (w.Version() >= 95311) {
    if (w.Version() < 95321) w.I32(p.floatParameter ? 1 : 0);
    if (p.floatParameter) {
      w.I32(p.parameterClass);
      w.I32(3);  // id
      w.Ref(plugRef);
      w.Text("Cutoff");
      w.U8(0);
      w.I32(-1);
      w.U8(0);
      w.I32(6);
      w.I32(p.valueCount);
      for (int32_t i = 0; i < p.valueCount; ++i) w.U32(0x3F800000u + static_cast<uint32_t>(i));  // floats near 1
    }
    if (w.Version() >= 95321) w.I32(-1);
  }
}

// The container fields after the module part.
void WriteContainerTail(ProjectStreamWriter& w, const std::vector<std::string>& oldNames = {}) {
  const int32_t v = w.Version();
  if (v > 94950)
    for (int i = 0; i < 4; ++i) w.I32(0);
  for (int32_t r : {30, 30, 530, 330, 0, 0, 500, 400}) w.I32(r);
  if (v > 27)
    for (int i = 0; i < 4; ++i) w.I32(0);
  if (v > 8) w.I32(0x100);
  if (v > 47) w.Text("default");
  if (v > 49 && v < 95270) {
    w.Count(static_cast<uint32_t>(oldNames.size()));
    for (const auto& n : oldNames) w.Text(n);
    w.I32(1);  // current program
  }
  if (v > 94950) w.U8(1);
}

void BeginContainer(ProjectStreamWriter& w, const std::string& title) {
  w.NewObject("CContainer", 1);
  w.Text("Container");
  w.Count(0);  // no pins
  w.Text(title);
  w.I16(0);
  for (int32_t r : {0, 0, 20, 20}) w.I32(r);
}

// A project: root "Main" holding container "Synth" with two modules A and
// B, a wire A.Out -> B.In, a wire with a missing pin, and patch memory.
std::vector<uint8_t> SynthProject(int32_t version, const PatchSpec& patches, bool brokenWire = true,
                                  bool nullPin = false) {
  ProjectStreamWriter w(version);
  WriteHeader(w);
  BeginContainer(w, "Main");
  if (version > 95269) w.Null();  // the root brings no patch memory
  if (version < 95321) w.I32(1);
  {
    BeginContainer(w, "Synth");
    // The patch memory refers to a pin written later: write the modules
    // first in a sub-stream is not possible, so the parameter's pin is a
    // null reference unless the patch memory has none.
    const bool pmHere = version > 95269;
    uint32_t pmAt = 0;
    if (pmHere) pmAt = w.NextIndex();
    (void)pmAt;
    if (pmHere) WritePatchManager(w, patches, 0);
    if (version < 95321) w.I32(brokenWire ? 4 : 3);
    auto [aIn, aOut] = WriteTestModule(w, "A");
    auto [bIn, bOut] = WriteTestModule(w, "B", nullPin);
    (void)aIn;
    (void)bOut;
    w.NewObject("CLine2", 1);
    w.Text("Line");
    w.Ref(aOut);
    w.Ref(bIn);
    if (brokenWire) {
      w.NewObject("CLine2", 1);
      w.Text("Line");
      w.Ref(aOut);
      w.Null();
    }
    if (version >= 95321) w.Null();
    WriteContainerTail(w, {"Lead", "Pad"});
  }
  if (version >= 95321) w.Null();
  WriteContainerTail(w);
  return w.Bytes();
}

class ProjectDocumentTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
  }
  void TearDown() override {
    docPtr.reset();  // the document goes while its module types still exist
    ProjectTest::TearDown();
  }
  bool Load(const std::vector<uint8_t>& bytes) { return doc.LoadProjectBytes(bytes.data(), bytes.size()); }
  tw::test::RecordingApp app;
  std::unique_ptr<CTonewrightDocVST> docPtr = std::make_unique<CTonewrightDocVST>(&app);
  CTonewrightDocVST& doc = *docPtr;
};

}  // namespace

TEST_F(ProjectDocumentTest, AContainerWithModulesWiresAndPatchMemoryLoads) {
  PatchSpec p;
  p.current = 2;
  p.names = {{0, "Lead"}, {2, "Bass"}, {400, "out of range"}};
  ASSERT_TRUE(Load(SynthProject(95710, p)));
  EXPECT_EQ(doc.GetUniqueId(), 0x61622020);
  CContainer* root = doc.GetRoot();
  ASSERT_NE(root, nullptr);
  CContainer* top = doc.GetTopModule();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetTitle(), "Synth");
  EXPECT_EQ(top->GetParent(), root);
  EXPECT_EQ(top->GetDocument(), &doc);

  // Modules come before wires; the wire with a missing pin was dropped.
  const auto& children = top->GetChildren();
  ASSERT_EQ(children.size(), 3u);
  auto* wire = dynamic_cast<CLine2*>(children[2]);
  ASSERT_NE(wire, nullptr);
  auto* a = dynamic_cast<CUG*>(children[1]);
  auto* b = dynamic_cast<CUG*>(children[0]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetTitle(), "A");
  EXPECT_EQ(wire->GetSourcePlug(), Pin(*a, 1));
  EXPECT_EQ(wire->GetDestPlug(), Pin(*b, 0));
  EXPECT_TRUE(Pin(*a, 1)->GetLines().empty()) << "pins list only wires their own records name";

  // Patch memory: the root made its own, the top module's came from the
  // stream.
  ASSERT_NE(root->GetOwnPatchManager(), nullptr);
  CPatchManager* pm = top->GetOwnPatchManager();
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->GetCurrentPatch(), 2);
  EXPECT_EQ(pm->GetPatchName(-1), "Bass");
  EXPECT_EQ(pm->GetPatchName(1), "Patch   2");
  EXPECT_EQ(pm->GetPatchName(127), "Patch 128");
  EXPECT_EQ(a->GetPatchManager(), pm);
}

TEST_F(ProjectDocumentTest, ContainerFieldsFollowTheFileVersion) {
  // 95321 on: patch memory object and a null-ended child list; 95270 to
  // 95320: patch memory object and a count; 95269: a count and the old
  // program names; 79 (the oldest with type names): old names too.
  for (int32_t v : {95710, 95321, 95300, 95269, 79}) {
    SCOPED_TRACE(v);
    ASSERT_TRUE(Load(SynthProject(v, PatchSpec{}, false)));
    CContainer* top = doc.GetTopModule();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetChildren().size(), 3u);
    CPatchManager* pm = top->GetOwnPatchManager();
    if (v < 95270) {
      ASSERT_NE(pm, nullptr);
      EXPECT_EQ(pm->GetPatchName(0), "Lead");
      EXPECT_EQ(pm->GetCurrentPatch(), 1);
      EXPECT_EQ(top->GetViewFlags(), 0x100);
    } else {
      ASSERT_NE(pm, nullptr);
      EXPECT_EQ(pm->GetPatchName(0), "Patch   1");
    }
    EXPECT_EQ(top->HidesSparePlugs(), v > 94950);
  }
}

TEST_F(ProjectDocumentTest, PatchParametersAreReadThroughThePersistenceRegistry) {
  PatchSpec p;
  p.floatParameter = true;
  p.valueCount = 130;  // two more than the memory holds: read and dropped
  ASSERT_TRUE(Load(SynthProject(95710, p)));
  CPatchManager* pm = doc.GetTopModule()->GetOwnPatchManager();
  ASSERT_EQ(pm->GetParameters().size(), 1u);
  auto* f = dynamic_cast<PatchParameter<float>*>(pm->GetParameters().at(3).get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_name.GetValue(), "Cutoff");
  EXPECT_EQ(f->Values().size(), 128u);

  p.parameterClass = 9;  // no such class: the rest cannot be read
  EXPECT_FALSE(Load(SynthProject(95710, p)));
  EXPECT_EQ(doc.GetRoot(), nullptr);
}

TEST_F(ProjectDocumentTest, PatchIndexesOutsideTheMemoryAreIgnored) {
  CPatchManager pm;
  auto* f = new PatchParameter<float>;
  f->Values()[0] = 1.0f;
  f->Values()[5] = 5.0f;
  pm.AddParameter(f);
  pm.SetCurrentPatch(5);
  for (int32_t bad : {-1, 128, 100000}) {
    pm.SetCurrentPatch(bad);
    EXPECT_EQ(pm.GetCurrentPatch(), 5);
  }
  pm.CopyPatch(120, 500);  // copies into 120..127 only
  EXPECT_EQ(f->Values()[127], 5.0f);
  pm.CopyPatch(-7, 0);
  EXPECT_EQ(f->Values()[0], 5.0f);
  f->m_ignoreProgramChange.SetValue(true);
  EXPECT_EQ(f->SlotInUse(), 0);

  // New parameters take the smallest free id.
  auto* g = new PatchParameter<short>;
  auto* h = new PatchParameter<short>;
  pm.AddParameter(g);
  pm.AddParameter(h);
  EXPECT_EQ(g->m_id, 1);
  EXPECT_EQ(h->m_id, 2);
}

TEST_F(ProjectDocumentTest, NewerAndDamagedProjectsFailCleanly) {
  ProjectStreamWriter newer(95711);
  newer.I32(95711);
  EXPECT_FALSE(Load(newer.Bytes()));
  EXPECT_EQ(doc.GetFileVersion(), 95710);

  // Every cut of a good project fails without a crash or a leak.
  const std::vector<uint8_t> good = SynthProject(95710, PatchSpec{});
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(Load(cut)) << "cut at " << n;
  }
  EXPECT_TRUE(Load(good));
}

TEST_F(ProjectDocumentTest, ANullPinObjectIsAnArchiveError) {
  platform::MessageSink::Drain();
  EXPECT_FALSE(Load(SynthProject(95710, PatchSpec{}, true, true)));
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Project could not be read"), std::string::npos) << shown[0].text;
  EXPECT_TRUE(Load(SynthProject(95710, PatchSpec{})));
}

// Every byte of a small project flipped or zeroed in turn: the load either
// succeeds or ends in an archive error, never a crash, another exception
// or a leak (checked under the sanitizers).
TEST_F(ProjectDocumentTest, EverySingleByteDamageLoadsOrFailsCleanly) {
  const std::vector<uint8_t> good = SynthProject(95710, PatchSpec{});
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x00}}) {
      std::vector<uint8_t> bad = good;
      bad[i] = mask ? static_cast<uint8_t>(bad[i] ^ mask) : 0;
      if (bad == good) continue;
      EXPECT_NO_THROW(Load(bad)) << "byte " << i << (mask ? " flipped" : " zeroed");
      platform::MessageSink::Drain();
    }
  }
  EXPECT_TRUE(Load(good));
}

// Modules A and B with the wire A.Out -> B.In written where the stream
// meets it first: inside A's Out pin, with B's In pin inside the wire.
std::vector<uint8_t> InlineWireProject() {
  ProjectStreamWriter w(95710);
  WriteHeader(w);
  BeginContainer(w, "Main");
  w.Null();  // no patch memory
  auto moduleHead = [&w]() {
    w.NewObject("CUG", 1);
    w.Text("Test Module");
    w.Count(2);
  };
  auto moduleTail = [&w](const std::string& title) {
    w.Text(title);
    w.I16(0);
    for (int32_t r : {0, 0, 20, 20}) w.I32(r);
  };
  moduleHead();
  PinSpec in;
  w.WritePin(in);
  const uint32_t out = w.NewObject("CPlug2", 2);
  w.I16(1);
  w.Text("");
  w.Count(1);
  const uint32_t wire = w.NewObject("CLine2", 1);
  w.Text("Line");
  w.Ref(out);
  const uint32_t bIn = w.NewObject("CPlugNameable", 1);
  w.I16(0);
  w.Text("1");
  w.Count(1);
  w.Ref(wire);
  w.Text("In");
  moduleTail("A");
  moduleHead();
  w.Ref(bIn);
  PinSpec bOut;
  bOut.index = 1;
  w.WritePin(bOut);
  moduleTail("B");
  w.Ref(wire);
  w.Null();  // end of the children
  WriteContainerTail(w);
  return w.Bytes();
}

// A load that fails inside a pin read through a wire (the pin already
// lists the wire that is still being read) deletes each object once.
TEST_F(ProjectDocumentTest, AWireMetInsideAPinFailsCleanlyWhenCut) {
  const std::vector<uint8_t> good = InlineWireProject();
  ASSERT_TRUE(Load(good));
  auto& children = doc.GetRoot()->GetChildren();
  ASSERT_EQ(children.size(), 3u);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(Load(cut)) << "cut at " << n;
    platform::MessageSink::Drain();
  }
}

// An add-on module as a project stores it: the module part, then the
// module id (and, for an SDK 2 module, the panel rectangle).
void WriteAddOnModule(ProjectStreamWriter& w, const std::string& cls, const std::string& id, const std::string& title) {
  tw::kit::ModuleSpec m;
  m.cls = cls;
  m.typeId = id;
  m.title = title;
  m.panelRect[2] = 60;
  m.panelRect[3] = 30;
  w.WriteModule(m);
}

// A project that embeds an add-on library and holds one module of the
// library's type: the library is written out and registered before the
// module is read, so the module finds its type.
TEST_F(ProjectDocumentTest, AnEmbeddedAddOnLibraryRegistersItsModuleTypeOnLoad) {
  std::ifstream in(std::string(TW_BINARY_DIR) + "/plugins/PV_Sleeper.twp", std::ios::binary);
  ASSERT_TRUE(in) << "PV_Sleeper.twp is built with the tree";
  std::vector<uint8_t> library((std::istreambuf_iterator<char>(in)), {});
  tw::test::TempDir folder;
  app.SetEmbeddedFolder(folder.path);
  ASSERT_EQ(ModuleRegistry::Instance().GetModuleInfo("PV_Sleeper"), nullptr);

  ProjectStreamWriter w(95710);
  WriteHeader(w, "ab", {{"C:\\modules\\PV_Sleeper.twp", library}});
  BeginContainer(w, "Main");
  w.Null();  // no patch memory
  WriteAddOnModule(w, "CPlugin2", "PV_Sleeper", "Sleepy");
  w.Null();  // end of the children
  WriteContainerTail(w);
  ASSERT_TRUE(Load(w.Bytes())) << (platform::MessageSink::PendingCount() ? platform::MessageSink::Drain()[0].text : "");
  EXPECT_EQ(platform::MessageSink::PendingCount(), 0u);

  EXPECT_EQ(folder.Read("PV_Sleeper.twp"), library);
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("PV_Sleeper");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->IsAvailable()) << "add-on types take a document class at start-up";
  ASSERT_EQ(doc.GetRoot()->GetChildren().size(), 1u);
  auto* module = dynamic_cast<CPlugin2*>(doc.GetRoot()->GetChildren()[0]);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetModuleType(), type);
  EXPECT_EQ(module->GetModuleId(), "PV_Sleeper");
  EXPECT_TRUE(module->IsLoaded());
  EXPECT_FALSE(module->IsDisabled());
  EXPECT_EQ(module->GetTitle(), "Sleepy");
  EXPECT_EQ(module->GetRect(tw::VK_PANEL), (tw::Rect{0, 0, 60, 30}));
  feature_info info;
  ASSERT_TRUE(module->GetFeatureInfo(0, info));
  EXPECT_EQ(info.name, "Reload DLL");
  EXPECT_FALSE(module->GetFeatureInfo(1, info));
  // A new module of the type is made as the type's document class.
  std::unique_ptr<CDocOb> made(type->CreateDocumentObject());
  EXPECT_NE(dynamic_cast<CPlugin2*>(made.get()), nullptr);
}

// A module whose add-on type is not installed loads on the placeholder
// type, disabled and without a DSP object, after one message naming its id.
TEST_F(ProjectDocumentTest, AnAddOnModuleWithoutItsLibraryStandsOnThePlaceholder) {
  ProjectStreamWriter w(95710);
  WriteHeader(w, "ab");
  BeginContainer(w, "Main");
  w.Null();  // no patch memory
  WriteAddOnModule(w, "CPlugin", "tw no such module", "Gone");
  w.Null();
  WriteContainerTail(w);
  platform::MessageSink::Drain();
  ASSERT_TRUE(Load(w.Bytes()));
  auto messages = platform::MessageSink::Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Can't load Module. 'tw no such module'");
  auto* module = dynamic_cast<CPlugin*>(doc.GetRoot()->GetChildren()[0]);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetModuleId(), "tw no such module");
  ASSERT_NE(module->GetModuleType(), nullptr);
  EXPECT_EQ(module->GetModuleType()->GetUniqueId(), "Plugin");
  EXPECT_FALSE(module->IsLoaded());
  EXPECT_TRUE(module->IsDisabled());
  EXPECT_EQ(module->CreateDspObject(), nullptr);
  EXPECT_TRUE(platform::MessageSink::Drain().empty()) << "the message is shown once";
}

TEST_F(ProjectDocumentTest, ThePluginReadsItsScrambledResource) {
  std::vector<uint8_t> bytes = SynthProject(95710, PatchSpec{});
  tw::ScrambleProject(bytes.data(), bytes.size());
  platform::ResourceTableWriter w;
  ASSERT_TRUE(w.Add(platform::ResourceType::Named("TW1"), 165, bytes));
  platform::ResourceTable table;
  std::string error;
  ASSERT_TRUE(table.Parse(w.Encode(), error));
  ASSERT_TRUE(doc.LoadProject("/nowhere/plugin.so", table));
  EXPECT_EQ(doc.GetTopModule()->GetTitle(), "Synth");

  platform::ResourceTable none;
  EXPECT_FALSE(doc.LoadProject("/nowhere/plugin.so", none));
}

TEST_F(ProjectDocumentTest, HostilePatchMemoryRecordsAreRefusedBeforeAllocating) {
  auto read = [](const ProjectStreamWriter& w) {
    std::vector<uint8_t> bytes = w.Bytes();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    tw::ScopedArchiveVersion version(w.Version());
    std::unique_ptr<CObject> obj(ar.ReadObject(RUNTIME_CLASS(CPatchManager)));
  };
  struct Case {
    const char* what;
    int32_t version;
    int32_t named;
    int32_t parameterCount;  // 95311..95320 only
    int32_t valueCount;
    int32_t parameterClass;
  } cases[] = {
      {"negative name count", 95710, -1, 0, 0, 6},
      {"name count past the end", 95710, 0x7FFFFFFF, 0, 0, 6},
      {"parameter count past the end", 95315, 0, 0x7FFFFFFF, 0, 6},
      {"negative value count", 95710, 0, 0, -5, 6},
      {"value count past the end", 95710, 0, 0, 0x7FFFFFF0, 6},
      {"unknown parameter class", 95710, 0, 0, 1, 9},
  };
  for (const Case& c : cases) {
    ProjectStreamWriter w(c.version);
    w.NewObject("CPatchManager", 1);
    w.I32(0);
    w.I32(c.named);
    if (c.version < 95321) {
      w.I32(c.parameterCount);
    } else {
      w.I32(c.parameterClass);
      w.I32(0);  // id
      w.Null();  // pin
      w.Text("");
      w.U8(0);
      w.I32(-1);
      w.U8(0);
      w.I32(6);
      w.I32(c.valueCount);
      w.U32(0);
      w.I32(-1);
    }
    EXPECT_THROW(read(w), CArchiveException) << c.what;
  }
}
