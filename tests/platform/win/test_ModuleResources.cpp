// The resource section end to end: a table is added to a copy of a small
// shared library with objcopy, as the packing tool does, and the library
// reads its own resources back through the Win32-style calls.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TempDir.h"
#include "platform/win/DynamicLibrary.h"
#include "platform/win/ElfSection.h"
#include "platform/win/Process.h"
#include "platform/win/ResourcePacker.h"
#include "platform/win/Resources.h"

using namespace platform;

namespace {

// The view leaves out the terminator, so sizes read back from a table equal the visible text
// length.
std::span<const uint8_t> Bytes(const char* s) { return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)}; }

// Copies the probe library into dir with table as its resource section.
// Empty when objcopy is not there to run.
std::string PackProbe(const TempDir& dir, const std::vector<uint8_t>& table, const std::string& name = "probe.so") {
  const std::string out = dir / name;
  std::string error;
  if (!PackResources(WIN_PROBE1, table, out, error)) {
    // ADD_FAILURE marks the test as failed but does not end it, so callers must stop on the empty
    // path themselves.
    ADD_FAILURE() << error;
    return {};
  }
  return out;
}

// Runs the tool for real. A failed start and a non-zero exit both count as not installed, and the
// tests that need it then skip instead of failing.
bool HaveObjcopy() {
  const StartResult r = StartProgram({"objcopy", "--version"});
  if (!r.started) return false;
  return WaitForProgram(r.pid) == 0;
}

// Holds one named type, one numbered type and one string. Repeated calls must encode the same
// bytes, because the tests compare against a second call and search for a section by the table's
// size.
std::vector<uint8_t> SampleTable() {
  ResourceTableWriter w;
  w.Add(ResourceType::Named("TW1"), kProjectResourceId, Bytes("scrambled project bytes"));
  w.Add(ResourceType::Number(kResourceTypeBitmap), 139, Bytes("BMicon"));
  w.AddString(32819, "Oscillator");
  return w.Encode();
}

using ModulePathFn = unsigned (*)(char*, unsigned);
using FindFn = int (*)(const char*, unsigned, const char*, unsigned, const void**, unsigned*);
using StringFn = int (*)(unsigned, char*, int);

}  // namespace

TEST(ModuleResources, APackedLibraryFindsItsOwnFileProjectBitmapAndStrings) {
  if (!HaveObjcopy()) GTEST_SKIP() << "objcopy (binutils) is not installed";
  TempDir dir;
  const std::string packed = PackProbe(dir, SampleTable());
  ASSERT_FALSE(packed.empty());

  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(packed)) << lib.Error();
  // The compiler cannot check these casts against the probe, so the function types above must be
  // kept equal to its exported signatures by hand.
  auto modulePath = reinterpret_cast<ModulePathFn>(lib.Symbol("probe_module_path"));
  auto find = reinterpret_cast<FindFn>(lib.Symbol("probe_find"));
  auto loadString = reinterpret_cast<StringFn>(lib.Symbol("probe_string"));
  ASSERT_TRUE(modulePath && find && loadString);

  char path[4096];
  ASSERT_GT(modulePath(path, sizeof path), 0u);
  // The probe asks with a null module handle, and that must mean the probe's own file, not the
  // test program that loaded it.
  EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical(packed));

  const void* data = nullptr;
  unsigned size = 0;
  ASSERT_EQ(find("TW1", 0, nullptr, kProjectResourceId, &data, &size), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "scrambled project bytes");
  // In probe_find a non-null name wins over the id, so the 0 is ignored here and "#165" alone has
  // to lead to the project entry.
  ASSERT_EQ(find("tw1", 0, "#165", 0, &data, &size), 1) << "type names ignore case; #n is the number n";
  ASSERT_EQ(find(nullptr, kResourceTypeBitmap, nullptr, 139, &data, &size), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "BMicon");
  EXPECT_EQ(find("TW1", 0, nullptr, 166, &data, &size), 0);
  EXPECT_EQ(find("TW1", 0, "PROJECT", 0, &data, &size), 0) << "resource ids are numbers";

  char text[8];
  // "Oscillator" has ten characters; a buffer of 8 takes seven and the terminator. The result
  // counts the characters stored, not the length of the full text.
  EXPECT_EQ(loadString(32819, text, sizeof text), 7) << "cut to the buffer, terminated";
  EXPECT_STREQ(text, "Oscilla");
  EXPECT_EQ(loadString(99, text, sizeof text), 0);
  // The buffer still held "Oscilla" from the call before, so this shows that a missing string also
  // clears the text.
  EXPECT_STREQ(text, "");
}

TEST(ModuleResources, ALibraryWithoutTheSectionHasNoResources) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(WIN_PROBE1)) << lib.Error();
  auto find = reinterpret_cast<FindFn>(lib.Symbol("probe_find"));
  auto error = reinterpret_cast<const char* (*)()>(lib.Symbol("probe_resources_error"));
  const void* data = nullptr;
  unsigned size = 0;
  EXPECT_EQ(find("TW1", 0, nullptr, 165, &data, &size), 0);
  // Having no resource section is a normal state: the lookup finds nothing, but no error text is
  // set.
  EXPECT_STREQ(error(), "");

  ResourceTable table;
  std::string err;
  EXPECT_EQ(LoadResourceTableFromFile(WIN_PROBE1, table, err), ResourceLoad::NoSection);
}

TEST(ModuleResources, BuiltInStringsServeWhenTheSectionHasNone) {
  static const StringResource builtIn[] = {{494, "VST Input"}, {495, "VST Output"}};
  SetBuiltInStrings(builtIn);
  ResourceTableWriter w;
  w.AddString(494, "From the section");
  ResourceTable table;
  std::string error;
  ASSERT_TRUE(table.Parse(w.Encode(), error));
  // Id 494 is in both places and the section wins, 495 is only built in, and 496 is in neither.
  EXPECT_EQ(FindString(table, 494).value_or("-"), "From the section");
  EXPECT_EQ(FindString(table, 495).value_or("-"), "VST Output");
  EXPECT_FALSE(FindString(table, 496).has_value());
  // The built-in list is shared by the whole process, so it is emptied again before other tests
  // look up strings.
  SetBuiltInStrings({});
}

TEST(ModuleResources, BrokenFilesAreRefusedWithoutCrashing) {
  if (!HaveObjcopy()) GTEST_SKIP() << "objcopy (binutils) is not installed";
  TempDir dir;
  const std::string packed = PackProbe(dir, SampleTable());
  ASSERT_FALSE(packed.empty());
  const std::vector<uint8_t> good = ReadAll(packed);
  // The cuts and the spoiled fields below index up to byte 64, so the file must be longer than
  // that.
  ASSERT_GT(good.size(), 64u);

  std::vector<uint8_t> out;
  std::string error;
  ASSERT_EQ(ReadElfSection(MemoryByteSource(good), kResourceSectionName, out, error), ElfSectionResult::Found);
  EXPECT_EQ(out, SampleTable());

  // Cuts: the section table lies at the end of the file, so every cut past
  // the ELF header loses it and must be refused.
  for (size_t cut : {size_t(0), size_t(3), size_t(63), size_t(64), good.size() / 2, good.size() - 1}) {
    // Cuts 0 and 3 end before the four magic bytes are complete, 63 is one byte short of the
    // header, 64 leaves the header alone, and the last one takes a single byte off the end.
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(ReadElfSection(MemoryByteSource(part), kResourceSectionName, out, error), ElfSectionResult::BadFile)
        << "cut at " << cut;
  }

  // Spoiled header fields (offsets of the ELF64 header).
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> value;
  };
  // Values are little-endian: FF FE is a count of 65279, and 20 00 is a header size of 32 where
  // ELF64 has 64. The name table index is 0xFFFE because 0xFFFF is the mark for extended numbering
  // and would take another path.
  const Case cases[] = {
      {"32-bit class", 4, {1}},
      {"big-endian", 5, {2}},
      {"section table far past the end", 0x28, {0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"section count past the end", 0x3C, {0xFF, 0xFE}},
      {"name table index past the count", 0x3E, {0xFE, 0xFF}},
      {"odd section header size", 0x3A, {0x20, 0}},
  };
  for (const Case& c : cases) {
    // Each case starts from the good bytes again, so exactly one field is wrong at a time.
    std::vector<uint8_t> bytes = good;
    std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(ReadElfSection(MemoryByteSource(bytes), kResourceSectionName, out, error), ElfSectionResult::BadFile)
        << c.what;
  }

  // The section's own offset pointing past the file: find its header and
  // spoil sh_offset.
  uint64_t shoff = 0;
  uint16_t shnum = 0;
  // In the ELF64 header, the offset of the section table is at 0x28 and the number of sections at
  // 0x3C.
  std::memcpy(&shoff, good.data() + 0x28, 8);
  std::memcpy(&shnum, good.data() + 0x3C, 2);
  const size_t tableSize = SampleTable().size();
  bool spoiled = false;
  for (uint16_t i = 0; i < shnum && !spoiled; ++i) {
    // Section headers are 64 bytes each, so number 2 starts 128 bytes into the table. Within a
    // header, the section's file offset is at 0x18 and its size at 0x20.
    const size_t h = shoff + i * 64u;
    uint64_t size = 0;
    std::memcpy(&size, good.data() + h + 0x20, 8);
    // The section is recognised by its size alone, so the sample table must not have the same size
    // as a section listed before it.
    if (size != tableSize) continue;
    std::vector<uint8_t> bytes = good;
    // This offset is still inside the file, but only four bytes follow it and the table is longer.
    // A reader that checked the start and not the end would accept it.
    const uint64_t past = good.size() - 4;
    std::memcpy(bytes.data() + h + 0x18, &past, 8);
    spoiled = true;
    EXPECT_EQ(ReadElfSection(MemoryByteSource(bytes), kResourceSectionName, out, error), ElfSectionResult::BadFile);
  }
  // Without this, a loop that matched no header would pass without having tested anything.
  EXPECT_TRUE(spoiled);

  // A file that is not ELF at all, and a missing file.
  ResourceTable table;
  WriteAll(dir / "text.so", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(LoadResourceTableFromFile(dir / "text.so", table, error), ResourceLoad::Bad);
  EXPECT_EQ(LoadResourceTableFromFile(dir / "missing.so", table, error), ResourceLoad::Bad);
}

TEST(ModuleResources, PackingAgainReplacesTheTableAndBadInputLeavesNoFile) {
  if (!HaveObjcopy()) GTEST_SKIP() << "objcopy (binutils) is not installed";
  TempDir dir;
  const std::string packed = PackProbe(dir, SampleTable());
  ASSERT_FALSE(packed.empty());

  ResourceTableWriter w;
  w.AddString(1, "second");
  const std::vector<uint8_t> second = w.Encode();
  std::string error;
  // Input and output are the same path here, so packing in place has to work as well.
  ASSERT_TRUE(PackResources(packed, second, packed, error)) << error;
  ResourceTable table;
  ASSERT_EQ(LoadResourceTableFromFile(packed, table, error), ResourceLoad::Loaded) << error;
  // One entry, not four: the new table replaces the three sample entries instead of joining them.
  EXPECT_EQ(table.Entries().size(), 1u);
  EXPECT_EQ(FindString(table, 1).value_or(""), "second");
  EXPECT_TRUE(access(packed.c_str(), X_OK) == 0) << "the plug-in stays executable";

  WriteAll(dir / "text.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
  EXPECT_FALSE(PackResources(dir / "text.so", second, dir / "out.so", error));
  EXPECT_FALSE(PackResources(dir / "missing.so", second, dir / "out.so", error));
  // Both refused calls name the same output, so one check covers them.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.so"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".twpack"), std::string::npos) << "temporary left behind";
}
