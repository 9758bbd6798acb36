// libFuzzer target: any bytes through the sound-file reader dispatch
// (SoundFont 2, SFP, DLS), then every preset the file names loaded at one
// rate. Regions must keep their sample points ordered and inside the image.
//
// Build (clang): clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
//   -I<repo> fuzz/synth/fuzz_wtbl_reader.cpp synth/engine/files/MFile*.cpp
//   synth/engine/readers/MWtbl*.cpp synth/engine/voices/MSyn{Region,Unit}*.cpp
#include "synth/engine/readers/MWtblReader.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> image(data, data + size);
    MWtblReader reader;
    if (reader.memoryOpen(image.empty() ? reinterpret_cast<const uint8_t*>("") : image.data(),
                          static_cast<int>(size)) != 0)
        return 0;
    const uint8_t* begin = reader.address();
    const uint8_t* end = begin + reader.fileSizeGet();

    static std::vector<std::unique_ptr<MSynRegionWtbl>> records;
    static std::vector<MSynRegionWtbl*> pointers;
    if (records.empty())
    {
        for (int i = 0; i < 64; ++i)
        {
            records.push_back(std::make_unique<MSynRegionWtbl>());
            pointers.push_back(records.back().get());
        }
    }
    for (int drum = 0; drum < 2; ++drum)
    {
        for (int bank = 0; bank < 3; ++bank)
        {
            for (int program = 0; program < 128; ++program)
            {
                uint16_t count = 0;
                char name[24];
                if (reader.presetLoad(static_cast<uint8_t>(bank), 0, static_cast<uint8_t>(program), drum,
                                      44100.0f, pointers.data(), &count, 64, name, 19) != 0)
                    continue;
                if (count > 64)
                    abort();
                for (int i = 0; i < count; ++i)
                {
                    const MSynRegionWtbl& r = *pointers[static_cast<size_t>(i)];
                    if (!(begin <= r.sampleStart && r.sampleStart <= r.loopStart &&
                          r.loopStart <= r.loopEnd && r.loopEnd <= r.sampleEnd && r.sampleEnd <= end))
                        abort();
                    if (r.keyLow > r.keyHigh || r.keyHigh > 127 || r.velLow > r.velHigh || r.velHigh > 127)
                        abort();
                }
            }
        }
    }
    return 0;
}
