// Writes the seed corpora of the plughost fuzz targets: small valid MIDI
// and WAVE files made by the test kit's writers, the damaged WAVE files
// whose chunks once kept the sound file library walking for ever, and small
// files of the other formats libsndfile reads, written by libsndfile, with
// MPEG Layer III frames in a WAVE file and MPEG data the decoder cannot
// decode.
//   plughost_seeds DIR   ->  DIR/midi/*.mid, DIR/wave/*.wav, DIR/sound/*
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/DamagedWaves.h"
#include "tests/kit/MidiFileWriter.h"
#include "tests/kit/WaveWriter.h"

namespace fs = std::filesystem;

namespace {

void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void midiSeeds(const fs::path& dir) {
  using tw::kit::MidiFile;
  {
    MidiFile f(0, 480);
    f.AddTrack().NoteOn(0, 0, 60, 100).NoteOn(0, 0, 64, 90).NoteOff(480, 0, 60).NoteOff(480, 0, 64);
    save(dir / "format0.mid", f.Encode());
  }
  {
    MidiFile f(1, 96);
    f.AddTrack().Tempo(0, 400000).TimeSignature(0, 3, 2).Tempo(192, 600000).TrackName(0, "conductor").EndAt(400);
    f.AddTrack()
        .ProgramChange(0, 1, 5)
        .ControlChange(0, 1, 7, 100)
        .NoteOn(10, 1, 40, 64)
        .PitchBend(20, 1, 12000)
        .ChannelPressure(30, 1, 50)
        .NoteOff(100, 1, 40)
        .Sysex(120, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    save(dir / "format1_tempo_map.mid", f.Encode());
  }
  {
    MidiFile f(1, 240);
    f.SetRunningStatus(false);
    f.AddTrack().NoteOn(0, 9, 36, 127).NoteOff(60, 9, 36).Meta(70, 0x01, {'h', 'i'});
    f.AddTrack().NoteOn(0, 2, 70, 1).NoteOff(1000, 2, 70);
    save(dir / "format1_no_running_status.mid", f.Encode());
  }
  {
    MidiFile f(0, 0xE728);  // SMPTE: 25 frames of 40 ticks
    f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(1000, 0, 60);
    save(dir / "smpte.mid", f.Encode());
  }
}

void waveSeeds(const fs::path& dir) {
  using namespace tw::kit;
  const struct {
    const char* name;
    WaveFormat format;
    int channels;
    bool loop;
  } specs[] = {
      {"pcm16_mono.wav", WaveFormat::Pcm16, 1, false}, {"pcm24_stereo.wav", WaveFormat::Pcm24, 2, false},
      {"pcm32_mono.wav", WaveFormat::Pcm32, 1, true},  {"float_stereo.wav", WaveFormat::Float32, 2, false},
      {"pcm8_mono.wav", WaveFormat::Pcm8, 1, false},
  };
  for (const auto& s : specs) {
    WaveSpec spec;
    spec.channels = s.channels;
    spec.sampleRate = 22050;
    spec.format = s.format;
    if (s.loop) spec.loop = WaveLoop{2, 9, 0, 0};
    save(dir / s.name, MakeWave(spec, Sine(441.0, 0.5, spec.sampleRate, 12, s.channels)));
  }
  save(dir / "list_chunk_beyond_the_end.wav", ListChunkBeyondTheEnd());
  for (const DamagedWave& d : DamagedWaves()) save(dir / d.name, d.bytes);
  for (const auto& [name, bytes] : LegalChunkWaves()) save(dir / name, bytes);
}

// A few hundred frames of a sine in each format; the AIFF, CAF and W64
// files also carry the metadata chunks libsndfile writes (strings, a
// broadcast-style peak chunk where the format has one).
void soundSeeds(const fs::path& dir) {
  const struct {
    const char* name;
    int format;
    int channels;
  } specs[] = {
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},       {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2},
      {"ulaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1},          {"pcm24.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2},
      {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1},          {"alac16.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 1},
      {"pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},         {"ima.w64", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 1},
      {"pcm16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1},           {"float.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 2},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},       {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
      {"mpeg.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
  };
  std::vector<float> samples(2 * 300);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(0.5 * std::sin(double(i) * 0.05));
  for (const auto& s : specs) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = s.channels;
    info.format = s.format;
    const std::string path = (dir / s.name).string();
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
      std::fprintf(stderr, "%s: %s\n", s.name, sf_strerror(nullptr));
      continue;
    }
    sf_set_string(f, SF_STR_TITLE, "seed");
    sf_set_string(f, SF_STR_COMMENT, "a comment");
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()) / s.channels);
    sf_close(f);
  }
  // The MP3 file's frames in a WAVE file.
  std::ifstream mp3(dir / "mpeg.mp3", std::ios::binary);
  const tw::kit::Bytes frames((std::istreambuf_iterator<char>(mp3)), std::istreambuf_iterator<char>());
  if (!frames.empty()) save(dir / "mpeg.wav", tw::kit::MpegWave(1, frames));
  for (const auto& [name, bytes] : tw::kit::DamagedMpegFiles()) save(dir / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "midi");
  fs::create_directories(root / "wave");
  fs::create_directories(root / "sound");
  soundSeeds(root / "sound");
  midiSeeds(root / "midi");
  waveSeeds(root / "wave");
  return 0;
}
