// A "MIDI Player" feeding a recording sink, in a graph of its own, for the
// player and recorder tests: the file is written by the test kit (or is a
// real file), the player opens it when the graph starts, and Run() steps
// the engine without any audio module, so every message's sample time can
// be read from the sink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/midi/ug_midi_player.h"
#include "tests/engine/EngineFixture.h"
#include "tests/kit/MidiFileWriter.h"
#include "tests/modules/midi/MidiFixture.h"

namespace tw::test {

inline std::string TempPath(const std::string& name) { return ::testing::TempDir() + "/" + name; }

// Writes the file's bytes to a temporary path and returns it.
inline std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

struct PlayerGraph : Graph {
  explicit PlayerGraph(const std::string& path, int hostBlock = 4096) : Graph(hostBlock) {
    player = Add<ug_midi_player>();
    sink = Add<MidiSink>();
    player->GetPlug(0)->TextValue() = path;
    player->GetPlug(1)->SetDefaultText("12");
    ug_base::ConnectPlugs(player->GetPlug(2), sink->GetPlug(0));
  }
  void SetParameter(const char* name, bool on) { player->GetPlugByName(name)->BoolValue() = on; }
  // Runs the engine until `samples` samples have been processed.
  void Run(uint64_t samples, int block = 4096) {
    while (processed < samples) {
      const int n = static_cast<int>(std::min<uint64_t>(uint64_t(block), samples - processed));
      master->ProcessSamples(n);
      processed += uint64_t(n);
    }
  }
  std::vector<MidiSink::Msg> NoteOns() const {
    std::vector<MidiSink::Msg> out;
    for (const auto& m : sink->got)
      if ((m.message & 0xF0) == 0x90 && (m.message >> 16 & 0x7F) != 0) out.push_back(m);
    return out;
  }

  ug_midi_player* player;
  MidiSink* sink;
  uint64_t processed = 0;
};

}  // namespace tw::test
