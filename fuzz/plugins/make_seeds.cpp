// plugins_seeds DIR: the seed corpora of the plug-in fuzz targets, each in
// DIR/<target>: the demo projects and projects that once crashed the
// plug-in, real chunks of both plug-ins (a qn-0 state naming a small
// SoundFont written beside it), a preferences record, preset files saved by
// a core, WAVE files from the test kit, SoundFonts from the test kit (small
// valid ones, the shapes that once made a note-on slow: a preset of
// 16,000 x 16,000 zones, bags whose generator indices go back, and bags
// whose modulator indices go back, which cut nothing), and byte patterns
// for the cut comparisons.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"
#include "synth/plugin/qn_16Pref.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/kit/WaveWriter.h"
#include "tests/tw_vst/DamagedProjects.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/demo/SynthProject.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace fs = std::filesystem;
using tw::kit::writeBytes;

namespace {

std::vector<uint8_t> g_next;
std::unique_ptr<tw::IVstProject> LoadNext() { return tw::DocumentProject::FromBytes(g_next, "/nonexistent/seed.so"); }

std::vector<uint8_t> ParametersProject() {
  tw::test::PassThroughSpec spec;
  spec.programs = 4;
  spec.patchParameters = {{0, "Level", 6, {2.5, 7.5}, false}, {1, "Name", 1, {3.0}, false}};
  return tw::test::PassThroughProject(spec);
}

// The chunk tw_vst hands out over a project (program or bank).
std::vector<uint8_t> TwChunk(const std::vector<uint8_t>& project, bool program) {
  g_next = project;
  AEffect* e = tw::TwVstEntry(&tw::fuzz::QuietHost, &LoadNext);
  if (!e) return {};
  void* data = nullptr;
  const VstIntPtr size = tw::fuzz::Dispatch(e, effGetChunk, program ? 1 : 0, 0, &data);
  std::vector<uint8_t> chunk;
  if (size > 0 && data) chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  tw::fuzz::Dispatch(e, effClose);
  return chunk;
}

// Pseudo-random bytes from a seed: choices for the targets that read any
// bytes as choices.
std::vector<uint8_t> Pattern(uint32_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  platform::MessageSink::SetEchoToStderr(false);
  const std::string dir = fs::absolute(argv[1]).string();
  for (const char* sub : {"project", "structure", "twvst_chunk", "qn_chunk", "qn_pref", "qn_preset", "wave_chunks",
                          "soundfont_data", "block_cuts", "full_polyphony", "qn_full_queue", "write_timeline", "files"})
    fs::create_directories(dir + "/" + sub);
  bool ok = true;
  auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    ok = !bytes.empty() && writeBytes(dir + "/" + name, bytes) && ok;
  };

  tw::test::PassThroughSpec mono;
  mono.mono = true;
  put("project/passthrough", tw::test::PassThroughProject());
  put("project/parameters", ParametersProject());
  put("project/synth", tw::test::SynthProject());
  put("project/mono", tw::test::PassThroughProject(mono));

  // The structure target reads choices, not a stream: a few byte patterns
  // (all zero: full tables; all ones: far choices) start it.
  for (const auto& [name, byte] : {std::pair<const char*, uint8_t>{"zeros", 0}, {"ones", 0xFF}, {"mid", 0x55}})
    put(std::string("structure/") + name, std::vector<uint8_t>(256, byte));

  // tw_vst chunk targets take a first byte: odd for a program chunk.
  for (bool program : {false, true}) {
    std::vector<uint8_t> chunk = TwChunk(ParametersProject(), program);
    chunk.insert(chunk.begin(), program ? 1 : 0);
    put(std::string("twvst_chunk/") + (program ? "program" : "bank"), chunk);
  }

  // Projects that once crashed the loader or the panel (the chunks above
  // filled the module registry that the second needs).
  put("project/empty_font_style", tw::test::EmptyFontStyleProject());
  put("project/places_beyond_reach", tw::test::PlacesBeyondReachProject());

  // qn-0 states: the defaults, and one naming a small SoundFont.
  const std::string sf2 = dir + "/files/one.sf2";
  ok = writeBytes(sf2, tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build()) && ok;
  setenv("XDG_CONFIG_HOME", (dir + "/files").c_str(), 1);
  for (bool withFile : {false, true}) {
    auto* plugin = new qn_16(&tw::fuzz::QuietHost);
    if (withFile) plugin->coreGet()->setParameterChunk(qn_16Core::kFile, const_cast<char*>(sf2.c_str()));
    void* data = nullptr;
    const VstIntPtr size = tw::fuzz::Dispatch(plugin->getAeffect(), effGetChunk, 0, 0, &data);
    put(std::string("qn_chunk/") + (withFile ? "file" : "defaults"),
        std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size));
    tw::fuzz::Dispatch(plugin->getAeffect(), effClose);
  }
  // The preferences record those states left (the SoundFont is listed).
  {
    FILE* f = std::fopen((dir + "/files/qn-0.dat").c_str(), "rb");
    std::vector<uint8_t> record(qn_16Pref::kRecordSize);
    if (f) {
      record.resize(std::fread(record.data(), 1, record.size(), f));
      std::fclose(f);
    }
    put("qn_pref/record", record);
  }

  // Presets as the fuzz target's core would save them.
  put("qn_preset/plain.pre", {'L', 'e', 'a', 'd', ':', '1', '0', '0', '0', ':', '4', ':', '\n'});
  const std::string preset =
      "Pad:1000:4:\n0:gain:9:4:0.250000:\n1:cutoff:27:4:440.000000:\n2:text:28:16::\n"
      "3:blob:29:24:abcdefghijklmnopqrstuvwx:\n";
  put("qn_preset/full.pre", std::vector<uint8_t>(preset.begin(), preset.end()));

  // WAVE files: 16-bit mono with a loop, float stereo, 8-bit.
  tw::kit::WaveSpec spec;
  spec.loop = tw::kit::WaveLoop{4, 60, 0, 0};
  put("wave_chunks/loop16.wav", tw::kit::MakeWave(spec, tw::kit::Sine(440, 0.5, 44100, 64)));
  spec.loop.reset();
  spec.channels = 2;
  spec.format = tw::kit::WaveFormat::Float32;
  put("wave_chunks/float.wav", tw::kit::MakeWave(spec, tw::kit::Sine(440, 0.5, 44100, 32, 2)));
  spec.channels = 1;
  spec.format = tw::kit::WaveFormat::Pcm8;
  put("wave_chunks/pcm8.wav", tw::kit::MakeWave(spec, tw::kit::Sine(440, 0.5, 22050, 16)));

  // SoundFonts: one looped sine; a split instrument with a global zone,
  // key and velocity ranges and a stereo pair, and the same with its bags'
  // modulator indices going back; the two slow shapes.
  put("soundfont_data/sine.sf2", tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build());
  {
    using tw::kit::Sf2Gen;
    tw::kit::SoundFont2 sf;
    sf.samples = {{"right", tw::kit::oneCycleSine(32), 0, 32, 44100, 60, 0, 1, 2},
                  {"left", tw::kit::oneCycleSine(32), 0, 32, 44100, 60, 0, 0, 4}};
    sf.instruments = {
        {"split",
         {{{Sf2Gen::value(tw::kit::kGenCoarseTune, 7)}, -1},
          {{Sf2Gen::range(tw::kit::kGenKeyRange, 0, 59), Sf2Gen::value(tw::kit::kGenSampleModes, 1)}, 0},
          {{Sf2Gen::range(tw::kit::kGenKeyRange, 60, 127), Sf2Gen::range(tw::kit::kGenVelRange, 1, 90)}, 1}}}};
    sf.presets = {{"a", 0, 0, {{{Sf2Gen::range(tw::kit::kGenKeyRange, 30, 90)}, 0}}}, {"drums", 0, 128, {{{}, 0}}}};
    put("soundfont_data/split.sf2", sf.build());
    std::vector<uint8_t> modulators = sf.build();
    tw::kit::putBagModulators(modulators, "pbag", {1, 0, 2});
    tw::kit::putBagModulators(modulators, "ibag", {1, 0, 2});
    put("soundfont_data/modulators_back.sf2", modulators);
  }
  put("soundfont_data/dense.sf2", tw::kit::manyInstrumentReferences(16000, 16000).build());
  put("soundfont_data/overlapping_bags.sf2", tw::kit::overlappingBags(400));

  // Songs for the cut comparison: the target reads any bytes as choices, so
  // a few byte patterns give it a start.
  for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
    std::vector<uint8_t> bytes = Pattern(seed, 600);
    put("block_cuts/song" + std::to_string(seed), bytes);
    // The same choices on the projects where the host's MIDI meets a
    // module's own and on the SoundFont player: the target reads its first
    // choices from the end of the input (the shape, then the meeting's
    // parts: all of them, or the echo alone on one channel).
    for (uint8_t parts : {uint8_t(14), uint8_t(8)}) {  // parts 15 and 9
      bytes.back() = 2;
      bytes[bytes.size() - 2] = parts;
      put("block_cuts/meeting" + std::to_string(parts) + "_" + std::to_string(seed), bytes);
    }
    bytes.back() = 3;
    put("block_cuts/soundfont" + std::to_string(seed), bytes);
  }
  // Busy voices: the target reads its choices from the end of the input
  // (voices, rate, block, MIDI per call or cycle, the song's length, its
  // channels); a long pattern leaves choices for many events and cuts.
  for (uint32_t seed : {3u, 59u, 777u}) put("full_polyphony/song" + std::to_string(seed), Pattern(seed, 1500));
  // Runs of messages for qn-0's full queue: the target reads six bytes a
  // run from the end of the input.
  for (uint32_t seed : {5u, 91u}) put("qn_full_queue/runs" + std::to_string(seed), Pattern(seed, 600));
  for (uint32_t seed : {7u, 33u, 404u}) put("write_timeline/run" + std::to_string(seed), Pattern(seed, 1500));
  if (!ok) std::fprintf(stderr, "plugins_seeds: some seeds could not be made\n");
  return ok ? 0 : 1;
}
