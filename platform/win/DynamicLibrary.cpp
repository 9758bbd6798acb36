/*
 * Wraps dlopen, dlsym and dlclose in free functions that leave failure text in a per-thread
 * string, and builds on them an owner of one handle. Load opens a file in place, while
 * LoadFreshCopy opens a copy in a new private folder, so the loader sees a separate library with
 * its own globals. Both let go of the held library only once the new one has opened. Closing,
 * moving into and destroying an owner all go through Release.
 */
#include "platform/win/DynamicLibrary.h"
#include "platform/win/DenormalGuard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

thread_local std::string t_lastError;

// dlerror clears its message as it returns it, so it is read once and copied at once; the fallback
// serves when there is none.
std::string TakeDlError(const char* fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : std::string(fallback);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> PrivateCopyRoots() {
  std::vector<std::string> roots;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    // An unset, empty or relative value is skipped; the order of the list is the order in which
    // folders are tried.
    if (v && *v == '/') roots.emplace_back(v);
  }
  roots.emplace_back("/tmp");
  roots.emplace_back("/var/tmp");
  return roots;
}

// Copies src to dst (which must not exist); false with a message on failure.
bool CopyFile(const std::string& src, const std::string& dst, std::string& error) {
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = src + ": " + std::strerror(errno);
    return false;
  }
  const int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    error = dst + ": " + std::strerror(errno);
    close(in);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      // write may take fewer bytes than asked: if 40000 of 65536 go out, the next round starts at
      // 40000 with 25536 left.
      const ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (!ok) error = "copying " + src + ": " + std::strerror(errno);
  close(in);
  // close can report a write error that was held back, so it counts as a failed copy, but an
  // earlier message is kept.
  if (close(out) != 0 && ok) {
    ok = false;
    error = dst + ": " + std::strerror(errno);
  }
  return ok;
}

}  // namespace

void* OpenLibrary(const std::string& path) {
  // Clears any stale message, so that a failure below reports its own.
  dlerror();
  void* h = nullptr;
  {
    // Floating-point modes a library sets while it loads stay with it.
    FloatStateKeeper keep;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
    h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!h) t_lastError = TakeDlError("cannot load library");
  return h;
}

void* LibrarySymbol(void* handle, const char* name) {
  if (!handle || !name) {
    t_lastError = "no library or no symbol name";
    return nullptr;
  }
  dlerror();
  void* p = dlsym(handle, name);
  if (!p) t_lastError = TakeDlError("symbol not found");
  return p;
}

bool CloseLibrary(void* handle) {
  if (!handle) return false;
  if (dlclose(handle) != 0) {
    t_lastError = TakeDlError("cannot close library");
    return false;
  }
  return true;
}

std::string LastLoadError() { return t_lastError; }

DynamicLibrary::~DynamicLibrary() { Release(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_),
      loadedPath_(std::move(other.loadedPath_)),
      requestedPath_(std::move(other.requestedPath_)),
      privateFolder_(std::move(other.privateFolder_)),
      error_(std::move(other.error_)) {
  other.handle_ = nullptr;
  // A moved-from string has no guaranteed content; a folder name left here would make the other
  // object delete the copy this one now owns.
  other.privateFolder_.clear();
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    loadedPath_ = std::move(other.loadedPath_);
    requestedPath_ = std::move(other.requestedPath_);
    privateFolder_ = std::move(other.privateFolder_);
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
    other.privateFolder_.clear();
  }
  return *this;
}

bool DynamicLibrary::Load(const std::string& path) {
  void* h = OpenLibrary(path);
  if (!h) {
    error_ = LastLoadError();
    return false;
  }
  // When path is the library already held, dlopen has counted it twice, so this drops one count
  // and it stays loaded.
  Release();
  handle_ = h;
  loadedPath_ = path;
  requestedPath_ = path;
  error_.clear();
  return true;
}

bool DynamicLibrary::LoadFreshCopy(const std::string& path) {
  // Some systems mount temporary folders without the right to map code
  // from them; the next folder is tried then.
  std::string lastError = "no folder for a private copy";
  for (const std::string& root : PrivateCopyRoots()) {
    std::string folder = root + "/twlib-XXXXXX";
    // mkdtemp writes the final name over the X characters, so folder holds the real path from here
    // on.
    if (!mkdtemp(folder.data())) {
      lastError = "cannot make a private folder in " + root + ": " + std::strerror(errno);
      continue;
    }
    const std::string copy = folder + "/" + BaseName(path);
    std::string err;
    if (!CopyFile(path, copy, err)) {
      unlink(copy.c_str());
      rmdir(folder.c_str());
      error_ = err;
      return false;  // the source cannot be read: no other folder helps
    }
    void* h = OpenLibrary(copy);
    if (!h) {
      lastError = LastLoadError();
      unlink(copy.c_str());
      rmdir(folder.c_str());
      continue;
    }
    Release();
    handle_ = h;
    loadedPath_ = copy;
    requestedPath_ = path;
    privateFolder_ = folder;
    error_.clear();
    return true;
  }
  error_ = lastError;
  return false;
}

void DynamicLibrary::Close() { Release(); }

void DynamicLibrary::Abandon() {
  // With the handle cleared first, Release skips dlclose: the library stays mapped and its code
  // can still run, while a private copy's file is deleted.
  handle_ = nullptr;
  Release();
}

void DynamicLibrary::Release() {
  if (handle_) CloseLibrary(handle_);
  handle_ = nullptr;
  if (!privateFolder_.empty()) {
    // The copy goes before its folder because rmdir needs an empty one. A library opened in place
    // has no private folder, so its file is left alone.
    unlink(loadedPath_.c_str());
    rmdir(privateFolder_.c_str());
    privateFolder_.clear();
  }
  loadedPath_.clear();
  requestedPath_.clear();
}

void* DynamicLibrary::Symbol(const char* name) const {
  void* p = LibrarySymbol(handle_, name);
  if (!p) error_ = LastLoadError();
  return p;
}

}  // namespace platform
