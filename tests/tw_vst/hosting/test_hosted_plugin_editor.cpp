// A project hosting Kars (dpf-plugins-vst) in the running plug-in, as a
// host drives it:
//   - the hosted library rebuilt on disk while the editor was closed (a
//     copy of Kars in a temp folder, replaced and dated later) reloads when
//     the editor opens; the engine, running before, runs again and the new
//     plug-in plays with the state the old one had;
//   - a sub-panel showing the hosted module: the program selector strip
//     above the parameter table, saved as a PNG.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/hosting/Ctl_VST_Plugin.h"
#include "panel/controls/ProgramSelector.h"
#include "panel/views/ScrollDecorator.h"
#include "panel/skins/SkinRegistry.h"
#include "panel/views/SubPanel.h"
#include "modules/hosting/VstPluginClient.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/win/MessageSink.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/panel/CPortal.h"
#include "engine/registry/ModuleRegistry.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tw_vst/tw_vst_editor.h"

#include <cairo.h>

namespace tw::test {
namespace {

namespace fs = std::filesystem;

const char* const kKars = "/usr/lib/vst/Kars-vst.so";
class HostedPluginEditor : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kKars)) GTEST_SKIP() << kKars << " is not installed (dpf-plugins-vst)";
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();  // what tests before this one left unread
    GetSkinRegistry().Clear();
    // The shipped skin: the panel's images and the strip's.
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    work = fs::path(::testing::TempDir()) / ("hosted_plugin_editor_" + std::to_string(::getpid()));
    fs::create_directories(work);
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
    if (!work.empty()) fs::remove_all(work);
  }

  static Ctl_VST_Plugin* Hosted(DocPlugin& p) {
    for (CDocOb* d : p.Project()->GetTopModule()->GetChildren())
      if (auto* m = dynamic_cast<Ctl_VST_Plugin*>(d)) return m;
    return nullptr;
  }
  // The peak of n 64-sample blocks with a note held from the first.
  static float PlayNote(DocPlugin& p, int blocks) {
    HostEvents on({Midi(10, 0x90, 69, 110)});
    p.Dispatch(effProcessEvents, 0, 0, on.get());
    std::vector<float> silence(64, 0.0f), left(64), right(64);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b) {
      float* ins[2] = {silence.data(), silence.data()};
      float* outs[2] = {left.data(), right.data()};
      p.effect->processReplacing(p.effect, ins, outs, 64);
      for (float s : left) peak = std::max(peak, std::fabs(s));
    }
    HostEvents off({Midi(0, 0x80, 69, 0)});
    p.Dispatch(effProcessEvents, 0, 0, off.get());
    return peak;
  }

  fs::path work;
};

TEST_F(HostedPluginEditor, ARebuiltHostedLibraryReloadsWhenTheEditorOpensAndPlaysOn) {
  const std::string copy = (work / "Kars-copy.so").string();
  fs::copy_file(kKars, copy);
  DocPlugin p(HostedPluginProject(HostedKars(copy)));
  ASSERT_NE(p.effect, nullptr);
  p.Resume();
  Ctl_VST_Plugin* m = Hosted(p);
  ASSERT_TRUE(m && m->IsLoaded());
  ASSERT_EQ(m->GetFullPath(), copy);
  EXPECT_GT(PlayNote(p, 20), 0.01f);
  m->Wrapper().SetParameter(2, 0.6f);  // the volume, changed while running

  // Opening the editor with nothing changed reloads nothing.
  const std::string before = m->Wrapper().LoadedFile();
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  EXPECT_EQ(m->Wrapper().LoadedFile(), before);
  EXPECT_EQ(m->CreatedHour(), -1);
  p.Dispatch(effEditClose);

  // Rebuilt while the editor is closed: a new file, dated an hour later.
  fs::remove(copy);
  fs::copy_file(kKars, copy);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  struct utimbuf times {
    st.st_atime, st.st_mtime + 3600
  };
  ASSERT_EQ(::utime(copy.c_str(), &times), 0);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  ASSERT_TRUE(m->IsLoaded());
  EXPECT_NE(m->Wrapper().LoadedFile(), before) << "the new library is loaded (from a private copy)";
  EXPECT_GE(m->CreatedHour(), 0);
  EXPECT_TRUE(p.Vst()->GetApp().IsEngineRunning()) << "the engine runs again";
  EXPECT_NE(m->GetDspObject(), nullptr);
  EXPECT_FLOAT_EQ(m->Wrapper().GetParameter(2), 0.6f) << "the new plug-in takes the old one's state";
  EXPECT_GT(PlayNote(p, 20), 0.01f) << "the host hears the new plug-in";
  for (const auto& msg : platform::MessageSink::Drain()) ADD_FAILURE() << msg.text;
  p.Dispatch(effEditClose);

  // Opened again: still the same plug-in.
  const std::string reloaded = m->Wrapper().LoadedFile();
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  EXPECT_EQ(m->Wrapper().LoadedFile(), reloaded);
  p.Dispatch(effEditClose);
}

TEST_F(HostedPluginEditor, ASubPanelShowsTheProgramSelectorAboveTheParameterTable) {
  DocPlugin p(HostedPluginProject(HostedKars("Kars-vst.so")));
  ASSERT_NE(p.effect, nullptr);
  CContainer* top = p.Project()->GetTopModule();
  Ctl_VST_Plugin* m = Hosted(p);
  ASSERT_TRUE(m && m->IsLoaded());
  // A sub-panel on the top module's panel that shows the hosted module.
  auto* portal = static_cast<CPortal*>(ModuleRegistry::Instance().GetModuleInfo("Sub Panel")->CreateDocumentObject());
  top->InsertChild(portal);
  portal->GetTargetParameter().SetValueFromText("1");
  ASSERT_EQ(portal->FindTarget(), m);
  portal->SetRect(tw::VK_PANEL, {10, 10, 390, 290});

  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  tw_vst_editor* editor = p.Vst()->GetPanelEditor();
  platform::ui::Context& ctx = *editor->GetContext();
  CPortalWnd* wnd = nullptr;
  std::vector<CVisualOb*> queue = {&editor->GetView()};
  while (!queue.empty() && !wnd) {
    CVisualOb* v = queue.back();
    queue.pop_back();
    wnd = dynamic_cast<CPortalWnd*>(v);
    if (auto* list = v->GetChildList())
      for (CVisualOb* c : *list) queue.push_back(c);
  }
  ASSERT_NE(wnd, nullptr);
  auto* strip = dynamic_cast<CPatchSelDecorator*>(wnd->GetEmbedded());
  ASSERT_NE(strip, nullptr) << "the program selector wraps the hosted module's panel";
  auto* frame = dynamic_cast<ScrollDecorator*>(strip->GetWrappedView());
  ASSERT_NE(frame, nullptr);
  auto* table = dynamic_cast<CControlClient_vst1*>(frame->GetChild());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetRows().size(), 4u) << "the header and Kars' three parameters";
  // Arrows, program name, drop-down, ..., "FILE" and " COPY" on top; the
  // table's frame below the strip.
  const auto& items = strip->GetItems();
  ASSERT_GE(items.size(), 6u);
  const int stripHeight = strip->LayoutStrip(strip->GetRect().Width(), false);
  EXPECT_GE(stripHeight, 16);
  EXPECT_EQ(frame->GetRect().top, stripHeight);
  for (const auto& item : items)
    if (item.row == 0) {
      EXPECT_LE(item.ob->GetRect().bottom, stripHeight);
    }

  ctx.PaintPending();
  const std::string png = std::string(TW_BINARY_DIR) + "/tests/tw_vst/hosted_plugin_panel.png";
  ASSERT_TRUE(ctx.Headless()->SavePng(ctx, png));
  cairo_surface_t* shot = ctx.Headless()->Snapshot(ctx);
  // The strip's white behind its items, inside the sub-panel.
  const platform::ui::Point origin = strip->LocalToHost({0, 0});
  EXPECT_EQ(platform::ui::HeadlessBackend::PixelAt(shot, origin.x + strip->GetRect().Width() - 2, origin.y + 1),
            0xFFFFFFu);
  cairo_surface_destroy(shot);
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
