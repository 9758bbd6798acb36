// libFuzzer target, against a plain model: the input chooses a run of host
// actions (values on the plug-in's thread and another, program changes,
// copied programs, chunks taken and loaded, stops and starts at new rates
// and block sizes, idle calls) and process calls of MIDI (controllers,
// program changes, notes and bends); after every step what the host reads,
// after each settling call what plays, and at the end every program of the
// bank loaded into a fresh plug-in must equal the model's table
// (tests/tw_vst/blocks/TimelineModel.h). A difference aborts with the steps
// that led to it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win/MessageSink.h"
#include "tests/tw_vst/blocks/TimelineModel.h"

namespace {

class FuzzedChooser : public tw::test::timeline::Chooser {
public:
  explicit FuzzedChooser(FuzzedDataProvider& in) : m_in(in) {}
  int Int(int lo, int hi) override { return m_in.ConsumeIntegralInRange(lo, hi); }
  bool More() override { return m_in.remaining_bytes() > 0; }

private:
  FuzzedDataProvider& m_in;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::MessageSink::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  FuzzedDataProvider in(data, size);
  FuzzedChooser choices(in);
  tw::test::timeline::ModelRun run;
  const tw::test::timeline::Mismatch miss = run.Random(choices, 400);
  platform::MessageSink::Drain();
  if (miss) {
    std::fprintf(stderr, "the plug-in and the model part: %s\n", miss.what.c_str());
    std::abort();
  }
  return 0;
}
