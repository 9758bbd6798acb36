// Two small dialogs of the panel: the plug-in's about box and the folder
// chooser.
//
// dlg_vst_about shows the project's about text with an OK button. It never
// waits for the user: Show hands the window layer its own copy of the text
// and returns, so the panel keeps running while the box is open (the
// headless back end records it, the X11 back end opens a small window that
// the editor's idle work keeps alive). It is shown from the GUI thread.
//
// DirDialog lets the user pick a folder through the file chooser of the
// editor's window layer; GetFolder gives the chosen folder with its
// trailing separator.
#pragma once

#include <optional>
#include <string>

#include "platform/classlib/CString.h"

namespace platform::ui {
class Window;
}

class dlg_vst_about {
public:
  // parent: the window the box belongs to (its editor); may be null, and
  // then nothing is shown.
  explicit dlg_vst_about(platform::ui::Window* parent) : parent_(parent) {}

  // Opens the box with aboutText and returns at once; false when there is
  // no window to show it in.
  bool Show();

  CString aboutText;

private:
  platform::ui::Window* parent_;
};

class DirDialog {
public:
  DirDialog(platform::ui::Window* parent, const CString& title, const CString& initialFolder)
      : parent_(parent), title_(title), initialFolder_(initialFolder) {}

  // Runs the chooser; true when the user chose something.
  bool DoModal();
  // The chosen path cut after its last separator ('\' or '/'), "" when it
  // has none.
  CString GetFolder() const { return FolderOf(path_); }
  void SetPathName(const CString& path) { path_ = path; }

  static CString FolderOf(const CString& path);

private:
  platform::ui::Window* parent_;
  CString title_;
  CString initialFolder_;
  CString path_;
};
