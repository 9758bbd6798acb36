// Starting programs without a shell.
//
// Commands come from projects and other outside input, so nothing is ever
// handed to /bin/sh: a command is an argument vector started with
// posix_spawnp (the program is looked up in PATH), and a Windows-style
// command line is first split into its arguments by the Windows rules for
// quotes and backslashes. The child gets its own working folder; the host's
// current folder is never changed (it is process-wide and the host's). The
// child inherits only the standard streams, no other open file of the host.
//
// Started children are reaped: each start, and ReapFinishedPrograms, collect
// the ones that have ended (by their own ids, never another part of the
// host's children), so no zombie processes pile up.
//
// Real-time: not for the audio thread (forks a process).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StartResult {
  bool started = false;
  int pid = -1;
  std::string error;  // why it did not start
};

// Starts argv[0] (looked up in PATH) with the arguments argv, in the given
// working folder (empty: the host's current folder). Does not wait.
StartResult StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder = {});

// Splits a Windows command line into arguments: blanks and tabs separate
// arguments outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote toggles quoting; 2n+1 backslashes before a quote
// give n backslashes and a literal quote; other backslashes are literal; ""
// inside quotes is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts a command line (split as above) in the working folder.
StartResult StartCommandLine(std::string_view commandLine, const std::string& workingFolder = {});

// Opens a file or web address with the desktop's chosen application
// (xdg-open).
StartResult OpenWithDesktop(const std::string& target);

// Collects children started here that have ended; returns how many are
// still running.
size_t ReapFinishedPrograms();

// Waits for one child started here; its exit status, or -1 when it did not
// exit normally or is not ours.
int WaitForProgram(int pid);

}  // namespace platform
