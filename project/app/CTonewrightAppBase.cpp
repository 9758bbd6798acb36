/*
 * Runs the engine's life from the GUI side and moves data between engine and document. A build
 * makes the master and fills its graph from the root; teardown closes the gate, takes the last
 * updates into the document and frees the graph before the master. Idle passes pick up what the
 * audio thread left in the message slots and the queue, and they can destroy an engine that
 * stopped itself, so m_master has to be read again after them. File dialogs, stored paths and
 * embedded files share the registry's default folders.
 */
#include "project/app/CTonewrightAppBase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/graph/LookupTable.h"
#include "engine/graph/ValueNews.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/master/SampleRateRange.h"
#include "engine/graph/TwException.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "base/Conversion.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "engine/graph/ug_container.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"
#include "platform/classlib/Text.h"
#include "platform/win/Clock.h"
#include "platform/win/Paths.h"
#include "platform/win/Resources.h"
#include "platform/win/Win32.h"
#include "project/app/imbedded_file.h"

namespace {
const char kNotResponding[] = "Sound Engine not responding. Please Save and Exit";
const char kFeedbackShort[] = "This patch contains a FEEDBACK path, Please remove.";
const char kSeveralNoteSources[] =
    "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or in a "
    "sub-container).";

// A null module and a module without a document twin both give an empty title, so callers need no
// check of their own.
std::string TitleOf(ug_base* m) {
  tw::IDspDocument* d = m ? m->GetDocument() : nullptr;
  return d ? d->GetTitle() : std::string();
}
}  // namespace

std::string tw::IEngineRoot::ContainerTitleOf(ug_base* module) {
  ug_container* c = module ? module->GetParentContainer() : nullptr;
  return TitleOf(c);
}

// --- construction -------------------------------------------------------------------------

CTonewrightAppBase::CTonewrightAppBase() : m_guiThread(std::this_thread::get_id()) {}

CTonewrightAppBase::~CTonewrightAppBase() {
  // An engine still alive goes first: its modules hold tables and files.
  if (m_master) DestroyEngine();
}

bool CTonewrightAppBase::Init() {
  ModuleRegistry::Instance().InitFileTypes();
  return true;
}

bool CTonewrightAppBase::SetSampleRate(float rate) {
  if (!tw::SampleRateRange::Holds(rate)) return false;
  // BuildEngine reads this value, so an engine already built keeps its rate until the next build,
  // while GetEngineSampleRate answers the new one at once.
  m_sampleRate.store(rate);
  return true;
}
float CTonewrightAppBase::GetEngineSampleRate() const { return m_sampleRate.load(); }

// --- lookup tables --------------------------------------------------------------------------

tw::LookupTable* CTonewrightAppBase::GetLookupTable(const std::string& name, int32_t key, tw::LookupKind kind) {
  return m_tables.Get(name, key, kind);
}

// --- message boxes ----------------------------------------------------------------------------

void CTonewrightAppBase::PostMessageBox(const char* text) {
  // A slot goes from 0 to 1 to 2 and back to 0. The compare-exchange lets one poster win a free
  // slot; a poster that loses tries the next one.
  for (MessageSlot& s : m_messages) {
    // Set anew for each slot, because a failed compare-exchange overwrites it with the state it
    // found.
    int expected = 0;
    if (s.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      s.sequence = m_messageSequence.fetch_add(1);
      // strncpy writes no terminator when the text fills the space, hence the explicit one below;
      // a text of 600 characters keeps its first 511.
      std::strncpy(s.text, text ? text : "", kMessageLength - 1);
      s.text[kMessageLength - 1] = '\0';
      // The release store publishes sequence and text together with the state; the acquire load in
      // ShowQueuedMessages relies on it.
      s.state.store(2, std::memory_order_release);
      // Queued after the slot is ready, so that the refresh finds the message.
      m_refresh.Add(this);
      return;
    }
  }
  m_messagesDropped.fetch_add(1);
}

void CTonewrightAppBase::ShowMessage(const std::string& text, unsigned flags) { AfxMessageBox(text.c_str(), flags); }

void CTonewrightAppBase::ShowQueuedMessages() {
  // Each turn looks for the lowest sequence, because slot order is not posting order: slot 0,
  // freed and used again, may hold sequence 40 while slot 1 still holds 12.
  for (;;) {
    MessageSlot* oldest = nullptr;
    for (MessageSlot& s : m_messages)
      if (s.state.load(std::memory_order_acquire) == 2 && (!oldest || s.sequence < oldest->sequence)) oldest = &s;
    if (!oldest) break;
    // Copied out so that the slot is free for posters again before the box is shown.
    std::string text = oldest->text;
    oldest->state.store(0, std::memory_order_release);
    ShowMessage(text, MB_OK);
  }
  // An engine that stopped itself (a module's fatal error) is torn down.
  if (m_master && !m_master->IsRunning() && m_master->StopRequested()) DestroyEngine();
}

// --- file dialog -------------------------------------------------------------------------------

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Both kinds of slash count as equal, so "C:\Audio\a.wav" starts with "c:/audio". An empty prefix
// does not match, which leaves a chosen path whole when there is no default folder.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.empty() || s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    // The cast is needed because tolower is undefined for negative char values, which accented
    // letters can have.
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

// "audio" and "audio/" joined with "a.wav" both give "audio/a.wav"; an empty folder gives the part
// alone, an empty part the folder unchanged.
std::string JoinFolder(std::string folder, const std::string& part) {
  if (part.empty()) return folder;
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
  return folder + part;
}

}  // namespace

bool CTonewrightAppBase::BrowseForFile(bool open, const CString& extension, CString& name) {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  const FileTypeEntry& type = registry.FindFileType(extension);
  const std::string ext = extension.str();
  const bool bitmap = extension.CompareNoCase("bmp") == 0;
  const std::string stored = name.str();

  // The stored name splits into a folder part and a file part.
  std::string folderPart, filePart = stored;
  const size_t cut = stored.find_last_of("\\/");
  if (cut != std::string::npos) {
    folderPart = stored.substr(0, cut);
    filePart = stored.substr(cut + 1);
  }
  const std::string defaultFolder = registry.GetDefaultFolder(extension).str();
  std::string start;
  // With the default folder "C:/tw", the stored name "piano/a.wav" starts the dialog in
  // "C:/tw/piano", while "D:/x/a.wav" starts it in "D:/x". A relative bitmap name starts below
  // "C:/tw/skins/default".
  if (stored.empty())
    start = defaultFolder;
  else if (folderPart.find(':') != std::string::npos || (!folderPart.empty() && folderPart[0] == '/'))
    start = folderPart;
  else
    start = JoinFolder(bitmap ? JoinFolder(defaultFolder, "skins/default") : defaultFolder, folderPart);
  std::replace(start.begin(), start.end(), '\\', '/');

  platform::ui::FileDialogRequest request;
  request.mode = open ? platform::ui::FileDialogMode::Open : platform::ui::FileDialogMode::Save;
  // Stored names are in code page 1252 and the dialog works in UTF-8; the chosen path is converted
  // back below.
  request.initialPath = platform::Cp1252ToUtf8(JoinFolder(start, filePart));
  platform::ui::FileFilter own{type.description.str(), {ext}};
  if (bitmap) own.extensions.push_back("png");
  request.filters = {own, {"All Files", {"*"}}};

  std::optional<std::string> chosen;
  if (m_fileDialogRunner) {
    chosen = m_fileDialogRunner(request);
  } else {
    bool ran = false;
    // Exit code 0 means a choice and 1 a cancel, and both end the search. A program that does not
    // start or ends with another code, such as 127, gives way to the next one.
    for (const auto& argv : {platform::ui::ZenityArguments(request), platform::ui::KdialogArguments(request)}) {
      platform::ui::ChooserOutcome outcome = platform::ui::RunChooser(argv);
      if (!outcome.started || (outcome.exitCode != 0 && outcome.exitCode != 1)) continue;
      ran = true;
      if (outcome.exitCode == 0) chosen = platform::ui::ChosenPathFromOutput(outcome.output);
      break;
    }
    if (!ran) ShowMessage("No file dialog is available (install zenity or kdialog).", MB_OK);
  }
  if (!chosen) return false;

  std::string path = platform::Utf8ToCp1252(*chosen);
  // With the default folder "C:/tw", the choice "C:/tw/piano/a.wav" is stored as "piano/a.wav".
  // The separator left in front has to go, or MakeFullPath would take the name for an absolute
  // one.
  if (StartsWithNoCase(path, defaultFolder)) {
    if (bitmap) {
      const size_t slash = path.find_last_of("\\/");
      path = slash == std::string::npos ? path : path.substr(slash + 1);
    } else {
      path = path.substr(defaultFolder.size());
    }
    while (!path.empty() && IsSeparator(path[0])) path.erase(0, 1);
  }
  name = CString(path.c_str());
  return true;
}

// --- idle work ---------------------------------------------------------------------------------

void CTonewrightAppBase::RunOnGuiThread(std::function<void()> task) {
  if (!task) return;
  // The direct run holds the document mutex, just as OnIdle does for queued tasks.
  if (OnGuiThread()) {
    std::lock_guard<std::recursive_mutex> doc(m_documentMutex);
    task();
    return;
  }
  std::lock_guard<std::mutex> lock(m_tasksMutex);
  // The caller does not wait for a queued task, so whatever the task captures must still be alive
  // at the next idle pass.
  m_tasks.push_back(std::move(task));
}

void CTonewrightAppBase::OnIdle() {
  std::lock_guard<std::recursive_mutex> doc(m_documentMutex);
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(m_tasksMutex);
    // The swap frees m_tasksMutex before the tasks run. Tasks posted by other threads meanwhile
    // wait for the next pass.
    tasks.swap(m_tasks);
  }
  for (auto& t : tasks) t();
  TakeEngineUpdates();
  // Blocks the audio thread handed back (HandOver.h) are freed here.
  if (m_master) m_master->GetHandOver().Collect();
  // A client may add or remove clients while it runs: walk by index.
  for (size_t i = 0; i < m_idleClients.size();) {
    // A copy, because the call may add clients and so move the vector's storage.
    IdleEntry e = m_idleClients[i];
    const bool keep = e.call(e.object);
    // The slot is changed only while it still holds the client just run. When a client removes
    // itself, the next one slides into slot i, and i stays put so that it gets its turn.
    if (i < m_idleClients.size() && m_idleClients[i].object == e.object) {
      if (keep)
        ++i;
      else
        m_idleClients.erase(m_idleClients.begin() + static_cast<long>(i));
    }
  }
}

void CTonewrightAppBase::TakeEngineUpdates() {
  // OnIdle already holds this mutex when it calls here, which works because the mutex is
  // recursive.
  std::lock_guard<std::recursive_mutex> doc(m_documentMutex);
  // The walk over the document's patch memories only when some value was
  // published since the last look (read before the walk: what comes
  // during it is looked for next time).
  const uint64_t epoch = tw::ValueNews::Epoch();
  if (epoch != m_newsEpoch) {
    m_newsEpoch = epoch;
    // The root of the current or last engine comes first; the document's root serves until an
    // engine has been started.
    if (tw::IEngineRoot* root = m_root ? m_root : m_documentRoot) root->TakeEngineNews();
  }
  // The application can be in this queue itself. Its Refresh shows messages and may destroy an
  // engine that stopped itself, so m_master can be null afterwards.
  m_refresh.RefreshAll();
  // After an overflow the whole queue is emptied before the flag falls. In the other order,
  // PostToUi could add new messages that would be thrown away with the old ones.
  if (m_dropping.load()) {
    DiscardUiQueue();
    m_dropping.store(false);
  } else {
    DrainUiQueue();
  }
}

void CTonewrightAppBase::DiscardUiQueue() {
  const uint8_t* body;
  int length;
  while (m_dspToUi.ReadMessage(body, length)) {
  }
}

void CTonewrightAppBase::DrainUiQueue() {
  const uint8_t* body;
  int length;
  while (m_dspToUi.ReadMessage(body, length)) {
    // Each message gets a stream of its own, limited to its length, so a target that leaves part
    // of it unread does not shift the start of the next one.
    my_msg_que_input_stream strm(body, length);
    const int32_t handle = strm.ReadInt32();
    const int32_t id = strm.ReadInt32();
    // A message too short for both the handle and the id is dropped.
    if (!strm.Overrun() && m_deliver) m_deliver(handle, id, strm);
  }
}

void CTonewrightAppBase::AddIdleClient(void* object, IdleCall call) {
  if (!object || !call) return;
  // This call comes before the duplicate check: adding a listed object again runs its idle work
  // once more but keeps the single entry with its first function.
  if (OnGuiThread() && !call(object)) return;
  for (const IdleEntry& e : m_idleClients)
    if (e.object == object) return;
  m_idleClients.push_back({object, call});
}

void CTonewrightAppBase::RemoveIdleClient(void* object) {
  for (auto it = m_idleClients.begin(); it != m_idleClients.end(); ++it) {
    if (it->object == object) {
      m_idleClients.erase(it);
      return;
    }
  }
}

// The bytes have to begin with the two 32-bit integers that DrainUiQueue reads, handle and then
// id.
void CTonewrightAppBase::PostToUi(const void* bytes, int count) {
  if (m_dropping.load()) return;  // dropped until the next idle pass
  m_dspToUi.BeginMessage();
  m_dspToUi.Put(bytes, count);
  m_dspToUi.Commit();
}

// --- engine ------------------------------------------------------------------------------------

bool CTonewrightAppBase::IsEngineRunning() const { return m_master && m_master->IsRunning(); }

bool CTonewrightAppBase::BuildEngine() {
  // An existing engine is not replaced here; callers destroy it and set m_root first.
  if (!m_root || m_master) return false;
  m_master = std::make_unique<TwAudioMaster>(this);
  // This instance's rate and block size, before any buffer of the graph
  // is made: other instances in the process may run at others.
  m_master->SetEngineSampleRate(m_sampleRate.load());
  if (m_gate) m_master->SetEngineBlockSize(m_gate->GetHostBlockSize());
  try {
    // When CanBuildEngine answers false, the master stays without a new graph and the result is
    // still true.
    if (CanBuildEngine()) {
      m_root->CreateDspGraph(m_master.get());
      m_root->FinishDspGraph();
    }
    return true;
  } catch (const TwException& e) {
    ReportBuildError(e.m_code, e.m_first, e.m_second);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), MB_OK);
  }
  // Both handlers report before this point, because the report reads modules of the graph that is
  // deleted here.
  DestroyEngine();
  return false;
}

void CTonewrightAppBase::ReportBuildError(int code, ug_base* first, ug_base* second) {
  if (code == TwException::SEVERAL_NOTE_SOURCES) {
    ShowMessage(kSeveralNoteSources, MB_OK);
    return;
  }
  if (code != TwException::FEEDBACK_PATH) {
    ShowMessage("Sound engine build failed.", MB_OK);
    return;
  }
  // Hidden helper modules have no document twin: follow the signal to the
  // first module the user can see.
  auto visible = [](ug_base* m) {
    // Follows at most four connections: with two helpers before a visible module, the walk ends
    // after two steps. The limit also ends a walk round a loop of helpers, which a feedback path
    // may contain.
    for (int step = 0; m && !m->GetDocument() && step < 4; ++step) m = m->GetFirstConnectedDestination();
    return m && m->GetDocument() ? m : nullptr;
  };
  first = visible(first);
  second = visible(second);
  // Without a visible module at both ends there are no titles to name, so the short text is shown.
  if (!first || !second) {
    ShowMessage(kFeedbackShort, MB_OK);
    return;
  }
  const bool marked = m_root && m_root->HighlightWires(second, first);
  char text[1024];
  // The second line reads like "Main.Mixer -> Main.Delay"; snprintf cuts long titles so that the
  // text stays within 1023 characters.
  std::snprintf(text, sizeof text, "This patch contains a FEEDBACK path%s, Please remove.\n %s.%s -> %s.%s",
                marked ? " (highlighed in red)" : "", m_root ? m_root->ContainerTitleOf(first).c_str() : "",
                TitleOf(first).c_str(), m_root ? m_root->ContainerTitleOf(second).c_str() : "",
                TitleOf(second).c_str());
  ShowMessage(text, MB_OK);
}

// Unlike StartEngine, this gets rid of an old engine by closing the gate, not by waiting for a
// stop at a block start, and it does not open the gate itself.
void CTonewrightAppBase::ResumeEngine(tw::IEngineRoot* root) {
  if (IsEngineRunning()) SuspendEngine();
  // An engine that stopped itself still exists: without this the build
  // below would refuse and the plug-in would stay silent.
  if (m_master) DestroyEngine();
  // Set only after the old engine is gone, since DestroyEngine finds the old graph through the old
  // m_root.
  m_root = root;
  if (!BuildEngine()) return;
  // Init comes before SetRunning, so the graph is set up by the time the engine counts as running.
  m_master->Init(m_root->GetDspContainer());
  m_master->SetRunning(true);
}

bool CTonewrightAppBase::StartEngine(tw::IEngineRoot* root) {
  if (m_master) {
    StopEngineAndWait();
    // Still here means that the wait ran out and the user was told; the old engine and its root
    // are left as they are.
    if (m_master) return false;
  }
  m_root = root;
  const bool ok = BuildEngine();
  if (ok) {
    m_master->Init(m_root->GetDspContainer());
    m_master->SetRunning(true);
    // DestroyEngine closed the gate, so it is opened again, last, once the new engine is running.
    if (m_gate) m_gate->OpenProcessingGateIfResumed();
  }
  return ok;
}

void CTonewrightAppBase::StopEngineAndWait() {
  if (!m_master) return;
  m_master->SetStopFlag();
  m_master->RequestStop();
  if (m_master->IsRunning()) {
    // By default 300 rounds of 10 ms, about 3 seconds plus the idle work. Running OnIdle in each
    // round keeps the queue drained and messages shown during the wait.
    for (int round = 0; round < m_stopRounds; ++round) {
      OnIdle();
      platform::SleepMs(static_cast<uint32_t>(m_stopSleepMs));
      // The idle work may have destroyed the engine: read it again.
      if (!m_master || !m_master->IsRunning()) break;
    }
    if (m_master && m_master->IsRunning()) {
      ShowMessage(kNotResponding, MB_ICONEXCLAMATION | MB_OK);
      // Without the acknowledgement the graph may still be in use, so the engine stays alive and
      // StartEngine answers false.
      return;
    }
  }
  // Does nothing when the idle work has already destroyed the engine.
  DestroyEngine();
}

void CTonewrightAppBase::SuspendEngine() {
  if (!m_master) return;
  // The modules are closed on this thread: the audio thread must be out first.
  if (m_gate) m_gate->CloseProcessingGate();
  // Only an engine still marked as running has its modules closed here; one that stopped itself
  // goes straight to DestroyEngine.
  if (m_master->IsRunning() && m_root) {
    if (ug_container* top = m_root->GetDspContainer()) top->Close();
  }
  DestroyEngine();
}

void CTonewrightAppBase::DestroyEngine() {
  // The application refreshes itself below (ShowQueuedMessages), which
  // destroys an engine that stopped itself: this one is going already.
  if (!m_master || m_destroyingEngine) return;
  m_destroyingEngine = true;
  // Marked as stopped before the gate closes and the modules go, so IsEngineRunning answers false
  // for the whole teardown.
  m_master->SetRunning(false);
  if (m_gate) m_gate->CloseProcessingGate();
  // What the engine handed its document twins since the last idle pass
  // (values controls took from MIDI, patch parameters' values) lands in the
  // document while the twins still exist: the next engine is built from
  // the document, and a host need make no idle call before it stops us.
  TakeEngineUpdates();
  // Fetched before ReleaseDspObject, after which the document has forgotten its DSP objects and
  // the container could not be found for deletion.
  ug_container* top = m_root ? m_root->GetDspContainer() : nullptr;
  if (m_root) m_root->ReleaseDspObject();
  // The modules go while their master still exists; the master follows.
  delete top;
  m_master.reset();
  // Cleared once m_master is null, so the message call below finds no engine to destroy a second
  // time.
  m_destroyingEngine = false;
  ShowQueuedMessages();
  OnEngineDestroyed();
}

void CTonewrightAppBase::RestartEngine() {
  if (m_documentRoot) StartEngine(m_documentRoot);
}

void CTonewrightAppBase::ToggleEngine() {
  // An engine that stopped itself does not count as running, so a toggle starts a new one, and
  // StartEngine removes the old one first.
  if (IsEngineRunning())
    StopEngineAndWait();
  else if (m_documentRoot)
    StartEngine(m_documentRoot);
}

// --- files -------------------------------------------------------------------------------------

CString CTonewrightAppBase::MakeFullPath(const CString& name, const CString& defaultExtension) {
  CString result = name;
  // With the default extension "wav" and its folder "C:/tw/audio", "kick" becomes
  // "C:/tw/audio/kick.wav", while "D:/kick.aif" comes back unchanged. The folder follows the
  // default extension, not the name's own.
  if (GetFileExtension(result).IsEmpty() && !defaultExtension.IsEmpty()) result = result + "." + defaultExtension;
  const bool absolute = result.GetLength() > 0 && (result[0] == '/' || result[0] == '\\');
  if (result.IsEmpty() || (result.Find(':') < 0 && !absolute))
    result = CombinePath(ModuleRegistry::Instance().GetDefaultFolder(defaultExtension), result);
  return result;
}

std::unique_ptr<CFile> CTonewrightAppBase::OpenDataFile(const CString& name, const CString& defaultExtension) {
  const CString full = MakeFullPath(name, defaultExtension);
  const std::string native = platform::ResolveStoredPath(platform::Cp1252ToUtf8(full.str()));
  // A disk file that is found but cannot be opened falls through to the embedded files too.
  if (std::optional<std::string> found = platform::FindFileNoCase(native)) {
    auto file = std::make_unique<CFile>();
    if (file->OpenNative(*found, CFile::modeRead | CFile::shareDenyNone)) return file;
  }
  const CString wanted = StripPath(name);
  for (const auto& f : m_embedded) {
    if (StripPath(f->GetName()).CompareNoCase(wanted) == 0) {
      // CMemFile attaches to these bytes and takes them as non-const. The returned file must
      // therefore not outlive the embedded entry, and callers should only read from it.
      auto* bytes = const_cast<uint8_t*>(f->GetData().data());
      return std::make_unique<CMemFile>(bytes, static_cast<UINT>(f->GetData().size()), 0);
    }
  }
  return nullptr;
}

CString CTonewrightAppBase::LoadResourceString(uint32_t id) {
  std::optional<std::string> s = platform::FindModuleString(id);
  if (!s) return CString();
  // A resource string of 120 bytes keeps its first 99.
  if (s->size() > 99) s->resize(99);
  return CString(*s);
}

void CTonewrightAppBase::SetEmbeddedFiles(std::vector<imbedded_file*>& files) {
  std::vector<std::unique_ptr<imbedded_file>> incoming;
  // Ownership is taken before the early returns, so files that are not kept are freed with this
  // vector, and the caller's list is empty in every case.
  for (imbedded_file* f : files) incoming.emplace_back(f);
  files.clear();
  if (incoming.empty()) return;
  // Sound and MIDI files of an earlier project stay; the new ones go.
  if (!m_embedded.empty()) return;
  m_embedded = std::move(incoming);
  std::string folder = m_embeddedFolder;
  if (folder.empty()) folder = platform::Cp1252ToUtf8(ModuleRegistry::Instance().GetDefaultFolder("dll").str());
  bool prepared = false;
  int64_t reference = 0;
  for (auto it = m_embedded.begin(); it != m_embedded.end();) {
    const CString ext = (*it)->GetLowerExtension();
    // Sound and MIDI files stay in memory, where OpenDataFile finds them; the other types are
    // written to disk and then dropped from the list.
    if (ext == "mid" || ext == "wav" || ext == "sf2") {
      ++it;
      continue;
    }
    // Done once, and only when there is a file to write; an unknown plug-in file time counts as 0.
    if (!prepared) {
      reference = platform::LastWriteTime(m_pluginPath).value_or(0);
      platform::MakeFolders(folder);
      prepared = true;
    }
    // Libraries join the registry: "tw1"/"dll" files are listed, add-on
    // module files ("twp"/"twm") have their modules registered.
    const std::string path = (*it)->WriteToDisk(folder, reference);
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An empty path from WriteToDisk registers nothing, yet the entry is still removed below.
    if (!path.empty()) tw::RegisterAddOnFile(CString(dir), StripPath(CString(path)), CString(path));
    // erase returns the next entry, so the iterator is advanced by hand only for files that stay.
    it = m_embedded.erase(it);
  }
}
