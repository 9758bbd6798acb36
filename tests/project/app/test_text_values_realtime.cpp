// Text values sent from the GUI side while the engine runs reach a module's
// text input (the patch memory's message, its value event on the feeding
// module, the plug state to the input) without a heap call, a free or a
// blocking lock on the audio thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/TwAudioMaster.h"
#include "engine/ug_container.h"
#include "project/app/PatchMessages.h"
#include "project/app/PersistenceRegistry.h"
#include "project/app/dsp_patch_manager.h"
#include "tests/engine/GraphFixture.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/project/app/AppFixture.h"

namespace {

class TextTarget : public ug_base {
public:
  ug_base* Create() override { return new TextTarget; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&text, DR_IN, DT_TEXT, "T", "", "", IO_PATCH_TO_DSP));
  }
  void OnPlugStateChange(uint32_t, connector*, state_type) override { ++changes; }
  std::string text;
  int changes = 0;
};

void SendText(TwAudioMaster& master, int32_t handle, const std::u16string& text) {
  my_msg_que_output_stream out(master.GetUiQueue(), handle, tw::kMsgPatchValue);
  const uint8_t flag = 0;
  out.Write(&flag, 1);
  out.WriteInt32(static_cast<int32_t>(text.size()));
  for (char16_t c : text) {
    const uint8_t b[2] = {uint8_t(c), uint8_t(c >> 8)};
    out.Write(b, 2);
  }
  out.Send();
}

TEST(TextValuesWhileRunning, ReachTheModuleWithoutHeapCallsOrLocksOnTheAudioThread) {
  constexpr int32_t kManager = 5, kModule = 77, kParam = 100;
  tw::RegisterDspPatchParameters();
  tw::test::BasicGraph<tw::test::RecordingApp> g(64);
  auto* feeder = g.Add<tw::test::TextSource>();  // stands in for the hidden setter
  auto* target = g.Add<TextTarget>();
  ug_base::ConnectPlugs(feeder->GetPlug(0), target->GetPlug(0));
  g.master->RegisterMessageTarget(target, kModule);
  auto pm = std::make_unique<dsp_patch_manager>(kManager, g.top.get(), g.master.get());
  g.top->SetPatchManager(std::move(pm));
  {
    my_msg_que_output_stream out(g.master->GetUiQueue(), kManager, tw::kMsgInit);
    out.WriteInt32(tw::kPersistDspText);
    out.WriteInt32(kParam);
    out.WriteInt32(kModule);
    out.WriteInt32(0);   // plug index
    out.WriteInt32(-1);  // no controller
    out.WriteString("first.wav");
    out.WriteString("wav");
    out.Send();
  }
  g.Start();
  for (int i = 0; i < 4; ++i) g.master->ProcessSamples(64);
  EXPECT_EQ(target->text, "first.wav");

  // Texts of every length up to the room made at build, with characters
  // outside Latin-1 (a surrogate pair among them) converted on the way.
  const std::u16string texts[] = {
      u"/home/user/samples/a much longer name than before.wav",
      u"\u20ac \U0001F3B5 x",
      std::u16string(UPlug::kTextCapacity - 1, u'k'),
      u"",
  };
  const std::string expected[] = {
      "/home/user/samples/a much longer name than before.wav",
      "\x80 ? x",
      std::string(UPlug::kTextCapacity - 1, 'k'),
      "",
  };
  for (size_t i = 0; i < std::size(texts); ++i) {
    SendText(*g.master, kParam, texts[i]);  // the GUI side writes the queue
    const int before = target->changes;
    tw::kit::AllocationCount() = 0;
    tw::kit::FreeCount() = 0;
    tw::kit::BlockingLockCount() = 0;
    tw::kit::CountOnlyThisThread();
    tw::kit::AllocationCounting() = true;
    for (int b = 0; b < 3; ++b) g.master->ProcessSamples(64);
    tw::kit::AllocationCounting() = false;
    tw::kit::CountAllThreads();
    EXPECT_EQ(tw::kit::AllocationCount().load(), 0) << i;
    EXPECT_EQ(tw::kit::FreeCount().load(), 0) << i;
    EXPECT_EQ(tw::kit::BlockingLockCount().load(), 0) << i;
    EXPECT_EQ(target->text, expected[i]) << i;
    EXPECT_GT(target->changes, before) << i;
  }
  // A text longer than the room still arrives whole.
  SendText(*g.master, kParam, std::u16string(1500, u'z'));
  for (int b = 0; b < 3; ++b) g.master->ProcessSamples(64);
  EXPECT_EQ(target->text, std::string(1500, 'z'));
}

}  // namespace
