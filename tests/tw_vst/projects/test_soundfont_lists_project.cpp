// A project whose "Soundfont Oscillator" plays TimGM6mb with two "List
// Entry" controls on its panel, one wired to its "Bank" input (a labelled
// LED stack), one to its "Patch" input (a drop-down list). The controls
// list the file's banks and presets by name; stepping the bank control in
// the open editor reaches the drum bank 128, the sound follows and the
// preset list shows the drum kits; "Unload Soundfont" silences the module
// and empties both lists. Pictures of each state are saved for a reviewer
// (tests/tw_vst/soundfont_lists_*.png in the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "modules/controls/PanelControls.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {
namespace {

using namespace synth_detail;

const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A "List Entry" of that appearance with its choice 0 in one slot.
Module ListEntry(const char* title, const char* appearance, std::array<int32_t, 4> rect) {
  // Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program Change,
  // MIDI NRPN, Choice, Appearance, Show Title On Panel.
  Module m{"List Entry", title, Values({"-1", "0", "", "-1", "1", "0", "", appearance, "1"}), "Ctl_Combo"};
  m.control.present = true;
  m.control.valueType = 0;
  m.control.ints = {0};
  std::copy(rect.begin(), rect.end(), m.control.panelRect);
  return m;
}

std::vector<uint8_t> SoundFontListsProject() {
  enum { kSound, kBank, kPreset, kIo };
  // Unused, Bank, Patch, Gate, Pitch (A4), Velocity, Left (mono), Right,
  // Ignore Program Change.
  Module osc{"Soundfont Oscillator", "Sound", Values({"", "0", "0", "5", "5", "8", "", "", "1"}), "Cosc_sf"};
  osc.control.present = true;
  osc.control.valueType = 1;
  osc.control.texts = {kTimGm};
  const std::array<int32_t, 4> oscRect{10, 10, 110, 82};
  std::copy(oscRect.begin(), oscRect.end(), osc.control.panelRect);
  const std::vector<Module> modules = {osc, ListEntry("Bank", "2", {130, 10, 260, 80}),
                                       ListEntry("Preset", "0", {10, 100, 260, 130})};
  const std::vector<Wire> wires = {
      {kBank, 6, kSound, 1}, {kPreset, 6, kSound, 2}, {kSound, 6, kIo, 0}, {kSound, 7, kIo, 1}};
  return StereoProject("TwSL", "SoundFont Lists", modules, wires);
}

// Peak and zero crossings per second of the left output over a quarter
// second, the editor idling between blocks as a host does.
struct Sound {
  float peak = 0;
  double crossings = 0;
};
Sound Listen(DocPlugin& p) {
  std::vector<float> left(256), right(256);
  float* outs[2] = {left.data(), right.data()};
  float* noInputs[1] = {nullptr};
  Sound s;
  int crossings = 0;
  float last = 0;
  const int blocks = 43;
  for (int block = 0; block < blocks; ++block) {
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
    p.Dispatch(effEditIdle);
    for (float x : left) {
      s.peak = std::max(s.peak, std::isfinite(x) ? std::fabs(x) : 1e9f);
      if ((x > 0) != (last > 0)) ++crossings;
      last = x;
    }
  }
  s.crossings = crossings / (blocks * 256 / 44100.0);
  return s;
}

template <class T>
T* Titled(DocPlugin& p, const char* title) {
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* t = dynamic_cast<T*>(child); t && t->GetTitle() == CString(title)) return t;
  return nullptr;
}

// The widgets of a module's panel object in the open editor.
std::vector<CVisualOb*> WidgetsOf(DocPlugin& p, CUG* module) {
  std::vector<CVisualOb*> out;
  WalkVisuals(&PanelEditor(p)->GetView(), [&](CVisualOb* ob) {
    for (CVisualOb* up = ob; up; up = up->GetParent())
      if (up->GetOwner() == module) {
        out.push_back(ob);
        return;
      }
  });
  return out;
}

template <class T>
std::vector<T*> OfKind(const std::vector<CVisualOb*>& obs, const char* image = nullptr) {
  std::vector<T*> out;
  for (CVisualOb* ob : obs)
    if (auto* t = dynamic_cast<T*>(ob)) {
      if constexpr (std::is_same_v<T, CMyBmpCtrl>)
        if (image && t->GetImageName() != CString(image)) continue;
      out.push_back(t);
    }
  return out;
}

class SoundFontLists : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << kTimGm << ")";
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    EXPECT_TRUE(platform::MessageSink::Drain().empty()) << "no message box";
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }
  static void Save(DocPlugin& p, const char* name) {
    platform::ui::Context& ctx = *PanelEditor(p)->GetContext();
    ctx.PaintPending();
    ctx.Headless()->SavePng(ctx, std::string(TW_BINARY_DIR) + "/tests/tw_vst/" + name);
  }
};

TEST_F(SoundFontLists, BankAndPresetControlsListTheFileStepToTheDrumsAndEmptyOnUnload) {
  DocPlugin p(SoundFontListsProject());
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  auto* sf = Titled<Cosc_sf>(p, "Sound");
  auto* bank = Titled<Ctl_Combo>(p, "Bank");
  auto* preset = Titled<Ctl_Combo>(p, "Preset");
  ASSERT_TRUE(sf && bank && preset);
  ASSERT_NE(sf->GetSoundFont(), nullptr);
  EXPECT_STREQ(bank->GetEnumList(), "Bank   0=0,Bank 128=128");
  const std::string pianos = preset->GetEnumList().str();
  EXPECT_EQ(pianos.rfind("  1 - ", 0), 0u) << pianos;
  const size_t melodic = sf->MenuItems(2).size();
  EXPECT_GT(melodic, 100u);

  p.Resume(44100.0f, 256);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  p.Dispatch(effEditIdle);
  const Sound piano = Listen(p);
  EXPECT_GT(piano.peak, 0.01f);
  // Two LEDs with the banks' names, the stepper, and the presets by name.
  std::vector<CVisualOb*> bankWidgets = WidgetsOf(p, bank);
  EXPECT_EQ(OfKind<CMyBmpCtrl>(bankWidgets, "led").size(), 2u);
  std::vector<std::string> names;
  for (CMyTextLabel* l : OfKind<CMyTextLabel>(bankWidgets)) names.push_back(l->GetText().str());
  EXPECT_NE(std::find(names.begin(), names.end(), "Bank 128"), names.end());
  std::vector<CMyCombobox*> combos = OfKind<CMyCombobox>(WidgetsOf(p, preset));
  ASSERT_EQ(combos.size(), 1u);
  CMyCombobox* combo = combos[0];
  EXPECT_EQ(combo->GetCount(), int(melodic));
  Save(p, "soundfont_lists_bank0.png");

  // The stepper beside the LEDs: the next entry is the drum bank.
  std::vector<CMyBmpCtrl*> steppers = OfKind<CMyBmpCtrl>(bankWidgets, "button_sm");
  ASSERT_EQ(steppers.size(), 1u);
  platform::ui::Context& ctx = *PanelEditor(p)->GetContext();
  ctx.Headless()->InjectClick(ctx, platform::ui::MouseButton::Left, CentreInEditor(p, steppers[0]));
  EXPECT_EQ(bank->GetIntValue(-1), 128);
  const Sound drums = Listen(p);
  EXPECT_EQ(sf->CachedChannel(0).bank, 128) << "the oscillator plays the drum bank";
  EXPECT_EQ(sf->GetSoundFont()->GetChannel(0).bank, 128);
  const size_t kits = sf->MenuItems(2).size();
  EXPECT_GE(kits, 1u);
  EXPECT_LT(kits, melodic);
  ASSERT_EQ(OfKind<CMyCombobox>(WidgetsOf(p, preset)), std::vector<CMyCombobox*>{combo}) << "reloaded, not made again";
  EXPECT_EQ(combo->GetCount(), int(kits)) << "the preset list shows the drum kits";
  EXPECT_NE(preset->GetEnumList(), CString(pianos.c_str()));
  std::cout << "piano: peak " << piano.peak << ", " << piano.crossings << " crossings/s; drums: peak " << drums.peak
            << ", " << drums.crossings << " crossings/s\n";
  EXPECT_GT(drums.crossings, 2 * piano.crossings) << "a drum at A4's key is no piano note";
  Save(p, "soundfont_lists_drums.png");

  // "Unload Soundfont" from the oscillator's context menu: silence, and
  // both lists are empty.
  std::vector<CVisualOb*> sfWidgets = WidgetsOf(p, sf);
  ASSERT_FALSE(sfWidgets.empty());
  ctx.Headless()->QueueMenuAnswer(34924);
  ctx.Headless()->InjectClick(ctx, platform::ui::MouseButton::Right, CentreInEditor(p, sfWidgets.front()));
  ASSERT_FALSE(ctx.Headless()->ShownMenus().empty());
  const platform::ui::MenuItem* unload = ctx.Headless()->ShownMenus().back().menu.FindItem(34924);
  ASSERT_NE(unload, nullptr);
  EXPECT_EQ(unload->text, "Unload Soundfont");
  EXPECT_EQ(sf->GetSoundFont(), nullptr);
  Listen(p);
  EXPECT_EQ(Listen(p).peak, 0.0f);
  EXPECT_STREQ(bank->GetEnumList(), "<none>");
  EXPECT_STREQ(preset->GetEnumList(), "<none>");
  EXPECT_EQ(OfKind<CMyBmpCtrl>(WidgetsOf(p, bank), "led").size(), 1u);
  EXPECT_EQ(combo->GetCount(), 1);
  Save(p, "soundfont_lists_unloaded.png");
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
