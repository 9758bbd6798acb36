/*
 * Snapshots the project after panel edits: the edit is always finished before TakeCheckpoint runs,
 * which keeps a snapshot only if its constructor succeeds.
 */
#include "project/app/doc/CommandMgr.h"

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"

Checkpoint::Checkpoint(CTonewrightDocBase* document, const CString& description)
    : m_description(description), m_document(document) {
  CArchive ar(&m_file, CArchive::store);
  ar.WriteObject(document ? document->GetRoot() : nullptr);
  ar.Close();
}

CommandMgr::~CommandMgr() = default;

void CommandMgr::CheckpointDrag() {
  if (!m_dragMark) return;
  // Cleared before the snapshot, so a second call for the same drag does nothing.
  m_dragMark = false;
  TakeCheckpoint("Drag Selection");
}

void CommandMgr::ApplyAndCheckpoint(tw::ICommandTarget* target, int32_t command, const CString& description, int32_t x,
                                    int32_t y) {
  if (target) target->OnCommand(command, x, y);
  if (!description.IsEmpty()) TakeCheckpoint(description);
}

void CommandMgr::TakeCheckpoint(const CString& description) {
  if (!m_enabled || !m_document) return;
  ++m_attempts;
  try {
    // Built before the list is touched, so a throwing constructor leaves the list unchanged; the
    // attempt has already been counted.
    auto checkpoint = std::make_unique<Checkpoint>(m_document, description);
    m_checkpoints.push_back(std::move(checkpoint));
  } catch (const CException&) {
    // The project classes only read: the snapshot cannot be written. The
    // edit stands; no checkpoint is kept.
  }
}
