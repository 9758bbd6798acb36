// Writes the seed corpus of fuzz_wtbl_reader into DIR: a looped one-zone
// SoundFont 2, the same as SFP, a two-zone drum kit, and DLS level 1 and 2
// images of a looped wave.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/DlsWriter.h"
#include "tests/kit/SoundFontWriter.h"

using namespace tw::kit;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes)
    { ok = writeBytes(dir + "/" + name, bytes) && ok; };

    const std::vector<uint8_t> sf2 = simpleSoundFont(oneCycleSine(64), 0, 64, 60).build();
    put("one.sf2", sf2);
    put("one.sfp", sfpFromSf2(sf2));
    put("drum.sf2", simpleSoundFont(oneCycleSine(32), 8, 24, 36, {}, 22050, 128, 0).build());

    for (bool level2 : {false, true})
    {
        Dls dls;
        DlsWave wave = DlsWave::pcm16(oneCycleSine(48), 22050);
        DlsWsmp loop;
        loop.loop = true;
        loop.loopStart = 4;
        loop.loopLength = 40;
        wave.wsmp = loop;
        dls.waves.push_back(wave);
        DlsInstrument inst;
        DlsRegion region;
        region.level2 = level2;
        region.wave = 0;
        inst.regions.push_back(region);
        dls.instruments.push_back(inst);
        put(level2 ? "level2.dls" : "level1.dls", dls.build());
    }
    return ok ? 0 : 1;
}
