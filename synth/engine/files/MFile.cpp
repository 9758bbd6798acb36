#include "synth/engine/files/MFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MFile::~MFile()
{
    MFile::fileClose();
}

int MFile::fileOpen(const char* path)
{
    fileClose();
    if (!path)
        return 1;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 1)
    {
        std::fclose(f);
        return 3;
    }
    if (size > INT_MAX)
    { // positions and sizes are int throughout
        std::fclose(f);
        return 5;
    }
    m_stream = f;
    m_size = static_cast<int>(size);
    m_open = 1;
    readseek(0, 0);
    return 0;
}

void MFile::fileClose()
{
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_open = 0;
}

int MFile::fileQuery(const char*)
{
    return 0;
}

int MFile::read(void* buffer, int count)
{
    if (!m_open || !m_stream || count < 0)
        return 5;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), m_stream);
    if (got == static_cast<size_t>(count))
    {
        m_position += count;
        return 0;
    }
    return std::feof(m_stream) ? 6 : 5;
}

int MFile::readseek(int offset, int origin)
{
    if (!m_open || !m_stream)
        return 9;
    switch (origin)
    {
    case 0:
        if (offset < 0)
            offset = 0;
        m_position = offset;
        std::fseek(m_stream, offset, SEEK_SET);
        break;
    case 1:
        m_position += offset;
        std::fseek(m_stream, offset, SEEK_CUR);
        break;
    case 2:
        if (offset > 0)
            offset = 0;
        m_position = m_size + offset;
        std::fseek(m_stream, offset, SEEK_END);
        break;
    default:
        std::fseek(m_stream, offset, SEEK_SET);
        break;
    }
    return 0;
}

int MFile::readposition() const
{
    return m_open ? m_position : 0;
}

void MFile::swap(void* bytes, int width)
{
    auto* b = static_cast<uint8_t*>(bytes);
    if (width == 2 || width == 3)
    {
        std::swap(b[0], b[width - 1]);
    }
    else if (width == 4)
    {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
}

MFileMem::~MFileMem()
{
    MFileMem::fileClose();
}

// A sound file is mapped rather than copied only when nothing but a system
// update can change it: a regular file owned by root that no group or other
// user may write. Debian's package manager replaces such a file (a new
// inode) instead of rewriting it, so the pages of the mapped inode stay
// valid. Any other file (the user's own, or one a group may write) could be
// truncated while mapped, and touching a page past the new end would kill
// the host with SIGBUS; those are copied into memory as before.
bool MFileMem::mappingIsSafe(uint32_t ownerId, uint32_t mode)
{
    return ownerId == 0 && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

int MFileMem::fileMap(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    struct stat st
    {
    };
    int rc = 1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= INT_MAX &&
        mappingIsSafe(st.st_uid, st.st_mode))
    {
        // Private and writable: readers that fix up data at open write
        // into their own copies of the pages, never into the file.
        void* image =
            ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (image != MAP_FAILED)
        {
            m_image = static_cast<uint8_t*>(image);
            m_owns = kMapped;
            m_size = static_cast<int>(st.st_size);
            m_cursor = 0;
            rc = 0;
        }
    }
    ::close(fd);
    return rc;
}

int MFileMem::fileOpen(const char* path)
{
    fileClose();
    if (path && fileMap(path) == 0)
        return 0;
    // Not mappable (or not safe to map): the whole file is read into memory.
    int rc = MFile::fileOpen(path);
    if (rc == 0)
        rc = memoryGet(m_size);
    if (rc == 0)
    {
        // Read straight from the stream: the image is not a cursor source yet.
        if (std::fseek(m_stream, 0, SEEK_SET) != 0 ||
            std::fread(m_image, 1, static_cast<size_t>(m_size), m_stream) != static_cast<size_t>(m_size))
            rc = 5;
    }
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_open = 0;
    if (rc != 0)
    {
        memoryFree();
        m_size = 0;
        return rc;
    }
    m_cursor = 0;
    return 0;
}

void MFileMem::fileClose()
{
    MFile::fileClose();
    memoryFree();
}

int MFileMem::memoryOpen(const void* address, int size)
{
    fileClose();
    memoryFree();
    if (!address || size < 0)
        return 22;
    // The image is only read through this object; the cast drops const for
    // the shared field, ownedImage() never hands it out for writing.
    m_image = static_cast<uint8_t*>(const_cast<void*>(address));
    m_owns = 0;
    m_size = size;
    m_cursor = 0;
    return 0;
}

int MFileMem::memoryQuery(const void*, int)
{
    return 0;
}

int MFileMem::memoryGet(int size)
{
    memoryFree();
    if (size < 0)
        return 13;
    m_image = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!m_image)
        return 13;
    m_owns = 1;
    m_size = size;
    m_cursor = 0;
    return 0;
}

int MFileMem::memoryCopy(const void* address, int size)
{
    if (!address || size < 0)
        return 22;
    const int rc = memoryGet(size);
    if (rc)
        return rc;
    if (size > 0)
        std::memcpy(m_image, address, static_cast<size_t>(size));
    return 0;
}

int MFileMem::memoryFree()
{
    if (m_owns == kMapped)
        ::munmap(m_image, static_cast<size_t>(m_size));
    else if (m_owns)
        std::free(m_image);
    m_image = nullptr;
    m_owns = 0;
    m_size = 0;
    m_cursor = 0;
    return 0;
}

int MFileMem::read(void* buffer, int count)
{
    if (!m_image)
        return 9;
    if (count < 0 || m_cursor < 0 || m_cursor > m_size || count > m_size - m_cursor)
        return 5;
    if (count > 0)
        std::memcpy(buffer, m_image + m_cursor, static_cast<size_t>(count));
    m_cursor += count;
    return 0;
}

int MFileMem::readseek(int offset, int origin)
{
    if (!m_image)
        return 9;
    switch (origin)
    {
    case 0:
        m_cursor = offset;
        break;
    case 1:
        m_cursor += offset;
        break;
    case 2:
        m_cursor = static_cast<int64_t>(m_size) + offset;
        break;
    default:
        return 22;
    }
    if (m_cursor < 0 || m_cursor > m_size)
        return 8;
    return 0;
}

int MFileMem::readposition() const
{
    return static_cast<int>(m_cursor);
}
