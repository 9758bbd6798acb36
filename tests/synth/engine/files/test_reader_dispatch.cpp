// The reader a voice pool slot owns: type detection from the first 12
// bytes, forwarding, and the life cycle of its inner reader.
#include "synth/engine/readers/MWtblReader.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/engine/files/RegionCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace tw::kit;

// Joins a 4-character tag and 8 more bytes into the 12 that type detection looks at.
std::vector<uint8_t> header(const char* first, const uint8_t (&rest)[8])
{
    std::vector<uint8_t> h(first, first + 4);
    h.insert(h.end(), rest, rest + 8);
    return h;
}

TEST(ReaderDispatch, TypeFromHeader)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int rc;
        int type;
    };
    // For RIFF the form type in bytes 8 to 11 decides, and the size in bytes 4 to 7 does not
    // matter, being 0 here. For SFP bytes 8 to 11 must be 1 0 0 0, while bytes 4 to 7 may be
    // anything. WAVE is sound RIFF but not a bank, so it gets 12 like an unknown tag.
    const Case cases[] = {
        {"SoundFont 2", header("RIFF", {0, 0, 0, 0, 's', 'f', 'b', 'k'}), 0, MWtblReader::kSf2},
        {"DLS", header("RIFF", {0, 0, 0, 0, 'D', 'L', 'S', ' '}), 0, MWtblReader::kDls},
        {"SFP", header("sfp ", {9, 9, 9, 9, 1, 0, 0, 0}), 0, MWtblReader::kSfp},
        {"WAVE", header("RIFF", {0, 0, 0, 0, 'W', 'A', 'V', 'E'}), 12, MWtblReader::kUnknown},
        {"SFP of another version", header("sfp ", {0, 0, 0, 0, 1, 0, 1, 0}), 12, MWtblReader::kUnknown},
        {"unknown", header("MThd", {0, 0, 0, 6, 0, 1, 0, 1}), 12, MWtblReader::kUnknown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MWtblReader reader;
        EXPECT_EQ(reader.memoryQuery(c.bytes.data(), static_cast<int>(c.bytes.size())), c.rc);
        EXPECT_EQ(reader.fileTypeGet(), c.type);
        const std::string path = qn_test::tempPath("head.bin");
        ASSERT_TRUE(writeBytes(path, c.bytes));
        MWtblReader fromFile;
        EXPECT_EQ(fromFile.fileQuery(path.c_str()), c.rc);
        EXPECT_EQ(fromFile.fileTypeGet(), c.type);
        std::remove(path.c_str());
    }
    MWtblReader reader;
    // The tag is right, but 8 bytes end before the form type, so the kind cannot be told.
    const uint8_t shortImage[8] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(reader.memoryQuery(shortImage, 8), 12);
    EXPECT_EQ(reader.memoryQuery(shortImage, 0), 12); // unknown size: not examined
    EXPECT_EQ(reader.memoryOpen(nullptr, 100), 22);
    EXPECT_EQ(reader.fileOpen("/nonexistent/qn/file.sf2"), 1);
}

TEST(ReaderDispatch, ForwardsAndClosesAsOneReader)
{
    MWtblReader reader;
    qn_test::RegionArray regions(2);
    // A marker value: if it is still 7 after the failed load, the count was not touched.
    uint16_t count = 7;
    // Never opened: no inner reader.
    EXPECT_EQ(reader.presetLoad(0, 0, 0, 0, 44100.0f, regions.data(), &count, 2, nullptr, 0), -1);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(reader.presetNumGet(), 0);
    EXPECT_EQ(reader.address(), nullptr);

    const std::vector<uint8_t> sf2 = simpleSoundFont(oneCycleSine(32), 0, 32, 69).build();
    ASSERT_EQ(reader.memoryOpen(sf2.data(), static_cast<int>(sf2.size())), 0);
    EXPECT_TRUE(reader.isLoaded());
    EXPECT_EQ(reader.fileTypeGet(), MWtblReader::kSf2);
    EXPECT_EQ(reader.presetNumGet(), 1);
    EXPECT_EQ(reader.fileSizeGet(), static_cast<int>(sf2.size()));
    // One byte longer than the length passed, which leaves room for the terminator.
    char lib[64];
    reader.libraryNameGet(lib, 63);
    EXPECT_STREQ(lib, "Test Library");
    ASSERT_EQ(reader.presetLoad(0, 0, 0, 0, 44100.0f, regions.data(), &count, 2, nullptr, 0), 0);
    EXPECT_EQ(count, 1);
    // The font has only program 0, so program 3 gives 29, the code for a preset that is not found.
    // The index output may be null.
    EXPECT_EQ(reader.presetSearch(0, 0, 3, 0, nullptr), 29);

    // Closing resets the type and the loaded state but keeps the inner object. Callers must
    // therefore ask isLoaded; a non-null baseReader does not mean that a file is open.
    reader.fileClose();
    EXPECT_FALSE(reader.isLoaded());
    EXPECT_EQ(reader.fileTypeGet(), MWtblReader::kUnknown);
    EXPECT_NE(reader.baseReader(), nullptr); // kept, closed, until the next open
    EXPECT_EQ(reader.presetLoad(0, 0, 0, 0, 44100.0f, regions.data(), &count, 2, nullptr, 0), -1);

    // An SFP image next: a new inner reader of the SFP kind.
    const std::vector<uint8_t> sfp = sfpFromSf2(sf2);
    // Opens over the closed SoundFont reader without any other step in between, as when a slot is
    // given another kind of file.
    ASSERT_EQ(reader.memoryOpen(sfp.data(), static_cast<int>(sfp.size())), 0);
    EXPECT_EQ(reader.fileTypeGet(), MWtblReader::kSfp);
    EXPECT_EQ(reader.presetNumGet(), 1);
}

} // namespace
