// libFuzzer target, differential: however many events a host gives qn-0 at
// once, they sound as the same events given where they all fit. The input
// chooses runs of messages (any channel message, GS and GM resets), each
// repeated up to 2048 times (programs and resets up to 4) over a stretch
// of a 512-frame call, and where the host cuts them into lists; each list
// is in time order and after the ones before it, as hosts give them. The events are played on TimGM6mb by
// a plug-in told a block of 512 (room for 8192: it renders ahead) and by
// one told 65536 with room for them all, with a quarter second of tail; any
// sample that differs by more than the engine's block size can make
// aborts with where it differs. Without TimGM6mb the target plays nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr VstInt32 kCall = 512;
constexpr size_t kMostEvents = 3 * hostEventQueue::kRoom;  // three times the room

struct Event {
  VstInt32 delta;
  uint8_t bytes[3];
  int dump;  // -1: a MIDI message; else which of kDumps
};

const std::vector<uint8_t> kDumps[] = {
    {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},  // GS reset
    {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},                                // GM on
    {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x30, 0xF7},                    // master volume
};

// The lists (before the call of the crowd) through a plug-in told `told`
// with room for `room` events: an organ key held before, then the call and
// a quarter second of calls.
std::vector<float> Play(VstInt32 told, size_t room, const std::vector<std::vector<Event>>& lists) {
  qn_16 plugin(&tw::fuzz::QuietHost);
  plugin.setSampleRate(44100.0f);
  plugin.eventRoomSet(room);
  plugin.setBlockSize(told);
  plugin.resume();
  plugin.suspend();
  plugin.coreGet()->setParameterChunk(16, const_cast<char*>(kSoundFont));
  plugin.resume();
  std::vector<float> heard, out(kCall);
  float* outs[1] = {out.data()};
  platform::vst2::VstEventBlock block(kMostEvents + 4, 12 * kMostEvents);
  block.addMidi(0, 0xC0, 19, 0);
  block.addMidi(1, 0x90, 60, 100);
  plugin.processEvents(block.events());
  plugin.processReplacing(nullptr, outs, kCall);
  for (const auto& list : lists) {
    block.clear();
    for (const Event& e : list) {
      if (e.dump < 0)
        block.addMidi(e.delta, e.bytes[0], e.bytes[1], e.bytes[2]);
      else
        block.addSysex(e.delta, kDumps[e.dump].data(), kDumps[e.dump].size());
    }
    plugin.processEvents(block.events());
  }
  for (int k = 0; k < 1 + 11025 / kCall; ++k) {
    plugin.processReplacing(nullptr, outs, kCall);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  return heard;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tw::fuzz::PrivateQnConfig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool haveSoundFont = std::filesystem::exists(kSoundFont);
  if (!haveSoundFont || size > 4096) return 0;
  FuzzedDataProvider in(data, size);
  std::vector<Event> events;
  while (in.remaining_bytes() >= 6 && events.size() < kMostEvents) {
    Event e{};
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    e.bytes[0] = uint8_t(0x80 | (kind & 0x7F));
    e.bytes[1] = in.ConsumeIntegral<uint8_t>() & 0x7F;
    e.bytes[2] = in.ConsumeIntegral<uint8_t>() & 0x7F;
    e.dump = (kind & 0x70) == 0x70 ? int(kind % 3) : -1;  // Fn: one of the dumps
    size_t times = 1 + size_t(in.ConsumeIntegralInRange<uint16_t>(0, 2047));
    // Each program change and reset reads the sound's regions again: a few
    // of them a run keep an input's work to a second or so.
    if (e.dump >= 0 || (e.bytes[0] & 0xF0) == 0xC0) times = std::min<size_t>(times, 4);
    const VstInt32 from = in.ConsumeIntegralInRange<VstInt32>(0, kCall - 1);
    const VstInt32 to = std::max(from, in.ConsumeIntegralInRange<VstInt32>(0, kCall - 1));
    for (size_t i = 0; i < times && events.size() < kMostEvents; ++i) {
      e.delta = from + VstInt32(i * size_t(to - from + 1) / times);
      events.push_back(e);
    }
  }
  if (events.size() <= hostEventQueue::kRoom) return 0;  // the queue's room
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.delta < b.delta; });
  // Cut into up to four lists, one after another.
  std::vector<std::vector<Event>> lists;
  size_t at = 0;
  const int cuts = data[0] % 4;
  for (int k = 0; k < cuts; ++k) {
    const size_t to = at + size_t(data[size - 1 - size_t(k) % size]) * (events.size() - at) / 256;
    lists.emplace_back(events.begin() + long(at), events.begin() + long(to));
    at = to;
  }
  lists.emplace_back(events.begin() + long(at), events.end());

  const std::vector<float> roomy = Play(65536, kMostEvents, lists), full = Play(512, hostEventQueue::kRoom, lists);
  for (size_t i = 0; i < roomy.size(); ++i)
    if (std::fabs(roomy[i] - full[i]) > 1e-5f) {
      std::fprintf(stderr, "%zu events in %zu lists: sample %zu differs (%g told 65536, %g told 512)\n",
                   events.size(), lists.size(), i, double(roomy[i]), double(full[i]));
      std::abort();
    }
  platform::MessageSink::Drain();
  return 0;
}
