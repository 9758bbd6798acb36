/*
 * Starts child programs and keeps their process ids in one mutex-guarded list until their exit is
 * collected. StartCommandLine and OpenWithDesktop both end up in StartProgram, which adds the id.
 * An id leaves the list either through ReapLocked, which discards the exit status, or through
 * WaitForProgram, which returns it.
 */
#include "platform/win/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform {

namespace {

std::mutex g_childrenMutex;
std::vector<int> g_children;

// The caller must hold g_childrenMutex. waitpid with WNOHANG returns 0 for a child still running,
// which stays listed. ECHILD means there is no such child left to collect, so its id is dropped as
// well.
size_t ReapLocked() {
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](int pid) {
                                    int status = 0;
                                    const int r = waitpid(pid, &status, WNOHANG);
                                    return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   g_children.end());
  return g_children.size();
}

}  // namespace

StartResult StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder) {
  StartResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "no program to start";
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings in argv, which outlive the spawn call. The null entry added
  // afterwards ends the vector, as posix_spawnp requires.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // The child inherits nothing of the host but the standard streams: no
  // audio devices, sockets or files the host happens to hold open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  std::lock_guard<std::mutex> lock(g_childrenMutex);
  ReapLocked();
  // posix_spawnp returns its error code rather than setting errno, so rc is what strerror gets.
  if (rc != 0) {
    result.error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  g_children.push_back(pid);
  result.started = true;
  result.pid = pid;
  return result;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Three backslashes and a quote give one backslash and a literal quote. Two give one
        // backslash, and the quote then toggles quoting in the next round.
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
          // an even count leaves the quote for the next round
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        // Quotes add no character themselves, so a bare pair outside quoting yields an empty
        // argument. An unclosed quote runs to the end of the line.
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

StartResult StartCommandLine(std::string_view commandLine, const std::string& workingFolder) {
  return StartProgram(SplitCommandLine(commandLine), workingFolder);
}

StartResult OpenWithDesktop(const std::string& target) { return StartProgram({"xdg-open", target}); }

size_t ReapFinishedPrograms() {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  return ReapLocked();
}

int WaitForProgram(int pid) {
  {
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    auto it = std::find(g_children.begin(), g_children.end(), pid);
    if (it == g_children.end()) return -1;
    // Taking the id off the list first keeps a concurrent reap from collecting the exit status.
    // The lock is released before the blocking wait, so other threads can still start programs. A
    // second wait for the same id returns -1, as does a wait for one already reaped.
    g_children.erase(it);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
