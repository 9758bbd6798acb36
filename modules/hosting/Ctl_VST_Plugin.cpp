/*
 * Runs a VST 2 plug-in as a module of a project. Serialize and OnFileUpdate both end in
 * LoadPlugin, which builds the parameter objects; SetPlugCount then fits the pins, and
 * CreateDspObject lends the wrapper and the parameters' MIDI state to the DSP twin. The wrapper's
 * selected program is shared state: the code that reads or writes programs moves it and then
 * selects the old one again. Callbacks on foreign threads reach the twin through an atomic pointer
 * or leave atomic marks, which DrainMarks turns into notifications on the GUI thread. Before an
 * unload, idle calls are cancelled; the parameters are deleted after it.
 */
#include "modules/hosting/Ctl_VST_Plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "engine/registry/ModuleRegistry.h"
#include "modules/hosting/VstParameterFile.h"
#include "modules/hosting/VstPluginClient.h"
#include "modules/hosting/parameter_vst.h"
#include "modules/hosting/ug_vst_plugin.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/ui/Menu.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/DenormalGuard.h"
#include "platform/win/Paths.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/ParamIterators.h"
#include "project/ui/VisualFactory.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

IMPLEMENT_SERIAL(Ctl_VST_Plugin, CUG_with_patches, 1)

namespace {

// Pin indexes of the type's pin table.
constexpr int16_t kPinSignalIn = 3;
constexpr int16_t kPinSignalOut = 4;
// 64 shifted left by 20 is 67,108,864 bytes. LoadParameterFile still reads a file of exactly this
// size and rejects one that is a byte longer.
constexpr uintmax_t kLargestParameterFile = 64u << 20;

// Effect names of plug-ins that need their audio in 32-sample blocks.
bool NeedsAlignment(const std::string& name) {
  // The rfind call with position 0 is a prefix test, so longer names that start with that text
  // match as well. The other names have to match whole, including case.
  return name == "Model-E" || name.rfind("Pro-52", 0) == 0 || name == "Native Instruments B4" || name == "Mono One" ||
         name == "SampleTank" || name == "MetroGnome";
}

[[noreturn]] void BadStream() { AfxThrowArchiveException(CArchiveException::endOfFile); }

// Reads a count that callers use as a size or loop bound. A negative value would turn into a huge
// size_t in their casts, so it ends the read with an archive exception.
int32_t ReadCount(CArchive& ar) {
  int32_t n = 0;
  ar >> n;
  if (n < 0) BadStream();
  return n;
}

// Reads an int32 length and that many bytes. The length is checked against the rest of the archive
// before the vector is allocated, so a damaged length cannot ask for up to 2 GB. A length of 0
// gives an empty vector, which Serialize takes as "no chunk".
std::vector<uint8_t> ReadBlock(CArchive& ar) {
  const int32_t n = ReadCount(ar);
  ar.EnsureRemaining(static_cast<ULONGLONG>(n));
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n > 0) ar.ReadExact(bytes.data(), static_cast<UINT>(n));
  return bytes;
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders = {platform::DefaultFolderPath()};
  if (const char* env = std::getenv("VST_PATH")) {
    std::string list = env;
    size_t start = 0;
    // Splits at colons and drops empty parts. With "/a::/b" (size 6) the first round adds "/a",
    // the second finds the colon at its own start and adds nothing, and the third finds no colon,
    // so min() yields 6 and "/b" is added. Then start becomes 7 and the loop ends.
    while (start <= list.size()) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.vst");
  folders.push_back("/usr/local/lib/vst");
  folders.push_back("/usr/lib/vst");
  return folders;
}

}  // namespace

// The thread that constructs the module counts as its GUI thread from then on; OnGuiThread
// compares against it. The wrapper gets this object as its host, so the plug-in's callbacks arrive
// at the VST_HostApp methods below.
Ctl_VST_Plugin::Ctl_VST_Plugin(Module_Info* type)
    : CUG_with_patches(type), m_wrapper(static_cast<VST_HostApp*>(this)), m_guiThread(std::this_thread::get_id()) {}

// The order matters. The twin pointer is cleared first so that callbacks made during Unload find
// no twin, and the parameters are deleted last because Automate may still look one up while the
// library is closing.
Ctl_VST_Plugin::~Ctl_VST_Plugin() {
  CDocOb::CancelIdle();
  m_twin = nullptr;
  m_wrapper.Unload();
  DeleteParameters();
}

// True for the one load that OnFileUpdate brackets with m_copyNextLoad, or for every load when the
// document's settings ask for it. Without settings the answer is false.
bool Ctl_VST_Plugin::CopyBeforeLoading() {
  if (m_copyNextLoad) return true;
  const tw::DocumentSettings* settings = tw::DocumentServices(this).GetSettings();
  return settings && settings->copyHostedPlugins;
}

// --- finding and loading the library -----------------------------------------------------------

std::string Ctl_VST_Plugin::FindLibrary(const std::string& libraryName) {
  if (libraryName.empty()) return {};
  const std::string posix = platform::ToPosixSeparators(libraryName);
  if (!posix.empty() && posix[0] == '/' && std::filesystem::is_regular_file(posix)) return posix;
  const std::string base = platform::BaseNameOf(libraryName);
  if (base.empty()) return {};
  // Module files the registry was told of: folder '\' file; the text after
  // the first backslash names the file below the default folder.
  for (const CString& entry : ModuleRegistry::Instance().GetFileList()) {
    const std::string e = entry.str();
    if (CString(platform::BaseNameOf(e).c_str()).CompareNoCase(CString(base.c_str())) != 0) continue;
    // An entry "Mods\Sub\Foo.dll" gives "Sub\Foo.dll", which is looked up as "Sub/Foo.dll" below
    // the default folder. An entry without a backslash is used whole.
    const size_t slash = e.find('\\');
    const std::string rest = slash == std::string::npos ? e : e.substr(slash + 1);
    const std::string path = platform::DefaultFolderPath() + platform::ToPosixSeparators(rest);
    if (std::optional<std::string> found = platform::FindFileNoCase(path)) return *found;
  }
  for (const std::string& folder : SearchFolders()) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    if (std::optional<std::string> found = platform::FindFileNoCase(path + base)) return *found;
  }
  return {};
}

// The old plug-in is gone even when no new library is found; the module then stays unloaded but
// keeps the library's base name.
bool Ctl_VST_Plugin::ReloadByName(const std::string& libraryName) {
  CDocOb::CancelIdle();
  m_wrapper.Unload();
  DeleteParameters();
  m_libraryName = platform::BaseNameOf(libraryName);
  const std::string path = FindLibrary(libraryName);
  if (path.empty()) return false;
  return LoadPlugin(path);
}

bool Ctl_VST_Plugin::LoadPlugin(const std::string& fullPath) {
  m_fullPath = fullPath;
  // The time is noted before the load, so a file replaced while it loads differs from the noted
  // time at the next OnFileUpdate visit and is loaded again.
  if (std::optional<int64_t> t = platform::LastWriteTime(fullPath)) m_fileTime = *t;
  std::string error;
  if (!m_wrapper.Load(fullPath, error)) {
    tw::DocumentServices(this).ShowMessage(CString(VST_Wrapper::LoadFailureText(fullPath, error).c_str()));
    return false;
  }
  m_uniqueId = m_wrapper.GetUniqueId();
  DeleteParameters();
  const int n = m_wrapper.GetNumParams();
  // Slot i belongs to the plug-in's parameter i, and two more slots follow for the module's own
  // entries. With 10 parameters the table has 12 slots: 0 to 9, then "Program Name" at 10 and
  // "Program" at 11. Code that wants plug-in parameters only stops at GetVstParameterCount() - 2.
  m_params.assign(static_cast<size_t>(n) + 2, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string name = m_wrapper.GetParamName(i);
    // A skipped parameter leaves a null slot instead of closing the gap, so the indexes stay those
    // of the plug-in. Empty names are accepted up to index 32 and skipped from 33 on. Whoever
    // walks m_params has to test for null.
    if (name == "invalid index" || (name.empty() && i > 32)) continue;
    m_params[static_cast<size_t>(i)] = new parameter_vst(this, i);
  }
  m_params[static_cast<size_t>(n)] = new parameter_vst_xtra(this, parameter_vst_xtra::kProgramName);
  m_params[static_cast<size_t>(n) + 1] = new parameter_vst_xtra(this, parameter_vst_xtra::kProgram);
  m_paramTable.assign(m_params.begin(), m_params.end());
  // Unlike m_params this list has no gaps, so its positions can differ from the plug-in's
  // parameter indexes. It points into the parameter objects and is valid only as long as they are.
  m_midiParams.clear();
  for (int i = 0; i < n; ++i)
    if (m_params[static_cast<size_t>(i)]) m_midiParams.push_back(&m_params[static_cast<size_t>(i)]->Midi());
  return true;
}

// The two lists that borrow pointers are emptied before the objects they point to are deleted.
// Calling it again on an empty table does nothing, which LoadPlugin relies on after ReloadByName.
void Ctl_VST_Plugin::DeleteParameters() {
  m_midiParams.clear();
  m_paramTable.clear();
  for (auto it = m_params.rbegin(); it != m_params.rend(); ++it) delete *it;
  m_params.clear();
}

parameter_vst* Ctl_VST_Plugin::GetVstParameter(int i) const {
  return i >= 0 && i < GetVstParameterCount() ? m_params[static_cast<size_t>(i)] : nullptr;
}

// Every early return leaves the running plug-in untouched and m_fileTime unchanged, so a changed
// file is noticed again at the next visit. Once the engine has stopped, the order is: capture the
// state, unload, load, restore, fit the pins, restart.
bool Ctl_VST_Plugin::OnFileUpdate() {
  if (!IsLoaded() || m_fullPath.empty()) return false;
  // The plug-in's editor window belongs to the loaded library: the reload
  // waits until the panel is closed.
  if (m_wrapper.IsEditorOpen()) return false;
  const std::optional<int64_t> t = platform::LastWriteTime(m_fullPath);
  if (!t || *t == m_fileTime) return false;
  tw::IDocumentServices& services = tw::DocumentServices(this);
  const bool running = services.IsEngineRunning();
  if (running) {
    services.StopEngine();
    // The DSP twin must never run on an unloaded plug-in: an engine that
    // did not stop leaves the reload to a later visit.
    if (services.IsEngineRunning()) return false;
  }
  // The file time is in nanoseconds: 90,000,000,000 becomes 90 seconds. Only hour and minute of
  // the local time are kept, for GetSelectorNote; -1 makes it return an empty text.
  const std::time_t seconds = static_cast<std::time_t>(*t / 1000000000);
  std::tm local{};
  if (localtime_r(&seconds, &local)) {
    m_createdMinute = local.tm_min;
    m_createdHour = local.tm_hour;
  } else {
    m_createdMinute = m_createdHour = -1;
  }
  const PluginState state = CaptureState();
  // The library at this path may be a new file while the old one is still
  // mapped: the loader would hand back the old one, so the new one is
  // loaded from a private copy.
  m_copyNextLoad = true;
  // The path is copied because LoadPlugin assigns m_fullPath from its argument.
  const std::string path = m_fullPath;
  CDocOb::CancelIdle();
  m_wrapper.Unload();
  DeleteParameters();
  LoadPlugin(path);
  m_copyNextLoad = false;
  RestoreState(state);
  SetPlugCount();
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(this));
  // An engine stopped above is started again even when the new library failed to load; IsDisabled
  // then reports this module as disabled.
  if (running) services.RestartEngine();
  Notify(NC_PROGRAMS, 0);
  return true;
}

// A plug-in that reports 0 programs counts as having 1, the same rule CaptureState applies to what
// it stores.
bool Ctl_VST_Plugin::StateMatches(int programs, bool chunks, int params) {
  return IsLoaded() && std::max(m_wrapper.GetNumPrograms(), 1) == programs && m_wrapper.UsesChunks() == chunks &&
         m_wrapper.GetNumParams() == params;
}

// Reads the plug-in through its selected program: each program is selected in turn, its name and,
// without chunks, its values are read, and the old selection is put back. Without a loaded plug-in
// the result has programs == 0, which StateMatches can never accept, so RestoreState then does
// nothing.
Ctl_VST_Plugin::PluginState Ctl_VST_Plugin::CaptureState() {
  PluginState s;
  if (!IsLoaded()) return s;
  s.chunks = m_wrapper.UsesChunks();
  s.params = m_wrapper.GetNumParams();
  s.programs = std::max(m_wrapper.GetNumPrograms(), 1);
  s.current = m_wrapper.GetProgram();
  if (s.chunks) s.bank = m_wrapper.GetChunk(false);
  for (int i = 0; i < m_wrapper.GetNumPrograms(); ++i) {
    m_wrapper.SetProgram(i);
    s.names.push_back(m_wrapper.GetProgramName());
    if (s.chunks) continue;
    std::vector<float>& v = s.values.emplace_back(static_cast<size_t>(std::max(s.params, 0)));
    for (int j = 0; j < s.params; ++j) v[static_cast<size_t>(j)] = m_wrapper.GetParameter(j);
  }
  if (m_wrapper.GetNumPrograms() > 0) m_wrapper.SetProgram(s.current);
  // One MIDI pair is stored per slot, null slots included as -1 and -1, so that index i in the
  // list still means parameter i when RestoreState reads it.
  for (int i = 0; i < GetVstParameterCount() - 2; ++i) {
    parameter_vst* p = m_params[static_cast<size_t>(i)];
    s.midi.emplace_back(p ? p->Midi().controller.load() : -1, p ? p->Midi().nrpn.load() : -1);
  }
  return s;
}

// The bank chunk goes in first because it can carry names of its own; the captured names are then
// written over it. The selection comes after the loop, which leaves the last program selected. If
// the new library differs in shape, nothing is restored, the MIDI assignments included.
void Ctl_VST_Plugin::RestoreState(const PluginState& s) {
  if (!StateMatches(s.programs, s.chunks, s.params)) return;
  if (s.chunks && !s.bank.empty()) m_wrapper.SetChunk(s.bank.data(), s.bank.size(), false);
  for (size_t i = 0; i < s.names.size() && static_cast<int>(i) < m_wrapper.GetNumPrograms(); ++i) {
    m_wrapper.SetProgram(static_cast<int>(i));
    m_wrapper.SetProgramName(s.names[i]);
    if (i < s.values.size())
      for (size_t j = 0; j < s.values[i].size(); ++j) m_wrapper.SetParameter(static_cast<int>(j), s.values[i][j]);
  }
  if (s.current >= 0 && s.current < m_wrapper.GetNumPrograms()) m_wrapper.SetProgram(s.current);
  for (size_t i = 0; i < s.midi.size(); ++i)
    if (parameter_vst* p = GetVstParameter(static_cast<int>(i))) {
      p->Midi().controller = s.midi[i].first;
      p->Midi().nrpn = s.midi[i].second;
    }
}

// --- the stream ------------------------------------------------------------------------------

void Ctl_VST_Plugin::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t version = GetArchiveVersion();
  if (version > 49) CUG_with_patches::Serialize(ar);
  CString name;
  ar >> name;
  // The stored id survives only when no library loads, since a successful LoadPlugin replaces it
  // with the id the plug-in reports.
  m_uniqueId = 0;
  if (version > 54) ar >> m_uniqueId;
  ReloadByName(name.str());
  const int32_t storedId = m_uniqueId;

  int32_t chunkFlag = 0;
  ar >> chunkFlag;
  const int32_t params = ReadCount(ar);
  const int32_t programs = ReadCount(ar);
  int32_t current = 0;
  ar >> current;
  const bool loaded = IsLoaded();
  const bool match = StateMatches(programs, chunkFlag != 0, params);

  if (version > 38 && chunkFlag) {
    const std::vector<uint8_t> bank = ReadBlock(ar);
    if (match && !bank.empty()) m_wrapper.SetChunk(bank.data(), bank.size(), false);
  }
  // Each program takes a name (one byte at least) and its values or its
  // chunk size.
  const uint64_t perProgram = 1 + (chunkFlag ? (version < 39 ? 4 : 0) : 4 * static_cast<uint64_t>(params));
  ar.EnsureRemaining(static_cast<ULONGLONG>(programs) * perProgram);
  std::vector<float> values;
  for (int32_t i = 0; i < programs; ++i) {
    CString programName;
    ar >> programName;
    // Names go to the programs the plug-in has; a project may store more.
    if (loaded && i < m_wrapper.GetNumPrograms()) {
      // SetParameter below acts on the selected program, so the selection has to come before the
      // values are written.
      m_wrapper.SetProgram(i);
      m_wrapper.SetProgramName(programName.str());
    }
    if (!chunkFlag) {
      values.resize(static_cast<size_t>(params));
      for (float& v : values) ar >> v;
      if (match)
        for (int32_t j = 0; j < params; ++j) m_wrapper.SetParameter(j, values[static_cast<size_t>(j)]);
    } else if (version < 39) {
      const std::vector<uint8_t> chunk = ReadBlock(ar);
      if (match && !chunk.empty()) m_wrapper.SetChunk(chunk.data(), chunk.size(), false);
    }
  }
  if (version > 41) {
    const int32_t m = ReadCount(ar);
    ar.EnsureRemaining(static_cast<ULONGLONG>(m) * 4);
    for (int32_t i = 0; i < m; ++i) {
      int32_t entry = 0;
      ar >> entry;
      // Entries before version 64 are read to keep the position in the stream, but are not
      // applied.
      parameter_vst* p = version > 63 ? GetVstParameter(i) : nullptr;
      if (!p || i >= GetVstParameterCount() - 2) continue;
      // Only controllers 0..127 exist; anything else from a damaged
      // project leaves the parameter unassigned.
      const int32_t controller = entry >> 16;
      p->Midi().controller = controller >= 0 && controller < 128 ? controller : -1;
      p->Midi().nrpn = entry & 0xFFFF;
    }
  }
  m_uniqueId = storedId;
  if (version < 43) ApplyPluginFixes();
  // Selected last, because the loop over the programs has moved the selection. An index outside
  // the plug-in's programs is ignored.
  if (loaded && current >= 0 && current < m_wrapper.GetNumPrograms()) m_wrapper.SetProgram(current);
}

void Ctl_VST_Plugin::Init(bool loaded) {
  CUG_with_patches::Init(loaded);
  if (loaded && IsLoaded()) SetPlugCount();
}

// Adds or removes pins at the end of each kind, so the pins that stay keep their lines. With 2
// inputs present and 4 wanted, two are added; with 4 present and 2 wanted, the last two go. At
// most one of the two inner loops runs, because have is not extended when pins are added.
void Ctl_VST_Plugin::SetPlugCount() {
  if (!m_type || !IsLoaded()) return;
  for (int16_t pin : {kPinSignalIn, kPinSignalOut}) {
    const int want = pin == kPinSignalIn ? m_wrapper.GetNumInputs() : m_wrapper.GetNumOutputs();
    std::vector<CPlug2*> have;
    for (CPlug2* p : m_plugs)
      if (p->GetPinIndex() == pin) have.push_back(p);
    for (int i = static_cast<int>(have.size()); i < want; ++i) {
      const InterfaceObject* d = m_type->GetPlug(pin);
      if (d) AddPlug(CreatePlug(pin, *d));
    }
    for (int i = static_cast<int>(have.size()); i > want; --i) {
      // The lines go before the pin, so no line is left attached to a removed pin.
      have.back()->DeleteAllLines();
      RemovePlug(have.back());
      have.pop_back();
    }
  }
}

// Used for projects older than version 43. Init runs first so that the pins are in place before
// they are looked up by name; a pin that is not found is skipped.
void Ctl_VST_Plugin::ApplyPluginFixes() {
  if (!IsLoaded()) return;
  Init(true);
  const std::string name = m_wrapper.GetEffectName();
  SetTitle(CString(name.c_str()));
  if (m_wrapper.CanReplacing() && ProbeProcessReplacing())
    if (CPlug2* p = FindPlugByName("ProcessReplacing Fix")) p->SetValueText("1");
  if (NeedsAlignment(name))
    if (CPlug2* p = FindPlugByName("Data Alignment Fix")) p->SetValueText("1");
}

// Finds out whether processReplacing adds to its output instead of overwriting it. The output
// starts at 124000000 and the input is silence: a plug-in that overwrites leaves something near 0,
// while one that adds leaves the large value, which is above 100, and the result is true.
bool Ctl_VST_Plugin::ProbeProcessReplacing() {
  const int outs = m_wrapper.GetNumOutputs();
  if (outs <= 0) return false;
  const int ins = m_wrapper.GetNumInputs();
  std::vector<float> in(8, 0.0f), out(8, 124000000.0f);
  // All input channels share one 8-sample buffer and all outputs another. That is enough here,
  // since only the first output sample is examined. At least one input pointer is supplied even
  // for a plug-in without inputs.
  std::vector<float*> inPtrs(static_cast<size_t>(std::max(ins, 1)), in.data());
  std::vector<float*> outPtrs(static_cast<size_t>(outs), out.data());
  AEffect* fx = m_wrapper.effect();
  m_wrapper.setSampleRate(44100);
  m_wrapper.setBlockSize(8);
  m_wrapper.resume();
  m_wrapper.setSampleRate(44100);
  m_wrapper.setBlockSize(8);
  {
    platform::FloatStateKeeper keep;
    fx->processReplacing(fx, inPtrs.data(), outPtrs.data(), 8);
  }
  m_wrapper.suspend();
  return out[0] > 100.0f;
}

// --- commands, idle, the DSP twin ---------------------------------------------------------------

void Ctl_VST_Plugin::OnCommand(int32_t id) {
  if (id == kCmdPanelEdit) {
    ShowProgramList();
    return;
  }
  CUG_with_patches::OnCommand(id);
}

void Ctl_VST_Plugin::OpenPanel(CVisualOb* view) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  const int32_t kind = factory ? factory->GetViewKind(view) : 0;
  if (kind == tw::VK_PROPERTIES || kind == tw::VK_AUTOMATION || !IsLoaded()) return;
  if (m_wrapper.IsEditorOpen()) {
    tw::DocumentServices(this).ShowMessage("Can't open VST Panel twice");
    return;
  }
  tw::panel::OpenVstPanel(this, view);
}

void Ctl_VST_Plugin::AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) {
  CUG_with_patches::AddContextMenuItems(menu, x, y);
  if (!menu || !IsLoaded()) return;
  platform::ui::Menu* m = menu;
  m->AppendMenu(0, kCmdPanelEdit, "Panel Edit...");
  m->AppendSeparator();
  m->AppendMenu(0, kCmdLoadBank, "Load Bank");
  m->AppendMenu(0, kCmdSaveBank, "Save Bank");
  m->AppendMenu(0, kCmdLoadProgram, "Load Inst");
  m->AppendMenu(0, kCmdSaveProgram, "Save Inst");
  m->AppendMenu(0, kCmdAutomation, "Automation...");
}

void Ctl_VST_Plugin::ShowProgramList() {
  if (IsLoaded()) CUG_with_patches::ShowProgramList();
}

// The request mark is read last, and only when the editor is closed and the plug-in wants no idle
// time of its own. Until then it stays set, so a request from another thread is not used up early.
bool Ctl_VST_Plugin::OnIdle() {
  m_wrapper.Idle();
  DrainMarks();
  return m_wrapper.IsEditorOpen() || m_wrapper.wantsIdle() || m_idleAsked.exchange(false);
}

// The twin borrows the wrapper and the MIDI list by address, so both have to outlive it; this is
// why OnFileUpdate refuses to reload while the engine runs. m_twin is set last, so a callback on
// another thread never sees a twin that lacks either.
ug_base* Ctl_VST_Plugin::CreateDspObject() {
  ug_base* dsp = CUG_with_patches::CreateDspObject();
  if (auto* twin = dynamic_cast<ug_vst_plugin*>(dsp)) {
    twin->SetWrapper(&m_wrapper);
    twin->SetParameters(&m_midiParams);
    m_twin = twin;
  }
  return dsp;
}

void Ctl_VST_Plugin::ReleaseDspObject() {
  // Cleared before the base class releases the object, so later callbacks find null rather than a
  // released twin.
  m_twin = nullptr;
  CUG_with_patches::ReleaseDspObject();
}

bool Ctl_VST_Plugin::IsDisabled() { return !IsLoaded() || CUG_with_patches::IsDisabled(); }

void Ctl_VST_Plugin::Refresh() { DrainMarks(); }

// exchange reads and clears a mark in one step. A change that arrives during a notification sets
// the mark anew and is reported next time, while several changes between two visits become one
// notification.
void Ctl_VST_Plugin::DrainMarks() {
  for (auto it = m_params.rbegin(); it != m_params.rend(); ++it)
    if (*it && (*it)->Midi().changedByMidi.exchange(false)) (*it)->NotifyValueChanged();
  if (m_displayChanged.exchange(false)) {
    NotifyProgramsChanged();
    OnProgramChanged();
  }
}

// The plug-in's parameters come first, then those of the base class. The table can hold null
// entries, and its pointers end with DeleteParameters, so an iterator must not be used across a
// reload.
GenericIterator<generic_parameter>* Ctl_VST_Plugin::CreateParameterIterator() {
  return new DualIterator<generic_parameter>(
      new it_parameter_vst(m_paramTable.data(), static_cast<int>(m_paramTable.size())),
      CUG_with_patches::CreateParameterIterator());
}

// --- programs --------------------------------------------------------------------------------

void Ctl_VST_Plugin::SelectProgram(int32_t program) {
  if (!IsLoaded()) return;
  m_wrapper.SetProgram(program);
  SetModified();
  NotifyProgramsChanged();
  OnProgramChanged();
}

void Ctl_VST_Plugin::OnProgramChanged() {
  Notify(NC_PROGRAMS, 0);
  for (auto it = m_params.rbegin(); it != m_params.rend(); ++it)
    if (*it) (*it)->NotifyValueChanged();
}

void Ctl_VST_Plugin::SetProgramName(const CString& name) {
  m_wrapper.SetProgramName(name.str());
  NotifyProgramsChanged();
}

int32_t Ctl_VST_Plugin::GetChunk(void** data, bool program) { return KeepChunk(m_wrapper.GetChunk(program), data); }

bool Ctl_VST_Plugin::SetChunk(const void* data, size_t length, bool program) {
  return m_wrapper.SetChunk(data, length, program);
}

void Ctl_VST_Plugin::ActivateEditor(bool front) {
  if (front)
    m_wrapper.EditorToFront();
  else
    m_wrapper.EditorToBack();
}

void Ctl_VST_Plugin::SaveParameterFile(bool program, const CString& path) {
  if (!IsLoaded()) return;
  CString full;
  if (!ResolveFxPath(path, program ? "fxp" : "fxb", false, full)) return;
  const int current = m_wrapper.GetProgram();
  const int params = m_wrapper.GetNumParams();
  std::vector<tw::VstParameterProgram> records;
  // A program file holds the selected program only. A bank file runs from 0 to the last one: 0 to
  // 15 for 16 programs, and no records when the plug-in reports none.
  const int first = program ? current : 0;
  const int last = program ? current : m_wrapper.GetNumPrograms() - 1;
  for (int i = first; i <= last; ++i) {
    m_wrapper.SetProgram(i);
    tw::VstParameterProgram p;
    p.name = m_wrapper.GetProgramName();
    p.values.resize(static_cast<size_t>(params));
    for (int j = 0; j < params; ++j) p.values[static_cast<size_t>(j)] = m_wrapper.GetParameter(j);
    records.push_back(std::move(p));
  }
  m_wrapper.SetProgram(current);
  const std::vector<uint8_t> bytes = tw::EncodeVstParameterFile(program, GetFxId(), GetFxVersion(), records);
  std::string error;
  if (!platform::WriteFileAtomically(platform::ResolveStoredPath(platform::Cp1252ToUtf8(full.str())), bytes, &error))
    tw::DocumentServices(this).ShowMessage("Couldn't open file.\n");
}

void Ctl_VST_Plugin::LoadParameterFile(bool program, const CString& path) {
  if (!IsLoaded()) return;
  CString full;
  if (!ResolveFxPath(path, program ? "fxp" : "fxb", true, full)) return;
  std::string native = platform::ResolveStoredPath(platform::Cp1252ToUtf8(full.str()));
  if (std::optional<std::string> found = platform::FindFileNoCase(native)) native = *found;
  std::ifstream in(native, std::ios::binary);
  if (!in) {
    tw::DocumentServices(this).ShowMessage("Couldn't open file.\n");
    return;
  }
  // A parameter bank of any plug-in fits in a few megabytes; a larger file
  // is not read into memory.
  std::error_code ec;
  // On failure file_size returns the largest uintmax_t value and sets ec, so a file whose size
  // cannot be read is turned away here too.
  if (std::filesystem::file_size(native, ec) > kLargestParameterFile || ec) {
    tw::DocumentServices(this).ShowMessage("This file is damaged: it ends inside a program.\n");
    return;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<tw::VstParameterProgram> records;
  std::string message;
  const int current = m_wrapper.GetProgram();
  const int count = program ? 1 : m_wrapper.GetNumPrograms();
  // The whole file is decoded before the plug-in is touched, so a file that fails to decode leaves
  // all programs as they were.
  if (!tw::DecodeVstParameterFile(program, file, GetFxId(), count, m_wrapper.GetNumParams(), records, message)) {
    tw::DocumentServices(this).ShowMessage(CString(message.c_str()));
    return;
  }
  for (size_t r = 0; r < records.size(); ++r) {
    // The single record of a program file goes into the selected program, whatever its number;
    // record r of a bank goes into program r.
    m_wrapper.SetProgram(program ? current : static_cast<int>(r));
    m_wrapper.SetProgramName(records[r].name);
    for (size_t j = 0; j < records[r].values.size(); ++j)
      m_wrapper.SetParameter(static_cast<int>(j), records[r].values[j]);
  }
  m_wrapper.SetProgram(current);
}

// Copies the selected program over the programs first to last. The source's name is taken once at
// the start, so copies of "Lead" are called "(Copy 1) Lead" and "(Copy 2) Lead" and the prefixes
// do not pile up. Targets outside the plug-in's range are skipped and use up no number.
void Ctl_VST_Plugin::CopyPatch(int32_t first, int32_t last) {
  if (!IsLoaded()) return;
  const std::string source = m_wrapper.GetProgramName();
  const int from = m_wrapper.GetProgram();
  const int params = m_wrapper.GetNumParams();
  // The program travels in memory: its chunk, or its values.
  std::vector<uint8_t> chunk;
  std::vector<float> values;
  if (m_wrapper.UsesChunks()) {
    chunk = m_wrapper.GetChunk(true);
  } else {
    values.resize(static_cast<size_t>(std::max(params, 0)));
    for (int j = 0; j < params; ++j) values[static_cast<size_t>(j)] = m_wrapper.GetParameter(j);
  }
  int counter = 1;
  for (int32_t i = first; i <= last; ++i) {
    if (i < 0 || i >= m_wrapper.GetNumPrograms()) continue;
    char copyName[300];
    std::snprintf(copyName, sizeof copyName, "(Copy %d) %s", counter++, source.c_str());
    // effCopyProgram copies the selected program to the given index, so the source has to be
    // selected here; the end of each round selects it again. When the plug-in is older than VST 2
    // or answers 0, the chunk or the values are written instead.
    const bool copied = m_wrapper.vstVersion() > 1 && m_wrapper.dispatch(effCopyProgram, i) != 0;
    m_wrapper.SetProgram(i);
    if (!copied) {
      if (!chunk.empty())
        m_wrapper.SetChunk(chunk.data(), chunk.size(), true);
      else
        for (size_t j = 0; j < values.size(); ++j) m_wrapper.SetParameter(static_cast<int>(j), values[j]);
    }
    m_wrapper.SetProgramName(copyName);
    m_wrapper.SetProgram(from);
  }
  // SelectProgram also marks the project as modified and tells the listeners, once for the whole
  // range.
  SelectProgram(from);
}

CString Ctl_VST_Plugin::GetSelectorError() { return IsLoaded() ? CString() : CString("LOAD ERROR"); }

// Hour 9 and minute 5 give "CREATED 9:05". Both fields are -1 until a changed library file has
// been picked up.
CString Ctl_VST_Plugin::GetSelectorNote() {
  if (m_createdMinute < 0 || m_createdHour < 0) return CString();
  char text[40];
  std::snprintf(text, sizeof text, "CREATED %d:%02d", m_createdHour, m_createdMinute);
  return text;
}

// --- VST_HostApp ----------------------------------------------------------------------------

void Ctl_VST_Plugin::RequestIdle() {
  // The plug-in may ask from its audio thread: the idle registration is
  // the GUI thread's; from elsewhere the request waits for the next idle.
  if (OnGuiThread())
    CDocOb::RequestIdle();
  else
    m_idleAsked = true;
}

void Ctl_VST_Plugin::CancelIdle() {
  if (OnGuiThread()) CDocOb::CancelIdle();
}

void Ctl_VST_Plugin::ProcessEvents(VstEvents* events) {
  // The pointer is loaded once into a local, so the test and the call use the same value even if
  // the GUI thread clears m_twin in between.
  if (ug_vst_plugin* twin = m_twin.load()) twin->SendPluginMidi(events);
}

VstTimeInfo* Ctl_VST_Plugin::GetTime(int32_t filter) {
  ug_vst_plugin* twin = m_twin.load();
  return twin ? twin->HostTime(filter) : nullptr;
}

void Ctl_VST_Plugin::SetTime(VstTimeInfo* time) {
  if (ug_vst_plugin* twin = m_twin.load()) twin->PassTimeToHost(time);
}

// The value is not needed: listeners are only told that something changed. Without parameters the
// upper bound is -2, so every index is turned away; the two entries of the module itself are out
// of reach as well. Off the GUI thread the mark waits for DrainMarks.
void Ctl_VST_Plugin::Automate(int32_t index, float /*value*/) {
  if (index < 0 || index >= GetVstParameterCount() - 2) return;
  if (parameter_vst* p = m_params[static_cast<size_t>(index)]) {
    if (OnGuiThread())
      p->NotifyValueChanged();
    else
      p->Midi().changedByMidi = true;
  }
}

void Ctl_VST_Plugin::UpdateDisplay() {
  if (OnGuiThread()) {
    NotifyProgramsChanged();
    OnProgramChanged();
  } else {
    m_displayChanged = true;
  }
}

bool Ctl_VST_Plugin::BrowseForFile(bool open, const std::string& extension, std::string& path) {
  // A plug-in asking from its audio or a worker thread would block it on
  // the user.
  if (!OnGuiThread()) return false;
  CTonewrightDocBase* doc = GetDocument();
  CTonewrightAppBase* app = doc ? doc->GetApp() : nullptr;
  CString name;
  const CString ext(extension.c_str());
  // path is written only on success; without a document or application, or when no name was
  // chosen, the caller's string stays as it was.
  if (!app || !app->BrowseForFile(open, ext, name) || name.IsEmpty()) return false;
  path = platform::ResolveStoredPath(platform::Cp1252ToUtf8(app->MakeFullPath(name, ext).str()));
  return true;
}

// --- registration -----------------------------------------------------------------------

namespace tw {

// Registers the class for creation by its runtime class and binds the module type "VST Plugin" to
// it. This has to run before a project containing such a module is read.
void RegisterHostedPluginDocuments() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_VST_Plugin));
  ModuleRegistry::Instance().BindFactories("VST Plugin", &MakeDocument<Ctl_VST_Plugin>, nullptr);
}

}  // namespace tw
