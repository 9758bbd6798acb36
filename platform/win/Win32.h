// Win32-style names over the platform layer.
//
// The system's code was written against a handful of Windows calls; this
// header gives those calls their familiar shapes so that code reads as
// written, while the work is done by the POSIX services of platform/win:
//
//   GetModuleFileNameA, LoadLibraryA, GetProcAddress, FreeLibrary  Module.h, DynamicLibrary.h
//   FindResourceA, LoadResource, LockResource, SizeofResource       Resources.h (the ".twres" section)
//   LoadStringA                                                     Resources.h (string table)
//   MessageBoxA, AfxMessageBox                                      MessageSink.h (never blocks)
//   Sleep, GetTickCount, timeGetTime, GetCurrentThreadId            Clock.h
//   GetWindowsDirectoryA                                            Paths.h (the per-user default folder)
// The run-time library's rand/srand with the Windows range are
// platform::rand/platform::srand (Random.h): the C library's own names stay
// untouched.
//
// A null module handle means "this module" (the plug-in that tw_win is
// linked into), which is the module every caller in the system asks about.
#pragma once

#include <cstdint>

#include "platform/classlib/Types.h"

typedef void* HMODULE;
typedef HMODULE HINSTANCE;
typedef const struct TwResourceHandle* HRSRC;
typedef const void* HGLOBAL;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* FARPROC;

// A resource number where a resource name is expected, as Windows codes it:
// a "pointer" below 0x10000.
inline LPCSTR MAKEINTRESOURCEA(unsigned id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id & 0xFFFFu)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

inline LPCSTR const RT_BITMAP = MAKEINTRESOURCEA(2);
inline LPCSTR const RT_STRING = MAKEINTRESOURCEA(6);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDYES = 6;

// Path of module (null: this module), at most size - 1 characters and a
// terminator. Returns the length copied; size when the path was cut; 0 on
// failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

HMODULE LoadLibraryA(LPCSTR path);  // null on failure (platform::LastLoadError says why)
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Resources of this module only (module must be null). name and type are
// texts or MAKEINTRESOURCEA numbers; "#165" is the number 165. Resource ids
// are numbers.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// String id of this module into buffer (at most size - 1 characters and a
// terminator); the number of characters, 0 when missing.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);

// Posts to the message sink and returns at once with the default answer
// (IDOK; IDYES for yes/no boxes).
int MessageBoxA(void* owner, LPCSTR text, LPCSTR caption, UINT type);
int AfxMessageBox(LPCSTR text, UINT type = MB_OK);

void Sleep(DWORD ms);
DWORD GetTickCount();
DWORD timeGetTime();
DWORD GetCurrentThreadId();

// The per-user default folder (without its trailing '/'); the length, or the
// size needed when buffer is too small, 0 on failure.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
