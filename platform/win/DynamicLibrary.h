// DynamicLibrary: a shared library loaded at run time (add-on modules,
// hosted plug-ins).
//
// Libraries are opened with RTLD_NOW | RTLD_LOCAL: every symbol is resolved
// at load (a broken library fails here, not later on the audio thread) and
// nothing it exports leaks into the global namespace where it could capture
// another plug-in's symbols.
//
// The dynamic linker hands back the already loaded object for a path (or a
// file) it has open, so a library whose file changed on disk cannot be
// loaded again under its own name. LoadFreshCopy copies the file into a
// private folder of its own and loads the copy; the copy keeps the file's
// base name and is deleted when the library is closed.
//
// Real-time: not for the audio thread (file access, allocation, the dynamic
// linker's lock). Symbol addresses obtained from a library may be called
// from any thread while the library stays open.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens the library at path. On failure returns false, leaves this object
  // as it was and keeps the loader's message for Error().
  bool Load(const std::string& path);

  // Copies the file at path to a new private folder and opens the copy, so
  // a changed file is really loaded again.
  bool LoadFreshCopy(const std::string& path);

  // Closes the library (and removes its private copy, if any).
  void Close();

  // Forgets the library without closing it: it stays mapped until the
  // process ends (its private copy, if any, is removed; the mapping keeps
  // the code). For owners destroyed while their own file is being
  // unloaded, where a nested close could unmap the caller's code.
  void Abandon();

  bool IsLoaded() const { return handle_ != nullptr; }
  void* Handle() const { return handle_; }

  // Address of an exported symbol, or nullptr (Error() says why).
  void* Symbol(const char* name) const;

  // The path the library was opened from (the private copy for a fresh
  // copy) and the path the caller asked for.
  const std::string& LoadedPath() const { return loadedPath_; }
  const std::string& RequestedPath() const { return requestedPath_; }

  // The text of the last failure of this object.
  const std::string& Error() const { return error_; }

private:
  void Release();

  void* handle_ = nullptr;
  std::string loadedPath_;
  std::string requestedPath_;
  std::string privateFolder_;  // removed on close; empty for a direct load
  mutable std::string error_;
};

// The raw calls under DynamicLibrary, for code written against handles.
// LastLoadError is the text of the last failure on the calling thread.
void* OpenLibrary(const std::string& path);
void* LibrarySymbol(void* handle, const char* name);
bool CloseLibrary(void* handle);
std::string LastLoadError();

}  // namespace platform
