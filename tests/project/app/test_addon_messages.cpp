// Messages from an add-on module's DSP part to its GUI side: the part
// writes them through the application's DSP-to-UI port, and the
// application's idle processing hands them to the document object whose
// handle they carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "engine/addon/AddOnHost.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/graph/ug_container.h"
#include "platform/win/MessageSink.h"
#include "project/CDocOb.h"
#include "project/app/UiMessageReceiver.h"
#include "project/app/doc/CPatchManager.h"
#include "tests/project/app/AppFixture.h"
#include "tests/kit/BuiltPlugins.h"

namespace {

// A GUI-side object that keeps what it is sent.
struct Receiver : ui_msg_target, tw::IUiMessageReceiver {
  void OnUiMessage(int32_t id, my_input_stream& strm) override {
    ids.push_back(id);
    messageId = strm.ReadInt32();
    const int32_t count = strm.ReadInt32();
    if (count >= 0 && count < 1024) {
      bytes.resize(static_cast<size_t>(count));
      if (count > 0) strm.Read(bytes.data(), count);
    }
  }
  std::vector<int32_t> ids;
  int32_t messageId = 0;
  std::string bytes;
};

TEST(AddOnGuiMessages, ADspPartsSdkMessageReachesItsGuiSideThroughIdleProcessing) {
  platform::MessageSink::SetEchoToStderr(false);
  const std::string file = "tw_probe_sdk2.twp";
  Module_Info_Plugin type(CString(tw::test::BuiltPlugin(file)), CString(file), CString("Test"), MI_ON_STRUCTURE,
                          CString(), -1, 0);
  tw::test::RecordingApp app;
  app.SetGuiThread();
  app.SetUiMessageDelivery(tw::DeliverUiMessage);
  ASSERT_NE(dynamic_cast<tw::IAddOnHostApp*>(static_cast<tw::IEngineApp*>(&app)), nullptr)
      << "the add-on wrappers find the application's queue";

  TwAudioMaster::SetBlockSize(64);
  auto master = std::make_unique<TwAudioMaster>(&app);
  auto top = std::make_unique<ug_container>();
  top->SetAudioMaster(master.get());
  ug_base* part = type.CreateDspObject();
  ASSERT_NE(part, nullptr) << "the probe add-on is built with the tree";
  part->SetAudioMaster(master.get());
  part->CreatePlugsFromDescriptions();
  top->AddModule(part);
  part->AllocateAudioBuffers();

  Receiver gui;
  master->RegisterMessageTarget(part, gui.GetMessageHandle());
  top->ResolveIoConnections();
  top->SortModules();
  top->CreateVoices();
  master->Init(top.get());
  master->SetRunning(true);
  master->ProcessSamples(64);
  master->SetRunning(false);  // UI messages are handled at once on this thread

  // GUI side -> DSP part; the probe answers with id + 1 and the same bytes.
  my_msg_que_output_stream out(master->GetUiQueue(), gui.GetMessageHandle(), tw::AddOnSdkMessageId());
  out.WriteInt32(40);
  out.WriteInt32(3);
  out.Write("xyz", 3);
  out.Send();
  EXPECT_TRUE(gui.ids.empty()) << "nothing reaches the GUI side before idle processing";

  app.OnIdle();
  ASSERT_EQ(gui.ids.size(), 1u);
  EXPECT_EQ(gui.ids[0], tw::AddOnSdkMessageId());
  EXPECT_EQ(gui.messageId, 41);
  EXPECT_EQ(gui.bytes, "xyz");

  top.reset();
  master.reset();
  platform::MessageSink::Drain();
}

}  // namespace
