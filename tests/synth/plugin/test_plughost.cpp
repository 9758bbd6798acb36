// qn-0.so through the command-line host: identity and canDo answers, and a
// Standard MIDI File rendered with the GM SoundFont chosen through the state
// chunk, at several host block sizes, and the editor's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/ImageDecode.h"
#include "tests/synth/plugin/TestFolders.h"

using qn::test::readBytes;
using qn::test::ScopedEnv;
using qn::test::TempFolder;
using qn::test::writeBytes;

namespace
{

const std::string kHost = TW_BINARY_DIR "/bin/plughost";
const std::string kPlugin = TW_BINARY_DIR "/plugins/qn-0.so";

// Runs a command, returns its exit status and standard output. Under the
// sanitizers the child keeps its exit-time leak check, so anything the
// plug-in leaves behind after the host unloads it fails the run.
int run(const std::string& command, std::string* out = nullptr)
{
    // Standard error is dropped unless the command sends it elsewhere.
    const bool keepsErrors = command.find("2>&1") != std::string::npos;
    FILE* f = ::popen((keepsErrors ? command : command + " 2>/dev/null").c_str(), "r");
    if (!f)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        if (out)
            out->append(buf, n);
    return ::pclose(f);
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

void vlq(std::vector<uint8_t>& v, uint32_t n)
{
    uint8_t tmp[5];
    int k = 0;
    tmp[k++] = n & 0x7F;
    while (n >>= 7)
        tmp[k++] = 0x80 | (n & 0x7F);
    while (k)
        v.push_back(tmp[--k]);
}

// Format 0, 480 ticks per quarter, 120 BPM: a tick is 44100 / 960 samples.
std::vector<uint8_t> smf(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& events)
{
    std::vector<uint8_t> track;
    uint32_t last = 0;
    for (const auto& [tick, bytes] : events)
    {
        vlq(track, tick - last);
        track.insert(track.end(), bytes.begin(), bytes.end());
        last = tick;
    }
    vlq(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(track.size());
    for (int s = 24; s >= 0; s -= 8)
        f.push_back(static_cast<uint8_t>(n >> s));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

std::vector<float> readWave(const std::string& path)
{
    std::vector<uint8_t> d = readBytes(path);
    std::vector<float> out;
    size_t i = 12;
    while (i + 8 <= d.size())
    {
        uint32_t size;
        std::memcpy(&size, d.data() + i + 4, 4);
        if (std::memcmp(d.data() + i, "data", 4) == 0)
        {
            size = std::min<uint32_t>(size, static_cast<uint32_t>(d.size() - i - 8));
            out.resize(size / 4);
            std::memcpy(out.data(), d.data() + i + 8, out.size() * 4);
            break;
        }
        i += 8 + size + (size & 1);
    }
    return out;
}

class PlugHost : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kHost) || !std::filesystem::exists(kPlugin))
            GTEST_SKIP() << "plughost or qn-0.so not built";
    }
    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

TEST_F(PlugHost, InfoShowsIdentityPinsParametersAndCanDo)
{
    std::string out;
    ASSERT_EQ(run(quoted(kHost) + " info " + quoted(kPlugin), &out), 0);
    for (const char* line :
         {"name: qn-0\n", "vendor: quarnel\n", "product: qn-0\n", "vendor version: 1000\n",
          "unique id: 'qn00' 0x716e3030\n", "category: 2\n", "inputs: 0\n", "outputs: 1\n",
          "  output 0: \"qn-0 (1)\"", "parameters: 91\n", "  0: \"master volume\" = \"1.00\"",
          "  16: \"file\"", "  88: \"mono\" = \"0.00\"", "programs: 0\n", "  receiveVstEvents: yes\n",
          "  receiveVstMidiEvent: yes\n", "  sendVstEvents: no\n", "  receiveVstTimeInfo: no\n"})
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << out;
    EXPECT_NE(out.find("(editor replacing chunks synth)"), std::string::npos) << out;
}

TEST_F(PlugHost, RendersNotesAtTheirExactSampleForEveryBlockSize)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    // Default state, then the SoundFont's path put into the chunk.
    const std::string chunk0 = tmp / "default.chunk";
    ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --seconds 0 --out " +
                  quoted(tmp / "e.wav") + " --chunk-out " + quoted(chunk0)),
              0);
    std::vector<uint8_t> chunk = readBytes(chunk0);
    ASSERT_EQ(chunk.size(), 624u);
    std::memset(chunk.data() + 364, 0, 260);
    std::memcpy(chunk.data() + 364, qn::test::kGmSoundFont, std::strlen(qn::test::kGmSoundFont));
    writeBytes(tmp / "sf2.chunk", chunk);

    // Note on at tick 480 (sample 22050), off at 720; a second note at tick
    // 1000 (sample 45937), then at 1000 a controller and a note-off at the
    // very same tick.
    writeBytes(tmp / "song.mid", smf({{0, {0xC0, 0}},
                                      {480, {0x90, 60, 110}},
                                      {720, {0x80, 60, 0}},
                                      {1000, {0x90, 67, 110}},
                                      {1400, {0xB0, 7, 127}},
                                      {1400, {0x80, 67, 0}}}));
    std::vector<std::vector<float>> renders;
    for (int block : {32, 441, 1024})
    {
        const std::string wav = tmp / ("out" + std::to_string(block) + ".wav");
        ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --midi " + quoted(tmp / "song.mid") +
                      " --out " + quoted(wav) + " --chunk-in " + quoted(tmp / "sf2.chunk") +
                      " --seconds 2 --block " + std::to_string(block)),
                  0);
        std::vector<float> s = readWave(wav);
        ASSERT_EQ(s.size(), 88200u);
        for (size_t i = 0; i < 22050; ++i)
            ASSERT_EQ(s[i], 0.0f) << "block " << block << " sample " << i << " before the first note";
        float peak = 0.0f;
        for (size_t i = 22050; i < 22050 + 2048; ++i)
            peak = std::max(peak, std::fabs(s[i]));
        EXPECT_GT(peak, 1e-3f) << "block " << block;
        renders.push_back(std::move(s));
    }
    // Every event took effect at its own sample: the three renders agree.
    for (size_t r = 1; r < renders.size(); ++r)
    {
        double maxDiff = 0.0;
        for (size_t i = 0; i < renders[0].size(); ++i)
            maxDiff = std::max(maxDiff, double(std::fabs(renders[0][i] - renders[r][i])));
        EXPECT_LT(maxDiff, 1e-6) << "render " << r;
    }
}

} // namespace

namespace
{

TEST_F(PlugHost, DemoSongSounds)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    const std::string song = TW_SOURCE_DIR "/assets/qn-0/demo.mid";
    std::vector<uint8_t> chunk(624, 0);
    ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --seconds 0 --out " +
                  quoted(tmp / "e.wav") + " --chunk-out " + quoted(tmp / "d.chunk")),
              0);
    chunk = readBytes(tmp / "d.chunk");
    ASSERT_EQ(chunk.size(), 624u);
    std::memcpy(chunk.data() + 364, qn::test::kGmSoundFont, std::strlen(qn::test::kGmSoundFont));
    writeBytes(tmp / "sf2.chunk", chunk);
    ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --midi " + quoted(song) + " --out " +
                  quoted(tmp / "demo.wav") + " --chunk-in " + quoted(tmp / "sf2.chunk") + " --seconds 3"),
              0);
    std::vector<float> s = readWave(tmp / "demo.wav");
    ASSERT_EQ(s.size(), 3u * 44100u);
    double energy = 0.0;
    for (float v : s)
    {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LT(std::fabs(v), 1.0f);
        energy += double(v) * v;
    }
    EXPECT_GT(std::sqrt(energy / s.size()), 1e-3);
}

// The README's way to a state that plays a sound file: plughost writes it,
// render plays it, and a render that stays silent says why it may be.
TEST_F(PlugHost, Qn0StateNamesTheSoundFileAndTheRenderSounds)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    const std::string song = TW_SOURCE_DIR "/assets/qn-0/demo.mid";
    const std::string state = tmp / "state.bin";
    ASSERT_EQ(run(quoted(kHost) + " qn0-state " + quoted(kPlugin) + " --sound-file " +
                  quoted(qn::test::kGmSoundFont) + " --param 0=0.5 --out " + quoted(state)),
              0);
    const std::vector<uint8_t> chunk = readBytes(state);
    ASSERT_EQ(chunk.size(), 624u);
    EXPECT_STREQ(reinterpret_cast<const char*>(chunk.data() + 364), qn::test::kGmSoundFont);
    float volume = 0.0f;
    std::memcpy(&volume, chunk.data(), 4);
    EXPECT_EQ(volume, 0.5f);

    std::string said;
    ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --midi " + quoted(song) +
                      " --seconds 2 --out " + quoted(tmp / "song.wav") + " --chunk-in " + quoted(state) +
                      " 2>&1",
                  &said),
              0);
    EXPECT_EQ(said.find("silent"), std::string::npos) << said;
    float peak = 0.0f;
    for (float v : readWave(tmp / "song.wav"))
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 1e-3f);

    said.clear();
    ASSERT_EQ(run(quoted(kHost) + " render " + quoted(kPlugin) + " --midi " + quoted(song) +
                      " --seconds 1 --out " + quoted(tmp / "quiet.wav") + " 2>&1",
                  &said),
              0);
    EXPECT_NE(said.find("the output is silent"), std::string::npos) << said;
    EXPECT_NE(said.find("--chunk-in"), std::string::npos) << said;

    // A file that is not there: no state is written.
    said.clear();
    EXPECT_NE(run(quoted(kHost) + " qn0-state " + quoted(kPlugin) + " --sound-file " +
                      quoted(tmp / "gone.sf2") + " --out " + quoted(tmp / "gone.bin") + " 2>&1",
                  &said),
              0);
    EXPECT_NE(said.find("gone.sf2"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(tmp / "gone.bin"));
}

// The tools the README and make demo name print their usage for --help and
// write nothing (no file named "--help" either).
TEST_F(PlugHost, ToolsAnswerHelpWithTheirUsageAndWriteNothing)
{
    for (const char* tool : {"plughost", "tw_vst_demo_project", "tw_skin_sheet"})
    {
        const std::string path = std::string(TW_BINARY_DIR "/bin/") + tool;
        if (!std::filesystem::exists(path))
            continue; // built with the tw_vst targets
        std::string said;
        EXPECT_EQ(run("cd " + quoted(tmp.path()) + " && " + quoted(path) + " --help 2>&1", &said), 0) << tool;
        EXPECT_NE(said.find("usage:"), std::string::npos) << tool << ": " << said;
        EXPECT_FALSE(std::filesystem::exists(tmp / "--help")) << tool;
    }
}

// The editor as a host shows it: the panel's size, the background where no
// control is, and the master-volume knob on the film-strip frame of the
// core's value (the default 1.0: the last of 29 frames).
TEST_F(PlugHost, EditorPictureShowsThePanelAndTheKnobFrameOfTheValue)
{
    const std::string png = tmp / "editor.png";
    std::string out;
    // The font libraries keep the faces the editor used in caches that go
    // with the plug-in's own statics when plughost unloads it; a leak check
    // would report them. The editor's own objects are leak-checked in
    // process (test_editor.cpp).
    ASSERT_EQ(run("ASAN_OPTIONS=detect_leaks=0 " + quoted(kHost) + " editor " + quoted(kPlugin) +
                      " --size --png " + quoted(png),
                  &out),
              0);
    EXPECT_EQ(out, "570x265\n");
    platform::DecodedImage shot, panel, strip;
    ASSERT_EQ(platform::DecodePngFile(png, false, shot), platform::DecodeResult::ok);
    ASSERT_EQ(shot.width, 570);
    ASSERT_EQ(shot.height, 265);
    const std::string assets = TW_SOURCE_DIR "/assets/qn-0/";
    ASSERT_EQ(platform::DecodePngFile(assets + "bmp10001.png", false, panel), platform::DecodeResult::ok);
    ASSERT_EQ(platform::DecodePngFile(assets + "bmp10030.png", false, strip), platform::DecodeResult::ok);
    const auto at = [](const platform::DecodedImage& img, int x, int y)
    { return img.colour[static_cast<size_t>(y * img.width + x)] & 0xFFFFFF; };
    for (auto [x, y] : {std::pair{60, 120}, {5, 100}, {300, 250}, {560, 140}})
        EXPECT_EQ(at(shot, x, y), at(panel, x, y)) << x << "," << y;
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            differing += at(shot, 14 + x, 200 + y) != at(strip, x, 28 * 30 + y);
    EXPECT_EQ(differing, 0);
}

} // namespace

namespace
{

// A user copies qn-0.so alone into a plug-in folder: its editor draws the
// same panel, pixel for pixel, as the build's qn-0.so beside its qn-0
// folder of images.
TEST_F(PlugHost, EditorOfThePluginAloneInAFolderDrawsTheSamePanel)
{
    const std::string alone = tmp / "alone";
    std::filesystem::create_directory(alone);
    std::filesystem::copy_file(kPlugin, alone + "/qn-0.so");
    ASSERT_FALSE(std::filesystem::exists(alone + "/qn-0"));
    platform::DecodedImage shots[2];
    const std::string plugins[2] = {kPlugin, alone + "/qn-0.so"};
    for (int i = 0; i < 2; ++i)
    {
        const std::string png = tmp / ("editor" + std::to_string(i) + ".png");
        ASSERT_EQ(run("ASAN_OPTIONS=detect_leaks=0 " + quoted(kHost) + " editor " + quoted(plugins[i]) +
                      " --png " + quoted(png)),
                  0)
            << plugins[i];
        ASSERT_EQ(platform::DecodePngFile(png, false, shots[i]), platform::DecodeResult::ok) << plugins[i];
    }
    EXPECT_EQ(shots[1].width, 570);
    EXPECT_EQ(shots[1].height, 265);
    ASSERT_EQ(shots[0].width, shots[1].width);
    ASSERT_EQ(shots[0].height, shots[1].height);
    size_t differing = 0;
    for (size_t p = 0; p < shots[0].colour.size(); ++p)
        differing += (shots[0].colour[p] & 0xFFFFFF) != (shots[1].colour[p] & 0xFFFFFF);
    EXPECT_EQ(differing, 0u);
    // Not a blank panel drawn twice: the picture has the panel's many colours.
    std::vector<uint32_t> colours;
    for (uint32_t c : shots[1].colour)
        colours.push_back(c & 0xFFFFFF);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
}

} // namespace
