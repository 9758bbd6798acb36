// File layer: memory image bounds, the RIFF walk over honest and lying
// sizes, saving through a temporary file, and the path helpers.
#include "synth/engine/files/MFile.h"
#include "synth/engine/files/MFileRiff.h"
#include "synth/engine/files/MFileSave.h"
#include "synth/engine/files/MFileSpec.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/engine/files/RegionCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using qn::fourcc;

// Returns the whole file as bytes. A file that cannot be opened gives an empty string, just as an
// empty file does.
std::string fileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(FileMem, ReadsAndSeeksStayInsideTheImage)
{
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    MFileMem f;
    uint8_t out[8] = {};
    // Before any image is open, both reading and seeking answer 9, which differs from the range
    // errors 5 and 8 further down.
    EXPECT_EQ(f.read(out, 1), 9);
    EXPECT_EQ(f.readseek(0, 0), 9);
    EXPECT_EQ(f.memoryOpen(nullptr, 5), 22);
    ASSERT_EQ(f.memoryOpen(data, 5), 0);
    EXPECT_EQ(f.fileSizeGet(), 5);
    EXPECT_EQ(f.read(out, 2), 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(f.readposition(), 2);
    // A read is all or nothing: 4 bytes from position 2 would end at 6, past the size of 5, so
    // nothing is consumed and the cursor stays at 2.
    EXPECT_EQ(f.read(out, 4), 5); // only 3 left
    EXPECT_EQ(f.readposition(), 2);
    EXPECT_EQ(f.read(out, -1), 5);
    EXPECT_EQ(f.readseek(0, 2), 0); // the end itself is allowed
    EXPECT_EQ(f.read(out, 1), 5);
    // The second argument is the origin: 0 for the start, 1 for the cursor, 2 for the end. The
    // cursor is at 5, so one further is 6 and outside.
    EXPECT_EQ(f.readseek(1, 1), 8);
    EXPECT_EQ(f.read(out, 0), 5); // cursor outside: nothing is read
    EXPECT_EQ(f.readseek(-1, 0), 8);
    // An origin other than these is a bad argument, 22, and not a range error.
    EXPECT_EQ(f.readseek(1, 7), 22);
    // Two back from the end of 5 is position 3, where the bytes 4 and 5 are left. This also shows
    // that the failed seeks do not block a later good one.
    EXPECT_EQ(f.readseek(-2, 2), 0);
    EXPECT_EQ(f.read(out, 2), 0);
    EXPECT_EQ(out[0], 4);
}

TEST(FileMem, OpensWholeFilesAndRefusesEmptyOnes)
{
    const std::string path = qn_test::tempPath("f.bin");
    MFileMem f;
    ASSERT_TRUE(tw::kit::writeBytes(path, {}));
    // An empty file has its own code, 3, apart from the 1 for a path that cannot be opened, and it
    // leaves no image address behind.
    EXPECT_EQ(f.fileOpen(path.c_str()), 3);
    EXPECT_EQ(f.address(), nullptr);
    ASSERT_TRUE(tw::kit::writeBytes(path, {7, 8, 9}));
    ASSERT_EQ(f.fileOpen(path.c_str()), 0);
    EXPECT_EQ(f.fileSizeGet(), 3);
    EXPECT_EQ(f.address()[2], 9);
    f.fileClose();
    EXPECT_EQ(f.address(), nullptr);
    EXPECT_EQ(f.fileOpen("/nonexistent/qn/x"), 1);

    MFile plain;
    ASSERT_EQ(plain.fileOpen(path.c_str()), 0);
    uint8_t out[4];
    EXPECT_EQ(plain.read(out, 2), 0);
    EXPECT_EQ(plain.readposition(), 2);
    // One byte is left and two are wanted. The plain file reports 6 here, where the memory image
    // reports 5 for a read past its end.
    EXPECT_EQ(plain.read(out, 2), 6); // end of file
    std::remove(path.c_str());

    uint8_t v[4] = {1, 2, 3, 4};
    // Reverses the first n bytes in place. With n = 3 the bytes 1 2 3 4 become 3 2 1 4, and
    // reversing all four then gives 4 1 2 3.
    MFile::swap(v, 3);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[2], 1);
    MFile::swap(v, 4);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[3], 3);
}

// Only system files that no group or other user may write are mapped;
// anything else could be truncated under the mapping.
TEST(FileMem, MapsOnlyFilesNoOneButTheSystemCanRewrite)
{
    // Mode 0664 fails for its group write bit and 0646 for the write bit of others. Owner 1000
    // fails even with the read-only 0444, because an owner can change the mode back at will.
    const struct
    {
        uint32_t owner, mode;
        bool mapped;
    } cases[] = {
        {0, S_IFREG | 0644, true},  {0, S_IFREG | 0444, true},     {0, S_IFREG | 0664, false},
        {0, S_IFREG | 0646, false}, {1000, S_IFREG | 0644, false}, {1000, S_IFREG | 0444, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MFileMem::mappingIsSafe(c.owner, c.mode), c.mapped) << c.owner << " " << std::oct << c.mode;
}

// A file that is not mapped is read whole at open: truncating it afterwards
// leaves the image (and the process) intact. A mapped file gives the same
// bytes, and writing into the image never reaches the file.
TEST(FileMem, ImagesOutliveTruncationAndNeverWriteTheFile)
{
    const std::string path = qn_test::tempPath("t.bin");
    // 12293 bytes: three blocks of 4096 and a tail of 5, so the size is not a whole number of
    // pages.
    std::vector<uint8_t> bytes(3 * 4096 + 5);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(tw::kit::writeBytes(path, bytes));

    // The mode is set explicitly because the one a new file gets depends on the umask. The group
    // write bit rules out mapping whoever runs the test.
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0); // group-writable: copied
    MFileMem copied;
    ASSERT_EQ(copied.fileOpen(path.c_str()), 0);
    EXPECT_FALSE(copied.isMapped());
    // Touching a page of a mapping beyond the new end of its file would raise SIGBUS. The
    // comparison below therefore only works on a real copy.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ASSERT_EQ(copied.fileSizeGet(), static_cast<int>(bytes.size()));
    EXPECT_EQ(std::memcmp(copied.address(), bytes.data(), bytes.size()), 0);

    ASSERT_TRUE(tw::kit::writeBytes(path, bytes));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The using-declaration makes ownedImage callable from the test, which needs a writable
    // pointer to the image.
    struct Image : MFileMem
    {
        using MFileMem::ownedImage;
    } image;
    ASSERT_EQ(image.fileOpen(path.c_str()), 0);
    // The result depends on who runs the test: root owns the new file and gets a mapping, another
    // user gets a copy. So the expectation comes from the rule and not from a constant.
    EXPECT_EQ(image.isMapped(), MFileMem::mappingIsSafe(st.st_uid, st.st_mode));
    ASSERT_EQ(image.fileSizeGet(), static_cast<int>(bytes.size()));
    EXPECT_EQ(std::memcmp(image.address(), bytes.data(), bytes.size()), 0);
    ASSERT_NE(image.ownedImage(), nullptr);
    // Overwrites the start of the image. The file is compared only after the close, so a
    // write-back at that point would be noticed too.
    std::memset(image.ownedImage(), 0xEE, 8);
    image.fileClose();
    EXPECT_EQ(fileText(path), std::string(bytes.begin(), bytes.end()));
    std::remove(path.c_str());
}

// A walker that accepts form "TEST" and records every callback.
struct Recorder : MFileRiff
{
    std::vector<std::string> seen;
    // Any form but TEST gives 11, which parse has to hand back to its caller without reporting a
    // chunk.
    int fileHeaderCheck(uint32_t form) override { return form == fourcc("TEST") ? 0 : 11; }
    // Takes the four bytes in memory order, so a code that is held as it stands in the file reads
    // forwards.
    static std::string id(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
    int listChunkGet(uint32_t parent, uint32_t type, int pos, int size, int depth, void*) override
    {
        // A list reads as parent, type, position, size and depth: "RIFF>L:sub @24+10d0" is list
        // "sub " in RIFF, with 10 bytes of content at 24, at depth 0. The position and size leave
        // out the type code.
        seen.push_back(id(parent) + ">L:" + id(type) + "@" + std::to_string(pos) + "+" +
                       std::to_string(size) + "d" + std::to_string(depth));
        return 0;
    }
    int chunkGet(uint32_t parent, uint32_t chunk, int pos, int size, int, void*) override
    {
        seen.push_back(id(parent) + ">" + id(chunk) + "@" + std::to_string(pos) + "+" + std::to_string(size));
        return 0;
    }
};

// Builds an image piece by piece; each call returns the object, so calls can be chained. Sizes are
// written as given, which lets a case claim a false one.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& id(const char* s)
    {
        b.insert(b.end(), s, s + 4);
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        // Lowest byte first, as RIFF stores its sizes: 258 becomes 2 1 0 0.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& pad(int n, uint8_t v = 0)
    {
        b.insert(b.end(), static_cast<size_t>(n), v);
        return *this;
    }
};

TEST(FileRiff, WalkTable)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int rc;
        std::vector<std::string> seen;
    };
    // In the first case the RIFF header and form take 12 bytes, so the header of abcd is at 12 and
    // its byte at 20. The pad byte at 21 moves efgh to 22 and its data to 30. In the third case
    // the RIFF content ends at 8 + 14 = 22 but abcd runs to 26, which is still inside the file, so
    // it is reported before the 10. The fourth claims 100 bytes of a 26-byte file and is not
    // reported.
    const Case cases[] = {
        {"odd chunk is followed by a pad byte",
         Bytes().id("RIFF").u32(4 + 9 + 1 + 8).id("TEST").id("abcd").u32(1).pad(2).id("efgh").u32(0).b,
         0,
         {"RIFF>abcd@20+1", "RIFF>efgh@30+0"}},
        {"nested list",
         Bytes()
             .id("RIFF")
             .u32(4 + 12 + 10)
             .id("TEST")
             .id("LIST")
             .u32(4 + 10)
             .id("sub ")
             .id("xy  ")
             .u32(2)
             .pad(2)
             .b,
         0,
         {"RIFF>L:sub @24+10d0", "sub >xy  @32+2"}},
        {"chunk past its parent is reported once, then 10",
         Bytes().id("RIFF").u32(4 + 8 + 2).id("TEST").id("abcd").u32(6).pad(6).b,
         10,
         {"RIFF>abcd@20+6"}},
        {"chunk past the end of the file is not reported",
         Bytes().id("RIFF").u32(4 + 8 + 100).id("TEST").id("abcd").u32(100).pad(6).b,
         10,
         {}},
        {"list whose size cannot hold its type",
         Bytes().id("RIFF").u32(4 + 12).id("TEST").id("LIST").u32(2).pad(4).b,
         10,
         {}},
        {"RIFF size beyond the file: the missing chunk header is a read error",
         Bytes().id("RIFF").u32(4 + 10 + 40).id("TEST").id("abcd").u32(2).pad(2).b,
         5,
         {"RIFF>abcd@20+2"}},
        {"wrong form", Bytes().id("RIFF").u32(4).id("WAVE").b, 11, {}},
        {"not RIFF", Bytes().id("RIFX").u32(4).id("TEST").b, 11, {}},
        {"header cut short", Bytes().id("RIFF").u32(4).b, 5, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = c.bytes; // exact size for the sanitizers
        MFileMem f;
        ASSERT_EQ(f.memoryOpen(image.data(), static_cast<int>(image.size())), 0);
        Recorder r;
        EXPECT_EQ(r.parse(&f, nullptr), c.rc);
        EXPECT_EQ(r.seen, c.seen);
    }
}

TEST(FileRiff, DeepNestingEndsTheWalk)
{
    // 40 lists inside each other, each claiming exactly its content.
    const int depth = 40;
    std::vector<uint8_t> b;
    Bytes head;
    head.id("RIFF").u32(4 + 12 * depth).id("TEST");
    b = head.b;
    for (int i = 0; i < depth; ++i)
    {
        Bytes l;
        // List i holds its type and the 39 - i lists after it, 12 bytes each: 472 for the first, 4
        // for the last. All sizes are right, so the expected 10 comes from the depth alone.
        l.id("LIST").u32(4 + 12 * (depth - 1 - i)).id("nest");
        b.insert(b.end(), l.b.begin(), l.b.end());
    }
    MFileMem f;
    ASSERT_EQ(f.memoryOpen(b.data(), static_cast<int>(b.size())), 0);
    Recorder r;
    EXPECT_EQ(r.parse(&f, nullptr), 10);
}

struct Saver : MFileSave
{
    std::string text;
    int result = 0;
    // Writes the text first and only then returns the chosen result, so a test can make a save
    // fail after its bytes went out. A write error takes precedence.
    int save_(FILE* f, void*) override
    {
        const int rc = write(f, text.data(), static_cast<int>(text.size()));
        return rc ? rc : result;
    }
};

TEST(FileSave, ReplacesTheFileOnlyWhenTheSaveSucceeds)
{
    const std::string path = qn_test::tempPath("prefs.bin");
    Saver s;
    s.text = "first";
    ASSERT_EQ(s.fileSave(path.c_str(), 0, nullptr), 0);
    EXPECT_EQ(s.writeposition(), 5);
    EXPECT_EQ(fileText(path), "first");
    s.text = "second, broken";
    s.result = 7;
    // The code from save_ comes back unchanged. By then the new text was already written, so it
    // must have gone somewhere other than the final path.
    EXPECT_EQ(s.fileSave(path.c_str(), 0, nullptr), 7);
    EXPECT_EQ(fileText(path), "first"); // the old file is intact
    // The folder does not exist, so no file can be created, and the code is 2.
    EXPECT_EQ(s.fileSave("/nonexistent/qn/prefs.bin", 0, nullptr), 2);
    std::remove(path.c_str());
}

TEST(FileSpec, StringHelpers)
{
    char dst[8];
    // Filled with x so that a missing terminator would show. A count of 3 writes 4 bytes, the
    // terminator included.
    std::memset(dst, 'x', sizeof dst);
    _tcsncpy_(dst, "abcdef", 3);
    EXPECT_STREQ(dst, "abc");

    struct Case
    {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The directory keeps its last slash. The extension runs from the dot to the end even when a
    // slash follows, and a path without a slash comes back whole as the directory.
    const Case cases[] = {
        {"/x/y/sound.sf2", "/x/y/", "sound", ".sf2"},
        {"/x/y/sound", "/x/y/", "sound", ""},
        {"/a.b/sound", "/a.b/", "", ".b/sound"},
        {"sound.sf2", "sound.sf2", "", ".sf2"},
    };
    for (const Case& c : cases)
    {
        char drive[4] = "?", dir[260], name[260], ext[260];
        _tsplitpath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char dirOnly[260];
    // Null outputs are skipped. With no name wanted, the directory comes back without its last
    // slash, unlike in the table above.
    _tsplitpath("/x/y/sound.sf2", nullptr, dirOnly, nullptr, nullptr);
    EXPECT_STREQ(dirOnly, "/x/y");

    MFileInfo buffer;
    MFileSpec spec(buffer);
    spec.make("/snd/GM.sf2");
    EXPECT_STREQ(buffer, "/snd/GM.sf2");
    char out[16];
    // The length counts characters without the terminator: 4 gives "GM.s" and needs 5 bytes. That
    // is why fullpath below gets 15 for a buffer of 16.
    spec.filename(out, 4);
    EXPECT_STREQ(out, "GM.s");
    spec.fullpath(out, 15);
    EXPECT_STREQ(out, "/snd/GM.sf2");
}

} // namespace
