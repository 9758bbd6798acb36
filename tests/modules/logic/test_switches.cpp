// "Switch (1->Many)" and "Switch (Many->1)": which output or input a
// "Choice" picks, the block of silence an output gets when it is left, and
// sleeping one engine block after a static input's last change.
#include <gtest/gtest.h>

#include <vector>

#include "modules/logic/ug_switch.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

// Wires each switch between test sources and recording sinks, plays a number of samples, then
// compares the recorded levels, the announced states and the sleeping flag. Choice events carry
// absolute sample times, so the tests keep count of the samples played and stamp each event at the
// next one due. A running input has to keep the switch awake, while a static input or a lack of
// outputs has to let it sleep.
constexpr float kLevel = 0.25f;

// A running source -> ug_switch with n outputs -> one sink per output.
struct OneToMany {
  explicit OneToMany(int outputs) {
    src = g.Add<Signal>();
    // The level repeats every 7 samples and is never 0, so a shifted copy differs from the
    // expected signal and silence cannot pass for it.
    src->f = [](uint32_t t) { return kLevel + 1e-6f * float(t % 7); };
    choice = g.Add<ListSource>();
    sw = g.Add<ug_switch>();
    // The output plugs exist only after this call, so it must come before the wiring. Plug 0 is
    // the choice, plug 1 the input, and output i is plug 2 + i.
    AddSpares(sw, DR_OUT, outputs);
    ug_base::ConnectPlugs(choice->GetPlug(0), sw->GetPlug(0));
    ug_base::ConnectPlugs(src->GetPlug(0), sw->GetPlug(1));
    for (int i = 0; i < outputs; ++i) {
      sinks.push_back(g.Add<Sink>());
      ug_base::ConnectPlugs(sw->GetPlug(2 + i), sinks.back()->GetPlug(0));
    }
  }
  Graph g;
  Signal* src;
  ListSource* choice;
  ug_switch* sw;
  std::vector<Sink*> sinks;
};

TEST(Switch, ChoiceIsClampedToTheOutputsThatExist) {
  struct Case {
    int16_t choice;
    int selected;
  };
  // With three outputs the valid choices are 0 to 2, so 7 selects 2 and both negative values
  // select 0.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 2}, Case{-1, 0}, Case{-300, 0}}) {
    OneToMany s(3);
    // Setting the value before Start makes the choice count from sample 0, with no change event.
    s.choice->value = c.choice;
    s.g.Start();
    s.src->Run();
    Play(s.g, 1024);
    EXPECT_EQ(s.sw->SelectedIndex(), c.selected) << c.choice;
    const int block = s.g.master->BlockSize();
    for (int o = 0; o < 3; ++o) {
      const std::vector<float>& got = s.sinks[size_t(o)]->got;
      ASSERT_EQ(got.size(), 1024u);
      for (int i = 0; i < 1024; ++i) {
        // Every output starts with one block of silence; the chosen one
        // carries the input from the start.
        const float want = o == c.selected ? s.src->f(uint32_t(i)) : 0.0f;
        ASSERT_EQ(got[size_t(i)], want) << "choice " << c.choice << " output " << o << " sample " << i;
      }
    }
    (void)block;
  }
}

TEST(Switch, LeavingAnOutputSilencesItForOneBlockAndAnnouncesStatic) {
  OneToMany s(2);
  s.g.Start();
  s.src->Run();
  Play(s.g, 1000);
  const uint32_t at = 1000;
  s.choice->Set(1, at);
  Play(s.g, 1000);
  const std::vector<float>& old = s.sinks[0]->got;
  const std::vector<float>& fresh = s.sinks[1]->got;
  for (size_t i = 0; i < 2000; ++i) {
    // The changeover is exact to the sample: 999 is the last one on the old output and 1000 the
    // first on the new, with no gap or overlap.
    ASSERT_EQ(old[i], i < at ? s.src->f(uint32_t(i)) : 0.0f) << i;
    ASSERT_EQ(fresh[i], i < at ? 0.0f : s.src->f(uint32_t(i))) << i;
  }
  ASSERT_FALSE(s.sinks[0]->states.empty());
  EXPECT_EQ(s.sinks[0]->states.back().first, at);
  EXPECT_EQ(s.sinks[0]->states.back().second, ST_STATIC);
  ASSERT_FALSE(s.sinks[1]->states.empty());
  EXPECT_EQ(s.sinks[1]->states.back().first, at);
  EXPECT_EQ(s.sinks[1]->states.back().second, ST_RUN);
  EXPECT_FALSE(s.sw->sleeping) << "the input still runs";
}

TEST(Switch, AStaticInputIsCopiedForOneBlockThenTheSwitchSleeps) {
  OneToMany s(2);
  s.g.Start();
  s.src->Run();
  Play(s.g, 512);
  s.src->HoldAt(0.75f, 600);
  const int block = s.g.master->BlockSize();
  // This stops one sample short of a full block after the change at 600. With a block of 64 it
  // plays 88 + 63 samples, up to and including 662, and the switch must still be awake.
  Play(s.g, 600 - 512 + block - 1);
  EXPECT_FALSE(s.sw->sleeping) << "still within the block after the last change";
  Play(s.g, 2 * block);
  EXPECT_TRUE(s.sw->sleeping);
  const std::vector<float>& got = s.sinks[0]->got;
  EXPECT_EQ(got[599], s.src->f(599));
  EXPECT_EQ(got[600], 0.75f);
  EXPECT_EQ(got[size_t(600 + block - 1)], 0.75f);
  // A change of the input wakes it again.
  s.src->Run();
  Play(s.g, 256);
  EXPECT_FALSE(s.sw->sleeping);
}

// With no output to select, even a running input must not keep the switch awake.
TEST(Switch, WithoutOutputsItSleeps) {
  OneToMany s(0);
  s.g.Start();
  s.src->Run();
  Play(s.g, 1024);
  EXPECT_TRUE(s.sw->sleeping);
}

// Two sources (one running, one static) -> ug_switch2 -> sink.
struct ManyToOne {
  ManyToOne() {
    running = g.Add<Signal>();
    running->f = [](uint32_t t) { return 0.01f * float(t % 50); };
    still = g.Add<Signal>();
    still->f = [](uint32_t) { return -0.5f; };
    choice = g.Add<ListSource>();
    sw = g.Add<ug_switch2>();
    // The inputs follow the choice at plug 0 and the output at plug 1, so input i is plug 2 + i
    // and exists only after this call.
    AddSpares(sw, DR_IN, 2);
    sink = g.Add<Sink>();
    ug_base::ConnectPlugs(choice->GetPlug(0), sw->GetPlug(0));
    ug_base::ConnectPlugs(sw->GetPlug(1), sink->GetPlug(0));
    ug_base::ConnectPlugs(running->GetPlug(0), sw->GetPlug(2));
    ug_base::ConnectPlugs(still->GetPlug(0), sw->GetPlug(3));
  }
  Graph g;
  Signal *running, *still;
  ListSource* choice;
  ug_switch2* sw;
  Sink* sink;
};

TEST(SwitchManyToOne, ARunningInputKeepsItAwakeAStaticOneLetsItSleep) {
  ManyToOne s;
  s.g.Start();
  s.running->Run();
  Play(s.g, 4096);
  EXPECT_FALSE(s.sw->sleeping);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(s.sink->got[i], s.running->f(uint32_t(i))) << i;

  // 4096 samples have been played, so the change lands on the first sample of the next Play, which
  // must already carry the static input's -0.5.
  s.choice->Set(1, 4096);
  Play(s.g, 512);
  EXPECT_TRUE(s.sw->sleeping);
  EXPECT_EQ(s.sink->got[4096], -0.5f);
  ASSERT_FALSE(s.sink->states.empty());
  EXPECT_EQ(s.sink->states.back(), std::make_pair(uint32_t(4096), ST_STATIC));

  // Beyond the last input: the last input; back to the running one wakes it.
  s.choice->Set(9, 4608);
  Play(s.g, 512);
  EXPECT_EQ(s.sw->SelectedIndex(), 1);
  // 4608 + 512 gives 5120, the next sample due. The choice -2 is clamped to 0, the running input.
  s.choice->Set(-2, 5120);
  Play(s.g, 512);
  EXPECT_EQ(s.sw->SelectedIndex(), 0);
  EXPECT_FALSE(s.sw->sleeping);
  // 5632 samples have been played by now, so the last one is 5631, where the source gives 0.01 x
  // 31 = 0.31.
  EXPECT_EQ(s.sink->got.back(), s.running->f(5631));
}

}  // namespace
