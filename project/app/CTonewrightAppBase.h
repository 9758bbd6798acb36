// CTonewrightAppBase: the plug-in's service centre on the GUI side.
//
// The application object owns the engine's lifetime and everything the
// GUI thread does between host calls:
//
//   engine      BuildEngine makes a TwAudioMaster and asks the project's
//               root container (IEngineRoot) for its DSP graph; ResumeEngine
//               and StartEngine build, Init and set it running; stopping
//               asks the master to stop at its next block start and waits
//               for the acknowledgement (StopEngineAndWait); DestroyEngine
//               first closes the plug-in's processing gate (IProcessingGate)
//               so no processReplacing call still uses the graph.
//   idle work   OnIdle refreshes queued objects (once each), drains the
//               DSP-to-UI queue into the document's message targets and
//               runs the idle clients. An engine going takes the first two
//               steps (TakeEngineUpdates) before its modules go, so what
//               they handed the document is never lost with them.
//   messages    modules post message boxes from the audio thread into a
//               fixed ring (no lock, no allocation); the GUI thread shows
//               them and then destroys an engine that stopped itself.
//   services    shared lookup tables by name and key, embedded files,
//               full paths and data files by name, string resources.
//
// The document side is reached through small interfaces (IEngineRoot, the
// message delivery hook, idle clients as object/function pairs), so this
// layer builds and is tested without the document classes.
//
// Threads: the GUI thread (or the host thread that calls resume/suspend)
// runs everything here except PostMessageBox, PostToUi and the queue's
// overflow handling, which the audio thread calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/master/EngineApp.h"
#include "platform/ui/Dialogs.h"
#include "engine/master/lock_free_fifo.h"
#include "platform/classlib/CString.h"
#include "project/app/doc/CommandMgr.h"

class CFile;
class TwAudioMaster;
class ug_base;
class ug_container;
class imbedded_file;
class CTonewrightAppBase;

namespace tw {

class IDocumentServices;

// The document container the engine is built from.
class IEngineRoot {
public:
  virtual ~IEngineRoot() = default;
  // Makes the DSP graph (the root's own DSP container, filled from the
  // document) for master and returns it. Throws TwException.
  virtual ug_container* CreateDspGraph(TwAudioMaster* master) = 0;
  // Resolves container IO, sorts, checks feedback and creates voices.
  virtual void FinishDspGraph() = 0;
  virtual ug_container* GetDspContainer() = 0;
  // The document tree forgets its DSP objects (the engine deletes them).
  virtual void ReleaseDspObject() = 0;
  // Marks the wires from module `from` into module `to` (document twins of
  // two DSP modules); true when there was one.
  virtual bool HighlightWires(ug_base* from, ug_base* to) {
    (void)from, (void)to;
    return false;
  }
  // The title of the document container of a DSP module.
  virtual std::string ContainerTitleOf(ug_base* module);
  // The document takes in the values the engine took itself and left in
  // their news slots (tw::ValueNews). GUI thread or the document lock.
  virtual void TakeEngineNews() {}
};

// The plug-in object's processing gate (its running flag).
class IProcessingGate {
public:
  virtual ~IProcessingGate() = default;
  // Clears the running flag and waits while a processReplacing call is
  // inside.
  virtual void CloseProcessingGate() = 0;
  // Sets the running flag when the plug-in is resumed.
  virtual void OpenProcessingGateIfResumed() = 0;
  virtual int GetHostBlockSize() = 0;
};

}  // namespace tw

class CTonewrightAppBase : public Refreshable, public tw::IEngineApp, public tw::IDspToUiPort {
public:
  static constexpr int kStopRounds = 300;
  static constexpr int kStopSleepMs = 10;

  CTonewrightAppBase();
  ~CTonewrightAppBase() override;
  CTonewrightAppBase(const CTonewrightAppBase&) = delete;
  CTonewrightAppBase& operator=(const CTonewrightAppBase&) = delete;

  // --- virtual operations ---
  virtual void ShowQueuedMessages();
  virtual void OnEngineDestroyed() {}
  virtual void OnIdle();
  // The rate the next engine is built with; a rate outside
  // tw::SampleRateRange is refused (false) and the last one stays.
  virtual bool SetSampleRate(float rate);
  virtual void GetDefaultViewSize(int& width, int& height) { width = height = 1000; }
  virtual bool Init();
  virtual bool CanBuildEngine() { return true; }
  // The DSP-to-UI queue found no room: messages are dropped until the next
  // idle pass. Audio thread.
  virtual void OnUiQueueOverflow() { m_dropping.store(true); }
  virtual void OnUiQueueWritten() {}

  // Refreshable: the application queues itself to show message boxes.
  void Refresh() override { ShowQueuedMessages(); }

  // --- tw::IEngineApp ---
  tw::LookupTable* GetLookupTable(const std::string& name, int32_t key, tw::LookupKind kind) override;
  // Audio thread: copies the text into a fixed slot (dropped when all are
  // taken) and queues the application for a refresh.
  void PostMessageBox(const char* text) override;
  RefreshQueue* GetRefreshQueue() override { return &m_refresh; }
  void OnDspQueueWritten() override {
    if (!m_dropping.load()) OnUiQueueWritten();
  }
  void OnDspQueueOverflow() override { OnUiQueueOverflow(); }
  std::string MakeFullPath(const std::string& name, const std::string& defaultExtension) override {
    return MakeFullPath(CString(name), CString(defaultExtension)).str();
  }

  // --- tw::IDspToUiPort ---
  lock_free_fifo* GetDspToUiQueue() override { return &m_dspToUi; }
  // A name without an extension takes the default extension (when there
  // is one); a relative name lies in the default folder.
  CString MakeFullPath(const CString& name, const CString& defaultExtension);

  // --- engine lifetime ---
  bool BuildEngine();
  void ResumeEngine(tw::IEngineRoot* root);
  void SuspendEngine();
  bool StartEngine(tw::IEngineRoot* root);
  void StopEngineAndWait();
  void StopEngine() { StopEngineAndWait(); }
  void DestroyEngine();
  void RestartEngine();
  void ToggleEngine();
  bool IsEngineRunning() const;
  TwAudioMaster* GetMaster() const { return m_master.get(); }
  tw::IEngineRoot* GetRoot() const { return m_root; }
  // The document root used by RestartEngine and ToggleEngine (the
  // document's root container; null without a document).
  void SetDocumentRoot(tw::IEngineRoot* root) { m_documentRoot = root; }
  // What this application offers the objects of its documents (idle
  // clients, engine state and restart); a document hands it to its root
  // container when it reads a project. Not owned; null when none.
  void SetDocumentServices(tw::IDocumentServices* services) { m_documentServices = services; }
  tw::IDocumentServices* GetDocumentServices() const { return m_documentServices; }
  void SetProcessingGate(tw::IProcessingGate* gate) { m_gate = gate; }
  float GetEngineSampleRate() const;

  // --- GUI thread ---
  // Delivers one DSP-to-UI message (handle, id, rest of the message) to its
  // document target. Installed by the document layer; without it messages
  // are read and discarded.
  typedef std::function<void(int32_t handle, int32_t id, my_input_stream& strm)> UiMessageDelivery;
  void SetUiMessageDelivery(UiMessageDelivery d) { m_deliver = std::move(d); }
  // Idle clients: an object and the call that runs its idle work (false:
  // remove it). On the GUI thread the call runs once first, and an object
  // whose first call answers false is not added.
  typedef bool (*IdleCall)(void* object);
  void AddIdleClient(void* object, IdleCall call);
  void RemoveIdleClient(void* object);
  size_t IdleClientCount() const { return m_idleClients.size(); }
  void PostToUi(const void* bytes, int count);
  // Brings into the document what the engine handed it since the last
  // idle pass: takes in the news slots' values, refreshes the document objects its modules queued and
  // delivers the DSP-to-UI messages (those of a queue that overflowed are
  // dropped). Idle work, engine destruction and a host taking a chunk do
  // this. Under the document mutex; one thread at a time.
  void TakeEngineUpdates();
  // Document data belongs to the GUI thread. A host thread that must touch
  // it (setParameter while no engine runs, chunks) hands the work over:
  // on the GUI thread it runs at once, otherwise it waits for the next
  // idle pass. Any thread.
  void RunOnGuiThread(std::function<void()> task);
  // Held by idle processing and by host-thread entry points that read or
  // write document data directly (chunks); recursive so GUI-thread code
  // may take it again.
  std::recursive_mutex& DocumentMutex() { return m_documentMutex; }
  bool IsDropping() const { return m_dropping.load(); }
  void SetGuiThread() { m_guiThread = std::this_thread::get_id(); }
  bool OnGuiThread() const { return std::this_thread::get_id() == m_guiThread; }

  // --- embedded files and file services ---
  // Takes the files (ownership) of a newly read project.
  void SetEmbeddedFiles(std::vector<imbedded_file*>& files);
  const std::vector<std::unique_ptr<imbedded_file>>& GetEmbeddedFiles() const { return m_embedded; }
  // A file to read: the disk file first, else an embedded file of the same
  // base name (any case). Null when neither exists.
  std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& defaultExtension);
  static CString LoadResourceString(uint32_t id);
  // The plug-in file (for the embedded files' reference time).
  void SetPluginPath(const std::string& path) { m_pluginPath = path; }
  const std::string& GetPluginPath() const { return m_pluginPath; }
  // The folder embedded libraries are written to (default: the registry's
  // default folder for "dll").
  void SetEmbeddedFolder(const std::string& folder) { m_embeddedFolder = folder; }

  // The application's file dialog for a file type (extension without a
  // dot): an open or save dialog starting at name (a stored name: relative
  // to the default folder, or a full path), listing the type's files and
  // all files ("bmp" lists "*.png" too). On OK name becomes the chosen
  // path, relative to the default folder when it lies inside it (for "bmp"
  // only the file name); true. Cancel leaves name and answers false. The
  // dialog runs in the open editor's window layer; without an editor zenity
  // or kdialog is started, and without either the answer is false.
  // Not for the audio thread (it waits for the user).
  bool BrowseForFile(bool open, const CString& extension, CString& name);
  using FileDialogRunner = std::function<std::optional<std::string>(const platform::ui::FileDialogRequest&)>;
  // The editor's dialogs while it is open (null: none).
  void SetFileDialogRunner(FileDialogRunner runner) { m_fileDialogRunner = std::move(runner); }

  // Edit checkpoints the panel takes after mouse edits.
  CommandMgr& GetCommandMgr() { return m_commandMgr; }

  // Stop-and-wait bound (rounds of idle work and sleep); tests shorten it.
  void SetStopWait(int rounds, int sleepMs) {
    m_stopRounds = rounds;
    m_stopSleepMs = sleepMs;
  }

protected:
  void DiscardUiQueue();
  void DrainUiQueue();
  void ReportBuildError(int code, ug_base* first, ug_base* second);
  // Shows a message box (never blocks: see platform/win/MessageSink.h).
  virtual void ShowMessage(const std::string& text, unsigned flags);

  RefreshQueue m_refresh{4096};
  uint64_t m_newsEpoch = ~uint64_t{0};  // tw::ValueNews::Epoch at the last look (document lock)
  std::thread::id m_guiThread;
  struct IdleEntry {
    void* object;
    IdleCall call;
  };
  std::vector<IdleEntry> m_idleClients;
  std::atomic<bool> m_dropping{false};
  dsp_to_ui_que m_dspToUi{this};

  // Message boxes posted from any thread: fixed slots, claimed by a
  // sequence number, read in order by the GUI thread.
  static constexpr int kMessageSlots = 32;
  static constexpr int kMessageLength = 512;
  struct MessageSlot {
    std::atomic<int> state{0};  // 0 free, 1 writing, 2 ready
    uint64_t sequence = 0;
    char text[kMessageLength];
  };
  MessageSlot m_messages[kMessageSlots];
  std::atomic<uint64_t> m_messageSequence{0};
  std::atomic<uint32_t> m_messagesDropped{0};

  FileDialogRunner m_fileDialogRunner;
  std::unique_ptr<TwAudioMaster> m_master;
  std::atomic<float> m_sampleRate{44100.0f};
  tw::IEngineRoot* m_root = nullptr;
  tw::IEngineRoot* m_documentRoot = nullptr;
  tw::IDocumentServices* m_documentServices = nullptr;
  tw::IProcessingGate* m_gate = nullptr;
  CommandMgr m_commandMgr{this};
  tw::LookupTableStore m_tables;
  std::vector<std::unique_ptr<imbedded_file>> m_embedded;
  UiMessageDelivery m_deliver;
  std::recursive_mutex m_documentMutex;
  std::mutex m_tasksMutex;
  std::vector<std::function<void()>> m_tasks;
  std::string m_pluginPath;
  std::string m_embeddedFolder;
  bool m_destroyingEngine = false;  // DestroyEngine is under way
  int m_stopRounds = kStopRounds;
  int m_stopSleepMs = kStopSleepMs;
};
