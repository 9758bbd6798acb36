// Summing modules and the feedback delay pair.
#include <gtest/gtest.h>

#include "VoiceFixture.h"
#include "engine/modules/ug_adder.h"
#include "engine/modules/ug_feedback_delay.h"

using namespace tw::test;

namespace {
// Writes a running ramp: sample at clock c is (c % 1000) / 1000.
class RampSource : public TestSource {
public:
  // Sets the process function in the constructor, so objects made by Create have it too.
  RampSource() { SET_PROCESS_FUNC(&RampSource::Ramp); }
  ug_base* Create() override { return new RampSource; }
  int Open() override {
    int r = ug_base::Open();
    // Announces a running signal from the start, so modules downstream treat the output as
    // changing with each sample.
    GetPlug(0)->TransmitState(m_clock, ST_RUN);
    return r;
  }
  void Ramp(int pos, int n) {
    // The comparison adds exactly 1 at the clock clickAt and 0 elsewhere. It stands outside the
    // scaling, so scale 0 leaves a lone click on silence.
    for (int i = 0; i < n; ++i) out[pos + i] = float((m_clock + i) % 1000) / 1000.0f * scale + (clickAt == m_clock + i);
  }
  float scale = 1.0f;
  // The largest clock value, which these short runs never reach, so there is no click unless a
  // test sets one.
  uint32_t clickAt = 0xFFFFFFFF;
};

// Passes its input on and logs the clock of every sample above 0.5.
class PeakLog : public ug_base {
public:
  PeakLog() { SET_PROCESS_FUNC(&PeakLog::Run); }
  ug_base* Create() override { return new PeakLog; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    int r = ug_base::Open();
    GetPlug(1)->TransmitState(m_clock, ST_RUN);
    return r;
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      out[pos + i] = in[pos + i];
      // Adds the index within the piece to the piece's clock, so a peak is logged at its own
      // sample however the blocks are cut.
      if (in[pos + i] > 0.5f) peaks.push_back(m_clock + i);
    }
  }
  float* in = nullptr;
  float* out = nullptr;
  std::vector<uint32_t> peaks;
};
}  // namespace

// Three sources share one adder input plug: two ramps that change with each sample and one fixed
// value. The adder must add the fixed part to every sample of the running sum.
TEST(Adder, SumsRunningInputsPlusTheStaticConstant) {
  Graph g(128);
  auto* a = g.Add<RampSource>();
  auto* b = g.Add<RampSource>();
  auto* c = g.Add<TestSource>();
  b->scale = 2.0f;
  c->value = 0.05f;
  auto* adder = g.top->CreateAdder(DT_AUDIO);
  for (ug_base* s : {static_cast<ug_base*>(a), static_cast<ug_base*>(b), static_cast<ug_base*>(c)})
    ug_base::ConnectPlugs(s->GetPlug(0), adder->GetPlug(1));
  auto* rec = g.Add<Recorder>();
  ug_base::ConnectPlugs(adder->GetPlug(0), rec->GetPlug(0));
  // Marks this source as not running before the graph starts, so its 0.05 counts as a constant.
  c->GetPlug(0)->m_state = ST_STOP;
  g.Start();
  g.master->ProcessSamples(128);
  g.master->ProcessSamples(128);
  float* out = adder->GetPlug(0)->GetSamplePtr();
  for (int i = 0; i < 128; ++i) {
    // The buffer holds one engine block, so after two blocks it shows clocks 128 to 255. At i = 0
    // the sum is 0.128 + 0.256 + 0.05 = 0.434.
    const float r = float((128 + i) % 1000) / 1000.0f;
    ASSERT_NEAR(out[i], r + 2 * r + 0.05f, 1e-6) << i;
  }
}

TEST(Adder, AllStaticInputsWriteTheSumForOneBlockThenSleepUntilAChange) {
  Graph g(128);
  auto* a = g.Add<TestSource>();
  auto* b = g.Add<TestSource>();
  a->value = 0.1f;
  b->value = 0.2f;
  auto* adder = static_cast<ug_adder*>(g.top->CreateAdder(DT_AUDIO));
  ug_base::ConnectPlugs(a->GetPlug(0), adder->GetPlug(1));
  ug_base::ConnectPlugs(b->GetPlug(0), adder->GetPlug(1));
  g.Start();
  g.master->ProcessSamples(64);  // sources write their values, the adder takes them
  g.master->ProcessSamples(512);
  EXPECT_TRUE(adder->sleeping);
  // The buffer keeps its contents while the adder sleeps, so the whole block still reads 0.1 +
  // 0.2.
  float* out = adder->GetPlug(0)->GetSamplePtr();
  for (int i = 0; i < 128; ++i) ASSERT_NEAR(out[i], 0.3f, 1e-6);
  b->value = 0.5f;
  g.master->ProcessSamples(1);  // the source writes its new value
  // The sleeping adder learns of the change through this state message. It is sent after the
  // source has written 0.5, so that the adder finds the new value when it wakes.
  b->GetPlug(0)->TransmitState(g.master->m_clock, ST_STATIC);
  g.master->ProcessSamples(256);
  EXPECT_NEAR(out[100], 0.6f, 1e-6);
}

TEST(Adder, RemovingAConnectionRemovesOneInputOfThatSource) {
  Graph g(128);
  auto* a = g.Add<TestSource>();
  auto* other = g.Add<TestSource>();
  auto* adder = static_cast<ug_adder*>(g.top->CreateAdder(DT_AUDIO));
  connector* first = ug_base::ConnectPlugs(a->GetPlug(0), adder->GetPlug(1));
  ug_base::ConnectPlugs(other->GetPlug(0), adder->GetPlug(1));
  ug_base::ConnectPlugs(a->GetPlug(0), adder->GetPlug(1));
  ASSERT_EQ(adder->m_inputs.Count(), 3);
  // Deleting the connector also takes its input out of the adder. Both connections from a have the
  // same sample block, so it makes no difference to the sum which of the two copies goes.
  delete first;
  ASSERT_EQ(adder->m_inputs.Count(), 2);
  // The last input of that source went; the other copy stays.
  EXPECT_EQ(adder->m_inputs.Block(0), a->GetPlug(0)->GetSampleBlock());
  EXPECT_EQ(adder->m_inputs.Block(1), other->GetPlug(0)->GetSampleBlock());
}

// A host block of 512 gives engine blocks of 128. The click at 138 lies 10 samples into the second
// block and returns at 266, the same place one block later. Without the delay pair this wiring
// would be a closed loop.
TEST(FeedbackDelay, DelaysByOneEngineBlockAndReportsIt) {
  Graph g(512, 44100.0f);
  auto* src = g.Add<RampSource>();
  src->scale = 0.0f;
  src->clickAt = 128 + 10;
  auto* in = g.Add<ug_feedback_delay>();
  auto* out = g.Add<ug_feedback_delay_out>();
  PairFeedbackDelay(in, out);
  auto* log = g.Add<PeakLog>();
  // click + loop -> log -> delay in; delay out -> loop: an echo every block.
  ug_base::ConnectPlugs(src->GetPlug(0), log->GetPlug(0));
  ug_base::ConnectPlugs(out->GetPlug(1), log->GetPlug(0));
  ug_base::ConnectPlugs(log->GetPlug(1), in->GetPlug(0));
  g.Start();
  g.master->ProcessSamples(512);
  ASSERT_GE(log->peaks.size(), 2u);
  EXPECT_EQ(log->peaks[0], 128u + 10);
  EXPECT_EQ(log->peaks[1], 256u + 10);
  // The reported figure is 100 * 128 / 44100, the length of one engine block in hundredths of a
  // second.
  EXPECT_NEAR(out->m_delay_time[0], 0.29025f, 1e-5);
}

// The two halves are joined by PairFeedbackDelay and not by a connection, so sorting sees the open
// chain out, a, in. Higher orders run first: out plays what was stored earlier, a processes it,
// and in stores the result for the next block.
TEST(FeedbackDelay, ClosesALoopThatWouldOtherwiseBeAFeedbackPath) {
  Graph g;
  auto* a = g.Add<Recorder>();
  auto* in = g.Add<ug_feedback_delay>();
  auto* out = g.Add<ug_feedback_delay_out>();
  PairFeedbackDelay(in, out);
  ug_base::ConnectPlugs(a->GetPlug(1), in->GetPlug(0));
  ug_base::ConnectPlugs(out->GetPlug(1), a->GetPlug(0));
  EXPECT_NO_THROW(g.top->SortModules());
  EXPECT_GT(out->m_sort_order, a->m_sort_order);
  EXPECT_GT(a->m_sort_order, in->m_sort_order);
}

// Between in and out there is only the partner link, so the cloning of voices has to follow it to
// reach out and post from the note source. Each clone must point to its partner in the same voice;
// a link to the original would mix the feedback of different voices.
TEST(FeedbackDelay, ClonePairsStayTogetherInEachVoice) {
  Graph g;
  g.top->m_polyphony = 3;
  auto* ns = g.Add<TestNoteSource>();
  auto* osc = g.Add<Recorder>();
  auto* in = g.Add<ug_feedback_delay>();
  auto* out = g.Add<ug_feedback_delay_out>();
  PairFeedbackDelay(in, out);
  auto* post = g.Add<Recorder>();
  auto* mix = g.Add<Mixer>();
  ug_base::ConnectPlugs(ns->GetPlug(2), osc->GetPlug(0));
  ug_base::ConnectPlugs(osc->GetPlug(1), in->GetPlug(0));
  ug_base::ConnectPlugs(out->GetPlug(1), post->GetPlug(0));
  ug_base::ConnectPlugs(post->GetPlug(1), mix->GetPlug(0));
  g.Start();
  ASSERT_EQ(g.top->VoiceCount(), 3);
  // Starts at 1 because voice 0 holds the original modules, already paired above; voices 1 and 2
  // hold the clones.
  for (int v = 1; v < 3; ++v) {
    ug_feedback_delay* vin = nullptr;
    ug_feedback_delay_out* vout = nullptr;
    for (ug_base* m : g.top->VoiceAt(v)->m_modules) {
      if (auto* x = dynamic_cast<ug_feedback_delay*>(m)) vin = x;
      if (auto* x = dynamic_cast<ug_feedback_delay_out*>(m)) vout = x;
    }
    ASSERT_NE(vin, nullptr) << v;
    ASSERT_NE(vout, nullptr) << v;
    EXPECT_EQ(vin->m_partner, vout);
    EXPECT_EQ(vout->m_partner, vin);
  }
}
