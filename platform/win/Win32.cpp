/*
 * Maps Win32-shaped calls onto the platform services, mostly by converting arguments and results.
 * Resource calls form a chain: FindResourceA returns a table entry's address as an opaque handle,
 * which LoadResource and SizeofResource cast back to read the entry's data. Resource and string
 * calls accept only a null module, while the path and library calls also take real handles.
 */
#include "platform/win/Win32.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Clock.h"
#include "platform/win/DynamicLibrary.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "platform/win/Resources.h"

namespace {

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // Equal length already counts as cut, since the terminator needs a byte: "/a/b" with size 4
  // stores "/a/" and returns 4, while "/ab" fits and returns 3.
  if (text.size() >= size) {
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

// Reads a resource name or type: a number (MAKEINTRESOURCE or "#n") or a
// text.
bool ReadNumber(LPCSTR p, uint32_t& number) {
  if (IS_INTRESOURCE(p)) {
    number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return true;
  }
  if (p[0] != '#' || p[1] == '\0') return false;
  uint32_t n = 0;
  for (const char* c = p + 1; *c; ++c) {
    // The limit is tested before multiplying, so n stays at or below 655359 and cannot overflow.
    // On failure number is left untouched.
    if (*c < '0' || *c > '9' || n > 0xFFFFu) return false;
    n = n * 10 + static_cast<uint32_t>(*c - '0');
  }
  number = n;
  return true;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  const std::string path = module ? platform::ModulePathOfHandle(module) : platform::ThisModulePath();
  if (path.empty()) return 0;
  return CopyOut(path, buffer, size);
}

HMODULE LoadLibraryA(LPCSTR path) { return path ? platform::OpenLibrary(path) : nullptr; }
FARPROC GetProcAddress(HMODULE module, LPCSTR name) { return platform::LibrarySymbol(module, name); }
BOOL FreeLibrary(HMODULE module) { return platform::CloseLibrary(module) ? 1 : 0; }

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module || !name || !type) return nullptr;
  uint32_t id = 0;
  // Table ids are numeric, so a name that is neither a coded number nor "#n" finds nothing. A type
  // may be text: "#165" with "TW1" looks up id 165 of the named type.
  if (!ReadNumber(name, id)) return nullptr;
  uint32_t typeNumber = 0;
  const platform::ResourceType t =
      ReadNumber(type, typeNumber) ? platform::ResourceType::Number(typeNumber) : platform::ResourceType::Named(type);
  // The handle points into the module's cached table, so it needs no release; a failed Find passes
  // through as null.
  return reinterpret_cast<HRSRC>(platform::ModuleResources().Find(t, id));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (module || !resource) return nullptr;
  // The handle must come from FindResourceA, as it is cast back without a check.
  return reinterpret_cast<const platform::ResourceEntry*>(resource)->data.data();
}

// LoadResource already returned the address of the bytes, so there is nothing left to lock.
const void* LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (module || !resource) return 0;
  return static_cast<DWORD>(reinterpret_cast<const platform::ResourceEntry*>(resource)->data.size());
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (module) {
    // Another module's strings are not looked up, but the buffer is still terminated so the caller
    // can read it.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return platform::LoadModuleString(id, buffer, size);
}

int MessageBoxA(void*, LPCSTR text, LPCSTR caption, UINT type) {
  platform::MessageSink::Post(text ? text : "", caption ? caption : "", type);
  // The low four bits select the buttons, so icon flags must be masked off: MB_YESNO |
  // MB_ICONQUESTION is 0x24, which leaves 4 and gives IDYES.
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

int AfxMessageBox(LPCSTR text, UINT type) { return MessageBoxA(nullptr, text, nullptr, type); }

void Sleep(DWORD ms) { platform::SleepMs(ms); }
DWORD GetTickCount() { return platform::TickCountMs(); }
DWORD timeGetTime() { return platform::TickCountMs(); }
DWORD GetCurrentThreadId() { return platform::CurrentThreadId(); }

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  std::string folder = platform::DefaultFolder();
  // A lone "/" keeps its slash, since removing it would leave an empty path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Unlike CopyOut, nothing is written when the text does not fit. The result then counts the
  // terminator: a 5-character folder with size 5 returns 6, and with size 6 it is copied and
  // returns 5.
  if (!buffer || folder.size() >= size) return static_cast<UINT>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<UINT>(folder.size());
}
