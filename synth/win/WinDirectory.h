// A stand-in for the Windows call that names the Windows directory, so the
// Windows forms of qn-0's preference location build and run here.
//
// The folder it reports is set by windowsDirectorySet (tests point it at a
// temporary folder); until then it reports the per-user default folder.
// Win32 semantics: the length copied without the terminator, the size
// needed (terminator included) when the buffer is too small, 0 on failure.
#pragma once

unsigned GetWindowsDirectoryA(char* buffer, unsigned size);

namespace qn::win
{
// null: the default folder again; "" makes the call fail.
void windowsDirectorySet(const char* folder);
} // namespace qn::win
