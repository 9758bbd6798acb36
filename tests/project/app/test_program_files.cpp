// Program (.fxp) and bank (.fxb) files of modules with programs: the bytes
// written, round trips through a container's patch memory, the identity
// check, and hostile files that must leave the programs as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/CUG_with_patches.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

namespace {

// Each record's data type (6, 0, 1) must match the PatchParameter type SetUp casts to: float,
// short and CString. The list gives its entries explicit values, so "5" selects Low, and the 9 and
// 0 that Fill writes are High and Off.
const ModulePinRecord kFxPins[] = {
    {"Cut", 0, 6, "5", "100,0,20,-20", 0x10000},         // float, range -20..20
    {"Mode", 0, 0, "5", "Off=0,Low=5,High=9", 0x10000},  // list
    {"Label", 0, 1, "hello", nullptr, 0x10000},          // text
};

// The most significant byte comes first, so bytes 00 00 00 80 read as 128. Each byte is widened
// before the shift, because a top byte of 0x80 or more would otherwise be shifted as a signed int.
// The caller must make sure that at + 4 bytes exist.
uint32_t BigEndianAt(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
// Overwrites four bytes in place and leaves the size alone. The shift runs 24, 16, 8, 0, so byte
// at + 0 takes the top eight bits.
void PutBigEndian(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
// The length is passed explicitly, so zero bytes inside the field stay in the string and padding
// can be compared as well.
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}
// Draining empties the sink, so each call returns just the messages since the previous one. The
// table-driven tests depend on this to tie a message to its case.
std::vector<std::string> Messages() {
  std::vector<std::string> texts;
  for (auto& m : platform::MessageSink::Drain()) texts.push_back(m.text);
  return texts;
}

// The document a root container lives in: it carries the project's id.
class IdDocument : public CTonewrightDocBase {
public:
  // The document takes ownership of the root here. The fixture holds only a raw pointer to it, and
  // resetting the document is what frees the tree.
  IdDocument(CContainer* root, const char* id) : CTonewrightDocBase(nullptr) {
    m_root.reset(root);
    SetId(id);
  }
  void SetId(const char* id) { m_header.uniqueId = id; }
};

class ProgramFileTest : public tw::test::ProjectTest {
protected:
  // The order matters: the classes and the descriptor are registered before CreateModule can make
  // modules of those types, the knobs are inserted before the container is initialised, and the
  // patch manager is fetched after that, because a container that was never initialised has no
  // patch memory.
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    ModuleDescriptor d;
    d.id = "Fx Knobs";
    d.flags = 0x100;
    d.pins = kFxPins;
    d.pinCount = 3;
    ModuleRegistry::Instance().RegisterDescriptor(d);
    root = static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container"));
    doc = std::make_unique<IdDocument>(root, "Abcd");
    root->SetDocument(doc.get());
    knobs = static_cast<CUG*>(ModuleRegistry::Instance().CreateModule("Fx Knobs"));
    root->InsertChild(knobs);
    root->Attach(nullptr);
    root->Init(true);
    pm = root->GetOwnPatchManager();
    // A fatal assertion in SetUp makes the framework skip the test body, so the tests can use
    // these pointers without checking them again.
    ASSERT_NE(pm, nullptr);
    // The cast yields null when the parameter made for a pin has another value type, so the
    // assertion below also checks the mapping from pin data type to parameter type.
    cut = dynamic_cast<PatchParameter<float>*>(pm->FindParameterForPlug(Pin(*knobs, 0)));
    mode = dynamic_cast<PatchParameter<short>*>(pm->FindParameterForPlug(Pin(*knobs, 1)));
    label = dynamic_cast<PatchParameter<CString>*>(pm->FindParameterForPlug(Pin(*knobs, 2)));
    ASSERT_TRUE(cut && mode && label);
  }
  void TearDown() override {
    // The modules must go while their registered types still exist, so the document is released
    // before the base class tears down.
    doc.reset();
    ProjectTest::TearDown();
  }
  // Every patch p gets cut = p + shift, mode 9 or 0, label "<p>+<shift>"
  // and a name.
  void Fill(float shift) {
    // Writes straight into the patch memory for all 128 programs. With shift 50, patch 3 gets cut
    // 53, mode 9 (53 is odd), label "3+50" and name "Name 53". An odd change of shift flips each
    // mode, an even one keeps it.
    for (int p = 0; p < 128; ++p) {
      cut->Values()[size_t(p)] = float(p) + shift;
      mode->Values()[size_t(p)] = (p + int(shift)) % 2 ? 9 : 0;
      label->Values()[size_t(p)] = (std::to_string(p) + "+" + std::to_string(int(shift))).c_str();
      pm->SetPatchName(("Name " + std::to_string(p + int(shift))).c_str(), p);
    }
  }
  // Recomputes what Fill wrote for the same shift, with both ends of the range included. The trace
  // names the patch in a failure, since the expectations sit in a loop.
  void ExpectFilled(float shift, int first, int last) {
    for (int p = first; p <= last; ++p) {
      SCOPED_TRACE(p);
      EXPECT_FLOAT_EQ(cut->Values()[size_t(p)], float(p) + shift);
      EXPECT_EQ(mode->Values()[size_t(p)], (p + int(shift)) % 2 ? 9 : 0);
      EXPECT_EQ(label->Values()[size_t(p)], (std::to_string(p) + "+" + std::to_string(int(shift))).c_str());
      EXPECT_EQ(pm->GetPatchName(p), ("Name " + std::to_string(p + int(shift))).c_str());
    }
  }
  // Copies the bytes at once, so the result stays usable when the module later builds another
  // chunk or changes its programs. True asks for the current program, false for the whole bank.
  std::vector<uint8_t> Chunk(bool program) {
    void* data = nullptr;
    const int32_t n = root->GetChunk(&data, program);
    const auto* b = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + n);
  }

  tw::test::TempDir dir;
  std::unique_ptr<IdDocument> doc;
  // Borrowed pointers into the tree that doc owns. They dangle as soon as TearDown resets doc.
  CContainer* root = nullptr;
  CUG* knobs = nullptr;
  CPatchManager* pm = nullptr;
  PatchParameter<float>* cut = nullptr;
  PatchParameter<short>* mode = nullptr;
  PatchParameter<CString>* label = nullptr;
};

TEST_F(ProgramFileTest, ProgramFileHoldsTheCurrentProgramAndLoadsItBack) {
  Fill(0.0f);
  // Selects the program that both the save and the later load act on. After Fill(0) it holds cut
  // 3, mode 9 and label "3+0".
  root->SetProgram(3);
  const CString longName = "A name of 25 characters!!";  // 25 characters
  root->SetProgramName(longName);
  const std::string path = dir.File("lead.fxp");
  ASSERT_TRUE(root->SaveFxFile(true, path.c_str()));

  const std::vector<uint8_t> f = dir.Read("lead.fxp");
  const std::vector<uint8_t> chunk = Chunk(true);
  // The header is 28 bytes of fixed fields, a 28-byte name and a 4-byte chunk size, 60 in all,
  // with the chunk right behind it.
  ASSERT_EQ(f.size(), 60 + chunk.size());
  EXPECT_EQ(TextAt(f, 0, 4), "CcnK");
  EXPECT_EQ(BigEndianAt(f, 4), f.size() - 8) << "byteSize counts the bytes after it";
  EXPECT_EQ(TextAt(f, 8, 4), "FPCh");
  EXPECT_EQ(BigEndianAt(f, 12), 1u) << "version";
  EXPECT_EQ(TextAt(f, 16, 4), "Abcd") << "the project's id";
  EXPECT_EQ(BigEndianAt(f, 20), 0u) << "fxVersion";
  EXPECT_EQ(BigEndianAt(f, 24), 1u) << "one program";
  // The name field keeps the first 20 characters and ends in 8 zero bytes, so the 25-character
  // name is cut after "charact". The full name travels inside the chunk.
  EXPECT_EQ(TextAt(f, 28, 28), std::string("A name of 25 charact") + std::string(8, '\0'));
  EXPECT_EQ(BigEndianAt(f, 56), chunk.size());
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 60, f.end()), chunk) << "the chunk is stored unchanged";

  // Change the program and a neighbour, then load: only program 3 returns.
  Fill(50.0f);
  ASSERT_TRUE(root->LoadFxFile(true, path.c_str()));
  EXPECT_FLOAT_EQ(cut->Values()[3], 3.0f);
  EXPECT_EQ(mode->Values()[3], 9);
  EXPECT_EQ(label->Values()[3], "3+0");
  EXPECT_EQ(root->GetProgramName(), longName) << "the chunk's full name wins over the file's short one";
  EXPECT_FLOAT_EQ(cut->GetValue(), 3.0f) << "the pin shows the loaded value";
  // Patch 4 must still hold cut 54, label "4+50" and name "Name 54", which shows that loading one
  // program leaves the next one alone.
  ExpectFilled(50.0f, 4, 4);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ProgramFileTest, BankFileHoldsEveryProgramAndLoadsThemBack) {
  Fill(0.0f);
  root->SetProgram(5);
  const std::string path = dir.File("all.fxb");
  ASSERT_TRUE(root->SaveProgramOrBank(false, path.c_str()));

  const std::vector<uint8_t> f = dir.Read("all.fxb");
  const std::vector<uint8_t> chunk = Chunk(false);
  // A bank header has 128 zero bytes where a program file has its name, so it takes 28 + 128 + 4 =
  // 160 bytes. The program names are carried by the chunk.
  ASSERT_EQ(f.size(), 160 + chunk.size());
  EXPECT_EQ(TextAt(f, 0, 4), "CcnK");
  EXPECT_EQ(BigEndianAt(f, 4), f.size() - 8);
  EXPECT_EQ(TextAt(f, 8, 4), "FBCh");
  EXPECT_EQ(BigEndianAt(f, 12), 1u);
  EXPECT_EQ(TextAt(f, 16, 4), "Abcd");
  EXPECT_EQ(BigEndianAt(f, 20), 0u);
  EXPECT_EQ(BigEndianAt(f, 24), 128u) << "program count";
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 28, f.begin() + 156), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(BigEndianAt(f, 156), chunk.size());
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 160, f.end()), chunk);

  // The odd shift changes the modes as well as the numbers: patch 0 goes from mode 0 to 9. A value
  // that the load failed to restore would therefore show up in each of the three parameters.
  Fill(7.0f);
  ASSERT_TRUE(root->LoadProgramOrBank(false, path.c_str()));
  ExpectFilled(0.0f, 0, 127);
  // Program 5 had cut 12 after Fill(7), so a pin that was not refreshed after the load would not
  // show 5.
  EXPECT_FLOAT_EQ(cut->GetValue(), 5.0f) << "the current program shows its loaded value";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ProgramFileTest, FileIdMustBelongToTheModuleOrBeShared) {
  Fill(0.0f);
  const std::string path = dir.File("id.fxp");
  ASSERT_TRUE(root->SaveFxFile(true, path.c_str()));
  const std::vector<uint8_t> saved = dir.Read("id.fxp");
  struct Case {
    const char* moduleId;
    const char* fileId;
    bool loads;
  };
  // A file loads when its id equals the module's, when either side is "TWdt", or when the file's
  // id is four spaces. The last pair shows that the comparison is case-sensitive.
  const Case cases[] = {
      {"Abcd", "Abcd", true}, {"Abcd", "TWdt", true},  {"Abcd", "    ", true},
      {"TWdt", "Zzzz", true}, {"Abcd", "Zzzz", false}, {"Abcd", "abcd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moduleId) + " / " + c.fileId);
    doc->SetId(c.moduleId);
    std::vector<uint8_t> f = saved;
    // Patches the id field at offset 16 of a fresh copy, so the cases differ in nothing but the
    // id.
    std::memcpy(f.data() + 16, c.fileId, 4);
    dir.Write("id.fxp", f);
    // A marker that differs from the saved value 0 of program 0: after the load, 0 means the file
    // was taken and -1 means the memory was left alone.
    cut->Values()[0] = -1.0f;
    EXPECT_EQ(root->LoadFxFile(true, path.c_str()), c.loads);
    EXPECT_FLOAT_EQ(cut->Values()[0], c.loads ? 0.0f : -1.0f);
    const std::vector<std::string> m = Messages();
    if (c.loads)
      EXPECT_TRUE(m.empty());
    else
      EXPECT_EQ(m, std::vector<std::string>{std::string("This file not compatible - ") + c.fileId});
  }
}

TEST_F(ProgramFileTest, DamagedFilesAreRefusedAndChangeNothing) {
  Fill(0.0f);
  root->SetProgram(2);
  ASSERT_TRUE(root->SaveFxFile(true, dir.File("p.fxp").c_str()));
  ASSERT_TRUE(root->SaveFxFile(false, dir.File("b.fxb").c_str()));
  const std::vector<uint8_t> program = dir.Read("p.fxp");
  const std::vector<uint8_t> bank = dir.Read("b.fxb");
  // Makes the memory differ from both saved files, so data from a file that was wrongly accepted
  // would be visible.
  Fill(30.0f);
  root->SetProgram(2);
  const CString nameBefore = root->GetProgramName();

  // The helpers take the file by value, so the good program and bank bytes stay intact for the
  // next case.
  auto truncated = [](std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
  };
  // Also used at 60 + 24, inside the chunk. Six 32-bit numbers come first there: the opening
  // number, the count of panel values (0), the count of patch parameters (3) and their three ids.
  // The number after them is the name count.
  auto withSize = [](std::vector<uint8_t> f, size_t at, uint32_t size) {
    PutBigEndian(f, at, size);
    return f;
  };
  auto withByte = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  const uint32_t programChunk = BigEndianAt(program, 56);
  struct Case {
    const char* what;
    bool asProgram;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The size cases sit right at the limits: 59 of 60 header bytes, 159 of 160, one chunk byte
  // missing, one too many claimed. 0x80000000 is negative as a signed 32-bit number and 0x7FFFFFFF
  // is the largest positive one, so sums with either can overflow in 32 bits.
  const Case cases[] = {
      {"empty file", true, {}, "This file is too short to be a program file."},
      {"header cut short", true, truncated(program, 59), "This file is too short to be a program file."},
      {"bank header cut short", false, truncated(bank, 159), "This file is too short to be a bank file."},
      {"chunk cut short", true, truncated(program, program.size() - 1),
       "This file is damaged: its chunk size does not fit the file."},
      {"chunk size inflated", true, withSize(program, 56, programChunk + 1),
       "This file is damaged: its chunk size does not fit the file."},
      {"chunk size negative", true, withSize(program, 56, 0x80000000u),
       "This file is damaged: its chunk size does not fit the file."},
      {"bank chunk size inflated", false, withSize(bank, 156, 0x7FFFFFFFu),
       "This file is damaged: its chunk size does not fit the file."},
      {"bank file loaded as a program", true, bank, "This file is not a program file (.fxp)."},
      {"program file loaded as a bank", false, program, "This file is not a bank file (.fxb)."},
      {"not a chunk file", true, withByte(program, 0, 'X'), "This file is not a program file (.fxp)."},
      // The header fits, but the chunk inside claims more names than it holds.
      {"chunk damaged inside", true, withSize(program, 60 + 24, 0x00FFFFFFu),
       "The programs in this file could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.fx", c.bytes);
    EXPECT_FALSE(root->LoadProgramOrBank(c.asProgram, dir.File("bad.fx").c_str()));
    // Exactly one message per refused file. The comparison drains the sink, so the next case
    // starts empty.
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    ExpectFilled(30.0f, 0, 1);
    // Program 2 is the one a program file would overwrite: it holds 2 + 30 = 32, while the saved
    // files hold 2.
    EXPECT_FLOAT_EQ(cut->Values()[2], 32.0f);
    EXPECT_EQ(root->GetProgramName(), nameBefore);
  }

  EXPECT_FALSE(root->LoadFxFile(true, dir.File("missing.fxp").c_str()));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Couldn't open file.\n"});
}

// A module whose chunk is a fixed block (as a hosted plug-in's would be).
class BlockModule : public CUG_with_patches {
public:
  // Written with the high byte first, the four bytes spell the id at offset 16 of the file.
  int32_t GetFxId() override { return 0x51723031; }  // "Qr01"
  int32_t GetFxVersion() override { return 7; }
  CString GetProgramName() override { return name; }
  void SetProgramName(const CString& n) override { name = n; }
  // An empty block stands for a module with nothing to save.
  int32_t GetChunk(void** data, bool program) override {
    lastProgramFlag = program;
    return KeepChunk(block, data);
  }
  // Copies the bytes so that the test can compare them after the load has returned. The program
  // name is not touched here, so a changed name must come from a separate SetProgramName call.
  bool SetChunk(const void* data, size_t length, bool program) override {
    lastProgramFlag = program;
    const auto* b = static_cast<const uint8_t*>(data);
    taken.assign(b, b + length);
    return true;
  }
  void OnProgramChanged() override { ++programChanges; }
  std::vector<uint8_t> block;
  std::vector<uint8_t> taken;
  CString name = "Init";
  // Set by both GetChunk and SetChunk, so it tells about the latest call of either and has to be
  // read right after the command under test.
  bool lastProgramFlag = false;
  int programChanges = 0;
};

TEST_F(ProgramFileTest, CommandsAskForAFileAndSaveNeedsAChunk) {
  // Inside the project: it asks the dialog its root container offers.
  auto* owned = new BlockModule;
  root->InsertChild(owned);
  BlockModule& m = *owned;
  m.block = {1, 2, 3};
  std::vector<std::pair<bool, std::string>> asked;
  std::string chosen = dir.File("chosen");
  // Stands in for the file dialog: it logs each request, reports a cancel while chosen is empty,
  // and otherwise answers with chosen plus the requested extension, so "fxp" and "fxb" lead to two
  // different files.
  root->SetFileBrowser([&](bool open, const CString& extension, CString& path) {
    asked.emplace_back(open, extension.str());
    if (chosen.empty()) return false;
    path = (chosen + "." + extension.str()).c_str();
    return true;
  });

  m.OnCommand(CUG_with_patches::kCmdSaveProgram);
  m.OnCommand(CUG_with_patches::kCmdSaveBank);
  const std::vector<uint8_t> f = dir.Read("chosen.fxp");
  // 60 header bytes plus the 3-byte block; the bank file below has 160 + 3 = 163.
  ASSERT_EQ(f.size(), 63u);
  EXPECT_EQ(TextAt(f, 16, 4), "Qr01");
  EXPECT_EQ(BigEndianAt(f, 20), 7u);
  // The length 5 includes the zero after the name, which a plain string literal would drop.
  EXPECT_EQ(TextAt(f, 28, 5), std::string("Init\0", 5));
  EXPECT_EQ(dir.Read("chosen.fxb").size(), 163u);

  m.OnCommand(CUG_with_patches::kCmdLoadBank);
  EXPECT_EQ(m.taken, m.block);
  EXPECT_FALSE(m.lastProgramFlag);
  // The name is changed first, so "Init" can only come back from the name field of the program
  // file.
  m.name = "Other";
  m.OnCommand(CUG_with_patches::kCmdLoadProgram);
  EXPECT_TRUE(m.lastProgramFlag);
  EXPECT_EQ(m.name, "Init") << "the stored program name is set";
  // One change for each of the two loads; the two saves add none.
  EXPECT_EQ(m.programChanges, 2);
  EXPECT_EQ(asked,
            (std::vector<std::pair<bool, std::string>>{{false, "fxp"}, {false, "fxb"}, {true, "fxb"}, {true, "fxp"}}));

  // Cancelled dialog: nothing happens.
  chosen.clear();
  m.OnCommand(CUG_with_patches::kCmdLoadProgram);
  EXPECT_EQ(m.programChanges, 2);
  EXPECT_TRUE(Messages().empty());
  // The callback refers to the locals asked and chosen, while root lives on until TearDown, so it
  // is removed before they go out of scope.
  root->SetFileBrowser(nullptr);

  // A module with nothing to save leaves an existing file as it was.
  m.block.clear();
  dir.Write("keep.fxp", {9, 9});
  // The two old bytes survive because an empty chunk ends the save before the file is replaced.
  EXPECT_FALSE(m.SaveFxFile(true, dir.File("keep.fxp").c_str()));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save Disabled by plugin"});
  EXPECT_EQ(dir.Read("keep.fxp"), (std::vector<uint8_t>{9, 9}));

  // A folder that does not exist.
  m.block = {1};
  EXPECT_FALSE(m.SaveFxFile(true, dir.File("no/such/folder/x.fxp").c_str()));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Couldn't open file.\n"});
}

TEST_F(ProgramFileTest, ContainerWithoutPatchMemoryHasNoChunk) {
  CContainer loose;  // never initialised: no patch memory anywhere
  // Starts as a non-null pointer, so the check below proves that GetChunk itself clears it when
  // there is nothing to return.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(loose.GetChunk(&data, false), 0);
  EXPECT_EQ(data, nullptr);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(loose.SetChunk(bytes, 4, false));
  EXPECT_FALSE(loose.SaveFxFile(false, dir.File("none.fxb").c_str()));
  // A single message for both calls above: the refused SetChunk reports nothing itself, and the
  // save does.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Save Disabled by plugin"});
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.fxb")));
}

// A panel value on the container: a module that is also a parameter.
class PanelValue : public CUG, public generic_parameter {
public:
  // The excluded flag and the name decide the place in the chunk's list; the id is what the chunk
  // stores for the parameter.
  PanelValue(const char* name, int32_t id, bool excluded) : m_name(name), m_id(id), m_excluded(excluded) {}
  bool IsExcludedFromAutomation() override { return m_excluded; }
  int32_t GetParameterId() override { return m_id; }
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  // The value passes in and out as text, so the test can set and compare it directly through the
  // public field.
  CString GetValueAsText() override { return value; }
  void SetValueFromText(const CString& text) override { value = text; }
  CString GetName() override { return m_name; }
  void SetName(const CString& name) override { m_name = name; }
  int32_t GetDataType() override { return 1; }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }
  CString value;

private:
  CString m_name;
  int32_t m_id;
  bool m_excluded;
};

TEST_F(ProgramFileTest, ChunkListsPanelValuesAutomatableFirstThenByName) {
  auto* beta = new PanelValue("Beta", 21, false);
  auto* gain = new PanelValue("Gain", 22, true);
  auto* alpha = new PanelValue("Alpha", 23, false);
  // Neither the insertion order (Beta, Gain, Alpha) nor the id order (21, 22, 23) matches the
  // expected list, so the result has to come from sorting.
  for (PanelValue* v : {beta, gain, alpha}) root->InsertChild(v);
  std::vector<generic_parameter*> listed;
  root->ListChunkParameters(listed);
  ASSERT_EQ(listed, (std::vector<generic_parameter*>{alpha, beta, gain}));

  alpha->value = "1";
  beta->value = "2";
  gain->value = "3";
  const std::vector<uint8_t> chunk = Chunk(false);
  tw::test::StreamBytes head;
  // After the opening number come the count of panel values, the count of patch parameters (the
  // three knobs) and then the panel ids in list order: 23, 21, 22.
  head.I32(852171).I32(3).I32(3).I32(23).I32(21).I32(22);
  ASSERT_GE(chunk.size(), head.b.size());
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + std::ptrdiff_t(head.b.size())), head.b);

  // Overwrites all three values, so each must be restored from the chunk and matched to its own
  // parameter.
  alpha->value = beta->value = gain->value = "x";
  EXPECT_TRUE(root->SetChunk(chunk.data(), chunk.size(), false));
  EXPECT_EQ(alpha->value, "1");
  EXPECT_EQ(beta->value, "2");
  EXPECT_EQ(gain->value, "3");
}

TEST_F(ProgramFileTest, SelectorShowsTheProgramAndAnswersClicks) {
  struct Views : tw::IDocumentServices {
    void OpenView(CDocOb* ob, int32_t kind, const CString& caption, int32_t value) override {
      opened.push_back({ob, kind, caption.str(), value});
    }
    struct View {
      CDocOb* ob;
      int32_t kind;
      std::string caption;
      int32_t value;
    };
    std::vector<View> opened;
  } views;
  root->SetDocumentServices(&views);
  root->SetProgram(4);
  root->SetProgramName("Lead");
  root->SetTitle("Synth");
  // Programs count from 0 inside and from 1 on screen, so program 4 shows as 5, padded to three
  // columns.
  EXPECT_EQ(root->GetSelectorText(), "  5 Lead");

  root->SetEditLabelRect({100, 20, 126, 34});
  using Hit = CUG_with_patches::SelectorHit;
  EXPECT_EQ(root->OnLButtonUp(100, 20), Hit::ProgramList);
  EXPECT_EQ(root->OnLButtonUp(126, 25), Hit::None) << "right edge excluded";
  // The menu area lies above the label at its right end. Column 118 is inside and 117 is not; row
  // 4 lies between the two rows that hit, so that click misses by its column.
  EXPECT_EQ(root->OnLButtonUp(118, 2), Hit::ProgramMenu);
  EXPECT_EQ(root->OnLButtonUp(126, 6), Hit::ProgramMenu);
  EXPECT_EQ(root->OnLButtonUp(117, 4), Hit::None);
  // The recorder is a local object, so the container must let go of it before the test ends.
  root->SetDocumentServices(nullptr);
  // One click hit the list and two hit the menu, so a single opened view can only be the list's.
  ASSERT_EQ(views.opened.size(), 1u);
  EXPECT_EQ(views.opened[0].ob, root);
  EXPECT_EQ(views.opened[0].kind, tw::VK_PANEL);
  EXPECT_EQ(views.opened[0].caption, "Synth");
  EXPECT_EQ(views.opened[0].value, 128) << "the program count";
}

TEST_F(ProgramFileTest, HandWrittenProgramFileLoads) {
  // A chunk of one program: no container parameters, the "Cut" values only.
  tw::test::StreamBytes chunk;
  // In order: the opening number, 0 panel values, 1 patch parameter and its id, 1 name and its
  // text, then 1 value, whose four bytes follow.
  chunk.I32(852171).I32(0).I32(1).I32(cut->m_id).I32(1).Text("Hand").I32(1);
  const float value = 12.5f;
  const auto* vb = reinterpret_cast<const uint8_t*>(&value);
  chunk.Raw({vb[0], vb[1], vb[2], vb[3]});
  tw::test::StreamBytes file;
  // The size at offset 4 stays zero and the load still succeeds, so loading does not depend on
  // that field. The id matches the document's "Abcd".
  file.b = {'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'P', 'C', 'h', 0, 0, 0, 1, 'A', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 1};
  // The array initialiser fills the rest of the 28 bytes with zeros, so the field has its full
  // width.
  const char name[28] = "Short";
  file.b.insert(file.b.end(), name, name + 28);
  const auto n = uint32_t(chunk.b.size());
  file.Raw({uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}).Raw(chunk.b);
  dir.Write("hand.fxp", file.b);

  root->SetProgram(6);
  ASSERT_TRUE(root->LoadFxFile(true, dir.File("hand.fxp").c_str()));
  // The chunk's name is used, not "Short" from the header.
  EXPECT_EQ(pm->GetPatchName(6), "Hand");
  EXPECT_FLOAT_EQ(cut->Values()[6], 12.5f);
  // Fill was not called here, so 5 is the default of the "Cut" pin, and the neighbouring program
  // still has it.
  EXPECT_FLOAT_EQ(cut->Values()[5], 5.0f);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
