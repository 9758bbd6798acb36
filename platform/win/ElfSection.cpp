/*
 * Copies one named section of an ELF file into a buffer, working only through the ByteSource
 * interface, so a file and a block of memory are handled alike. ReadElfSection goes from the ELF
 * header to the section header table, then to the name table, and last to the section whose name
 * matches. Each of these steps relies on bounds established by the one before, so the checks must
 * keep their order. Both byte sources refuse a range that does not fit completely instead of
 * returning part of it.
 */
#include "platform/win/ElfSection.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

bool MemoryByteSource::Read(uint64_t offset, void* dst, size_t n) const {
  // Comparing n with the space left avoids computing offset + n, which could wrap around. With 10
  // bytes and offset 8, n = 3 fails because only 2 remain.
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n) std::memcpy(dst, bytes_.data() + offset, n);
  return true;
}

FileByteSource::FileByteSource(const std::string& path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st {};
  // Only a regular file is accepted, since st_size is used as the bound for reads and means little
  // for a pipe or device. After a failure fd_ is -1 and size_ is 0, so IsOpen() is false and Read
  // refuses.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) close(fd_);
}

bool FileByteSource::Read(uint64_t offset, void* dst, size_t n) const {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  auto* p = static_cast<char*>(dst);
  // pread may deliver fewer bytes than asked, so the loop advances until n is used up. An
  // interrupted call is retried. A result of 0 means the file ended early, for instance because it
  // shrank after the constructor took its size, and counts as failure.
  while (n > 0) {
    const ssize_t r = pread(fd_, p, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

namespace {

// Tests offset first so that total - offset cannot wrap below zero.
bool Fits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

}  // namespace

// Fills out only when it returns Found and writes error only with BadFile; otherwise both keep
// what the caller had in them. When several sections share the name, the first in table order
// decides the result.
ElfSectionResult ReadElfSection(const ByteSource& file, const std::string& name, std::vector<uint8_t>& out,
                                std::string& error, uint64_t maxSize) {
  const uint64_t fileSize = file.Size();
  Elf64_Ehdr eh{};
  if (!file.Read(0, &eh, sizeof eh)) {
    error = "file too short for an ELF header";
    return ElfSectionResult::BadFile;
  }
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    error = "not an ELF file";
    return ElfSectionResult::BadFile;
  }
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    error = "not a little-endian 64-bit ELF file";
    return ElfSectionResult::BadFile;
  }
  if (eh.e_shoff == 0) return ElfSectionResult::NotFound;  // no section table at all
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) {
    error = "unexpected section header size";
    return ElfSectionResult::BadFile;
  }
  auto readHeader = [&](uint64_t index, Elf64_Shdr& sh) {
    return file.Read(eh.e_shoff + index * sizeof(Elf64_Shdr), &sh, sizeof sh);
  };
  // Header 0 must fit before it is read, and this check also keeps fileSize - e_shoff below from
  // wrapping.
  if (!Fits(eh.e_shoff, sizeof(Elf64_Shdr), fileSize)) {
    error = "section table outside the file";
    return ElfSectionResult::BadFile;
  }
  Elf64_Shdr first{};
  if (!readHeader(0, first)) {
    error = "section table outside the file";
    return ElfSectionResult::BadFile;
  }
  // Counts and indexes too large for the 16-bit header fields are kept in section header 0: a zero
  // e_shnum sends us to its sh_size, and SHN_XINDEX to its sh_link.
  uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
  uint64_t strIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
  // Dividing the space left avoids an overflowing multiplication. With 200 bytes after e_shoff and
  // 64-byte headers, at most 3 sections are accepted. Later header offsets stay inside the file
  // because their index is below count.
  if (count == 0 || count > (fileSize - eh.e_shoff) / sizeof(Elf64_Shdr)) {
    error = "section count does not fit in the file";
    return ElfSectionResult::BadFile;
  }
  if (strIndex == SHN_UNDEF || strIndex >= count) {
    error = "bad section name table index";
    return ElfSectionResult::BadFile;
  }
  Elf64_Shdr strSh{};
  readHeader(strIndex, strSh);
  if (strSh.sh_type == SHT_NOBITS || !Fits(strSh.sh_offset, strSh.sh_size, fileSize) || strSh.sh_size > maxSize) {
    error = "section name table outside the file";
    return ElfSectionResult::BadFile;
  }
  std::vector<char> names(static_cast<size_t>(strSh.sh_size));
  if (!file.Read(strSh.sh_offset, names.data(), names.size())) {
    error = "section name table unreadable";
    return ElfSectionResult::BadFile;
  }
  // Entry 0 is the reserved null header, so the search starts at 1.
  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Shdr sh{};
    readHeader(i, sh);
    if (sh.sh_name >= names.size()) continue;  // a name we cannot read is not ours
    const char* n = names.data() + sh.sh_name;
    // Look no further than the name sought and its terminator: a name
    // table without terminators would otherwise be scanned to its end once
    // per section header.
    const size_t room = std::min<size_t>(names.size() - sh.sh_name, name.size() + 1);
    if (strnlen(n, room) != name.size() || std::memcmp(n, name.data(), name.size()) != 0) continue;
    if (sh.sh_type == SHT_NOBITS) {
      error = "section " + name + " has no bytes in the file";
      return ElfSectionResult::BadFile;
    }
    // Checked before the vector is allocated, so a forged size cannot request more memory than the
    // file's length or maxSize.
    if (!Fits(sh.sh_offset, sh.sh_size, fileSize) || sh.sh_size > maxSize) {
      error = "section " + name + " lies outside the file";
      return ElfSectionResult::BadFile;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(sh.sh_size));
    if (!file.Read(sh.sh_offset, bytes.data(), bytes.size())) {
      error = "section " + name + " unreadable";
      return ElfSectionResult::BadFile;
    }
    out = std::move(bytes);
    return ElfSectionResult::Found;
  }
  return ElfSectionResult::NotFound;
}

}  // namespace platform
