// The "VST Plugin" document module (Ctl_VST_Plugin) with Debian's Kars:
// a project that names the library loads it, gets its pins, parameters
// and stored state; damaged projects load nothing or leave the plug-in
// alone; program and bank files in parameter form; MIDI automation learnt
// in the project; a library replaced on disk reloads on the file update
// visit while the engine restarts around it; a project that asks for it
// loads its plug-ins from a copy of their library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/master/TwAudioMaster.h"
#include "modules/Modules.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "modules/hosting/VstParameterFile.h"
#include "modules/hosting/parameter_vst.h"
#include "modules/hosting/ug_vst_plugin.h"
#include "panel/widgets/CGroup.h"
#include "platform/ui/Menu.h"
#include "project/CPlug2.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DspGraphBuild.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/kit/BuiltPlugins.h"

namespace {

namespace fs = std::filesystem;

const char* const kKars = "/usr/lib/vst/Kars-vst.so";
constexpr int32_t kKarsId = 0x444b7273;  // 'DKrs'

bool KarsInstalled() { return fs::exists(kKars); }

// Kars as a project stores it: one program "Soft", Sustain 1, Release
// 0.5, Volume 0.25.
tw::test::HostedPluginSpec KarsSpec() {
  tw::test::HostedPluginSpec s;
  s.inputs = 0;
  s.outputs = 1;
  s.plugin.library = "Kars-vst.so";
  s.plugin.uniqueId = kKarsId;
  s.plugin.paramCount = 3;
  s.plugin.programCount = 1;
  s.plugin.programNames = {"Soft"};
  s.plugin.values = {{1.0f, 0.5f, 0.25f}};
  return s;
}

// Gives the document its host services without a host: engine calls are counted and passed on to
// the app, and messages are collected for the tests to read.
class ServicesOfTest : public tw::IDocumentServices {
public:
  explicit ServicesOfTest(CTonewrightAppBase& app) : m_app(app) {}
  bool IsEngineRunning() override { return m_app.IsEngineRunning(); }
  // No audio thread runs here to acknowledge a stop: the engine is
  // suspended as a host's suspend call does it.
  void StopEngine() override {
    ++stops;
    // With engineHangs set the call is still counted but the engine goes on running, which is how
    // a test plays a stop that fails.
    if (!engineHangs) m_app.SuspendEngine();
  }
  void RestartEngine() override {
    ++restarts;
    m_app.RestartEngine();
  }
  void ShowMessage(const CString& text) override { messages.push_back(text.str()); }
  tw::DocumentSettings* GetSettings() override { return &settings; }
  tw::DocumentSettings settings;
  int stops = 0, restarts = 0;
  bool engineHangs = false;  // a stop that does not take
  std::vector<std::string> messages;

private:
  CTonewrightAppBase& m_app;
};

// Holds the app, its services, the document and the engine root. A test calls Load, then Start if
// it needs sound, and drives the engine itself with ProcessSamples, so everything happens at a
// known moment on the test's own thread.
class VstPluginDocument : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    if (!KarsInstalled()) GTEST_SKIP() << kKars << " is not installed (dpf-plugins-vst)";
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterModules();
    app.SetProcessingGate(&gate);
    app.SetUiMessageDelivery(tw::DeliverUiMessage);
  }
  void TearDown() override {
    // The order matters: the engine runs on the root, and the root is built over the document's
    // container, so each goes before what it depends on. The work folder is deleted last, when the
    // libraries in it are no longer in use.
    app.DestroyEngine();
    engineRoot.reset();
    doc.reset();
    ProjectTest::TearDown();
    if (!work.empty()) fs::remove_all(work);
  }
  // Loads the project and returns its "VST Plugin" module (null when the
  // project did not load).
  Ctl_VST_Plugin* Load(const std::vector<uint8_t>& bytes) {
    if (!doc->LoadProjectBytes(bytes.data(), bytes.size())) return nullptr;
    doc->GetRoot()->SetDocumentServices(&services);
    CContainer* top = doc->GetTopModule();
    if (!top) return nullptr;
    for (CDocOb* d : top->GetChildren())
      if (auto* p = dynamic_cast<Ctl_VST_Plugin*>(d)) return p;
    return nullptr;
  }
  bool Start() {
    // Built from the present document, so a test that replaces doc after starting has to destroy
    // the engine and reset this root first.
    engineRoot = std::make_unique<tw::ContainerEngineRoot>(doc->GetRoot());
    app.SetDocumentRoot(engineRoot.get());
    return app.StartEngine(engineRoot.get());
  }
  // Each comparison adds 0 or 1. In these tests index 3 stands for the audio inputs and index 4
  // for the audio outputs.
  static int CountPins(CUG& m, int16_t index) {
    int n = 0;
    for (CPlug2* p : m.GetPlugs()) n += p->GetPinIndex() == index;
    return n;
  }
  std::string TempFolder() {
    // The process id keeps test runs in parallel processes apart. Setting work also tells TearDown
    // to delete the folder.
    work = fs::path(::testing::TempDir()) / ("vst_plugin_document_" + std::to_string(::getpid()));
    fs::create_directories(work);
    return work.string();
  }

  // Declared first and so destroyed last: the services keep a reference to it and the document is
  // given its address.
  tw::test::RecordingApp app;
  tw::test::OpenGate gate;
  ServicesOfTest services{app};
  std::unique_ptr<CTonewrightDocVST> doc = std::make_unique<CTonewrightDocVST>(&app);
  std::unique_ptr<tw::ContainerEngineRoot> engineRoot;
  fs::path work;
};

TEST_F(VstPluginDocument, ProjectLoadsTheLibraryWithItsPinsParametersAndStoredState) {
  tw::test::HostedPluginSpec spec = KarsSpec();
  // Each entry packs a controller into the high 16 bits and a parameter number into the low 16:
  // none for Sustain, controller 99 with NRPN 300 for Release, and controller 7 for Volume.
  spec.plugin.automation = {-1, 0x00630000 | 300, 7 << 16};
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->IsLoaded());
  EXPECT_FALSE(m->IsDisabled());
  // The project stores only the file name, so the full path shows that the library was found in
  // the plug-in folder.
  EXPECT_EQ(m->GetFullPath(), kKars);
  EXPECT_EQ(m->GetStoredUniqueId(), kKarsId);
  EXPECT_EQ(CountPins(*m, 3), 0) << "Kars has no audio input";
  EXPECT_EQ(CountPins(*m, 4), 1);
  // Kars' own three parameters are followed by two that the module adds, the program's name and
  // its number.
  ASSERT_EQ(m->GetVstParameterCount(), 5);
  const char* names[] = {"Sustain", "Release", "Volume", "Program Name", "Program"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m->GetVstParameter(i)->GetName(), names[i]) << i;
  EXPECT_EQ(m->GetVstParameter(2)->GetDataType(), 7);
  EXPECT_FLOAT_EQ(m->GetVstParameter(2)->GetNormalized(), 0.25f);
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(0), 1.0f);
  EXPECT_EQ(m->GetProgramName(), "Soft");
  EXPECT_EQ(m->GetVstParameter(3)->GetEnumList(), "Soft=0");
  EXPECT_EQ(m->GetVstParameter(4)->GetValueAsText(), "0");
  // The selector counts programs from one for the user, while the Program parameter above shows
  // the same program as 0.
  EXPECT_EQ(m->GetSelectorText(), "  1 Soft");
  EXPECT_EQ(m->GetVstParameter(0)->GetMidiControllerId(), -1);
  EXPECT_EQ(m->GetVstParameter(1)->GetMidiControllerId(), 99);
  EXPECT_EQ(m->GetVstParameter(1)->GetMidiNrpn(), 300);
  EXPECT_EQ(m->GetVstParameter(2)->GetMidiControllerId(), 7);
  // The plug-in's parameters come first among the module's.
  std::unique_ptr<GenericIterator<generic_parameter>> it(m->CreateParameterIterator());
  it->First();
  ASSERT_FALSE(it->IsDone());
  EXPECT_EQ(it->CurrentItem(), m->GetVstParameter(0));
}

TEST_F(VstPluginDocument, AProjectThatAsksForItLoadsItsPluginsFromACopyAndOthersDoNot) {
  // Two plug-in instances in one process, each with its own document: the
  // first project's header asks for copies, the second's does not. The
  // library lies in the test's folder, where its copy goes too.
  const std::string library = TempFolder() + "/Kars-vst.so";
  fs::copy_file(kKars, library);
  tw::test::HostedPluginSpec plainSpec = KarsSpec();
  // Both projects name the same file by its full path and differ only in the copy flag, so any
  // difference in what gets loaded comes from that flag.
  plainSpec.plugin.library = library;
  tw::test::HostedPluginSpec copying = plainSpec;
  copying.copyHostedPlugins = true;
  // Set before loading, because Load hands the services to the document's root only after the
  // project's bytes have been read.
  app.SetDocumentServices(&services);
  Ctl_VST_Plugin* first = Load(tw::test::HostedPluginProject(copying));
  ASSERT_TRUE(first && first->IsLoaded()) << (services.messages.empty() ? "" : services.messages[0]);

  tw::test::RecordingApp otherApp;
  ServicesOfTest otherServices{otherApp};
  otherApp.SetDocumentServices(&otherServices);
  CTonewrightDocVST other(&otherApp);
  const std::vector<uint8_t> plain = tw::test::HostedPluginProject(plainSpec);
  ASSERT_TRUE(other.LoadProjectBytes(plain.data(), plain.size()));
  Ctl_VST_Plugin* second = nullptr;
  for (CDocOb* d : other.GetTopModule()->GetChildren())
    if (auto* p = dynamic_cast<Ctl_VST_Plugin*>(d)) second = p;
  ASSERT_TRUE(second && second->IsLoaded());

  // Each document's wish must land in its own settings. A flag shared by the process would show
  // the same value on both sides.
  EXPECT_TRUE(services.settings.copyHostedPlugins);
  EXPECT_FALSE(otherServices.settings.copyHostedPlugins);
  EXPECT_TRUE(first->CopyBeforeLoading());
  EXPECT_FALSE(second->CopyBeforeLoading());
  // Kept as a string because the file is checked again after the document, and the module with it,
  // is gone.
  const std::string copy = first->Wrapper().LoadedFile();
  EXPECT_EQ(first->GetFullPath(), library);
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(library).parent_path());
  // The size test comes first because it guards the subtraction in the comparison after it.
  EXPECT_TRUE(copy.size() > 4 && copy.compare(copy.size() - 4, 4, ".tmp") == 0) << copy;
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(second->Wrapper().LoadedFile(), library) << "the other document loads the library itself";

  // The copy goes with the plug-in.
  doc.reset();
  EXPECT_FALSE(fs::exists(copy));
  app.SetDocumentServices(nullptr);
}

// Runs each mismatch through a complete load. The module must load every time, and what varies is
// whether the stored values are used: Volume reads 0.25 when they are and 0.75, the plug-in's own
// value, when they are not.
TEST_F(VstPluginDocument, StoredStateThatDoesNotFitIsReadAndDropped) {
  struct Case {
    const char* what;
    int32_t paramCount, programCount, chunkFlag;
    std::vector<int32_t> automation;
    float volume;        // Volume after loading
    int32_t controller;  // Volume's controller after loading
  };
  // In the last two rows only the automation is at fault. 200 << 16 asks for controller 200, and
  // 0xFFFF0000 has a high half that reads as -1. Both must end as no controller while the stored
  // values still apply.
  const Case cases[] = {
      {"matching", 3, 1, 0, {}, 0.25f, -1},
      {"another parameter count", 2, 1, 0, {}, 0.75f, -1},
      {"more programs than the plug-in has", 3, 3, 0, {}, 0.75f, -1},
      {"a chunk where the plug-in keeps parameters", 3, 1, 1, {}, 0.75f, -1},
      {"controller numbers no controller has", 3, 1, 0, {0, 0, 200 << 16}, 0.25f, -1},
      {"a negative controller number", 3, 1, 0, {0, 0, int32_t(0xFFFF0000)}, 0.25f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw::test::HostedPluginSpec spec = KarsSpec();
    spec.plugin.paramCount = c.paramCount;
    spec.plugin.programCount = c.programCount;
    spec.plugin.chunkFlag = c.chunkFlag;
    spec.plugin.bankChunk = {1, 2, 3};
    spec.plugin.programNames = {"Soft", "Two", "Three"};
    spec.plugin.values = {{1.0f, 0.5f, 0.25f}, {0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}};
    spec.plugin.automation = c.automation;
    // A fresh document for each row, so no plug-in state carries over from the row before.
    doc = std::make_unique<CTonewrightDocVST>(&app);
    Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsLoaded());
    EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), c.volume);
    EXPECT_EQ(m->GetVstParameter(2)->GetMidiControllerId(), c.controller);
    // Program names reach the programs the plug-in has, matching or not.
    EXPECT_EQ(m->GetProgramName(), "Soft");
  }
}

// Two kinds of trouble get two outcomes: impossible counts make the load come back empty, while a
// library that cannot be found leaves a disabled module in a usable project.
TEST_F(VstPluginDocument, HostileCountsLoadNothingAndAMissingLibraryDisablesTheModule) {
  // After the library name come the unique id, the chunk flag, the
  // parameter count P and the program count N.
  const struct {
    // Only the label for the failure message. The offset decides which count is overwritten.
    const char* field;
    size_t offset;  // after the library name
    int32_t value;
  } hostile[] = {{"N", 12, 0x7FFFFFF}, {"N", 12, -1}, {"P", 8, 0x7FFFFFF}, {"P", 8, -1}};
  for (const auto& h : hostile) {
    tw::test::HostedPluginSpec spec = KarsSpec();
    spec.plugin.programCount = 1;
    std::vector<uint8_t> bytes = tw::test::HostedPluginProject(spec);
    const std::string name = "Kars-vst.so";
    // The builder would not write such counts, so they are patched into a valid project. The
    // library name serves as the landmark, and the four fields behind it are four bytes each,
    // which puts P at 8 and N at 12.
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const size_t n = static_cast<size_t>(at - bytes.begin()) + name.size() + h.offset;
    // Copied bytewise, since the field may lie at an address that is not aligned for an int32_t.
    std::memcpy(&bytes[n], &h.value, 4);
    doc = std::make_unique<CTonewrightDocVST>(&app);
    EXPECT_EQ(Load(bytes), nullptr) << h.field << " = " << h.value;
  }
  tw::test::HostedPluginSpec spec = KarsSpec();
  spec.plugin.library = "No Such Plugin.so";
  doc = std::make_unique<CTonewrightDocVST>(&app);
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->IsLoaded());
  EXPECT_TRUE(m->IsDisabled());
  EXPECT_EQ(m->GetVstParameterCount(), 0);
  // The engine must start although the module has no plug-in. It is simply left out, with no DSP
  // object made for it.
  ASSERT_TRUE(Start());
  EXPECT_EQ(m->GetDspObject(), nullptr);
}

TEST_F(VstPluginDocument, ParameterFormBankAndProgramFiles) {
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(KarsSpec()));
  ASSERT_TRUE(m && m->IsLoaded());
  ASSERT_FALSE(m->UsesChunkFiles());
  const std::string folder = TempFolder();
  const std::string bank = folder + "/kars.fxb", program = folder + "/kars.fxp";
  // Moves Volume away from the project's 0.25, so the files must hold the live value. 0.5 also has
  // an exact float pattern that can be checked byte by byte.
  m->Wrapper().SetParameter(2, 0.5f);
  ASSERT_TRUE(m->SaveProgramOrBank(false, CString(bank.c_str())));
  ASSERT_TRUE(m->SaveProgramOrBank(true, CString(program.c_str())));
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<uint8_t> b = read(bank);
  // A bank header of 156 bytes, then for each program a 56-byte header and four bytes per value:
  // 156 + 56 + 12 = 224.
  ASSERT_EQ(b.size(), 156u + 1 * (56 + 3 * 4));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 8), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FxBk");
  EXPECT_EQ(std::string(b.begin() + 156 + 8, b.begin() + 156 + 12), "FxCk");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[156 + 28])), "Soft");
  // Volume is the third value, so it starts at 156 + 56 + 8 = 220 and fills the last four bytes.
  // 0.5 is 0x3F000000, stored with the high byte first.
  const size_t volume = 156 + 56 + 2 * 4;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + volume, b.begin() + volume + 4), (std::vector<uint8_t>{0x3F, 0, 0, 0}));
  // A single program is the same record without the bank header, 68 bytes here.
  EXPECT_EQ(read(program).size(), 56u + 3 * 4);

  // Loading puts the stored values back.
  m->Wrapper().SetParameter(2, 0.9f);
  ASSERT_TRUE(m->LoadProgramOrBank(false, CString(bank.c_str())));
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.5f);
  m->Wrapper().SetParameter(2, 0.9f);
  ASSERT_TRUE(m->LoadProgramOrBank(true, CString(program.c_str())));
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.5f);

  // Refused files change nothing.
  struct Hostile {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Hostile> hostile;
  std::vector<uint8_t> other = b;
  other[16] = 'X';  // the bank's fxID
  hostile.push_back({"another plug-in's bank", other, "This file not compatible\n"});
  std::vector<uint8_t> otherRecord = b;
  // The bank header still carries the right id and only the record inside is foreign, so each
  // record has to be checked on its own.
  otherRecord[156 + 16] = 'X';
  hostile.push_back({"another plug-in's program record", otherRecord, "This file not compatible\n"});
  std::vector<uint8_t> many = b;
  // Big-endian 1000, from 3 * 256 + 232. It would need 4000 bytes of values where only 12 follow,
  // so the count must be held against the file's real length.
  const uint8_t thousand[4] = {0, 0, 0x03, 0xE8};
  std::memcpy(&many[156 + 24], thousand, 4);
  hostile.push_back({"a record announcing 1000 values", many, "This file is damaged: it ends inside a program.\n"});
  hostile.push_back({"a truncated bank", std::vector<uint8_t>(b.begin(), b.end() - 4),
                     "This file is damaged: it ends inside a program.\n"});
  // The header still announces one program, but nothing comes after it.
  hostile.push_back({"a bank header alone", std::vector<uint8_t>(b.begin(), b.begin() + 156),
                     "This file is damaged: it ends inside a program.\n"});
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    const std::string path = folder + "/hostile.fxb";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(h.bytes.data()), std::streamsize(h.bytes.size()));
    // The value and the name are set to something no file contains. Finding both unchanged shows
    // that a refused file is not applied in part, even when the fault lies in a later record.
    m->Wrapper().SetParameter(2, 0.9f);
    m->SetProgramName(CString("Kept"));
    services.messages.clear();
    m->LoadProgramOrBank(false, CString(path.c_str()));
    EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.9f);
    EXPECT_EQ(m->GetProgramName(), "Kept");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], h.message);
  }
}

TEST_F(VstPluginDocument, PanelOpensOnceWhileThePluginsEditorIsOpen) {
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(KarsSpec()));
  ASSERT_TRUE(m && m->IsLoaded());
  // Every panel that opens is one more child of the view.
  CGroup view;
  auto panelsOpened = [&view] { return int(view.GetChildList()->size()); };
  m->OpenPanel(&view);
  EXPECT_EQ(panelsOpened(), 1);
  // Opened without a parent window. For the check in OpenPanel it is enough that the wrapper now
  // reports an open editor.
  m->Wrapper().OpenEditor(nullptr);
  ASSERT_TRUE(m->Wrapper().IsEditorOpen());
  m->OpenPanel(&view);
  EXPECT_EQ(panelsOpened(), 1);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], "Can't open VST Panel twice");
  m->Wrapper().CloseEditor();
  // Closing the editor lifts the refusal. The first panel is still in the view, so the count goes
  // to 2.
  m->OpenPanel(&view);
  EXPECT_EQ(panelsOpened(), 2);

  platform::ui::Menu menu;
  m->AddContextMenuItems(&menu, 0, 0);
  std::vector<std::string> texts;
  for (const auto& item : menu.Items()) texts.push_back(item.IsSeparator() ? "-" : item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Panel Edit...", "-", "Load Bank", "Save Bank", "Load Inst", "Save Inst",
                                             "Automation..."}));
}

TEST_F(VstPluginDocument, FileDialogForThePluginRunsOnTheGuiThreadOnly) {
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(KarsSpec()));
  ASSERT_TRUE(m && m->IsLoaded());
  const std::string folder = TempFolder();
  std::string chosen = folder + "/bright.gate";
  int dialogs = 0;
  // Answers in place of a real dialog. It captures by reference, so a later change to chosen
  // changes the next answer and dialogs counts each request.
  app.SetFileDialogRunner([&](const platform::ui::FileDialogRequest&) -> std::optional<std::string> {
    ++dialogs;
    return chosen;
  });
  std::string path;
  std::thread audio([&] { EXPECT_FALSE(m->BrowseForFile(true, "gate", path)); });
  // Joining before the count is read means the plain int needs no lock.
  audio.join();
  EXPECT_EQ(dialogs, 0) << "no dialog blocks a plug-in's audio or worker thread";
  ASSERT_TRUE(m->BrowseForFile(true, "gate", path));
  EXPECT_EQ(path, chosen);
  // Without a file type the chosen name is kept as it is.
  chosen = folder + "/plain";
  ASSERT_TRUE(m->BrowseForFile(false, "", path));
  EXPECT_EQ(path, chosen);
  EXPECT_EQ(dialogs, 2);
  // The runner refers to this test's locals, so it must be taken out before they go away.
  app.SetFileDialogRunner(nullptr);
}

TEST(VstParameterFile, RecordsWithMoreValuesKeepTheFirstAndSkipTheRest) {
  std::vector<tw::VstParameterProgram> programs = {{"A", {0.1f, 0.2f, 0.3f, 0.4f}}, {"B", {0.5f, 0.6f, 0.7f, 0.8f}}};
  // Writes a bank of two programs with four values each: 156 + 2 * (56 + 16) = 300 bytes.
  const std::vector<uint8_t> file = tw::EncodeVstParameterFile(false, 1234, 1, programs);
  ASSERT_EQ(file.size(), 156u + 2 * (56 + 16));
  std::vector<tw::VstParameterProgram> out;
  std::string message;
  // Asks for two programs of two values. The reader must step over the two surplus values of A,
  // otherwise B's record would be looked for in the wrong place.
  ASSERT_TRUE(tw::DecodeVstParameterFile(false, file, 1234, 2, 2, out, message)) << message;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].name, "B");
  EXPECT_EQ(out[1].values, (std::vector<float>{0.5f, 0.6f}));
  // The plug-in's program count rules: a third record is missing.
  EXPECT_FALSE(tw::DecodeVstParameterFile(false, file, 1234, 3, 2, out, message));
  // The list still held two programs from the call before, so a failed decode has to clear it and
  // not leave old results behind.
  EXPECT_TRUE(out.empty());
}

TEST_F(VstPluginDocument, LearntControllerSevenOnChannelOneDrivesItsParameter) {
  tw::test::HostedPluginSpec spec = KarsSpec();
  spec.midiAutomation = true;
  spec.plugin.automation = {-1, 0x00630000 | 300, 7 << 16};  // Release on NRPN 300, Volume on CC 7
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
  ASSERT_TRUE(m && m->IsLoaded());
  ASSERT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
  TwAudioMaster* master = app.GetMaster();
  // One block runs before anything is checked, which gives the module's switch time to reach the
  // variable tested below.
  master->ProcessSamples(64);
  auto* dsp = dynamic_cast<ug_vst_plugin*>(m->GetDspObject());
  ASSERT_NE(dsp, nullptr);
  ASSERT_TRUE(dsp->m_midi_automation) << "the switch reached its variable";
  UPlug* in = dsp->GetPlugByName("MIDI In");
  tw::test::NoticeRecorder heard;
  m->GetVstParameter(2)->AddListener(&heard);

  // Event times are absolute engine time, so each one is counted from the master's present clock
  // and falls inside the next 64 samples.
  dsp->QueueMidiEvent(master->m_clock + 3, PackMidi(0xB1, 7, 127), in);  // channel 2
  master->ProcessSamples(64);
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.25f);
  dsp->QueueMidiEvent(master->m_clock + 3, PackMidi(0xB0, 7, 127), in);
  master->ProcessSamples(64);
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 1.0f);
  // The parameter has already moved on the engine side. The idle call is what passes the change on
  // to listeners, so the notice is looked for only afterwards.
  app.OnIdle();
  EXPECT_NE(std::find(heard.codes.begin(), heard.codes.end(), NC_VALUE_CHANGED), heard.codes.end());

  // NRPN 300 (MSB 2, LSB 44), then data entry MSB 64: 8192 / 16256.
  for (auto [c, v] : {std::pair{99, 2}, {98, 44}, {6, 64}, {38, 0}})
    dsp->QueueMidiEvent(master->m_clock + 1, PackMidi(0xB0, c, v), in);
  master->ProcessSamples(64);
  // Full scale is 127 << 7 = 16256, so data entry 64 with a low half of 0 gives about 0.504.
  EXPECT_NEAR(m->Wrapper().GetParameter(1), 8192.0f / 16256.0f, 1e-6);
  // The recorder is a local while the parameter lives on with the document, so it has to be
  // unhooked before the test returns.
  m->GetVstParameter(2)->RemoveListener(&heard);
}

// The NRPN or RPN that MIDI selected stays selected through a rebuilt
// engine: data entry after a stop and start reaches the parameter learnt
// on it.
TEST_F(VstPluginDocument, TheSelectedParameterNumberOutlivesTheEngine) {
  struct Row {
    const char* name;
    int automation;  // controller << 16 | number
    int msb, lsb;    // the selectors
  };
  // 0x63 is 99 and 0x65 is 101, the high selectors of an NRPN and an RPN. The row's msb and lsb
  // name the controllers that select the number.
  for (const Row& row : {Row{"NRPN 300", 0x00630000 | 300, 99, 98}, Row{"RPN 5", 0x00650000 | 5, 101, 100}}) {
    tw::test::HostedPluginSpec spec = KarsSpec();
    spec.midiAutomation = true;
    spec.plugin.automation = {-1, row.automation, -1};  // Release
    doc = std::make_unique<CTonewrightDocVST>(&app);
    Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
    ASSERT_TRUE(m && m->IsLoaded());
    ASSERT_TRUE(Start());
    TwAudioMaster* master = app.GetMaster();
    master->ProcessSamples(64);
    // Looks up the DSP object on each call, because the restart in between builds a new one and an
    // older pointer would be stale.
    auto send = [&](std::initializer_list<std::pair<int, int>> controllers) {
      auto* dsp = dynamic_cast<ug_vst_plugin*>(m->GetDspObject());
      ASSERT_NE(dsp, nullptr);
      for (auto [c, v] : controllers)
        dsp->QueueMidiEvent(master->m_clock + 1, PackMidi(0xB0, c, v), dsp->GetPlugByName("MIDI In"));
      master->ProcessSamples(64);
    };
    const int number = row.automation & 0xFFFF;
    // Splits the number into two 7-bit halves: 300 becomes 2 and 44, and 5 becomes 0 and 5.
    send({{row.msb, number >> 7}, {row.lsb, number & 0x7F}});
    app.SuspendEngine();
    app.RestartEngine();
    // The restart replaces the master, so the pointer from before must not be used again.
    master = app.GetMaster();
    ASSERT_NE(master, nullptr);
    master->ProcessSamples(64);
    // No selector is sent this time. The value can only arrive if the earlier selection was kept
    // outside the old engine: 100 << 7 = 12800 of 16256.
    send({{6, 100}, {38, 0}});
    EXPECT_NEAR(m->Wrapper().GetParameter(1), 12800.0f / 16256.0f, 1e-6) << row.name;
    // The engine and its root go before the next row replaces the document they were built on.
    app.DestroyEngine();
    engineRoot.reset();
  }
}

TEST_F(VstPluginDocument, ReplacedLibraryReloadsOnTheFileUpdateVisitAndTheEngineRestarts) {
  const std::string folder = TempFolder();
  const std::string copy = folder + "/Kars-copy.so";
  fs::copy_file(kKars, copy);
  tw::test::HostedPluginSpec spec = KarsSpec();
  spec.plugin.library = copy;
  spec.plugin.automation = {-1, -1, 7 << 16};
  Ctl_VST_Plugin* m = Load(tw::test::HostedPluginProject(spec));
  ASSERT_TRUE(m && m->IsLoaded()) << (services.messages.empty() ? "" : services.messages[0]);
  ASSERT_EQ(m->GetFullPath(), copy);
  ASSERT_TRUE(Start());
  app.GetMaster()->ProcessSamples(64);
  // The result is the number of plug-ins reloaded, so 0 means the visit left this one alone.
  EXPECT_EQ(doc->OnFileUpdate(), 0) << "nothing changed yet";
  EXPECT_EQ(m->CreatedHour(), -1);
  m->Wrapper().SetParameter(1, 0.75f);  // changed since the project was read

  // Replaced: a new file under the same name, an hour later.
  fs::remove(copy);
  fs::copy_file(kKars, copy);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  struct utimbuf times {
    st.st_atime, st.st_mtime + 3600
  };
  // Moves the modification time an hour ahead, so the change is seen however quickly the test got
  // here.
  ASSERT_EQ(::utime(copy.c_str(), &times), 0);

  // An engine that does not stop keeps the old plug-in: its DSP twin must
  // not run on an unloaded library. A later visit reloads.
  services.engineHangs = true;
  EXPECT_EQ(doc->OnFileUpdate(), 0);
  EXPECT_EQ(m->CreatedHour(), -1);
  EXPECT_TRUE(app.IsEngineRunning());
  // The old plug-in must still run after the refused reload.
  app.GetMaster()->ProcessSamples(64);
  services.engineHangs = false;
  // The failed stop was counted too, so the count starts again for the visit that succeeds.
  services.stops = 0;

  EXPECT_EQ(doc->OnFileUpdate(), 1);
  EXPECT_EQ(services.stops, 1);
  EXPECT_EQ(services.restarts, 1);
  EXPECT_TRUE(app.IsEngineRunning());
  ASSERT_TRUE(m->IsLoaded());
  // Until now the hour was -1. Only its presence is checked, as the value depends on when and
  // where the test runs.
  EXPECT_GE(m->CreatedHour(), 0);
  EXPECT_GE(m->CreatedMinute(), 0);
  EXPECT_EQ(m->GetVstParameterCount(), 5);
  EXPECT_EQ(CountPins(*m, 4), 1);
  EXPECT_NE(m->GetDspObject(), nullptr) << "the restarted engine has a twin for the new plug-in";
  // The new plug-in goes on with what the old one held.
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(0), 1.0f);
  // 0.75 is the value set while running, not the 0.5 in the project, so the state was taken from
  // the live plug-in before it was unloaded.
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(1), 0.75f);
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.25f);
  EXPECT_EQ(m->Wrapper().GetProgramName(), "Soft");
  ASSERT_NE(m->GetVstParameter(2), nullptr);
  EXPECT_EQ(m->GetVstParameter(2)->Midi().controller.load(), 7);
  app.GetMaster()->ProcessSamples(64);
  // The reload must have noted the new file time, or every later visit would stop the engine and
  // load the library again.
  EXPECT_EQ(doc->OnFileUpdate(), 0);
}

}  // namespace

namespace {

TEST(VstPluginCopyPatch, CopiesTakeNumberedNamesInMemoryAndTheSourceStaysCurrent) {
  const std::string gate = tw::test::BuiltPlugin("vst2test_gate.so");
  if (!fs::exists(gate)) GTEST_SKIP() << gate << " is not built";
  Ctl_VST_Plugin m;
  ASSERT_TRUE(m.ReloadByName(gate));
  // Copying needs a second program as its target, so the fixture must have at least two.
  ASSERT_GE(m.GetNumPrograms(), 2);
  const std::string source = m.Wrapper().GetProgramName();
  m.CopyPatch(1, 5);  // programs the plug-in does not have are left out
  // The copies are made from the current program, which must still be the first one afterwards,
  // with its name unchanged.
  EXPECT_EQ(m.GetCurrentProgram(), 0);
  EXPECT_EQ(m.GetCachedProgramName(1), CString(("(Copy 1) " + source).c_str()));
  EXPECT_EQ(m.GetCachedProgramName(0), CString(source.c_str()));
}

}  // namespace
