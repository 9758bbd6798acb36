// libFuzzer target, differential: where a host cuts its cycles must not
// change a bit of the sound. The input chooses a project (the instrument
// demo in one of its programs, the 8-voice subtractive patch, a voice where
// the host's MIDI meets a module's own (a hosted plug-in's echo, "MIDI In",
// a step sequencer), the 16-voice "Soundfont Player" on TimGM6mb, or a
// slider that a "MIDI Automator" moves, with or without a controller
// stored), a sample rate, one host block size, a song of notes, pitch
// bends, channel pressure, controllers, bank selects and program changes,
// moments where the host sets a program or moves a parameter (or, for the
// slider, where the user gives it a controller), and cuts. The song is rendered once with
// one call per cycle (cut only where the host acts) and once with the
// further cuts; any differing sample aborts with where it differs.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>

#include "fuzz/plugins/CutChoices.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/blocks/AutomatedSliderProject.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/blocks/MeetingProject.h"
#include "tests/tw_vst/blocks/SoundFontPlayerProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"

namespace {

const std::vector<uint8_t>& Instrument() {
  static const std::vector<uint8_t> bytes = tw::test::SubtractiveInstrumentProject();
  return bytes;
}

const std::vector<uint8_t>& Subtractive() {
  static const std::vector<uint8_t> bytes = tw::test::SubtractiveProject("8");
  return bytes;
}

// The voice where the host's MIDI meets a module's own, with the parts the
// bits choose (bit 0: the hosted echo, when its library is built; bit 1:
// "MIDI In"; bit 2: the step sequencer; bit 3: the voice on channel 1 only).
const std::vector<uint8_t>& Meeting(int parts) {
  static std::vector<uint8_t> made[16];
  std::vector<uint8_t>& bytes = made[parts & 15];
  if (bytes.empty()) {
    tw::test::MeetingSpec spec;
    spec.echo = (parts & 1) && std::filesystem::exists(tw::test::EchoPluginLibrary());
    spec.midiInModule = (parts & 2) != 0;
    spec.sequencer = (parts & 4) != 0;
    spec.cvChannel = (parts & 8) ? "0" : "-1";
    bytes = tw::test::MeetingProject(spec);
  }
  return bytes;
}

// The 16-voice SoundFont player on every channel.
const std::vector<uint8_t>& SoundFontPlayer() {
  static const std::vector<uint8_t> bytes = tw::test::SoundFontPlayerProject();
  return bytes;
}

// The automated slider, with controller 7 stored or none.
const std::vector<uint8_t>& Automated(bool stored) {
  static const std::vector<uint8_t> bytes[2] = {tw::test::AutomatedSliderProject(-1),
                                                tw::test::AutomatedSliderProject(7)};
  return bytes[stored ? 1 : 0];
}

enum Shape { kInstrument, kSubtractive, kMeeting, kSoundFont, kAutomated };

// A sample, mostly within the first engine blocks or near an earlier one.
int64_t Sample(FuzzedDataProvider& in, int frames, int64_t near) { return tw::fuzz::Sample(in, frames, near, 700); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::test;
  FuzzedDataProvider in(data, size);
  Shape shape = static_cast<Shape>(in.ConsumeIntegralInRange(0, 4));
  if (shape == kSoundFont && !std::filesystem::exists(tw::test::kTimGm)) shape = kSubtractive;
  const int parts = shape == kMeeting ? in.ConsumeIntegralInRange(1, 15) : shape == kAutomated ? in.ConsumeBool() : 0;
  const std::vector<uint8_t>& project = shape == kInstrument    ? Instrument()
                                        : shape == kSubtractive ? Subtractive()
                                        : shape == kMeeting     ? Meeting(parts)
                                        : shape == kAutomated   ? Automated(parts != 0)
                                                                : SoundFontPlayer();
  const bool instrument = shape == kInstrument;
  const int program = instrument ? in.ConsumeIntegralInRange(0, 3) : -1;
  const float rate = in.ConsumeBool() ? 44100.0f : 48000.0f;
  const int blockSizes[] = {1024, 512, 441, 256, 100, 64};
  const int blockSize = in.PickValueInArray(blockSizes);
  const int frames = in.ConsumeIntegralInRange(600, 12000);
  const bool oncePerCycle = in.ConsumeBool();

  std::vector<TimedMidi> midi;
  std::vector<HostAction> actions;
  const int events = in.ConsumeIntegralInRange(1, 48);
  int64_t last = 0;
  for (int i = 0; i < events && in.remaining_bytes() > 0; ++i) {
    const int64_t at = Sample(in, frames, last);
    last = at;
    // The player takes every channel (9: drums); the others two.
    const uint8_t channel = in.ConsumeIntegralInRange<uint8_t>(0, shape == kSoundFont ? 15 : 1);
    const uint8_t note =
        shape == kSoundFont ? in.ConsumeIntegralInRange<uint8_t>(36, 84) : in.ConsumeIntegralInRange<uint8_t>(48, 60);
    const uint8_t value = in.ConsumeIntegralInRange<uint8_t>(0, 127);
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
      case 1:
      case 2: midi.push_back({at, {uint8_t(0x90 | channel), note, uint8_t(value | 1)}}); break;
      case 3:
      case 4: midi.push_back({at, {uint8_t(0x80 | channel), note, 0}}); break;
      case 5: midi.push_back({at, {uint8_t(0xE0 | channel), in.ConsumeIntegralInRange<uint8_t>(0, 127), value}}); break;
      case 6: midi.push_back({at, {uint8_t(0xD0 | channel), value, 0}}); break;
      case 7: {
        const uint8_t controllers[] = {1, 6, 7, 38, 64, 100, 101, 120, 123};
        midi.push_back({at, {uint8_t(0xB0 | channel), in.PickValueInArray(controllers), value}});
        break;
      }
      case 8:
        if (shape == kSoundFont) {
          // A program, after a bank select (MSB, or LSB, or both) or alone.
          const int bank = in.ConsumeIntegralInRange(0, 3);
          if (bank & 1) midi.push_back({at, {uint8_t(0xB0 | channel), 0, uint8_t(in.ConsumeIntegralInRange(0, 2))}});
          if (bank & 2) midi.push_back({at, {uint8_t(0xB0 | channel), 32, uint8_t(in.ConsumeIntegralInRange(0, 1))}});
          midi.push_back({at + in.ConsumeIntegralInRange(0, 2), {uint8_t(0xC0 | channel), uint8_t(value), 0}});
        } else {
          midi.push_back({at, {uint8_t(0xC0 | channel), uint8_t(value & 3), 0}});
        }
        break;
      default: {
        if (shape == kAutomated && in.ConsumeBool()) {
          // The slider follows another controller from here on (or none).
          const int controllers[] = {-1, 1, 7, 64};
          actions.push_back({at, false, in.PickValueInArray(controllers), 0.0f, true});
          break;
        }
        const bool program = in.ConsumeBool();
        actions.push_back({at, program, in.ConsumeIntegralInRange(0, program ? 3 : 7), float(value) / 127.0f});
      } break;
    }
  }
  std::stable_sort(midi.begin(), midi.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
  std::stable_sort(actions.begin(), actions.end(),
                   [](const HostAction& a, const HostAction& b) { return a.sample < b.sample; });

  // The reference cuts only where the host acts; the other render cuts
  // there too and wherever the input says.
  HostCut reference{"reference", blockSize, {}, oncePerCycle, 0, false, {}};
  for (const HostAction& a : actions)
    if (a.sample > 0) reference.cutsAt.push_back(a.sample);
  HostCut cut = reference;
  cut.name = "cut";
  tw::fuzz::AddCuts(in, frames, last, 700, reference, cut);

  const auto act = Acting(actions);
  const Rendered a = RenderCut(project, midi, frames, reference, rate, program, act);
  const Rendered b = RenderCut(project, midi, frames, cut, rate, program, act);
  const Difference d = tw::fuzz::FirstDifference(a, b);
  if (d.first >= 0) {
    const char* names[] = {"instrument", "subtractive", "meeting", "SoundFont player", "automated slider"};
    std::fprintf(stderr,
                 "%s (parts %d), program %d, %.0f Hz, block %d, MIDI %s: differs from sample %lld by up to %g\n",
                 names[shape], parts, program, double(rate), blockSize, oncePerCycle ? "once per cycle" : "per call",
                 static_cast<long long>(d.first), double(d.maxAbs));
    tw::fuzz::PrintMidi(midi);
    for (const HostAction& h : actions)
      std::fprintf(stderr, "  %lld: host %s %d %g\n", static_cast<long long>(h.sample),
                   h.program ? "program" : h.controller ? "controller for the slider" : "parameter", h.index,
                   double(h.value));
    tw::fuzz::PrintCuts(reference, cut);
    __builtin_trap();
  }
  platform::MessageSink::Drain();
  return 0;
}
