// CommandMgr: edit checkpoints.
//
// The panel calls the manager after edits made with the mouse: when a drag
// of the selection ends (BeginDrag, then CheckpointDrag) and after a command
// from a control's context menu (ApplyAndCheckpoint). A checkpoint would be
// a snapshot of the whole project, written into a memory file together with
// a short description of the edit, so the edit could be undone.
//
// The plug-in reads projects and never writes them: every document class
// only reads its fields, so writing a snapshot fails with the class
// library's archive exception. TakeCheckpoint contains that failure: the
// half-made checkpoint is discarded, the edit stands, nothing is shown and
// the list of checkpoints stays as it was (empty). The entry points exist
// because the panel calls them.
//
// The application owns one manager; the application that holds a document
// tells the manager which one (SetDocument). Without a document there is
// nothing to snapshot and no attempt is made.
//
// Threads: GUI thread only (the snapshot allocates and walks the document).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classlib/CMemFile.h"
#include "platform/classlib/CString.h"

class CTonewrightAppBase;
class CTonewrightDocBase;

namespace tw {
// What a checkpointed command is applied to: an object on the panel (the
// panel's visual objects implement it). x and y are where the context menu
// was opened.
class ICommandTarget {
public:
  virtual ~ICommandTarget() = default;
  virtual void OnCommand(int32_t command, int32_t x, int32_t y) = 0;
};
}  // namespace tw

// A snapshot of a document taken after an edit.
class Checkpoint {
public:
  // Writes the document's root container into the memory file. Throws the
  // archive exception when the project cannot be written.
  Checkpoint(CTonewrightDocBase* document, const CString& description);
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;

  const CString& GetDescription() const { return m_description; }
  CTonewrightDocBase* GetDocument() const { return m_document; }

private:
  CString m_description;
  CTonewrightDocBase* m_document;
  CMemFile m_file{1024};
};

class CommandMgr {
public:
  explicit CommandMgr(CTonewrightAppBase* app) : m_app(app) {}
  ~CommandMgr();
  CommandMgr(const CommandMgr&) = delete;
  CommandMgr& operator=(const CommandMgr&) = delete;

  // A drag of the selection starts.
  void BeginDrag() { m_dragMark = true; }
  // A drag ends: when one was marked, the mark is cleared and a checkpoint
  // "Drag Selection" is taken.
  void CheckpointDrag();
  // Applies a context-menu command to target, then takes a checkpoint
  // described by description unless it is empty.
  void ApplyAndCheckpoint(tw::ICommandTarget* target, int32_t command, const CString& description, int32_t x,
                          int32_t y);
  // Takes a snapshot of the document (see the header comment).
  void TakeCheckpoint(const CString& description);

  void SetDocument(CTonewrightDocBase* document) { m_document = document; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool IsEnabled() const { return m_enabled; }
  bool HasDragMark() const { return m_dragMark; }
  size_t GetCheckpointCount() const { return m_checkpoints.size(); }
  // How many snapshots were tried (each one fails, see above).
  size_t GetAttemptCount() const { return m_attempts; }
  CTonewrightAppBase* GetApp() const { return m_app; }

private:
  bool m_enabled = true;
  CTonewrightAppBase* m_app;
  CTonewrightDocBase* m_document = nullptr;
  std::vector<std::unique_ptr<Checkpoint>> m_checkpoints;
  bool m_dragMark = false;
  size_t m_attempts = 0;
};
