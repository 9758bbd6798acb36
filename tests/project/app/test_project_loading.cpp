// Reading the project a plug-in carries: where it comes from, the
// scrambled form, and the fields before the root container by version.
#include <gtest/gtest.h>

#include <memory>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"
#include "platform/win/ResourceTable.h"
#include "project/app/ProjectHeader.h"
#include "project/app/ProjectScramble.h"
#include "project/app/ProjectSource.h"
#include "project/app/imbedded_file.h"
#include "tests/project/app/AppFixture.h"

using tw::test::StreamBytes;
using tw::test::TempDir;

namespace {

struct HeaderRead {
  tw::HeaderResult result;
  tw::ProjectHeader header;
  std::vector<imbedded_file*> files;
  std::string message;
  ~HeaderRead() {
    for (auto* f : files) delete f;
  }
};

void ReadHeader(std::vector<uint8_t> bytes, HeaderRead& out, bool fullMode = false) {
  tw::RegisterEmbeddedFileClass();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  out.result = tw::ReadProjectHeader(ar, out.header, fullMode, out.files, out.message);
}

}  // namespace

TEST(ProjectScramble, WalkSkipsTwoBytesAfterAnOddStoredByte) {
  uint8_t odd[4] = {0x5B, 0x10, 0x20, 0x30};  // bit 0 of the first byte set as stored
  tw::UnscrambleProject(odd, 4);
  EXPECT_EQ(odd[0], 0x5B ^ tw::kProjectScrambleKey);
  EXPECT_EQ(odd[1], 0x10);
  EXPECT_EQ(odd[2], 0x20);
  EXPECT_EQ(odd[3], 0x30 ^ tw::kProjectScrambleKey);

  std::vector<uint8_t> data(257);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> copy = data;
  tw::ScrambleProject(copy.data(), copy.size());
  EXPECT_NE(copy, data);
  tw::UnscrambleProject(copy.data(), copy.size());
  EXPECT_EQ(copy, data);
}

TEST(ProjectSource, ResourceFirstThenDatFileThenMessage) {
  TempDir dir;
  const std::string plugin = dir.File("MySynth.so");
  std::vector<uint8_t> project = {1, 2, 3, 4, 5, 6};

  // The resource wins and comes back unscrambled.
  platform::ResourceTableWriter w;
  std::vector<uint8_t> scrambled = project;
  tw::ScrambleProject(scrambled.data(), scrambled.size());
  ASSERT_TRUE(w.Add(platform::ResourceType::Named("tw1"), 165, scrambled));
  platform::ResourceTable withProject;
  std::string error;
  ASSERT_TRUE(withProject.Parse(w.Encode(), error)) << error;
  dir.Write("MySynth.dat", {9, 9});
  tw::ProjectBytes got;
  std::string message;
  ASSERT_TRUE(tw::LoadProjectBytes(withProject, plugin, got, message));
  EXPECT_EQ(got.kind, tw::ProjectSourceKind::Resource);
  EXPECT_EQ(got.bytes, project);

  // Without the resource the ".dat" beside the plug-in is read as stored.
  platform::ResourceTable empty;
  ASSERT_TRUE(tw::LoadProjectBytes(empty, plugin, got, message));
  EXPECT_EQ(got.kind, tw::ProjectSourceKind::DataFile);
  EXPECT_EQ(got.bytes, (std::vector<uint8_t>{9, 9}));

  // Neither: the user is told which file was missing.
  EXPECT_FALSE(tw::LoadProjectBytes(empty, dir.File("Other.so"), got, message));
  EXPECT_EQ(message, "Other: Can't find plugin data file. (" + dir.File("Other.dat") + ")");
}

TEST(ProjectHeader, NewestVersionLoadsAndANewerOneIsRefused) {
  HeaderRead ok;
  ReadHeader(StreamBytes()
                 .I32(95710)
                 .U16(0)  // no embedded files
                 .Text("first")
                 .I32(1)        // flag A
                 .I32(0)        // process flag
                 .Text("ab")    // unique id
                 .Text("B")     // text B
                 .I32(1)        // flag C
                 .Text("D")     // text D
                 .I32(0)        // mono
                 .I32(640)      // editor width
                 .I32(480)      // height
                 .I32(1)        // project flags
                 .I32(32)       // program count
                 .Text("E")     // text E
                 .Text("F")     // text F
                 .Text("Prod")  // product
                 .I32(0)        // skins
                 .U8(0)         // unused byte
                 .b,
             ok);
  ASSERT_EQ(ok.result, tw::HeaderResult::Ok);
  EXPECT_EQ(ok.header.uniqueId, "ab");
  EXPECT_FALSE(ok.header.mono);
  EXPECT_TRUE(ok.header.flagC);
  EXPECT_EQ(ok.header.textD, "D");
  EXPECT_EQ(ok.header.textE, "E");
  EXPECT_EQ(ok.header.editorWidth, 640);
  EXPECT_EQ(ok.header.projectFlags, 1);
  EXPECT_EQ(ok.header.programCount, 32);
  EXPECT_TRUE(ok.header.product.IsEmpty()) << "the product text is kept in full mode only";
  EXPECT_TRUE(ok.header.textB.IsEmpty());

  HeaderRead newer;
  ReadHeader(StreamBytes().I32(95711).b, newer);
  EXPECT_EQ(newer.result, tw::HeaderResult::NewerVersion);
  EXPECT_EQ(newer.message,
            "Load Cancelled.  File created by a newer version of Tonewright (V957.11). See Tonewright web site for "
            "latest version.");
}

TEST(ProjectHeader, OlderVersionsCarryFewerFields) {
  // Version 60: id, flag C and text D but no text B; no mono flag; editor
  // size; no flags or program count; then the skin count.
  HeaderRead v60b;
  std::vector<uint8_t> bytes = StreamBytes().I32(60).b;
  std::vector<uint8_t> rest =
      StreamBytes().Text("first").I32(1).I32(7).I32(0).Text("xy").I32(1).Text("D").I32(300).I32(200).I32(0).b;
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  ReadHeader(bytes, v60b);
  ASSERT_EQ(v60b.result, tw::HeaderResult::Ok);
  EXPECT_EQ(v60b.header.uniqueId, "xy");
  EXPECT_TRUE(v60b.header.mono);
  EXPECT_EQ(v60b.header.editorHeight, 200);
  EXPECT_EQ(v60b.header.projectFlags, 0);
  EXPECT_EQ(v60b.header.programCount, 16);

  // Version 69: flags and program count, no text E; the unused text before
  // the product text is there (below 94400).
  HeaderRead v69;
  ReadHeader(StreamBytes()
                 .I32(69)
                 .Text("first")
                 .I32(0)
                 .I32(0)
                 .I32(0)
                 .Text("id")
                 .Text("B")
                 .I32(0)
                 .Text("D")
                 .I32(1)
                 .I32(10)
                 .I32(20)
                 .I32(8)   // flags
                 .I32(64)  // programs
                 .Text("unused")
                 .Text("product")
                 .I32(0)
                 .b,
             v69, true);
  ASSERT_EQ(v69.result, tw::HeaderResult::Ok);
  EXPECT_EQ(v69.header.projectFlags, 8);
  EXPECT_EQ(v69.header.programCount, 64);
  EXPECT_TRUE(v69.header.textE.IsEmpty());
  EXPECT_EQ(v69.header.product, "product");
  EXPECT_EQ(v69.header.textB, "B");
}

TEST(ProjectHeader, ProgramCountIsClampedToThePatchMemory) {
  for (auto [stored, expected] : {std::pair{0, 1}, {-5, 1}, {128, 128}, {500, 128}, {7, 7}}) {
    HeaderRead r;
    ReadHeader(StreamBytes()
                   .I32(95710)
                   .U16(0)
                   .Text("")
                   .I32(0)
                   .I32(0)
                   .Text("id")
                   .Text("")
                   .I32(0)
                   .Text("")
                   .I32(1)
                   .I32(0)
                   .I32(0)
                   .I32(0)
                   .I32(stored)
                   .Text("")
                   .Text("")
                   .Text("")
                   .I32(0)
                   .U8(0)
                   .b,
               r);
    EXPECT_EQ(r.header.programCount, expected) << "stored " << stored;
  }
}

TEST(ProjectHeader, EmbeddedFilesAreReadAndDamageIsRefused) {
  HeaderRead r;
  ReadHeader(StreamBytes()
                 .I32(83)
                 .U16(2)
                 .EmbeddedFile(true, "C:\\Samples\\kick.WAV", {1, 2, 3})
                 .EmbeddedFile(false, "addon.dll", {4})
                 .Text("")
                 .I32(0)
                 .I32(0)
                 .I32(0)
                 .Text("id")
                 .Text("")
                 .I32(0)
                 .Text("")
                 .I32(1)
                 .I32(0)
                 .I32(0)
                 .I32(0)
                 .I32(16)
                 .Text("")  // text E
                 .Text("")  // unused
                 .Text("")  // product
                 .I32(0)
                 .b,
             r);
  ASSERT_EQ(r.result, tw::HeaderResult::Ok);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0]->GetName(), "C:\\Samples\\kick.WAV");
  EXPECT_EQ(r.files[0]->GetData(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(r.files[0]->GetLowerExtension(), "wav");

  // A null tag in the list (a damaged stream) is no file: it is dropped,
  // never handed on to be used.
  HeaderRead withNull;
  ReadHeader(StreamBytes()
                 .I32(83)
                 .U16(2)
                 .U16(0)  // null object
                 .EmbeddedFile(true, "addon.dll", {4})
                 .Text("")
                 .I32(0)
                 .I32(0)
                 .I32(0)
                 .Text("id")
                 .Text("")
                 .I32(0)
                 .Text("")
                 .I32(1)
                 .I32(0)
                 .I32(0)
                 .I32(0)
                 .I32(16)
                 .Text("")
                 .Text("")
                 .Text("")
                 .I32(0)
                 .b,
             withNull);
  ASSERT_EQ(withNull.result, tw::HeaderResult::Ok);
  ASSERT_EQ(withNull.files.size(), 1u);
  EXPECT_EQ(withNull.files[0]->GetName(), "addon.dll");

  // Hostile inputs: each must fail with the archive's exception, and leave
  // nothing behind (the sanitizer build checks for leaks).
  const std::vector<std::vector<uint8_t>> hostile = {
      StreamBytes().I32(83).U16(1).EmbeddedFile(true, "big.wav", {1, 2}, 0x7FFFFFF0).b,  // length past the end
      StreamBytes().I32(83).U16(1).EmbeddedFile(true, "neg.wav", {}, -1).b,              // negative length
      StreamBytes().I32(83).U16(2).EmbeddedFile(true, "a.wav", {1}).b,                   // second file missing
      StreamBytes().I32(83).U16(0).Text("").b,                                           // ends early
      StreamBytes().I32(-3).b,                                                           // no such version
  };
  for (size_t i = 0; i < hostile.size(); ++i) {
    HeaderRead h;
    EXPECT_THROW(ReadHeader(hostile[i], h), CArchiveException) << "case " << i;
    EXPECT_TRUE(h.files.empty());
  }
}

TEST(ProjectHeader, SkinsWithoutTheirReaderStopTheLoad) {
  HeaderRead r;
  EXPECT_THROW(ReadHeader(StreamBytes().I32(56).Text("").I32(0).I32(0).I32(0).Text("id").I32(2).b, r),
               CArchiveException);
}
