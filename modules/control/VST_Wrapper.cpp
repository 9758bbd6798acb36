/*
 * Loads a plug-in library, if the owner wishes from a private copy, and stands between the plug-in
 * and its owner while it is loaded. Load clears any earlier plug-in, makes the copy, opens the
 * library and caches the program names; Unload undoes this. While the plug-in runs, its requests
 * arrive in hostCallback, which passes them to the owner and then to the base host. The paths and
 * the name cache are valid only between Load and Unload.
 */
#include "modules/control/VST_Wrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using platform::vst2::VstHost;

namespace {

// Writes all of `size` bytes; false on any error.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool MakePrivateCopy(const std::string& source, std::string& copy, std::string& error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "cannot read " + source + ": " + std::strerror(errno);
    return false;
  }
  std::string stem = source;
  const size_t slash = stem.find_last_of('/');
  const size_t dot = stem.find_last_of('.');
  // Cuts an extension only if the dot lies in the file name: "/v/synth.so" becomes "/v/synth",
  // while "/v.1/synth" stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
  std::string name = stem + ".XXXXXX.tmp";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  // mkstemps replaces the X characters in place, hence the writable buffer; 4 is the length of
  // ".tmp", which it must leave alone.
  const int out = ::mkstemps(buf.data(), 4);
  if (out < 0) {
    error = "cannot create a copy of " + source + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  bool ok = true;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, block, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  // Keeps the reason of a failed read or write before the close calls can change errno.
  const int why = errno;
  ::close(in);
  // Some write errors are reported only at close, so its result counts too.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(buf.data());
    error = "cannot copy " + source + ": " + std::strerror(why);
    return false;
  }
  copy = buf.data();
  return true;
}

VST_Wrapper::VST_Wrapper(VST_HostApp* owner) : owner_(owner) {}

// Unload may call the owner, so the owner must still exist when the wrapper is destroyed.
VST_Wrapper::~VST_Wrapper() { Unload(); }

bool VST_Wrapper::Load(const std::string& path, std::string& error) {
  Unload();
  std::string file = path;
  if (owner_->CopyBeforeLoading()) {
    // After a failed copy copyPath_ is still empty, since Unload cleared it and it is set only on
    // success.
    if (!MakePrivateCopy(path, copyPath_, error)) return false;
    file = copyPath_;
  }
  // The directory answer is valid while the plug-in's entry runs.
  libraryPath_ = path;
  if (!load(file, error)) {
    libraryPath_.clear();
    RemoveCopy();
    return false;
  }
  loadedFile_ = file;
  ReadProgramNames();
  return true;
}

void VST_Wrapper::Unload() {
  // Idle calls are cancelled first, so none reaches a plug-in that is being unloaded.
  if (isLoaded()) owner_->CancelIdle();
  unload();
  RemoveCopy();
  libraryPath_.clear();
  loadedFile_.clear();
  programNames_.clear();
}

void VST_Wrapper::RemoveCopy() {
  if (!copyPath_.empty()) ::unlink(copyPath_.c_str());
  copyPath_.clear();
}

// Fills the cache so that entry i belongs to program i. From version 2 on names are asked by
// index, and a refused one stays as an empty entry to keep the positions. Older plug-ins can name
// only the current program, so each is selected in turn and the saved one restored at the end.
void VST_Wrapper::ReadProgramNames() {
  programNames_.clear();
  const int n = GetNumPrograms();
  if (n <= 0) return;
  const VstIntPtr saved = dispatch(effGetProgram);
  const bool indexed = vstVersion() > 1;
  programNames_.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string name;
    if (!indexed || !programNameIndexed(i, name)) {
      if (indexed) {
        name.clear();
      } else {
        dispatch(effSetProgram, 0, i);
        name = programName();
      }
    }
    programNames_.push_back(name);
  }
  if (!indexed) dispatch(effSetProgram, 0, saved);
}

std::string VST_Wrapper::GetCachedProgramName(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= programNames_.size()) return std::string();
  return programNames_[static_cast<size_t>(i)];
}

void VST_Wrapper::SetProgramName(const std::string& name) {
  if (!isLoaded()) return;
  const VstIntPtr current = dispatch(effGetProgram);
  if (current >= 0 && static_cast<size_t>(current) < programNames_.size())
    programNames_[static_cast<size_t>(current)] = name;
  char buf[50] = {};
  // The buffer starts zeroed and its last byte is never written, so a cut name stays terminated.
  std::strncpy(buf, name.c_str(), sizeof buf - 1);
  dispatch(effSetProgramName, 0, 0, buf);
}

// The directory request is answered here alone, with the path given to Load and not that of the
// copy. The other opcodes also go on to the base host, whose result is returned.
VstIntPtr VST_Wrapper::hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterGetDirectory: {
      std::memset(directory_, 0, sizeof directory_);
      std::strncpy(directory_, libraryPath_.c_str(), sizeof directory_ - 1);
      return reinterpret_cast<VstIntPtr>(directory_);
    }
    case audioMasterProcessEvents:
      if (ptr != nullptr) owner_->ProcessEvents(static_cast<VstEvents*>(ptr));
      break;
    case audioMasterAutomate:
      owner_->Automate(index, opt);
      break;
    case audioMasterIdle:
    case audioMasterNeedIdle:
      owner_->RequestIdle();
      break;
    case audioMasterUpdateDisplay:
      owner_->UpdateDisplay();
      break;
    default:
      break;
  }
  return VstHost::hostCallback(opcode, index, value, ptr, opt);
}
