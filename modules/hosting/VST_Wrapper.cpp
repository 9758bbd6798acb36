/*
 * Drives one VST 2 plug-in from load to unload. Calls to the plug-in go through dispatch or the
 * effect's function pointers; calls from it arrive in hostCallback, which answers them, passes
 * them to the owner or leaves them to VstHost. Load fills the paths and the program name cache,
 * and Unload empties them again. The open editor and the plug-in's own wish for idle calls share
 * one idle service of the owner, so editorOpen_ and idleWanted_ together decide when it may be
 * cancelled.
 */
#include "modules/hosting/VST_Wrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win/DenormalGuard.h"

using platform::vst2::VstHost;

namespace {

// Hosted plug-ins are made and ended one at a time in the process: plug-ins
// commonly keep process-wide state while their entry, open and close run
// (hosts make them on one thread), and instances of a project may load on
// threads of their own at once. Recursive: Load unloads first.
std::recursive_mutex& LifecycleLock() {
  // A function-local static is built on first use, and C++ makes that safe when several threads
  // arrive at once.
  static std::recursive_mutex lock;
  return lock;
}

// Writes all of `size` bytes; false on any error.
bool WriteAll(int fd, const char* data, size_t size) {
  // write() may take fewer bytes than offered, so each pass moves on by what was taken; a call
  // interrupted by a signal is repeated.
  while (size > 0) {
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
  // The dot counts only after the last slash: "/p/Echo.so" becomes "/p/Echo", while "/p.d/Echo"
  // stays whole instead of being cut inside the folder name.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
  auto makeUnique = [](const std::string& stemPath, std::vector<char>& buf) {
    const std::string name = stemPath + ".XXXXXX.tmp";
    buf.assign(name.begin(), name.end());
    buf.push_back('\0');
    // The 4 is the length of ".tmp", which mkstemps keeps while it replaces the X's before it. It
    // writes the final name into buf, so buf must be writable and zero-terminated.
    return ::mkstemps(buf.data(), 4);
  };
  std::vector<char> buf;
  int out = makeUnique(stem, buf);
  // Only a refused or read-only folder leads to the second try; other errors, such as a full disk,
  // are reported as they are.
  if (out < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A system folder: the copy goes to the temporary folder instead.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    const size_t cut = stem.find_last_of('/');
    out = makeUnique(folder + "/" + (cut == std::string::npos ? stem : stem.substr(cut + 1)), buf);
  }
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
    // A read error and the end of the file leave the loop by the same break below; ok tells them
    // apart.
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, block, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  // Saved at once, because the close and unlink calls below can overwrite errno before the message
  // is built.
  const int why = errno;
  ::close(in);
  // close can be the first call to report a delayed write error, so its failure also discards the
  // copy.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(buf.data());
    error = "cannot copy " + source + ": " + std::strerror(why);
    return false;
  }
  // Set only on success, so a failed copy leaves the caller's string as it was. Load relies on
  // this: copyPath_ stays empty and there is nothing to remove.
  copy = buf.data();
  return true;
}

VST_Wrapper::VST_Wrapper(VST_HostApp* owner) : owner_(owner) { setIdentity("Pemberoy", "Tonewright", 1); }

// Unloading here, not in the base destructor, means that calls the plug-in makes while closing
// still reach this class's hostCallback. The owner must still be alive, since Unload may call
// CancelIdle.
VST_Wrapper::~VST_Wrapper() { Unload(); }

bool VST_Wrapper::Load(const std::string& path, std::string& error) {
  const std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
  // The previous plug-in goes first, so a failed Load leaves none loaded, not the old one.
  Unload();
  std::string file = path;
  if (owner_->CopyBeforeLoading()) {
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

std::string VST_Wrapper::LoadFailureText(const std::string& path, const std::string& error) {
  // The tests work on the wording of the error, so texts produced elsewhere must keep their
  // beginnings. "cannot c" covers both "cannot create a copy of" and "cannot copy" from
  // MakePrivateCopy. Anything unmatched is reported as not being a plug-in.
  if (error.find("no VST 2 entry point") != std::string::npos)
    return "Can't open VST Plugin. (Plugin Entrypoint call failed). (" + path + ").";
  if (error.rfind("cannot load ", 0) == 0 || error.rfind("cannot read ", 0) == 0 || error.rfind("cannot c", 0) == 0)
    return "Can't load VST Plugin(" + error + "). (" + path + ").";
  return "Can't open VST Plugin. (not a vst plugin). (" + path + ").";
}

void VST_Wrapper::Unload() {
  const std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
  // The editor is closed while the effect still exists, because CloseEditor sends effEditClose to
  // it.
  if (editorOpen_) CloseEditor();
  idleWanted_ = false;
  if (isLoaded()) owner_->CancelIdle();
  unload();
  // The copy is deleted after the library is released, and libraryPath_ is cleared later still, so
  // a directory request made during unload() gets the full path.
  RemoveCopy();
  libraryPath_.clear();
  loadedFile_.clear();
  programNames_.clear();
}

void VST_Wrapper::RemoveCopy() {
  if (!copyPath_.empty()) ::unlink(copyPath_.c_str());
  copyPath_.clear();
}

// Builds one cache entry per program. Version 2 plug-ins are asked by index, which leaves the
// current program alone. Older ones only name the current program, so each is selected in turn:
// with 3 programs and number 1 current, the calls select 0, 1, 2 and then 1 again.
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
      // A failed indexed query stores an empty name instead of skipping the entry, so cache
      // positions keep matching program numbers.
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
  // The cache takes the full name. If the plug-in reports a program outside the cache, only the
  // plug-in is told.
  if (current >= 0 && static_cast<size_t>(current) < programNames_.size())
    programNames_[static_cast<size_t>(current)] = name;
  char buf[50] = {};
  std::strncpy(buf, name.c_str(), sizeof buf - 1);
  dispatch(effSetProgramName, 0, 0, buf);
}

int VST_Wrapper::GetNumParams() {
  if (!isLoaded()) return 0;
  // GetEffectName falls back to the file name, so a version 1 plug-in is matched by its library's
  // name here.
  const std::string name = GetEffectName();
  if (name == "GakStoar Delta") return 1000;
  if (name == "SampleTank") return 0;
  return effect()->numParams;
}

std::string VST_Wrapper::GetParamName(int i) {
  if (!isLoaded()) return std::string();
  std::string name = parameterName(i);
  // As a signed char, a byte from 128 up is negative (0xE9 is -23), so the single test for at
  // least 1 stops at both zero and non-ASCII bytes.
  size_t n = 0;
  while (n < name.size() && n < 20 && static_cast<signed char>(name[n]) >= 1) ++n;
  name.resize(n);
  return name;
}

std::string VST_Wrapper::GetEffectName() {
  std::string name;
  if (isLoaded() && vstVersion() > 1) name = effectName();
  if (!name.empty()) return name;
  // Uses the path given to Load, not the private copy's generated name. "/p/Echo.v2.so" gives
  // "Echo.v2", as only the last dot is cut.
  std::string file = libraryPath_;
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.erase(dot);
  return file;
}

bool VST_Wrapper::CanDo(const std::string& text) {
  if (!isLoaded()) return false;
  if (text == "sendVstMidiEvent" && effect()->uniqueID == static_cast<VstInt32>(vstFourCC('R', 'N', 'B', 'W')))
    return true;
  char buf[50] = {};
  std::strncpy(buf, text.c_str(), sizeof buf - 1);
  // Only 1 means yes; in VST 2, 0 stands for "don't know" and -1 for "no", and both give false.
  return dispatch(effCanDo, 0, 0, buf) == 1;
}

float VST_Wrapper::GetParameter(int i) {
  AEffect* fx = effect();
  if (!fx || i < 0) return 0.0f;
  // Declared before the call into the plug-in, so it stays in scope until that call has returned.
  platform::FloatStateKeeper keep;
  return fx->getParameter(fx, i);
}

void VST_Wrapper::SetParameter(int i, float v) {
  AEffect* fx = effect();
  if (!fx || i < 0) return;
  platform::FloatStateKeeper keep;
  fx->setParameter(fx, i, v);
}

bool VST_Wrapper::SetChunk(const void* data, size_t size, bool program) {
  // The upper limit keeps the size within a signed 32-bit count. True means the data was handed
  // over, not that the plug-in accepted it.
  if (!isLoaded() || data == nullptr || size == 0 || size > INT32_MAX) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Plug-ins answer setChunk inconsistently (many answer 0 after taking
  // it), so the answer is not taken as a refusal.
  setChunk(std::vector<uint8_t>(bytes, bytes + size), program);
  return true;
}

void VST_Wrapper::OpenEditor(void* parentWindow) {
  if (!isLoaded() || editorOpen_) return;
  dispatch(effEditOpen, 0, 0, parentWindow);
  owner_->RequestIdle();
  // Set last, so Idle sends no effEditIdle before effEditOpen has returned.
  editorOpen_ = true;
}

void VST_Wrapper::CloseEditor() {
  if (!editorOpen_) return;
  // Cleared before effEditClose, so Idle stops serving the editor first. The owner's idle service
  // goes on if the plug-in asked for idle calls itself.
  editorOpen_ = false;
  if (!idleWanted_) owner_->CancelIdle();
  dispatch(effEditClose);
}

void VST_Wrapper::GetEditorRect(int& left, int& top, int& right, int& bottom) {
  left = top = 0;
  right = bottom = 20;
  ERect* r = nullptr;
  if (!isLoaded()) return;
  // The plug-in stores the address of its own rectangle in r; a null r keeps the defaults set
  // above.
  dispatch(effEditGetRect, 0, 0, &r);
  if (r == nullptr) return;
  left = r->left;
  top = r->top;
  right = r->right;
  bottom = r->bottom;
}

bool VST_Wrapper::Idle() {
  if (editorOpen_) dispatch(effEditIdle);
  // The plug-in keeps its idle calls only as long as it answers 1; any other answer ends them
  // until it sends audioMasterNeedIdle again.
  if (idleWanted_ && (!isLoaded() || dispatch(effIdle) != 1)) idleWanted_ = false;
  return true;
}

VstIntPtr VST_Wrapper::OpenFileSelector(VstFileSelect* request) {
  // The host never allocates the answer: the plug-in gives the buffer and
  // its size. One file to load or save; folders and several files at once
  // are not offered.
  if (request == nullptr || request->returnPath == nullptr || request->sizeReturnPath < 1) return 0;
  if (request->command != kVstFileLoad && request->command != kVstFileSave) return 0;
  if (request->nbFileTypes < 0 || (request->nbFileTypes > 0 && request->fileTypes == nullptr)) return 0;
  std::string extension;
  if (request->nbFileTypes > 0) {
    const VstFileType& type = request->fileTypes[0];
    // Only the first file type is used, its Unix extension before its DOS one. strnlen stops at
    // the end of the field, as a full field has no terminating zero.
    extension.assign(type.unixType, strnlen(type.unixType, sizeof type.unixType));
    if (extension.empty()) extension.assign(type.dosType, strnlen(type.dosType, sizeof type.dosType));
  }
  std::string path;
  if (!owner_->BrowseForFile(request->command == kVstFileLoad, extension, path) || path.empty()) return 0;
  // A cut path would name another file.
  if (path.size() >= static_cast<size_t>(request->sizeReturnPath)) return 0;
  // The length check leaves room for the zero copied here: a buffer of 10 takes at most 9
  // characters.
  std::memcpy(request->returnPath, path.c_str(), path.size() + 1);
  request->nbReturnPath = 1;
  return 1;
}

// Cases that return give the final answer; those that break let VstHost handle the call as well,
// which is how sent MIDI also reaches its recorder.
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
    case audioMasterAutomate: owner_->Automate(index, opt); break;
    case audioMasterIdle: owner_->RequestIdle(); return 0;
    case audioMasterNeedIdle:
      // Set before the owner is asked, so an idle pass that starts at once already sees the wish.
      // It is atomic because the callback can come from any thread.
      idleWanted_ = true;
      owner_->RequestIdle();
      break;
    case audioMasterUpdateDisplay: owner_->UpdateDisplay(); break;
    case audioMasterOpenFileSelector: return OpenFileSelector(static_cast<VstFileSelect*>(ptr));
    case audioMasterVersion: return kHostedVersion;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(owner_->GetTime(static_cast<int32_t>(value)));
    case audioMasterSetTime:
      if (ptr != nullptr) owner_->SetTime(static_cast<VstTimeInfo*>(ptr));
      return 1;
    case audioMasterGetParameterQuantization:
    case audioMasterGetLanguage: return 1;
    case audioMasterCurrentId: return 0;
    default: break;
  }
  return VstHost::hostCallback(opcode, index, value, ptr, opt);
}
