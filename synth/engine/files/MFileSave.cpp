/*
 * Saves through a temporary stream that fileSave opens, passes to save_, closes, and then either
 * renames to the target or deletes. The first error met is the one returned. The write helpers
 * take that same stream and count their progress in m_position, which fileSave sets back to 0 at
 * its start.
 */
#include "synth/engine/files/MFileSave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int MFileSave::fileSave(const char* path, int, void* context)
{
    m_position = 0;
    if (!path || !*path)
        return 2;
    std::string tmp = std::string(path) + ".tmp-XXXXXX";
    // mkstemp replaces the X characters inside tmp itself, so the later rename and unlink use the
    // real name.
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return 2;
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        close(fd);
        unlink(tmp.c_str());
        return 2;
    }
    int rc = save_(f, context);
    // Buffered bytes may reach the disk only at fflush or fclose, so both can fail after save_
    // returned 0.
    if (std::fflush(f) != 0 && rc == 0)
        rc = 7;
    if (std::fclose(f) != 0 && rc == 0)
        rc = 7;
    if (rc == 0 && std::rename(tmp.c_str(), path) != 0)
        rc = 2;
    if (rc != 0)
        unlink(tmp.c_str());
    return rc;
}

int MFileSave::save_(FILE*, void*)
{
    return 0;
}

int MFileSave::write(FILE* stream, const void* buffer, int count)
{
    if (!stream || count < 0)
        return 7;
    if (count > 0 && std::fwrite(buffer, 1, static_cast<size_t>(count), stream) != static_cast<size_t>(count))
        return 7;
    m_position += count;
    return 0;
}

int MFileSave::writeByte(FILE* stream, int byte)
{
    const unsigned char b = static_cast<unsigned char>(byte);
    return write(stream, &b, 1);
}

int MFileSave::writeseek(FILE* stream, int offset, int origin)
{
    if (!stream)
        return 7;
    switch (origin)
    {
    case 0:
        if (offset < 0)
            offset = 0;
        m_position = offset;
        std::fseek(stream, offset, SEEK_SET);
        break;
    case 1:
        m_position += offset;
        std::fseek(stream, offset, SEEK_CUR);
        break;
    case 2:
        return 22;
    default:
        std::fseek(stream, offset, SEEK_SET);
        break;
    }
    return 0;
}
