/*
 * Keeps a path in a 260-character buffer and cuts the file name out of it. make fills the buffer,
 * fullpath copies it out, and filename joins the name and extension that _tsplitpath separates.
 */
#include "synth/engine/files/MFileSpec.h"

#include <cstring>

MFileSpec::MFileSpec() : m_path(m_own) {}

// Only the address is kept, so the caller's buffer must outlive the object and must hold a
// terminated string if it is read before make.
MFileSpec::MFileSpec(MFileInfo& buffer) : m_path(buffer) {}

int MFileSpec::make(const char* path)
{
    if (path)
        _tcsncpy_(m_path, path, kPathMax - 1);
    return 0;
}

void MFileSpec::fullpath(char* out, int n) const
{
    if (out && n >= 0)
        _tcsncpy_(out, m_path, static_cast<size_t>(n));
}

void MFileSpec::filename(char* out, int n) const
{
    if (!out || n < 0)
        return;
    char name[kPathMax];
    char ext[kPathMax];
    _tsplitpath(m_path, nullptr, nullptr, name, ext);
    // At most 259 characters of name, 255 of extension and the terminator make 515, which fits in
    // 520.
    char both[2 * kPathMax];
    std::strcpy(both, name);
    std::strcat(both, ext);
    _tcsncpy_(out, both, static_cast<size_t>(n));
}

char* _tcsncpy_(char* destination, const char* source, size_t n)
{
    size_t i = 0;
    for (; i < n && source[i]; ++i)
        destination[i] = source[i];
    // Zeros fill the rest up to destination[n]: with n = 4, "ab" is followed by three zeros.
    for (; i <= n; ++i)
        destination[i] = 0;
    return destination;
}

void _tsplitpath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    if (drive)
        drive[0] = 0;
    if (!path)
        path = "";
    const size_t len = std::strlen(path);
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    const size_t dotPos = dot ? static_cast<size_t>(dot - path) : len;
    if (extension)
        _tcsncpy_(extension, dot ? dot : "", 255);
    if (name)
    {
        // For "/a/kick.wav" the slash is at 2 and the dot at 7, so the name starts at 3 and has 4
        // characters.
        size_t from = slash ? static_cast<size_t>(slash - path) + 1 : len;
        size_t count = dotPos > from ? dotPos - from : 0;
        if (count > 259)
            count = 259;
        std::memcpy(name, path + (from < len ? from : len), count);
        name[count] = 0;
    }
    if (directory)
    {
        size_t count;
        if (slash)
            count = static_cast<size_t>(slash - path) + (name ? 1 : 0);
        else
            count = len; // no slash: the whole path
        if (count > 259)
            count = 259;
        std::memcpy(directory, path, count);
        directory[count] = 0;
    }
}
