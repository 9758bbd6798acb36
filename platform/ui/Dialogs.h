// Dialogs of the windowing layer: file and folder choosers and message
// boxes. They are requested through the Context; each back end answers them
// in its own way (the headless back end from the answers a test queued, the
// X11 back end with zenity or kdialog, or a small dialog of its own when
// neither program is installed).
//
// File names here are the operating system's (UTF-8); titles and filter
// names are the system's Windows-1252 texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class FileDialogMode { Open, Save, Folder };

struct FileFilter {
  std::string name;                     // "Soundfont Files"
  std::vector<std::string> extensions;  // without dot: "sf2"
};

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;
  std::string initialPath;  // a folder or a file to start from; may be empty
  std::vector<FileFilter> filters;
};

// The argument vector that runs the request with zenity or with kdialog.
// Texts become UTF-8; nothing goes through a shell, so names with blanks or
// quotes are passed as they are.
std::vector<std::string> ZenityArguments(const FileDialogRequest& request);
std::vector<std::string> KdialogArguments(const FileDialogRequest& request);

// The chosen path from a chooser program's standard output: the first line
// without its line end; nothing when it is empty.
std::optional<std::string> ChosenPathFromOutput(const std::string& output);

// A chooser program run to its end.
struct ChooserOutcome {
  bool started = false;  // false: the program is not installed or could not start
  int exitCode = -1;     // -1 when it did not exit normally
  std::string output;    // its standard output, at most kMaxChooserOutput bytes
};
inline constexpr size_t kMaxChooserOutput = 64 * 1024;

// Starts argv (argv[0] looked up in PATH, no shell, standard input from
// /dev/null, no other file of the host inherited) and collects its output
// until it ends, calling idle about every 50 ms meanwhile so that the
// editor keeps painting. Not for the audio thread.
ChooserOutcome RunChooser(const std::vector<std::string>& argv, const std::function<void()>& idle = {});

}  // namespace platform::ui
