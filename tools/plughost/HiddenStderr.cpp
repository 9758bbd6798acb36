#include "tools/plughost/HiddenStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tw::plughost {

namespace {

std::mutex gMutex;
int gDepth = 0;        // HiddenStderr objects alive, under gMutex
bool gHidden = false;  // descriptor 2 is /dev/null, under gMutex

}  // namespace

int userStderr() {
  static const int fd = [] {
    const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    return copy >= 0 ? copy : STDERR_FILENO;
  }();
  return fd;
}

HiddenStderr::HiddenStderr() {
  const int user = userStderr();  // copied before anything is hidden
  std::lock_guard<std::mutex> lock(gMutex);
  if (gDepth++ > 0 || user == STDERR_FILENO) return;
  std::fflush(stderr);  // what plughost wrote before goes where it was meant to
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  gHidden = ::dup2(null, STDERR_FILENO) == STDERR_FILENO;
  ::close(null);
}

HiddenStderr::~HiddenStderr() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (--gDepth > 0 || !gHidden) return;
  std::fflush(stderr);  // what the libraries left buffered is dropped with the rest
  gHidden = ::dup2(userStderr(), STDERR_FILENO) != STDERR_FILENO;
}

}  // namespace tw::plughost
