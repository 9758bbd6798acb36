// Every write to a value (host values on either thread, program changes,
// chunks, copied programs, MIDI controllers and program changes) takes
// effect in the order it came, in the program current at its place: the
// plug-in against a plain model (TimelineModel.h), step by step, in random
// runs and in the shapes that went wrong before.
//
// TW_TIMELINE_SEED runs one more seed (TW_TIMELINE_STEPS steps, 2000 by
// default) for longer runs by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tw_vst/blocks/TimelineModel.h"

namespace tw::test::timeline {
namespace {

Step Make(Kind kind, int index = 0, float value = 0.0f) {
  Step s;
  s.kind = kind;
  s.index = index;
  s.value = value;
  return s;
}
Step Param(int which, float x) { return Make(Kind::Parameter, which, x); }
Step ParamOffThread(int which, float x) { return Make(Kind::ParameterOffThread, which, x); }
Step Program(int p) { return Make(Kind::Program, p); }
Step Copy(int p) { return Make(Kind::Copy, p); }
Step TakeChunk(bool preset) {
  Step s = Make(Kind::TakeChunk);
  s.preset = preset;
  return s;
}
Step LoadChunk(int i) { return Make(Kind::LoadChunk, i); }
Step Restart() { return Make(Kind::Restart); }
Step Idle() { return Make(Kind::Idle); }
Step Call(int frames, std::vector<TimedMessage> midi = {}) {
  Step s = Make(Kind::Process);
  s.frames = frames;
  s.midi = std::move(midi);
  return s;
}
Step Settle() {
  Step s = Call(6144);
  s.settle = true;
  return s;
}

TimedMessage ProgramChange(int delta, int p) { return {delta, {0xC0, uint8_t(p), 0}}; }
TimedMessage Controller(int delta, int cc, int v) { return {delta, {0xB0, uint8_t(cc), uint8_t(v)}}; }

struct Row {
  const char* name;
  std::vector<Step> steps;
};

// The shapes that went wrong before, each step compared with the model
// (what the host reads after every step, what plays after each settle,
// and at the end every program of the bank loaded into a fresh plug-in).
TEST(WriteTimeline, TheShapesThatWentWrongBeforeFollowTheModel) {
  const std::vector<Row> rows = {
      {"a MIDI program change, a controller three calls later, then an idle call",
       {Call(1024, {ProgramChange(0, 1)}), Call(1024), Call(1024), Call(1024, {Controller(0, kAlphaCc, 50)}), Idle(),
        Settle()}},
      {"... then a chunk",
       {Call(1024, {ProgramChange(0, 1)}), Call(1024), Call(1024), Call(1024, {Controller(0, kAlphaCc, 50)}),
        TakeChunk(false), Settle()}},
      {"... then a stop and start",
       {Call(1024, {ProgramChange(0, 1)}), Call(1024), Call(1024), Call(1024, {Controller(0, kAlphaCc, 50)}), Restart(),
        Settle()}},
      {"effSetProgram(1), then a controller in the next call's first engine block",
       {Program(1), Call(1024, {Controller(60, kLevelCc, 100)}), Settle(), Program(0), Settle()}},
      {"one list: a program change at 0, a controller at 10",
       {Call(1024, {ProgramChange(0, 1), Controller(10, kLevelCc, 100)}), Settle(), Program(0), Settle()}},
      {"Alpha 0.3 on the plug-in's thread, then 0.8 from a second thread",
       {Param(1, 0.3f), ParamOffThread(1, 0.8f), Call(1024), Settle(), Restart(), Settle()}},
      {"effSetProgram(1), then Alpha 0.8 from a second thread",
       {Program(1), ParamOffThread(1, 0.8f), Call(1024), Settle(), Program(0), Settle()}},
      {"a bank chunk, then Alpha 0.8 from a second thread",
       {TakeChunk(false), Param(1, 0.6f), LoadChunk(0), ParamOffThread(1, 0.8f), Call(1024), Settle()}},
      {"Level 0.8 from a second thread, then a bank chunk at 4.72 V",
       {Param(0, 0.472f), TakeChunk(false), Param(0, 0.1f), ParamOffThread(0, 0.8f), LoadChunk(0), Call(512),
        Settle()}},
      {"Level 0.8 from a second thread, then a program chunk at 4.72 V",
       {Param(0, 0.472f), TakeChunk(true), Param(0, 0.1f), ParamOffThread(0, 0.8f), LoadChunk(0), Call(512), Settle()}},
      {"0.8 from a second thread, then effSetProgram(2) before the next call, later 0",
       {ParamOffThread(0, 0.8f), ParamOffThread(1, 0.8f), Program(2), Call(1024), Settle(), Program(0), Settle()}},
      {"the same with a controller value given before",
       {Call(256, {Controller(0, kAlphaCc, 20)}), ParamOffThread(1, 0.8f), Program(2), Call(1024), Program(0), Settle(),
        TakeChunk(false)}},
      {"effSetProgram(1), then 0.8 from a second thread",
       {Program(1), ParamOffThread(0, 0.8f), Call(1024), Settle(), Program(0), Settle()}},
      {"0.8 from a second thread, effSetProgram(1), a stop and start",
       {ParamOffThread(0, 0.8f), Program(1), Restart(), Settle(), Program(0), Settle()}},
      {"two values from a second thread for two programs before one call",
       {ParamOffThread(0, 0.8f), Program(3), ParamOffThread(0, 0.3f), Call(1024), Settle(), Program(0), Settle()}},
      {"effCopyProgram(3) after the panel control and Alpha moved",
       {Param(0, 0.9f), Call(1024, {Controller(0, kAlphaCc, 90)}), Copy(3), Program(3), Settle()}},
      {"a MIDI program change, then the host selects the program left",
       {Call(1024, {ProgramChange(100, 2)}), Program(0), Call(1024, {Controller(0, kLevelCc, 64)}), Settle(),
        Program(2), Settle()}},
  };
  for (const Row& row : rows) {
    ModelRun run;
    Mismatch miss;
    for (const Step& s : row.steps)
      if ((miss = run.Do(s))) break;
    if (!miss) miss = run.Finish();
    EXPECT_FALSE(miss) << row.name << ": " << miss.what;
  }
}

TEST(WriteTimeline, RandomRunsFollowTheModel) {
  std::vector<uint32_t> seeds = {1, 2, 3, 4, 5, 6, 7, 8};
  int steps = 250;
  if (const char* seed = std::getenv("TW_TIMELINE_SEED")) {
    seeds = {static_cast<uint32_t>(std::strtoul(seed, nullptr, 10))};
    if (const char* n = std::getenv("TW_TIMELINE_STEPS"))
      steps = std::atoi(n);
    else
      steps = 2000;
  }
  for (uint32_t seed : seeds) {
    ModelRun run;
    SeededChooser choices(seed);
    const Mismatch miss = run.Random(choices, steps);
    EXPECT_FALSE(miss) << "seed " << seed << ": " << miss.what;
  }
}

}  // namespace
}  // namespace tw::test::timeline
