// File layer of qn-0's synth engine.
//
// A handful of small classes serve the sound-file readers and the
// preferences object:
//  - MFile reads a file through C stdio and keeps its own read position;
//  - MFileMem holds a whole file (or a caller's memory block) as one memory
//    image and reads from it with every range checked against the image;
//  - MFileRiff (MFileRiff.h) walks the chunk tree of a RIFF file read through
//    an MFile and calls back for every chunk;
//  - MFileSave (MFileSave.h) writes a file through a subclass's save_;
//  - MFileSpec (MFileSpec.h) keeps a path, with two portable string helpers.
// Every operation returns an int result code and none throws:
//   0 success, 1 cannot open, 2 cannot create, 3 empty file, 5 read error or
//   read outside the image, 6 end of file, 7 write error, 8 seek outside the
//   image, 9 nothing open, 10 a chunk runs past its parent (or the file),
//   11 not a RIFF file or form not accepted, 13 out of memory, 22 bad seek
//   origin or no memory block.
// None of this is real-time safe: it reads files and allocates.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qn
{
// A four-character code as stored little-endian in RIFF files.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// Little-endian 16- and 32-bit values at p, as RIFF files store them.
inline uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
} // namespace qn

class MFile
{
  public:
    MFile() = default;
    virtual ~MFile();
    MFile(const MFile&) = delete;
    MFile& operator=(const MFile&) = delete;

    // Opens path for binary reading (closing any open file first).
    virtual int fileOpen(const char* path);
    virtual void fileClose();
    virtual int fileQuery(const char* path); // does nothing, 0
    virtual int fileSizeGet() const { return m_size; }
    // Reads count bytes at the position: 0, 6 at end of file, 5 on error.
    virtual int read(void* buffer, int count);
    // origin 0 start, 1 current, 2 end.
    virtual int readseek(int offset, int origin);
    virtual int readposition() const;

    // Reverses the byte order of a 2-, 3- or 4-byte value in place.
    static void swap(void* bytes, int width);

    bool isOpen() const { return m_open != 0; }

  protected:
    FILE* m_stream = nullptr;
    int m_open = 0;
    int m_reserved1 = 0;
    int m_size = 0;
    int m_position = 0;
    int m_reserved2 = 0;
};

class MFileMem : public MFile
{
  public:
    MFileMem() = default;
    ~MFileMem() override;

    // Makes an owned image of the whole file (the file is closed again): a
    // private read-only mapping where mappingIsSafe allows it and mapping
    // works, else a copy read into memory.
    int fileOpen(const char* path) override;
    // Whether a file with this owner and mode is mapped (see MFile.cpp).
    static bool mappingIsSafe(uint32_t ownerId, uint32_t mode);
    // Whether the image is a mapping of the file.
    bool isMapped() const { return m_owns == kMapped; }
    void fileClose() override;
    // Reads within the image only: 9 without an image, 5 when the range
    // does not lie wholly inside it.
    int read(void* buffer, int count) override;
    // Moves the cursor; 8 when it lands outside the image (the end itself is
    // allowed), 22 for an unknown origin.
    int readseek(int offset, int origin) override;
    int readposition() const override;

    // Uses a caller's block as the image (not owned; it must outlive the
    // object or the next close). 22 for a null address.
    virtual int memoryOpen(const void* address, int size);
    virtual int memoryQuery(const void* address, int size); // does nothing, 0
    virtual const uint8_t* address() const { return m_image; }
    virtual int memoryGet(int size);
    virtual int memoryFree();

  protected:
    // Writable view of an owned image (readers that fix up data at open).
    uint8_t* ownedImage() { return m_owns ? m_image : nullptr; }
    // Makes an owned image holding a copy of a caller's block: 22 for a null
    // address or a negative size, 13 when memory runs out.
    int memoryCopy(const void* address, int size);

    // Maps a file that mappingIsSafe accepts: 0, or 1 when it was not mapped
    // (nothing is changed then).
    int fileMap(const char* path);

    static constexpr int kMapped = 2; // m_owns of an image that is a private mapping
    uint8_t* m_image = nullptr;
    int m_owns = 0;       // 0 a caller's block, 1 a heap image, kMapped a mapping
    int64_t m_cursor = 0; // offset from the image start; may lie outside after a bad seek
};
