// Reading one named section out of an ELF64 file.
//
// The plug-in's resources are stored in a section of its own file (see
// ResourceTable.h). The loader does not map sections that are not part of a
// segment, so they are read from the file: the ELF header, the section
// header table and the section-name string table, each offset and size
// checked against the file before it is read. Extended section numbering
// (more than 65279 sections) is understood.
//
// Real-time: not for the audio thread (reads a file).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Where the bytes come from: a file or a buffer.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads n bytes at offset; false when they are not all there.
  virtual bool Read(uint64_t offset, void* dst, size_t n) const = 0;
};

class MemoryByteSource : public ByteSource {
public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void* dst, size_t n) const override;

private:
  std::span<const uint8_t> bytes_;
};

class FileByteSource : public ByteSource {
public:
  explicit FileByteSource(const std::string& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* dst, size_t n) const override;

private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

enum class ElfSectionResult { Found, NotFound, BadFile };

// Looks for the section called name. Found: its bytes are in out.
// NotFound: a good ELF64 file without it. BadFile: not a little-endian
// ELF64 file, or a header, table or section that does not fit in the file
// (error says which). maxSize bounds the section's size.
ElfSectionResult ReadElfSection(const ByteSource& file, const std::string& name, std::vector<uint8_t>& out,
                                std::string& error, uint64_t maxSize = uint64_t(1) << 30);

}  // namespace platform
