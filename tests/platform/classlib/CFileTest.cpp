#include "platform/classlib/CArchive.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CMemFile, GrowsSeeksAndDetaches) {
  CMemFile f(4);
  f.Write("abcdef", 6);
  EXPECT_EQ(f.GetLength(), 6u);
  f.Seek(-2, CFile::end);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8), 2u);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(f.Read(buf, 8), 0u);
  // Writing past the end fills the gap with zeros.
  f.Seek(8, CFile::begin);
  f.Write("z", 1);
  EXPECT_EQ(f.GetLength(), 9u);
  EXPECT_EQ(std::memcmp(f.GetData(), "abcdef\0\0z", 9), 0);
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
  // Offsets far out of range are refused, never wrapped, and the position stays.
  EXPECT_THROW(f.Seek(std::numeric_limits<LONGLONG>::max(), CFile::current), CFileException);
  EXPECT_THROW(f.Seek(std::numeric_limits<LONGLONG>::min(), CFile::end), CFileException);
  EXPECT_EQ(f.GetPosition(), 9u);
  f.SetLength(3);
  EXPECT_EQ(f.GetPosition(), 3u);
  BYTE* block = f.Detach();
  EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
  EXPECT_EQ(f.GetLength(), 0u);
  std::free(block);
}

TEST(CMemFile, AttachedBytesAreTheContentAndAreNeverReallocated) {
  BYTE data[4] = {'w', 'x', 'y', 'z'};
  CMemFile f(data, sizeof data, 1024);
  EXPECT_EQ(f.GetLength(), 4u);
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::memcmp(buf, "wxyz", 4), 0);
  f.SeekToBegin();
  f.Write("W", 1);
  EXPECT_EQ(data[0], 'W');  // in place while it fits
  f.SeekToEnd();
  f.Write("!", 1);  // needs room: moves to a block of the file's own
  EXPECT_EQ(f.GetLength(), 5u);
  EXPECT_NE(f.GetData(), data);
  EXPECT_EQ(std::memcmp(f.GetData(), "Wxyz!", 5), 0);
  EXPECT_EQ(std::memcmp(data, "Wxyz", 4), 0);
}

class CFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test and process: runs of this program side by side
    // never share files.
    dir_ = fs::path(TW_BINARY_DIR) / "cfile-test" /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(CFileTest, WritesReplaceTheFileOnlyWhenClosed) {
  const fs::path target = dir_ / "data.bin";
  { std::ofstream(target) << "old"; }
  {
    CFile f;
    ASSERT_TRUE(f.OpenNative(target.string(), CFile::modeCreate | CFile::modeWrite));
    f.Write("new content", 11);
    EXPECT_EQ(ReadAll(target), "old");  // nothing changed yet
    f.Close();
  }
  EXPECT_EQ(ReadAll(target), "new content");

  // Interrupted by an exception: the old file stays, no temporary remains.
  try {
    CFile f;
    ASSERT_TRUE(f.OpenNative(target.string(), CFile::modeCreate | CFile::modeWrite));
    f.Write("half", 4);
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadAll(target), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CFileTest, ReadsAndReportsErrors) {
  const fs::path target = dir_ / "caf\xC3\xA9.txt";  // UTF-8 on disk
  { std::ofstream(target) << "0123456789"; }
  CFile f;
  // The name given in Windows-1252 reaches the disk as UTF-8.
  ASSERT_TRUE(f.Open((dir_.string() + "/caf\xE9.txt").c_str(), CFile::modeRead));
  EXPECT_EQ(f.GetLength(), 10u);
  f.Seek(4, CFile::begin);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "456789");
  f.Close();

  CFileException error;
  EXPECT_FALSE(f.Open((dir_.string() + "/missing").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_THROW(CFile((dir_.string() + "/missing").c_str(), CFile::modeRead), CFileException);
}

TEST_F(CFileTest, ArchiveOverADiskFile) {
  const std::string path = (dir_ / "stream.bin").string();
  {
    CFile f;
    ASSERT_TRUE(f.OpenNative(path, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&f, CArchive::store);
    ar << 7 << CString("seven");
    ar.WriteCount(3);
    ar.Close();
    f.Close();
  }
  {
    CFile f;
    ASSERT_TRUE(f.OpenNative(path, CFile::modeRead));
    CArchive ar(&f, CArchive::load);
    int n = 0;
    CString s;
    ar >> n >> s;
    EXPECT_EQ(n, 7);
    EXPECT_EQ(s, "seven");
    // The count claims three elements but no bytes follow.
    try {
      ar.ReadCount();
      ADD_FAILURE() << "count beyond the end of the file was accepted";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
      EXPECT_NE(std::string(e.what()).find("stream.bin"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
