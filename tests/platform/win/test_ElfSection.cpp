// The ELF section reader on small hand-built files: extended section
// numbering, and name tables whose names are not terminated.
#include "platform/win/ElfSection.h"
#include "platform/win/ResourceTable.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace platform;

namespace {

// An ELF64 file: the header, `names` as the section-name table (section 1),
// then one PROGBITS section per entry of `sections` (name offset, bytes).
struct Section {
  uint32_t nameAt;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> Elf(const std::vector<uint8_t>& names, const std::vector<Section>& sections,
                         bool extendedNumbering = false) {
  std::vector<uint8_t> out(sizeof(Elf64_Ehdr), 0);
  std::vector<Elf64_Shdr> headers(2);
  headers[1].sh_type = SHT_STRTAB;
  headers[1].sh_offset = out.size();
  headers[1].sh_size = names.size();
  out.insert(out.end(), names.begin(), names.end());
  for (const Section& s : sections) {
    Elf64_Shdr h{};
    h.sh_name = s.nameAt;
    h.sh_type = SHT_PROGBITS;
    h.sh_offset = out.size();
    h.sh_size = s.bytes.size();
    headers.push_back(h);
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_shoff = out.size();
  eh.e_shentsize = sizeof(Elf64_Shdr);
  if (extendedNumbering) {
    eh.e_shstrndx = SHN_XINDEX;
    headers[0].sh_size = headers.size();
    headers[0].sh_link = 1;
  } else {
    eh.e_shnum = static_cast<uint16_t>(headers.size());
    eh.e_shstrndx = 1;
  }
  std::memcpy(out.data(), &eh, sizeof eh);
  const auto* h = reinterpret_cast<const uint8_t*>(headers.data());
  out.insert(out.end(), h, h + headers.size() * sizeof(Elf64_Shdr));
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

ElfSectionResult Read(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  std::string error;
  return ReadElfSection(MemoryByteSource(file), kResourceSectionName, out, error);
}

}  // namespace

TEST(ElfSection, FindsTheSectionWithPlainAndExtendedNumbering) {
  const std::vector<uint8_t> names = Text(std::string("\0.text\0", 7) + ".twres" + std::string(1, '\0'));
  for (bool extended : {false, true}) {
    std::vector<uint8_t> out;
    ASSERT_EQ(Read(Elf(names, {{1, {0xC3}}, {7, {1, 2, 3}}}, extended), out), ElfSectionResult::Found) << extended;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    out = {9};
    EXPECT_EQ(Read(Elf(names, {{1, {0xC3}}}, extended), out), ElfSectionResult::NotFound) << extended;
    EXPECT_EQ(out, std::vector<uint8_t>{9}) << "untouched when not found";
  }
}

// Names that run to the end of the table without a terminator: one that
// only starts like the name sought, one that is it exactly, and a large
// table with no terminator at all under thousands of headers.
TEST(ElfSection, UnterminatedNamesAreReadOnlyAsFarAsTheNameSought) {
  std::vector<uint8_t> out;
  EXPECT_EQ(Read(Elf(Text(std::string(1, '\0') + ".twresx"), {{1, {1}}}), out), ElfSectionResult::NotFound);
  EXPECT_EQ(Read(Elf(Text(std::string(1, '\0') + ".twres"), {{1, {4, 5}}}), out), ElfSectionResult::Found);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 5}));

  const std::vector<uint8_t> noTerminators(1 << 20, 'A');
  const std::vector<Section> many(4096, Section{0, {}});
  EXPECT_EQ(Read(Elf(noTerminators, many), out), ElfSectionResult::NotFound);
}
