// The GUI side of add-on modules (CPlugin2): the project's own
// RM_BooleanOr computes through the document's pins, a test add-on paints
// its drawing area into the panel, and the part's requests and messages
// are checked against hostile sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "engine/addon/AddOnHost.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/graph/ug_base.h"
#include "panel/views/Ctl_Wnd.h"
#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"
#include "platform/ui/Input.h"
#include "platform/win/MessageSink.h"
#include "project/CPlug2.h"
#include "project/app/doc/CPlugin.h"
#include "tests/engine/GraphFixture.h"
#include "tests/panel/addon/PaintProbeState.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/kit/BuiltPlugins.h"

namespace {

using tw::test::TestEditor;

std::string PluginFile(const char* name) { return tw::test::BuiltPlugin(name); }

class PluginGui : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterAddOnDocumentClasses();
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    PanelContentsTest::TearDown();
  }
  // A new module of the add-on in that file, initialised as a new module.
  std::unique_ptr<CPlugin2> Make(const char* file) {
    auto find = [&]() -> Module_Info* {
      for (const auto& t : ModuleRegistry::Instance().GetTypes())
        if (auto* a = dynamic_cast<Module_Info_Plugin*>(t.second.get());
            a && a->GetFilePath() == CString(PluginFile(file)))
          return a;
      return nullptr;
    };
    if (!find()) tw::RegisterAddOnFile(CString("Test"), CString(file), CString(PluginFile(file)));
    Module_Info* type = find();
    EXPECT_NE(type, nullptr) << file << " is built with the tree";
    if (!type) return nullptr;
    std::unique_ptr<CPlugin2> m(dynamic_cast<CPlugin2*>(Served(type->CreateDocumentObject())));
    if (m) m->Init(false);
    return m;
  }
  static PaintProbeState& Probe() {
    void* lib = dlopen(PluginFile("tw_paint_probe.twm").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto* get = lib ? reinterpret_cast<PaintProbeState* (*)()>(dlsym(lib, "twPaintProbeState")) : nullptr;
    static PaintProbeState none;
    PaintProbeState* state = get ? get() : &none;
    if (lib) dlclose(lib);
    return *state;
  }
};

TEST_F(PluginGui, BooleanOrComputesThroughTheDocumentPins) {
  std::unique_ptr<CPlugin2> m = Make("RM_BooleanOr.twm");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->HasGuiPart()) << "GUI part made and opened";
  // Output and Input.
  const int pins = int(m->HostCallback(GUIHOST_GET_PIN_COUNT, 0, 0, nullptr, 0));
  ASSERT_EQ(pins, m->GetPlugCount());
  ASSERT_GE(pins, 2);
  // The output writes into whatever its control is bound to.
  variable<bool, MetaData_none> shown;
  ASSERT_NE(m->GetPlug(0)->GetControl(), nullptr);
  ASSERT_TRUE(m->GetPlug(0)->GetControl()->Attach(&shown));
  // The spare input a wired input leaves behind; the part does not read it.
  CPlug2* spare = m->GetPlug(pins - 1)->Duplicate();
  m->AddPlug(spare);
  auto* input = dynamic_cast<variable_base<bool, MetaData_none>*>(m->GetPlug(1)->GetValueObject());
  ASSERT_NE(input, nullptr);
  input->SetValue(true);  // -> GUI_PIN_CHANGED -> the part sets pin 0
  EXPECT_TRUE(shown.GetValue());
  int32_t read = -1;
  m->HostCallback(GUIHOST_GET_PIN_VALUE, 1, 0, &read, 0);
  EXPECT_EQ(read, 1);
  input->SetValue(false);
  EXPECT_FALSE(shown.GetValue());
  m->GetPlug(0)->GetControl()->Detach();
}

TEST_F(PluginGui, PinsFlagsAndTextsAsThePartAsksForThem) {
  std::unique_ptr<CPlugin2> m = Make("tw_paint_probe.twm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetPlugCount(), 0);
  m->HostCallback(GUIHOST_ADD_PIN, 1, DR_IN, const_cast<char*>("Name"), 0);
  m->HostCallback(GUIHOST_ADD_PIN, 6, DR_IN, const_cast<char*>("Level"), 0);
  EXPECT_EQ(m->HostCallback(GUIHOST_GET_PIN_COUNT, 0, 0, nullptr, 0), 2);
  EXPECT_STREQ(m->GetPlug(1)->GetName(), "Level");

  // Flags: SET_FLAG touches bit 0 only, SET_FLAGS the whole word.
  m->HostCallback(GUIHOST_SET_FLAGS, 6, 0, nullptr, 0);
  m->HostCallback(GUIHOST_SET_FLAG, 1, 0, nullptr, 0);
  EXPECT_EQ(m->GetGuiFlags(), 7);
  m->HostCallback(GUIHOST_SET_FLAG, 0, 0, nullptr, 0);
  EXPECT_EQ(m->GetGuiFlags(), 6);

  // Values by data type; the float travels in opt.
  m->HostCallback(GUIHOST_SET_PIN_VALUE, 1, 0, nullptr, 0.25f);
  float level = 0;
  m->HostCallback(GUIHOST_GET_PIN_VALUE, 1, 0, &level, 0);
  EXPECT_EQ(level, 0.25f);
  int32_t untouched = 77;
  m->HostCallback(GUIHOST_GET_PIN_VALUE, 0, 0, &untouched, 0);  // a text pin has no int value
  m->HostCallback(GUIHOST_GET_PIN_VALUE, 9, 0, &untouched, 0);  // no such pin
  EXPECT_EQ(untouched, 77);

  // Pin texts: each object answers from a buffer of its own.
  std::unique_ptr<CPlugin2> other = Make("tw_paint_probe.twm");
  other->HostCallback(GUIHOST_ADD_PIN, 1, DR_IN, const_cast<char*>("Name"), 0);
  m->HostCallback(GUIHOST_SET_PIN_TEXT, 0, 0, const_cast<char*>("first"), 0);
  other->HostCallback(GUIHOST_SET_PIN_TEXT, 0, 0, const_cast<char*>("second"), 0);
  auto* a = reinterpret_cast<const char*>(m->HostCallback(GUIHOST_GET_PIN_TEXT, 0, 0, nullptr, 0));
  auto* b = reinterpret_cast<const char*>(other->HostCallback(GUIHOST_GET_PIN_TEXT, 0, 0, nullptr, 0));
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "second");
}

// An "sdk" message as the application delivers it: id, count, bytes.
std::vector<uint8_t> SdkBody(int32_t id, int32_t count, int actual) {
  std::vector<uint8_t> body(8 + static_cast<size_t>(actual), 'x');
  std::memcpy(body.data(), &id, 4);
  std::memcpy(body.data() + 4, &count, 4);
  return body;
}

TEST_F(PluginGui, DspMessagesWithBadCountsAreRefused) {
  std::unique_ptr<CPlugin2> m = Make("tw_paint_probe.twm");
  ASSERT_NE(m, nullptr);
  PaintProbeState& probe = Probe();
  const struct {
    int32_t count;
    int actual;
    bool delivered;
  } cases[] = {{0, 0, true}, {3, 3, true}, {4, 3, false}, {0x7FFFFFFF, 16, false}, {-1, 4, false}};
  for (const auto& c : cases) {
    const int before = probe.notifies;
    std::vector<uint8_t> body = SdkBody(5, c.count, c.actual);
    my_msg_que_input_stream in(body.data(), static_cast<int>(body.size()));
    m->OnUiMessage(tw::AddOnSdkMessageId(), in);
    EXPECT_EQ(probe.notifies - before, c.delivered ? 1 : 0) << c.count;
    if (c.delivered) {
      EXPECT_EQ(probe.notifySize, c.count);
    }
  }
}

TEST_F(PluginGui, AMessageLargerThanTheQueueIsNeverWrittenInPart) {
  std::unique_ptr<CPlugin2> m = Make("tw_paint_probe.twm");
  ASSERT_NE(m, nullptr);
  tw::test::BasicGraph<tw::test::NullApp> g;
  std::unique_ptr<ug_base> dsp(m->CreateDspObject());
  ASSERT_NE(dsp, nullptr);
  dsp->SetAudioMaster(g.master.get());
  g.master->RegisterMessageTarget(dsp.get(), m->GetMessageHandle());
  // The engine is not running: the queue hands each message to the DSP
  // part as soon as it is written.
  PaintProbeState& probe = Probe();
  std::vector<char> big(TwAudioMaster::kUiQueueSize + 1, 'b');
  EXPECT_EQ(m->HostCallback(GUIHOST_SEND_DSP_MESSAGE, intptr_t(big.size()), 1, big.data(), 0), 0);
  // Fits the queue, but not with its header.
  EXPECT_EQ(m->HostCallback(GUIHOST_SEND_DSP_MESSAGE, TwAudioMaster::kUiQueueSize - 8, 1, big.data(), 0), 0);
  EXPECT_EQ(probe.dspMessages, 0);
  EXPECT_TRUE(g.master->GetUiQueue()->IsEmpty());
  EXPECT_EQ(m->HostCallback(GUIHOST_SEND_DSP_MESSAGE, 100, 1, big.data(), 0), 1);
  EXPECT_EQ(probe.dspMessages, 1);
  EXPECT_EQ(probe.dspMessageSize, 100);
  m->ReleaseDspObject();
}

TEST_F(PluginGui, ThePartPaintsItsAreaIntoThePanel) {
  auto root = std::make_unique<CContainer>();
  Served(root.get());
  CPlugin2* m = Make("tw_paint_probe.twm").release();
  ASSERT_NE(m, nullptr);
  root->AddChild(m);
  m->SetRect(tw::VK_PANEL, tw::Rect{20, 30, 100, 80});
  PaintProbeState& probe = Probe();

  TestEditor ed;
  ed.top.skin = Skin("default");
  root->AddChildVisualObjects(&ed.top, tw::VK_PANEL);
  ed.top.Open();
  ed.Save("plugin_gui_panel.png");
  auto shot = ed.Snapshot();
  EXPECT_GT(probe.paints, 0);
  // The area is at least the size the part set (the frame may widen it).
  const int w = probe.lastWidth, h = probe.lastHeight;
  EXPECT_GE(w, 60);
  EXPECT_EQ(h, 30);
  // The red field fills exactly the area however far the part paints; the
  // green bar sits 10 pixels inside it.
  int red = 0, green = 0, minX = 1 << 20, minY = 1 << 20;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = shot->At(x, y);
      red += p == 0xFF0000;
      if (p == 0xFF0000 || p == 0x00FF00) minX = std::min(minX, x), minY = std::min(minY, y);
      green += p == 0x00FF00;
    }
  EXPECT_EQ(red + green, w * h);
  EXPECT_EQ(green, 40 * 10);
  EXPECT_EQ(shot->At(minX + 10, minY + 10), 0x00FF00u);

  // A click in the area reaches the part in area coordinates.
  ed.Headless().InjectClick(*ed.ctx, platform::ui::MouseButton::Left, {minX + 5, minY + 7});
  EXPECT_EQ(probe.clickX, 5);
  EXPECT_EQ(probe.clickY, 7);
  ed.top.Close();
}

// The part asks, while it paints, for the font of a skin style (named in
// mixed case) and for its area's window: it gets the panel skin's
// "control_label" style and, for a windowless area without a window
// system, window 0. Pointers that are not one of the module's areas are
// never followed.
TEST_F(PluginGui, ThePartGetsTheSkinsFontAndItsAreasWindow) {
  auto root = std::make_unique<CContainer>();
  Served(root.get());
  CPlugin2* m = Make("tw_paint_probe.twm").release();
  ASSERT_NE(m, nullptr);
  root->AddChild(m);
  m->SetRect(tw::VK_PANEL, tw::Rect{20, 30, 100, 80});
  PaintProbeState& probe = Probe();
  probe.fontResult = probe.window = -1;

  TestEditor ed;
  ed.top.skin = Skin("default");
  root->AddChildVisualObjects(&ed.top, tw::VK_PANEL);
  ed.top.Open();
  ed.Snapshot();
  SkinFontInfo* style = ed.top.skin->GetFontInfo("control_label");
  ASSERT_NE(style, nullptr);
  int32_t charWidth = 0, charHeight = 0;
  style->GetCharSize(charWidth, charHeight);
  EXPECT_GT(charHeight, 0);
  EXPECT_NE(probe.fontResult, 0);
  EXPECT_EQ(probe.font[0], style->size);
  EXPECT_EQ(probe.font[1], style->colour);
  EXPECT_EQ(probe.font[2], style->background);
  EXPECT_EQ(probe.font[3], int(style->flags));
  EXPECT_EQ(probe.font[4], charHeight);
  EXPECT_EQ(probe.window, 0);

  // Another module's object, or no object at all.
  TWFontInfo untouched{7, 7, 7, 7, 7};
  for (intptr_t area : {reinterpret_cast<intptr_t>(&ed.top), intptr_t(0)}) {
    EXPECT_EQ(m->HostCallback(GUIHOST_GET_FONT_INFO, area, reinterpret_cast<intptr_t>("tty"), &untouched, 0), 0);
    EXPECT_EQ(untouched.size, 7);
    EXPECT_EQ(m->HostCallback(GUIHOST_GET_HWND, area, 0, nullptr, 0), 0);
  }
  ed.top.Close();
}

TEST_F(PluginGui, AMissingLibraryLeavesADisabledModuleWithoutAGuiPart) {
  CPlugin2 m;
  m.BindModuleType(CString("tw no such add-on"));
  auto messages = platform::MessageSink::Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Can't load Module. 'tw no such add-on'");
  m.Init(true);
  EXPECT_FALSE(m.HasGuiPart());
  EXPECT_TRUE(m.IsDisabled());
  EXPECT_TRUE(platform::MessageSink::Drain().empty());
}

}  // namespace
