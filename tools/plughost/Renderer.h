// plughost's offline render: drives a loaded plug-in block by block, hands
// every MIDI file event to it at its exact sample offset (whatever the host
// block size), keeps the time info in step with the file's tempo map and
// writes the output as a 32-bit float WAVE file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/VstHost.h"

namespace tw::plughost {

struct RenderOptions {
  std::string midiPath;  // optional
  std::string outPath;
  std::string inPath;  // optional WAVE input for effects
  std::string chunkIn;
  std::string chunkOut;
  uint32_t sampleRate = 44100;
  int32_t blockSize = 512;
  double seconds = -1.0;  // < 0: the MIDI file's length plus a tail
  std::vector<std::pair<int32_t, float>> params;
  int32_t program = -1;
  bool progress = true;
};

// Everything that goes wrong is thrown as std::runtime_error with a one-line
// message. The host must hold a loaded plug-in.
void renderPlugin(platform::vst2::VstHost& host, const RenderOptions& options, std::ostream& log);

// A whole file; written through a temporary name renamed into place.
// Both throw std::runtime_error with a message for the user.
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& data);

// Identity, pins, parameters, programs, flags and canDo answers.
void printPluginInfo(platform::vst2::VstHost& host, std::ostream& out);

}  // namespace tw::plughost
