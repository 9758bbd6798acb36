/*
 * Supplies the preset scan, preset save and preferences path as plain functions gathered in one
 * table of pointers. Both file operations build the full name first and refuse it if it would
 * overflow its fixed field.
 */
#include "synth/win/qn_16WinForms.h"

#include <cstring>
#include <string>

#include "platform/win/Paths.h"
#include "synth/win/WinDirectory.h"

namespace qn::win
{

int slurpDirectory(pluginCore& core, char* folder, char* parent)
{
    core.logger().logS(47, folder, parent);
    core.logger().logD(49, 0);
    return 0;
}

bool savePreset(pluginCore& core, const char* folder, const char* name)
{
    core.logger().logS(37, folder, name);
    if (!name || !name[0])
        return false;
    // The name names a file in the current folder, never a path.
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, "..") == 0 ||
        std::strcmp(name, ".") == 0)
        return false;
    const std::string file = std::string(name) + ".pre";
    // An equal length is refused too, since the terminator needs a byte.
    if (file.size() >= sizeof(pluginCore::tPreset::path))
        return false;
    // Looked up before the write, so presetSaved learns whether the name was there beforehand.
    const bool existed = core.findPreset(name) >= 0;
    if (!core.writePresetFile(file, name))
        return false;
    return core.presetSaved(file, name, existed);
}

int prefFileSpecSet(char* path, const char* productName)
{
    char folder[260];
    const unsigned n = GetWindowsDirectoryA(folder, sizeof folder);
    // A result of 260 or more is the size needed, not a length, and means folder was not filled.
    if (n == 0 || n >= sizeof folder)
        return -1;
    std::string file = std::string(folder) + "\\" + productName + ".dat";
#ifndef _WIN32
    file = platform::ToPosixSeparators(file);
#endif
    if (file.size() >= 260)
        return -1; // a name that does not fit is refused, never cut
    std::memcpy(path, file.c_str(), file.size() + 1);
    return 0;
}

const qn::PlatformForms& windowsForms()
{
    // Built once on first use, so the returned reference stays valid.
    static const qn::PlatformForms forms = {&slurpDirectory, &savePreset, &prefFileSpecSet};
    return forms;
}

} // namespace qn::win
