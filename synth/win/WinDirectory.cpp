/*
 * Answers the directory query from a process-wide folder setting, read afresh on every call.
 */
#include "synth/win/WinDirectory.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/win/Paths.h"

namespace
{
std::optional<std::string> gFolder;
}

unsigned GetWindowsDirectoryA(char* buffer, unsigned size)
{
    std::string folder = gFolder ? *gFolder : platform::DefaultFolder();
    // Drops trailing slashes so that a joined name has one separator; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return 0;
    // For "/tmp", size 4 returns 5 and copies nothing; size 5 returns 4.
    if (!buffer || folder.size() + 1 > size)
        return static_cast<unsigned>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<unsigned>(folder.size());
}

namespace qn::win
{
void windowsDirectorySet(const char* folder)
{
    if (folder)
        gFolder = folder;
    else
        gFolder.reset();
}
} // namespace qn::win
