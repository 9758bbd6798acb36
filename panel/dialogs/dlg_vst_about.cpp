/*
 * Both dialogs reach the window layer through the parent window's context and report false when
 * there is no parent or no context. Show passes on a copy of the about text; DoModal turns the
 * chosen folder into path_, which FolderOf later cuts for GetFolder.
 */
#include "panel/dialogs/dlg_vst_about.h"

#include "platform/ui/Context.h"
#include "platform/ui/Window.h"

bool dlg_vst_about::Show() {
  platform::ui::Context* context = parent_ ? parent_->GetContext() : nullptr;
  if (!context) return false;
  const std::string text(aboutText.GetString(), static_cast<size_t>(aboutText.GetLength()));
  context->ShowMessage(text, "About");
  return true;
}

bool DirDialog::DoModal() {
  platform::ui::Context* context = parent_ ? parent_->GetContext() : nullptr;
  if (!context) return false;
  platform::ui::FileDialogRequest request;
  request.mode = platform::ui::FileDialogMode::Folder;
  request.title.assign(title_.GetString(), static_cast<size_t>(title_.GetLength()));
  request.initialPath.assign(initialFolder_.GetString(), static_cast<size_t>(initialFolder_.GetLength()));
  std::optional<std::string> chosen = context->RunFileDialog(request);
  // Without a choice path_ stays as it was, so GetFolder keeps answering for a path set earlier.
  if (!chosen) return false;
  // A folder chooser answers the folder itself: it gets its separator so
  // that GetFolder keeps all of it.
  std::string path = *chosen;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path_ = CString(path.c_str());
  return true;
}

// The separator stays in the result: "/a/b" gives "/a/".
CString DirDialog::FolderOf(const CString& path) {
  const std::string s(path.GetString(), static_cast<size_t>(path.GetLength()));
  const size_t cut = s.find_last_of("\\/");
  if (cut == std::string::npos) return CString();
  return CString(s.substr(0, cut + 1).c_str());
}
