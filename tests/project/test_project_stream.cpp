// Reading modules and pins from project streams: fields gated by the file
// version, IO partners met before their owner, and hostile streams.
#include "tests/project/ProjectFixture.h"

#include <functional>

#include "engine/graph/ug_base.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "tests/kit/ProjectStreamWriter.h"

namespace tw::test {
namespace {

using kit::ModuleSpec;
using kit::PinSpec;
using kit::ProjectStreamWriter;

class ug_legacy_plugs : public ug_base {
public:
  void ListPlugs(std::vector<InterfaceObject>& list) override {
    list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_FLOAT, "In", "0"));
  }
};
ug_base* MakeLegacyPlugs() { return new ug_legacy_plugs; }

class StreamTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ModuleRegistry::Instance().RegisterModule(
        new Module_Info("Legacy Test", "", 0, 0, nullptr, &MakeLegacyPlugs, 0x100, 500));
  }

  // Reads n modules in one load scope (or none); the cause of an archive
  // error, or 0.
  int Read(const std::vector<uint8_t>& bytes, int32_t version, int n, std::vector<std::unique_ptr<CUG>>& out,
           bool scoped = true, int* orphans = nullptr) {
    std::vector<uint8_t> copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    ScopedArchiveVersion v(version);
    try {
      std::unique_ptr<ProjectLoadScope> scope(scoped ? new ProjectLoadScope(ar) : nullptr);
      for (int i = 0; i < n; ++i) {
        out.emplace_back(static_cast<CUG*>(ReadOwnedObject(ar, RUNTIME_CLASS(CUG))));
      }
      if (orphans && scope) *orphans = scope->CountOrphans();
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return 0;
  }
  int ReadOne(const std::vector<uint8_t>& bytes, int32_t version, std::unique_ptr<CUG>* keep = nullptr) {
    std::vector<std::unique_ptr<CUG>> out;
    const int cause = Read(bytes, version, 1, out);
    if (keep && !out.empty()) *keep = std::move(out[0]);
    return cause;
  }
};

TEST_F(StreamTest, ModuleRoundTripsThroughTheWriter) {
  ProjectStreamWriter w(kCurrentFileVersion);
  ModuleSpec m;
  m.typeId = "Test Module";
  m.title = "Filter";
  m.disabled = 1;
  m.rect[0] = 5, m.rect[1] = 6, m.rect[2] = 70, m.rect[3] = 80;
  PinSpec a;  // listed out of order: the module sorts by pin index
  a.index = 9;
  a.value = "2.5";
  PinSpec b;
  b.cls = "CPlugNameable";
  b.index = 8;
  b.name = "Voice";
  m.pins = {a, b};
  w.WriteModule(m);

  std::unique_ptr<CUG> mod;
  ASSERT_EQ(ReadOne(w.Bytes(), w.Version(), &mod), 0);
  EXPECT_EQ(mod->GetModuleType(), type);
  EXPECT_EQ(mod->GetTitle(), CString("Filter"));
  EXPECT_TRUE(mod->GetDisabledFlag());
  EXPECT_EQ(mod->GetRect(tw::VK_STRUCTURE), (tw::Rect{5, 6, 70, 80}));
  ASSERT_EQ(mod->GetPlugCount(), 2);
  EXPECT_EQ(mod->GetPlug(0)->GetName(), CString("Voice"));
  EXPECT_EQ(mod->GetPlug(1)->GetStoredValueText(), CString("2.5"));
  EXPECT_EQ(mod->GetPlug(1)->GetOwner(), mod.get());
  mod->Init(true);
}

TEST_F(StreamTest, ModuleTypeAndRectangleFollowTheFileVersion) {
  Module_Info* legacy = ModuleRegistry::Instance().GetModuleInfo("Legacy Test");
  struct Case {
    int32_t version;
    const char* typeId;
    int32_t legacyId;
    Module_Info* expected;
    bool rect;
  } cases[] = {
      {7, "", 500, legacy, false},   // legacy id after the title
      {8, "", 500, nullptr, false},  // 8..36: the owner supplies the type
      {36, "", 500, nullptr, false},
      {37, "", 500, legacy, true},
      {58, "", 500, legacy, true},  // with the old parent reference
      {78, "", -1, nullptr, true},  // a negative id leaves the type
      {79, "Legacy Test", 0, legacy, true},
      {kCurrentFileVersion, "BI500", 0, legacy, true},
      {kCurrentFileVersion, "No Such Type", 0, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ProjectStreamWriter w(c.version);
    ModuleSpec m;
    m.typeId = c.typeId;
    m.legacyId = c.legacyId;
    m.title = "T";
    m.rect[0] = 1, m.rect[1] = 1, m.rect[2] = 9, m.rect[3] = 9;
    m.pins.resize(1);
    w.WriteModule(m);
    std::unique_ptr<CUG> mod;
    ASSERT_EQ(ReadOne(w.Bytes(), c.version, &mod), 0);
    EXPECT_EQ(mod->GetModuleType(), c.expected);
    EXPECT_EQ(mod->GetRect(tw::VK_STRUCTURE), c.rect ? (tw::Rect{1, 1, 9, 9}) : (tw::Rect{0, 0, 20, 20}));
    EXPECT_EQ(mod->GetTitle(), CString("T"));
  }
}

TEST_F(StreamTest, PinFieldsFollowTheFileVersion) {
  struct Case {
    int32_t version;
    PinSpec pin;
    std::function<void(CPlug2*)> check;
  };
  PinSpec io;
  io.cls = "CPlugIO2";
  io.index = 12;
  io.name = "Gate";
  io.ioDirection = 1;
  io.ioDatatype = 4;
  PinSpec feature;
  feature.cls = "CPlugFeature";
  feature.index = -1;
  feature.flags = 0x800;
  feature.name = "Look";
  feature.datatype = 0;
  PinSpec relay = feature;
  relay.cls = "CPlugFeature3";
  relay.datatype = 6;
  relay.relay = 1;
  PinSpec holder = relay;
  holder.relay = 0;
  holder.datatype = 0;
  holder.list = "On,Off";
  PinSpec controled;
  controled.cls = "CPlugControled";
  controled.index = 0;
  controled.direction = 1;
  controled.datatype = 1;
  controled.extension = "wav";
  PinSpec gui;
  gui.cls = "CPlugGui";
  gui.index = -1;

  const Case cases[] = {
      {94961, io,
       [](CPlug2* p) {
         EXPECT_EQ(p->GetDataType(), -1);
         EXPECT_EQ(p->GetDirection(), 1);
       }},
      {94962, io,
       [](CPlug2* p) {
         EXPECT_EQ(p->GetDataType(), 4);
         EXPECT_EQ(p->GetName(), CString("Gate"));
       }},
      {95161, feature, [](CPlug2* p) { EXPECT_EQ(p->GetFlags(), 0x400); }},
      {95162, feature,
       [](CPlug2* p) {
         EXPECT_EQ(p->GetFlags(), 0xC00);
         EXPECT_EQ(p->GetName(), CString("Look"));
       }},
      {95162, relay,
       [](CPlug2* p) {
         using FloatRelay = control_relay<float, MetaData_float>;
         EXPECT_NE(dynamic_cast<FloatRelay*>(p->GetOwnedValueObject()), nullptr);
       }},
      {95162, holder,
       [](CPlug2* p) {
         auto* e = dynamic_cast<var_enum*>(p->GetOwnedValueObject());
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->GetEnumList(), CString("On,Off"));
       }},
      {95162, controled,
       [](CPlug2* p) {
         EXPECT_TRUE(p->IsFilename());
         EXPECT_EQ(p->GetFlags() & 0x30, 0x30);
         EXPECT_NE(dynamic_cast<var_text*>(p->GetOwnedValueObject()), nullptr);
       }},
      {95162, gui, [](CPlug2* p) { EXPECT_TRUE(p->IsGuiPlug()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin.cls + " " + std::to_string(c.version));
    ProjectStreamWriter w(c.version);
    ModuleSpec m;
    m.typeId = "Test Module";
    m.pins = {c.pin};
    w.WriteModule(m);
    std::unique_ptr<CUG> mod;
    ASSERT_EQ(ReadOne(w.Bytes(), c.version, &mod), 0);
    ASSERT_EQ(mod->GetPlugCount(), 1);
    c.check(mod->GetPlug(0));
  }
}

// Module 1 holds IO pin A whose partner B is written in full inside A;
// module 2 then owns B through a back-reference. Indexes: CUG class 1,
// module 1 object 2, CPlugIO2 class 3, A 4, B 5.
std::vector<uint8_t> PartnerFirstStream(bool withOwner, uint32_t partnerOfB = 4) {
  ProjectStreamWriter w(kCurrentFileVersion);
  auto b = std::make_shared<PinSpec>();
  b->cls = "CPlugIO2";
  b->index = 12;
  b->ioDirection = 0;
  b->partnerRef = partnerOfB;
  PinSpec a;
  a.cls = "CPlugIO2";
  a.index = 12;
  a.ioDirection = 1;
  a.partnerNew = b;
  ModuleSpec m1;
  m1.typeId = "Test Module";
  m1.pins = {a};
  w.WriteModule(m1);
  if (withOwner) {
    w.NewObject("CUG", 1);
    w.Text("Test Module");
    w.Count(1);
    w.Ref(5);
    w.Text("");
    w.I16(0);
    for (int i = 0; i < 4; ++i) w.I32(0);
  }
  return w.Bytes();
}

TEST_F(StreamTest, PartnerMetBeforeItsOwnerIsLinkedAndOwnedOnce) {
  std::vector<std::unique_ptr<CUG>> mods;
  int orphans = -1;
  ASSERT_EQ(Read(PartnerFirstStream(true), kCurrentFileVersion, 2, mods, true, &orphans), 0);
  EXPECT_EQ(orphans, 0);
  CPlug2* a = mods[0]->GetPlug(0);
  CPlug2* b = mods[1]->GetPlug(0);
  EXPECT_EQ(a->GetPartner(), b);
  EXPECT_EQ(b->GetPartner(), a);
  EXPECT_EQ(b->GetOwner(), mods[1].get());

  // Nobody owns the partner: it is dropped at the end of the load and the
  // pin that named it forgets it.
  mods.clear();
  ASSERT_EQ(Read(PartnerFirstStream(false), kCurrentFileVersion, 1, mods, true, &orphans), 0);
  EXPECT_EQ(orphans, 1);
  EXPECT_EQ(mods[0]->GetPlug(0)->GetPartner(), nullptr);

  // Without a load scope a link may not bring a new object.
  mods.clear();
  EXPECT_EQ(Read(PartnerFirstStream(true), kCurrentFileVersion, 2, mods, false), CArchiveException::badIndex);
}

// A module of the test type with one pin, written by hand after the pin's
// class tag.
std::vector<uint8_t> OnePinModule(const std::function<void(ProjectStreamWriter&)>& pin, uint32_t count = 1) {
  ProjectStreamWriter w(kCurrentFileVersion);
  w.NewObject("CUG", 1);
  w.Text("Test Module");
  w.Count(count);
  pin(w);
  w.Text("");
  w.I16(0);
  for (int i = 0; i < 4; ++i) w.I32(0);
  return w.Bytes();
}

void PlainPin(ProjectStreamWriter& w, int16_t index) {
  w.NewObject("CPlug2", 2);
  w.I16(index);
  w.Text("");
  w.Count(0);
}

// A pin whose index lies past its type's pin table (a type that lost pins
// since the project was saved) loads with the shared empty description.
TEST_F(StreamTest, APinPastTheTypesTableTakesTheEmptyDescription) {
  std::unique_ptr<CUG> mod;
  ASSERT_EQ(ReadOne(OnePinModule([](auto& w) { PlainPin(w, 30000); }), kCurrentFileVersion, &mod), 0);
  ASSERT_EQ(mod->GetPlugCount(), 1);
  CPlug2* pin = mod->GetPlug(0);
  EXPECT_EQ(pin->GetPinIndex(), 30000);
  EXPECT_EQ(pin->GetName(), "");
  EXPECT_EQ(pin->GetDataType(), 0);
  EXPECT_EQ(pin->GetFlags(), 0);
  EXPECT_EQ(pin->GetPinDescription(), &CPlug2::EmptyDescription());
}

TEST_F(StreamTest, HostileStreamsEndInAnArchiveError) {
  ProjectStreamWriter valid(kCurrentFileVersion);
  ModuleSpec m;
  m.typeId = "Test Module";
  m.title = "Whole";
  m.pins.resize(3);
  m.pins[1].index = 3;
  m.pins[2].cls = "CPlugFeature4";
  m.pins[2].index = 10;
  valid.WriteModule(m);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int cause;
  } cases[] = {
      {"negative pin index", OnePinModule([](auto& w) { PlainPin(w, -5); }), CArchiveException::badIndex},
      {"pin index -1 on a table pin", OnePinModule([](auto& w) { PlainPin(w, -1); }), CArchiveException::badIndex},
      {"pin count beyond the data", OnePinModule([](auto& w) { PlainPin(w, 0); }, 1000), CArchiveException::endOfFile},
      {"back-reference where a new pin must stand",
       OnePinModule(
           [](auto& w) {
             PlainPin(w, 0);
             w.Ref(4);  // the pin just read, owned already
           },
           2),
       CArchiveException::badIndex},
      {"a module where a pin must stand", OnePinModule([](auto& w) { w.Ref(2); }), CArchiveException::badClass},
      {"undefined index", OnePinModule([](auto& w) { w.Ref(77); }), CArchiveException::badIndex},
      {"IO pin that is its own partner", OnePinModule([](auto& w) {
         w.NewObject("CPlugIO2", 1);
         w.I16(12);
         w.Text("");
         w.Count(0);
         w.Text("x");
         w.U16(1);
         w.Ref(4);  // itself
         w.U16(5);
       }),
       CArchiveException::badIndex},
      {"wires while no wire class is known", OnePinModule([](auto& w) {
         w.NewObject("CPlug2", 2);
         w.I16(0);
         w.Text("");
         w.Count(1);
         w.Null();
       }),
       CArchiveException::badClass},
      {"unknown pin class", OnePinModule([](auto& w) { w.NewObject("CPlugNoSuch", 1); }), CArchiveException::badClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadOne(c.bytes, kCurrentFileVersion), c.cause);
  }

  // A partner already linked to another pin.
  std::vector<std::unique_ptr<CUG>> mods;
  std::vector<uint8_t> bytes = PartnerFirstStream(true);
  // A third module whose IO pin names B (index 5) as its partner too.
  ProjectStreamWriter tail(kCurrentFileVersion);
  bytes.insert(bytes.end(), {0x01, 0x80});  // module of class 1 (CUG)
  tail.Text("Test Module");
  tail.Count(1);
  tail.U16(0x8003);  // a new CPlugIO2 (class 3)
  tail.I16(12);
  tail.Text("");
  tail.Count(0);
  tail.Text("y");
  tail.U16(1);
  tail.Ref(5);
  tail.U16(5);
  tail.Text("");
  tail.I16(0);
  for (int i = 0; i < 4; ++i) tail.I32(0);
  bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
  EXPECT_EQ(Read(bytes, kCurrentFileVersion, 3, mods), CArchiveException::badIndex);

  // Every truncation of a good stream fails cleanly.
  const auto& whole = valid.Bytes();
  ASSERT_EQ(ReadOne(whole, kCurrentFileVersion), 0);
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_EQ(ReadOne(cut, kCurrentFileVersion), CArchiveException::endOfFile);
  }
}

// An object its reader keeps as its own (as a skin keeps its images) cannot
// be taken again by an owner through a back-reference: the two would each
// delete it.
TEST_F(StreamTest, AnObjectItsReaderKeepsCannotBeOwnedThroughABackReference) {
  ProjectStreamWriter w(kCurrentFileVersion);
  ModuleSpec m;
  m.typeId = "Test Module";
  m.title = "Kept";
  w.WriteModule(m);
  w.Ref(2);  // that module again, where an owner reads its child
  std::vector<uint8_t> bytes = w.Bytes();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ScopedArchiveVersion v(kCurrentFileVersion);
  ProjectLoadScope scope(ar);
  std::unique_ptr<CObject> kept(ar.ReadNewObject(RUNTIME_CLASS(CUG)));
  ASSERT_TRUE(kept);
  int cause = 0;
  try {
    ReadOwnedObject(ar, RUNTIME_CLASS(CUG));
  } catch (const CArchiveException& e) {
    cause = e.m_cause;
  }
  EXPECT_EQ(cause, CArchiveException::badIndex);
}

TEST_F(StreamTest, StoringArchiveFailsOnTheFirstRead) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  CUG m;
  try {
    m.Serialize(ar);
    FAIL() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  ar.Abort();
}

}  // namespace
}  // namespace tw::test
