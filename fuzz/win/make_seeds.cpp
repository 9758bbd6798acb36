// Writes the seed corpora of the resource fuzz targets: tables made by
// ResourceTableWriter, and small ELF64 files that carry one in ".twres"
// (plain and with extended section numbering) or carry none.
//   win_seeds DIR   ->  DIR/table/*, DIR/elf/*
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/ResourceTable.h"

namespace fs = std::filesystem;
using platform::ResourceTableWriter;
using platform::ResourceType;

namespace {

void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The kinds are cumulative: 0 is a table without entries, 1 holds the project entry alone, and 2
// adds a bitmap, two strings and a custom type.
std::vector<uint8_t> table(int kind) {
  ResourceTableWriter w;
  const uint8_t project[] = {'p', 'r', 'o', 'j', 'e', 'c', 't'};
  const uint8_t bitmap[] = {'B', 'M', 0, 0, 0, 0};
  if (kind >= 1) w.Add(ResourceType::Named(platform::kProjectResourceType), platform::kProjectResourceId, project);
  if (kind >= 2) {
    w.Add(ResourceType::Number(platform::kResourceTypeBitmap), 139, bitmap);
    w.AddString(494, "VST Input");
    w.AddString(495, "");
    // An entry with an empty span, so the corpus also has a named type that carries no data.
    w.Add(ResourceType::Named("custom"), 1, {});
  }
  return w.Encode();
}

struct Section {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> bytes;
};

// An ELF64 relocatable file holding the sections given, then ".shstrtab".
std::vector<uint8_t> elf(std::vector<Section> sections, bool extendedNumbering) {
  // The leading zero byte makes offset 0 the empty name, which the null section header uses.
  std::vector<uint8_t> names(1, 0);
  std::vector<uint32_t> nameAt;
  // Added before the names are collected, so that the table also contains its own name; its bytes
  // are filled in once the loop is done.
  sections.push_back({".shstrtab", SHT_STRTAB, {}});
  for (const Section& s : sections) {
    // The offset is taken before the name is appended. For .text and .bss the offsets are 1 and 7,
    // and .shstrtab follows at 12.
    nameAt.push_back(static_cast<uint32_t>(names.size()));
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  sections.back().bytes = names;

  std::vector<uint8_t> out(sizeof(Elf64_Ehdr), 0);
  // One header more than there are sections: index 0 is the null header ELF requires, left zeroed,
  // so section i is described by headers[i + 1].
  std::vector<Elf64_Shdr> headers(1 + sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    Elf64_Shdr& h = headers[i + 1];
    h.sh_name = nameAt[i];
    h.sh_type = sections[i].type;
    h.sh_offset = out.size();
    h.sh_size = sections[i].bytes.size();
    h.sh_addralign = 1;
    // A SHT_NOBITS section takes no room in the file, so the section after it gets the same
    // offset.
    if (sections[i].type != SHT_NOBITS) out.insert(out.end(), sections[i].bytes.begin(), sections[i].bytes.end());
  }
  // Pads to a multiple of 8 for the header table. With .text and .bss the data ends at 64 + 4 + 22
  // = 90, which becomes 96.
  out.resize((out.size() + 7) & ~size_t(7), 0);

  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_REL;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = sizeof(Elf64_Ehdr);
  // Read after the padding, because the header table is appended exactly here; nothing may be
  // added to out in between.
  eh.e_shoff = out.size();
  eh.e_shentsize = sizeof(Elf64_Shdr);
  const uint16_t strIndex = static_cast<uint16_t>(headers.size() - 1);
  // In extended numbering the file header holds only markers, and the null section header carries
  // the real values. Five headers give sh_size 5 and sh_link 4. ELF means this for very large
  // section counts, but it is valid for a small file too.
  if (extendedNumbering) {
    eh.e_shnum = 0;
    eh.e_shstrndx = SHN_XINDEX;
    headers[0].sh_size = headers.size();
    headers[0].sh_link = strIndex;
  } else {
    eh.e_shnum = static_cast<uint16_t>(headers.size());
    eh.e_shstrndx = strIndex;
  }
  std::memcpy(out.data(), &eh, sizeof eh);
  const auto* h = reinterpret_cast<const uint8_t*>(headers.data());
  // The structures are copied as they lie in memory, so the ELFDATA2LSB mark matches on a
  // little-endian host.
  out.insert(out.end(), h, h + headers.size() * sizeof(Elf64_Shdr));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "table");
  fs::create_directories(root / "elf");
  for (int kind = 0; kind < 3; ++kind) save(root / "table" / ("table" + std::to_string(kind)), table(kind));

  const Section text{".text", SHT_PROGBITS, {0xC3, 0x90, 0x90, 0x90}};
  const Section bss{".bss", SHT_NOBITS, {}};
  const Section res{platform::kResourceSectionName, SHT_PROGBITS, table(2)};
  save(root / "elf" / "with_resources.o", elf({text, res, bss}, false));
  // Here the resource section comes after .bss, so its offset equals that of a section without
  // file bytes.
  save(root / "elf" / "extended_numbering.o", elf({text, bss, res}, true));
  save(root / "elf" / "without_resources.o", elf({text, bss}, false));
  return 0;
}
