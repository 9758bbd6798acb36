// Registration of add-on library files: one type per module, the library
// loaded only while needed, duplicates, refused files and their messages.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/addon/Module_Info_Plugin.h"
#include "engine/registry/BuiltInModules.h"
#include "platform/win/MessageSink.h"
#include "tests/engine/addon/AddOnFixture.h"
#include "tests/tw_sdk/probe/ProbeLog.h"

namespace fs = std::filesystem;

namespace {

using tw::test::AddOnPath;

// True while some handle keeps the library at path loaded.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD never loads anything: it yields a handle only when the library is already
  // resident. That handle adds a reference, so it must be closed below, or the probe itself would
  // keep the library loaded.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

// Draining empties the sink, so each call returns just the messages since the previous one. A test
// that calls this twice in a row gets an empty list the second time.
std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (auto& m : platform::MessageSink::Drain()) out.push_back(m.text);
  return out;
}

// The two factories below are compared by address. Their bodies differ, so a linker that folds
// identical functions can't give both the same address.
int g_documents = 0;
CDocOb* PluginDocument(Module_Info*) {
  ++g_documents;
  return nullptr;
}
CDocOb* Plugin2Document(Module_Info*) {
  g_documents += 2;
  return nullptr;
}

// Each test starts from a reset registry, an empty message sink and a fresh temporary folder, so
// counts and message lists can be compared exactly.
class AddOnRegistration : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    ModuleRegistry::ResetForTests();
    registry = &ModuleRegistry::Instance();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw_addon_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // Discards whatever earlier code left in the sink, so that a test sees its own messages only.
    Messages();
  }
  void TearDown() override {
    ModuleRegistry::ResetForTests();
    // With an error_code, remove_all reports failure through ec instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(folder, ec);
    Messages();
  }
  // A copy of a built library under a new path (and so a library instance
  // of its own).
  std::string CopyOf(const std::string& file, const std::string& subfolder, const std::string& as = {}) {
    const fs::path dir = fs::path(folder) / subfolder;
    fs::create_directories(dir);
    // An empty `as` keeps the original file name; otherwise the copy is renamed, which lets a test
    // vary the extension.
    const fs::path to = dir / (as.empty() ? file : as);
    fs::copy_file(AddOnPath(file), to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  // Null means either that the id isn't registered or that it belongs to a type of another class,
  // so callers assert before they dereference.
  Module_Info_Plugin* Type(const char* id) {
    return dynamic_cast<Module_Info_Plugin*>(registry->GetModuleInfo(CString(id)));
  }
  size_t TypeCount() const { return registry->GetTypes().size(); }

  ModuleRegistry* registry = nullptr;
  std::string folder;
};

TEST_F(AddOnRegistration, Sdk2FileGivesOneTypePerModuleAndIsFreedAgain) {
  const std::string path = CopyOf("tw_addon_multi.twm", "a");
  // Legacy ids continue from the number of types already present: with 5 types before, A would get
  // 5 and B 6.
  const size_t before = TypeCount();
  // The result counts the types registered, not the modules tried: of the entries 0 to 3 only the
  // first two pass, giving 2.
  EXPECT_EQ(tw::RegisterAddOnFile(CString("Embedded"), CString("tw_addon_multi.twm"), CString(path)), 2);
  EXPECT_EQ(TypeCount(), before + 2);
  EXPECT_FALSE(IsLoaded(path));

  Module_Info_Plugin* a = Type("tw multi A");
  Module_Info_Plugin* b = Type("tw multi B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetModuleIndex(), 0);
  EXPECT_EQ(b->GetModuleIndex(), 1);
  EXPECT_EQ(a->GetLegacyId(), static_cast<int32_t>(before));
  EXPECT_EQ(b->GetLegacyId(), static_cast<int32_t>(before + 1));
  EXPECT_EQ(a->GetName(), CString("Multi A"));
  EXPECT_EQ(a->GetGroupText(), CString("Embedded"));
  EXPECT_EQ(a->GetFlags(), 0x1100);
  EXPECT_EQ(b->GetFlags(), 0x1080);  // the module's own flags replace the default
  EXPECT_EQ(b->GetAboutText(), CString("About B"));
  EXPECT_EQ(b->GetInstanceFlags(), 0x200);
  EXPECT_EQ(a->GetSdkVersion(), TW_SDK_VERSION);
  EXPECT_TRUE(a->UsesPlugin2Document());
  ASSERT_EQ(a->GetPlugCount(), 2);
  EXPECT_EQ(a->GetPlug(0)->name, "In");
  EXPECT_EQ(a->GetPlug(0)->flags, IO_PLAIN);
  EXPECT_EQ(a->GetPlug(1)->direction, DR_OUT);
  EXPECT_EQ(a->LivePartCount(), 0);  // the temporary parts were ended

  // Entries 2 (wrong magic) and 3 (empty id) are refused with a message.
  EXPECT_EQ(registry->GetModuleInfo(CString("tw multi bad magic")), nullptr);
  // The text holds the path but no module index, so both refused entries give the same string, and
  // it's expected twice.
  const std::string refused = "Can't load TW Plugin. (module has no unique id). (" + path + ").";
  EXPECT_EQ(Messages(), (std::vector<std::string>{refused, refused}));

  // A DSP part loads the library again; it stays until reload or exit.
  std::unique_ptr<ug_base> part(b->CreateDspObject());
  ASSERT_NE(part, nullptr);
  // The part carries the instance flags that its type reported above, 0x200.
  EXPECT_EQ(part->m_flags, 0x200u);
  EXPECT_TRUE(IsLoaded(path));
  part.reset();
  EXPECT_EQ(b->LivePartCount(), 0);
  EXPECT_TRUE(IsLoaded(path));
}

TEST_F(AddOnRegistration, TheShippedLibrariesRegisterFromAFolder) {
  for (const char* file : {"LN_Stereo_Balance.twp", "PV_Sleeper.twp", "RM_BooleanOr.twm"}) CopyOf(file, "shipped");
  int registered = 0;
  // The iteration order of a folder is unspecified, so the loop checks only what holds for each
  // file; the types are looked up by id or name afterwards.
  for (const auto& entry : fs::directory_iterator(fs::path(folder) / "shipped")) {
    const std::string name = entry.path().filename().string();
    registered += tw::RegisterAddOnFile(CString("shipped"), CString(name), CString(entry.path().string()));
    EXPECT_FALSE(IsLoaded(entry.path().string())) << name;
  }
  EXPECT_EQ(registered, 3);
  EXPECT_TRUE(Messages().empty());
  ASSERT_NE(Type("ST_Bal_Vol_LN2003"), nullptr);
  EXPECT_FALSE(Type("ST_Bal_Vol_LN2003")->UsesPlugin2Document());
  EXPECT_EQ(Type("ST_Bal_Vol_LN2003")->GetName(), CString("LN_Stereo_Balance"));
  ASSERT_NE(Type("PV_Sleeper"), nullptr);
  EXPECT_TRUE(Type("PV_Sleeper")->UsesPlugin2Document());
  EXPECT_EQ(Type("PV_Sleeper")->GetPlugCount(), 3);
  int booleanOr = 0;
  // This module is found by its name, walking all the types. Counting the matches instead of
  // stopping at the first also shows that it was registered only once.
  for (const auto& [id, info] : registry->GetTypes())
    if (auto* t = dynamic_cast<Module_Info_Plugin*>(info.get()); t && t->GetName() == CString("RM_BooleanOr")) {
      ++booleanOr;
      EXPECT_TRUE(t->UsesPlugin2Document());
    }
  EXPECT_EQ(booleanOr, 1);

  // The document layer installs the classes of add-on documents later.
  EXPECT_TRUE(Type("PV_Sleeper")->IsDocumentPending());
  // The factories are static and reach types that are already registered. Which one a type returns
  // follows UsesPlugin2Document(): true for PV_Sleeper, so the second; false for
  // ST_Bal_Vol_LN2003, so the first.
  Module_Info_Plugin::SetDocumentFactories(&PluginDocument, &Plugin2Document);
  EXPECT_FALSE(Type("PV_Sleeper")->IsDocumentPending());
  EXPECT_EQ(Type("PV_Sleeper")->GetDocFactory(), &Plugin2Document);
  EXPECT_EQ(Type("ST_Bal_Vol_LN2003")->GetDocFactory(), &PluginDocument);
  // The fixture doesn't reset the factories, so they are cleared here. The checks since they were
  // set are EXPECTs, which don't leave the test, so a failed one can't skip this line.
  Module_Info_Plugin::SetDocumentFactories(nullptr, nullptr);
}

TEST_F(AddOnRegistration, Sdk1ModuleOfTheOldestFormIsAskedForNameAndIdAndItsTemporaryPartClosed) {
  // The built file is used in place, not copied: registration must open the same path as the
  // handle below, so that both share one library instance and one log.
  const std::string path = AddOnPath("tw_probe_sdk1.twp");
  void* keep = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // keeps the probe's log
  ASSERT_NE(keep, nullptr);
  ProbeLog* log = reinterpret_cast<ProbeLogFunction>(dlsym(keep, "twProbeLog"))();
  // Drops anything logged so far, so that the first entry belongs to the registration.
  log->count = 0;

  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("tw_probe_sdk1.twp"), CString(path)), 1);
  Module_Info_Plugin* t = Type("probe1 id");
  ASSERT_NE(t, nullptr);
  // The probe fills the whole name buffer: the name ends at 99 characters.
  EXPECT_EQ(t->GetName(), CString(std::string(TW_NAME_BUFFER_SIZE - 1, 'N')));
  EXPECT_EQ(t->GetAboutText(), CString("probe1 id"));
  EXPECT_FALSE(t->UsesPlugin2Document());
  EXPECT_EQ(t->GetPlugCount(), 7);

  // For dispatch entries, field a holds the opcode; other kinds of entry are left out.
  std::vector<int> opcodes;
  for (int i = 0; i < log->count; ++i)
    if (log->entries[i].kind == kProbeDispatch) opcodes.push_back(log->entries[i].a);
  // Guards the slice of four below, and the fifth makes sure that the closing call is separate
  // from those four.
  ASSERT_GE(opcodes.size(), 5u);
  // Only the first four calls and the last are fixed; the calls between them may change without
  // breaking the test.
  EXPECT_EQ((std::vector<int>(opcodes.begin(), opcodes.begin() + 4)),
            (std::vector<int>{DSP_GET_MODULE_PROPERTIES, DSP_GET_NAME, DSP_GET_UNIQUE_ID, DSP_GET_SDK_VERSION}));
  EXPECT_EQ(opcodes.back(), DSP_CLOSE);
  EXPECT_TRUE(Messages().empty());
  // The log lives in the library's memory, so the handle is released only after the last read of
  // it.
  dlclose(keep);
}

TEST_F(AddOnRegistration, DuplicateIdsKeepTheFirstTypeAndNameBothFiles) {
  const std::string first = AddOnPath("tw_probe_sdk2.twp");
  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("tw_probe_sdk2.twp"), CString(first)), 1);
  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("tw_probe_sdk2.twp"), CString(first)), 0);
  EXPECT_TRUE(Messages().empty());  // the same file again: silent

  // Same module id, different path: this is the case that must be reported, unlike the repeat
  // above.
  const std::string copy = CopyOf("tw_probe_sdk2.twp", "b");
  EXPECT_EQ(tw::RegisterAddOnFile(CString("G"), CString("tw_probe_sdk2.twp"), CString(copy)), 0);
  // The newly refused file comes first in the message, then the one whose type is kept.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Module FOUND TWICE!, only one loaded\n" + copy + "\n" + first}));
  EXPECT_EQ(Type("tw probe 2")->GetFilePath(), CString(first));
}

TEST_F(AddOnRegistration, RefusedFilesRegisterNothingAndSayWhy) {
  const std::string mz = (fs::path(folder) / "windows.twp").string();
  {
    std::ofstream out(mz, std::ios::binary);
    // The file begins like a Windows executable and is zero-filled to 512 bytes, so dlopen can't
    // accept it as a library.
    std::string image = "MZ";
    image.resize(512, '\0');
    out << image;
  }
  const std::string noExport = AddOnPath("tw_addon_noexport.twp");
  const std::string badMagic = AddOnPath("tw_addon_badmagic.twp");
  // The first case leaves the text between prefix and suffix unchecked. The others put the whole
  // message in the prefix, and an empty suffix matches trivially.
  struct Case {
    std::string path;
    std::string prefix, suffix;  // of the one message
  };
  const Case cases[] = {
      {mz, "Can't load TW Plugin(", "). (" + mz + ")."},
      {noExport, "Can't load TW Plugin. (dosn't export 'main()' function). (" + noExport + ").", ""},
      {badMagic, "Can't load TW Plugin. (module has no unique id). (" + badMagic + ").", ""},
  };
  for (const Case& c : cases) {
    const size_t before = TypeCount();
    const std::string name = fs::path(c.path).filename().string();
    EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString(name), CString(c.path)), 0) << name;
    EXPECT_EQ(TypeCount(), before) << name;
    // Drained once per case, so the size check covers this file's messages alone.
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << name;
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with".
    EXPECT_EQ(messages[0].rfind(c.prefix, 0), 0u) << messages[0];
    // The length is compared first because the subtraction below is unsigned and would wrap for a
    // message shorter than the suffix.
    EXPECT_TRUE(messages[0].size() >= c.suffix.size() &&
                messages[0].compare(messages[0].size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
        << messages[0];
  }

  // A project naming a module that was refused gets the placeholder type,
  // whose DSP object is an empty wrapper.
  tw::RegisterBuiltInModules();
  tw::BindAddOnPlaceholderType();
  Module_Info* placeholder = tw::ResolveAddOnModuleType(CString("tw missing module"));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->GetUniqueId(), CString("Plugin"));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Can't load Module. 'tw missing module'"}));
  std::unique_ptr<ug_base> empty(placeholder->CreateDspObject());
  // The checked cast must pass before the static_cast on the next line may be relied on.
  ASSERT_NE(dynamic_cast<ug_plugin*>(empty.get()), nullptr);
  EXPECT_FALSE(static_cast<ug_plugin*>(empty.get())->HasPart());
}

TEST_F(AddOnRegistration, ExtensionsDecideWhatIsLoaded) {
  // The path doesn't exist, yet no message is expected at the end of the test: a .dll is only
  // entered in the file list, not opened.
  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("host.dll"), CString("/nonexistent/host.dll")), 0);
  EXPECT_EQ(registry->GetFileList(), (std::vector<CString>{CString("F\\host.dll")}));
  // The path is a loadable library but the name says .wav, and the name decides.
  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("tw_probe_sdk2.wav"), CString(AddOnPath("tw_probe_sdk2.twp"))),
            0);
  // The upper-case extension must be accepted like the lower-case one.
  const std::string upper = CopyOf("tw_probe_sdk2.twp", "c", "PROBE2.TWP");
  EXPECT_EQ(tw::RegisterAddOnFile(CString("F"), CString("PROBE2.TWP"), CString(upper)), 1);
  EXPECT_TRUE(Messages().empty());
}

intptr_t GuiHostCallback(void*, int32_t, intptr_t, intptr_t, void*, float) { return 0; }

TEST_F(AddOnRegistration, GuiPartsAreMadeForSdk2ModulesOnly) {
  // These types are constructed directly and never enter the registry.
  Module_Info_Plugin sdk2(CString(AddOnPath("tw_probe_sdk2.twp")), CString("p2"), CString("F"), MI_ON_STRUCTURE,
                          CString(), -1, 0);
  int document = 0;
  TWPluginGuiStruct* gui = sdk2.MakeGuiModule(&document, &GuiHostCallback);
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->magic, TW_GUI_MAGIC);
  // The host handle is passed through unchanged; any address serves, here that of a local int.
  EXPECT_EQ(gui->host_handle, &document);
  // Closing ends the GUI part, so gui isn't used after this call.
  EXPECT_EQ(gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f), 1);

  const std::string sdk1Path = AddOnPath("tw_probe_sdk1.twp");
  Module_Info_Plugin sdk1(CString(sdk1Path), CString("p1"), CString("F"), MI_ON_STRUCTURE, CString(), -1, 0);
  EXPECT_EQ(sdk1.MakeGuiModule(&document, &GuiHostCallback), nullptr);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Can't load TW Plugin. (dosn't export 'makeModule()' function). (" +
                                                  sdk1Path + ")."}));
}

TEST_F(AddOnRegistration, ReloadKeepsTheOldLibraryWhilePartsOfItLive) {
  // A private copy makes IsLoaded answer for this test's library alone, whatever other tests hold
  // open.
  const std::string path = CopyOf("tw_addon_multi.twm", "d");
  // Declared before the parts, so it's destroyed after them, even when an ASSERT leaves the test
  // early.
  Module_Info_Plugin type(CString(path), CString("tw_addon_multi"), CString("F"), MI_ON_STRUCTURE, CString(), -1, 0);
  ASSERT_EQ(type.GetUniqueId(), CString("tw multi A"));
  std::unique_ptr<ug_base> oldPart(type.CreateDspObject());
  ASSERT_NE(oldPart, nullptr);
  // Reloading while oldPart is alive is the point here: the type moves on, but the code that
  // oldPart runs must stay mapped.
  type.Reload();
  EXPECT_EQ(type.GetUniqueId(), CString("tw multi A"));
  EXPECT_TRUE(IsLoaded(path));  // the part still runs code of the first load
  std::unique_ptr<ug_base> newPart(type.CreateDspObject());
  ASSERT_NE(newPart, nullptr);
  oldPart.reset();  // ends its part inside the library it came from
  newPart.reset();
  // The count covers parts from before and after the reload, so both must have been ended to reach
  // 0.
  EXPECT_EQ(type.LivePartCount(), 0);
}

}  // namespace
