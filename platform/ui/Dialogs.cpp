/*
 * Turns a file dialog request into a command line for zenity or kdialog, runs such a program while
 * the caller can keep working, and reads the answer back. A request passes through one of the two
 * argument builders, the resulting vector goes to RunChooser, and the output collected there is
 * what ChosenPathFromOutput takes apart. Nothing is kept between calls: the pipe and the child
 * process live within one RunChooser call.
 */
#include "platform/ui/Dialogs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/classlib/Text.h"

extern char** environ;

namespace platform::ui {

namespace {

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "*.sf2 *.SF2": file systems here tell case apart, the original names did not.
std::string Patterns(const FileFilter& filter) {
  std::string out;
  for (const std::string& ext : filter.extensions) {
    for (const std::string& form : {ext, Upper(ext)}) {
      const std::string pattern = "*." + form;
      if (out.find(pattern) != std::string::npos) continue;
      if (!out.empty()) out += ' ';
      out += pattern;
    }
  }
  // A filter without extensions matches all files instead of giving the chooser an empty pattern.
  return out.empty() ? "*" : out;
}

}  // namespace

std::vector<std::string> ZenityArguments(const FileDialogRequest& request) {
  std::vector<std::string> argv{"zenity", "--file-selection"};
  if (!request.title.empty()) argv.push_back("--title=" + Cp1252ToUtf8(request.title));
  if (request.mode == FileDialogMode::Save) argv.emplace_back("--save");
  if (request.mode == FileDialogMode::Folder) argv.emplace_back("--directory");
  if (!request.initialPath.empty()) argv.push_back("--filename=" + request.initialPath);
  if (request.mode != FileDialogMode::Folder) {
    for (const FileFilter& f : request.filters) {
      argv.push_back("--file-filter=" + Cp1252ToUtf8(f.name) + " | " + Patterns(f));
    }
  }
  return argv;
}

std::vector<std::string> KdialogArguments(const FileDialogRequest& request) {
  std::vector<std::string> argv{"kdialog"};
  if (!request.title.empty()) {
    argv.emplace_back("--title");
    argv.push_back(Cp1252ToUtf8(request.title));
  }
  switch (request.mode) {
    case FileDialogMode::Open: argv.emplace_back("--getopenfilename"); break;
    case FileDialogMode::Save: argv.emplace_back("--getsavefilename"); break;
    case FileDialogMode::Folder: argv.emplace_back("--getexistingdirectory"); break;
  }
  // kdialog takes the start path by position, ahead of the filter, so an empty path becomes "." to
  // keep the filter from sliding into its place.
  argv.push_back(request.initialPath.empty() ? "." : request.initialPath);
  if (request.mode != FileDialogMode::Folder && !request.filters.empty()) {
    std::string filter;
    for (const FileFilter& f : request.filters) {
      // One argument holds all filters, one per line, such as "Soundfont Files (*.sf2 *.SF2)".
      if (!filter.empty()) filter += '\n';
      filter += Cp1252ToUtf8(f.name) + " (" + Patterns(f) + ")";
    }
    argv.push_back(filter);
  }
  return argv;
}

std::optional<std::string> ChosenPathFromOutput(const std::string& output) {
  // Without a newline, find gives npos and substr keeps the whole text. "/a/b.sf2\r\n" comes out
  // as "/a/b.sf2".
  std::string line = output.substr(0, output.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

ChooserOutcome RunChooser(const std::vector<std::string>& argv, const std::function<void()>& idle) {
  ChooserOutcome outcome;
  if (argv.empty() || argv[0].empty()) return outcome;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // This must precede the closing of descriptors from 3 up, which takes the pipe's original write
  // end away. The copy at 1 does not carry the close-on-exec flag.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held its own write end open, read would not report the end of the output and
  // the loop would not finish.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return outcome;
  }
  outcome.started = true;

  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // A time-out or an interrupted wait falls through to idle, so the caller gets its turn even
    // when the child prints nothing.
    const int ready = poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        break;
      }
      // A chooser prints one path; more than the cap is dropped, never kept.
      const size_t room = kMaxChooserOutput - outcome.output.size();
      // Reading goes on past the cap so that the child cannot block on a full pipe. With 65000
      // bytes held and 4096 read, room is 536.
      outcome.output.append(buffer, std::min(static_cast<size_t>(n), room));
    }
    if (idle) idle();
  }
  close(fds[0]);
  int status = 0;
  // Collecting the child's status keeps it from staying behind as a zombie; a signal merely
  // repeats the wait.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return outcome;
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace platform::ui
