/*
 * Ties the panel view's life to the host's open, idle and close calls. Opening makes the window
 * context, then the panel, then the window, and last lends the application a file dialog runner
 * built on that context; close takes them down again. Since open calls close with the document
 * lock held and close takes it too, the lock must allow re-entry by the same thread.
 */
#include "tw_vst/tw_vst_editor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/ui/Context.h"
#include "platform/ui/EditorTestDriver.h"
#include "platform/win/MessageSink.h"
#include "project/app/ProjectHeader.h"
#include "project/app/doc/CContainer.h"
#include "tw_vst/TwVst.h"

tw_vst_editor::tw_vst_editor(TwVst* plugin) : AEffEditor(plugin), plugin_(plugin) {
  tw::IVstProject* project = plugin_->GetProject();
  CContainer* top = project ? project->GetPanelModule() : nullptr;
  view_.SetOwner(top);
  int32_t width = 0, height = 0;
  if (project) project->GetEditorSize(width, height);
  // Without a project both sizes are still 0 and become 1; 20000 becomes 16384, which fits the
  // 16-bit fields below.
  width = std::clamp<int32_t>(width, 1, tw::kMaxEditorSize);
  height = std::clamp<int32_t>(height, 1, tw::kMaxEditorSize);
  view_.CVisualOb::SetRect({0, 0, width, height});
  rect_.top = 0;
  rect_.left = 0;
  rect_.bottom = static_cast<VstInt16>(height);
  rect_.right = static_cast<VstInt16>(width);
}

// close takes the plug-in's lock, so the plug-in must still exist here.
tw_vst_editor::~tw_vst_editor() { close(); }

// The host receives a pointer into this object, valid only while the editor lives.
bool tw_vst_editor::getRect(ERect** rect) {
  if (rect == nullptr) return false;
  *rect = &rect_;
  return true;
}

bool tw_vst_editor::open(void* ptr) {
  auto lock = plugin_->LockDocument();
  // The old window has to go before context_ is replaced, because it was created on that context.
  if (IsViewOpen()) close();
  if (ptr != nullptr) {
    std::string error;
    context_ = platform::ui::Context::CreateX11(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr)), &error);
    if (!context_) {
      std::fprintf(stderr, "tw_vst: the editor cannot open: %s\n", error.c_str());
      return false;
    }
  } else {
    context_ = platform::ui::Context::CreateHeadless();
  }
  AEffEditor::open(ptr);
  view_.SetParentWindow(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr)));
  // The user is back at the plug-in: a hosted plug-in rebuilt meanwhile is
  // reloaded before its panel is made.
  if (tw::IVstProject* project = plugin_->GetProject()) project->OnFileUpdate();
  if (CUG* top = view_.GetOwner()) top->OpenPanel(&view_);
  // On failure close also removes the panel just built and undoes the base class's open.
  if (!view_.CreateWindow(*context_)) {
    close();
    return false;
  }
  platform::ui::Context* context = context_.get();
  plugin_->GetApp().SetFileDialogRunner(
      [context](const platform::ui::FileDialogRequest& request) { return context->RunFileDialog(request); });
  return true;
}

void tw_vst_editor::close() {
  auto lock = plugin_->LockDocument();
  // Close deletes the panel contents (owned children) with the window.
  view_.Close();
  view_.DeleteOwnedChildren();
  // The runner holds a bare pointer to the context, so it is cleared before the context is
  // destroyed.
  plugin_->GetApp().SetFileDialogRunner(nullptr);
  context_.reset();
  AEffEditor::close();
}

void tw_vst_editor::idle() {
  if (!IsViewOpen()) return;
  auto lock = plugin_->LockDocument();
  plugin_->RunIdleWork();
  ShowPendingMessages();
  if (context_) context_->Pump();
}

void tw_vst_editor::ShowPendingMessages() {
  // Checked before draining, so messages stay queued until there is a context to show them.
  if (!context_) return;
  for (const platform::PendingMessage& m : platform::MessageSink::Drain()) context_->ShowMessage(m.text, m.caption);
}

VstIntPtr tw_vst_editor::testRequest(VstIntPtr op, void* ptr) {
  if (!IsViewOpen()) return 0;
  auto lock = plugin_->LockDocument();
  return platform::ui::HandleEditorTestRequest(context_.get(), op, ptr);
}
