// List controls ("List Entry") wired to a SoundFont oscillator's "Bank"
// and "Patch" inputs, shown in an open panel view: the inputs list the
// loaded file's banks and presets, and whenever a list changes (a file is
// loaded or unloaded, another bank is chosen) every presentation of a
// control on it follows at once: stacks and the rotary are built again
// with a widget per entry, the selectors show the new entry's name and a
// drop-down list reloads its entries. The pictures are saved for a
// reviewer (tests/panel/list_controls_*.png in the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/Modules.h"
#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/views/CMyView.h"
#include "panel/views/CUGWndTitle.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "project/CPlug2.h"
#include "modules/controls/PanelControls.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/project/ProjectFixture.h"

namespace {

using platform::ui::MouseButton;
using tw::test::TestEditor;

const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Services : tw::IDocumentServices {
  void ShowMessage(const CString& text) override { messages.push_back(text.str()); }
  tw::IPanelServices* GetPanelServices() override { return &panel; }
  tw::panel::PanelServices panel;
  std::vector<std::string> messages;
};

class ListControlsFollowLists : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << kTimGm << ")";
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    tw::RegisterModules();
    root = std::make_unique<CContainer>();
    root->SetDocumentServices(&services);
    sf = Add<Cosc_sf>("Soundfont Oscillator", "Sound", {300, 10, 400, 82});
  }
  void TearDown() override {
    for (auto& w : wires) w->Cut();
    wires.clear();
    ed.reset();
    root.reset();
    PanelContentsTest::TearDown();
  }

  template <class T>
  T* Add(const char* type, const char* title, tw::Rect r) {
    auto* t = dynamic_cast<T*>(ModuleRegistry::Instance().CreateModule(CString(type)));
    if (!t) return nullptr;
    root->InsertChild(t);
    t->Init(false);
    t->SetTitle(CString(title));
    t->SetRect(tw::VK_PANEL, r);
    return t;
  }
  // A list control of that appearance wired to one of the oscillator's
  // inputs.
  Ctl_Combo* ListOn(const char* input, const char* appearance, tw::Rect r) {
    auto* list = Add<Ctl_Combo>("List Entry", appearance, r);
    if (!list) return nullptr;
    list->FindPlugByName(CString("Appearance"))->SetValueText(CString(appearance));
    wires.push_back(std::make_unique<tw::test::FakeWire>(list->FindPlugByName(CString("Choice")),
                                                         sf->FindPlugByName(CString(input))));
    list->SetTitle(CString(appearance));
    return list;
  }
  void Open() {
    ed = std::make_unique<TestEditor>(platform::ui::Rect{0, 0, 520, 330});
    ed->top.skin = Skin("default");
    view = new CMyView(root.get());
    view->CVisualOb::SetRect({0, 0, 520, 330});
    ed->top.AddOwnedChild(view, false);
    root->AddChildVisualObjects(view, tw::VK_PANEL);
    ed->top.Open();
  }
  // The view's object for a module.
  CVisualOb* FrameOf(CUG* module) {
    for (CVisualOb* child : *view->GetChildList())
      if (child->GetOwner() == module) return child;
    return nullptr;
  }
  static void Walk(CVisualOb* ob, const std::function<void(CVisualOb*)>& f) {
    f(ob);
    if (auto* children = ob->GetChildList())
      for (CVisualOb* child : *children) Walk(child, f);
  }
  // What a module's panel object shows below its title: bitmap controls by
  // image, "label" (with its texts in order), "combo".
  std::map<std::string, int> Census(CUG* module, std::vector<std::string>* labels = nullptr) {
    std::map<std::string, int> n;
    CVisualOb* frame = FrameOf(module);
    if (!frame) return n;
    Walk(frame, [&](CVisualOb* ob) {
      if (dynamic_cast<CUGWndTitle*>(ob)) return;
      if (auto* b = dynamic_cast<CMyBmpCtrl*>(ob)) {
        ++n[b->GetImageName().str()];
      } else if (auto* l = dynamic_cast<CMyTextLabel*>(ob)) {
        ++n["label"];
        if (labels) labels->push_back(l->GetText().str());
      } else if (dynamic_cast<CMyCombobox*>(ob)) {
        ++n["combo"];
      }
    });
    return n;
  }
  CMyCombobox* ComboOf(CUG* module) {
    CMyCombobox* found = nullptr;
    if (CVisualOb* frame = FrameOf(module))
      Walk(frame, [&](CVisualOb* ob) {
        if (!found) found = dynamic_cast<CMyCombobox*>(ob);
      });
    return found;
  }
  void Save(const char* name) { ed->Save(name); }

  Services services;
  std::unique_ptr<CContainer> root;
  Cosc_sf* sf = nullptr;
  std::vector<std::unique_ptr<tw::test::FakeWire>> wires;
  std::unique_ptr<TestEditor> ed;
  CMyView* view = nullptr;
};

TEST_F(ListControlsFollowLists, EveryPresentationFollowsTheBankListOfTheLoadedFile) {
  using Counts = std::map<std::string, int>;
  // What each appearance shows for a list of one entry ("<none>") and of
  // two (TimGM6mb's banks 0 and 128).
  struct Case {
    const char* appearance;
    tw::Rect rect;
    Counts one, two;
  } cases[] = {
      {"0", {10, 10, 130, 40}, {{"combo", 1}}, {{"combo", 1}}},
      {"1", {10, 50, 130, 110}, {{"led", 1}, {"button_sm", 1}}, {{"led", 2}, {"button_sm", 1}}},
      {"2",
       {140, 50, 290, 110},
       {{"led", 1}, {"button_sm", 1}, {"label", 1}},
       {{"led", 2}, {"button_sm", 1}, {"label", 2}}},
      {"3", {140, 10, 290, 40}, {{"button_sm", 1}, {"label", 1}}, {{"button_sm", 1}, {"label", 1}}},
      {"4", {10, 120, 130, 180}, {{"button_sm", 1}, {"label", 1}}, {{"button_sm", 2}, {"label", 2}}},
      {"5", {140, 120, 290, 230}, {{"switch_rotary", 1}, {"label", 1}}, {{"switch_rotary", 1}, {"label", 2}}},
      {"6", {10, 190, 130, 260}, {{"switch_rotary", 1}}, {{"switch_rotary", 1}}},
      {"7",
       {300, 120, 460, 150},
       {{"arrow_left", 1}, {"arrow_right", 1}, {"label", 1}},
       {{"arrow_left", 1}, {"arrow_right", 1}, {"label", 1}}},
  };
  std::vector<Ctl_Combo*> lists;
  for (const Case& c : cases) lists.push_back(ListOn("Bank", c.appearance, c.rect));
  Open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].appearance);
    ASSERT_NE(lists[i], nullptr);
    EXPECT_STREQ(lists[i]->GetEnumList(), "<none>");
    EXPECT_EQ(Census(lists[i]), cases[i].one);
  }
  CMyCombobox* combo = ComboOf(lists[0]);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 1);
  Save("list_controls_no_file.png");

  // Loading the file while the panel is open: every control is on the new
  // list at once; the drop-down is the same object with new entries.
  sf->SetValueFromText(-1, CString(kTimGm));
  ASSERT_NE(sf->GetSoundFont(), nullptr);
  EXPECT_EQ(services.messages, std::vector<std::string>{});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].appearance);
    EXPECT_STREQ(lists[i]->GetEnumList(), "Bank   0=0,Bank 128=128");
    std::vector<std::string> labels;
    EXPECT_EQ(Census(lists[i], &labels), cases[i].two);
    if (cases[i].appearance[0] == '2' || cases[i].appearance[0] == '4') {
      EXPECT_EQ(labels, (std::vector<std::string>{"Bank   0", "Bank 128"}));
    }
    if (cases[i].appearance[0] == '3' || cases[i].appearance[0] == '7') {
      EXPECT_EQ(labels, std::vector<std::string>{"Bank   0"});
    }
  }
  EXPECT_EQ(ComboOf(lists[0]), combo);
  EXPECT_EQ(combo->GetCount(), 2);
  Save("list_controls_banks.png");

  // Unloading: the lists empty again and the stacks shrink back.
  platform::ui::Menu menu;
  sf->AddContextMenuItems(&menu, 0, 0);
  ASSERT_NE(menu.FindItem(34924), nullptr);
  EXPECT_EQ(menu.FindItem(34924)->text, "Unload Soundfont");
  sf->OnCommand(34924);
  EXPECT_EQ(sf->GetSoundFont(), nullptr);
  EXPECT_EQ(sf->GetValueText(-1), CString());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].appearance);
    EXPECT_STREQ(lists[i]->GetEnumList(), "<none>");
    EXPECT_EQ(Census(lists[i]), cases[i].one);
  }
  EXPECT_EQ(combo->GetCount(), 1);
  Save("list_controls_unloaded.png");
  platform::ui::Menu unloaded;
  sf->AddContextMenuItems(&unloaded, 0, 0);
  EXPECT_EQ(unloaded.FindItem(34924), nullptr) << "offered only while a file is loaded";
}

TEST_F(ListControlsFollowLists, ChoosingTheDrumBankReloadsThePresetListAndTheBankControlsTakeIt) {
  Ctl_Combo* bank = ListOn("Bank", "2", {10, 10, 140, 70});
  Ctl_Combo* patch = ListOn("Patch", "0", {150, 10, 290, 40});
  Ctl_Combo* name = ListOn("Patch", "3", {150, 50, 290, 80});
  ASSERT_TRUE(bank && patch && name);
  sf->SetValueFromText(-1, CString(kTimGm));
  Open();
  CMyCombobox* combo = ComboOf(patch);
  ASSERT_NE(combo, nullptr);
  // The presets of bank 0 by name, numbered from 1.
  const size_t melodic = sf->MenuItems(2).size();
  EXPECT_GT(melodic, 100u);
  EXPECT_EQ(combo->GetCount(), int(melodic));
  const std::string list = patch->GetEnumList().str();
  EXPECT_EQ(list.rfind("  1 - ", 0), 0u) << list;
  EXPECT_NE(list.find("=0,"), std::string::npos);
  Save("list_controls_bank0.png");

  // The oscillator's bank menu picks the drum bank: the bank control takes
  // the value, the preset controls the drum kits.
  sf->SetMenuKind(1);
  sf->OnCommand(34927 + 128);
  EXPECT_EQ(bank->GetIntValue(-1), 128);
  const size_t kits = sf->MenuItems(2).size();
  EXPECT_GE(kits, 1u);
  EXPECT_LT(kits, melodic);
  EXPECT_EQ(combo->GetCount(), int(kits));
  EXPECT_NE(patch->GetEnumList(), CString(list.c_str()));
  std::vector<std::string> labels;
  Census(name, &labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0], sf->MenuItems(2).front().text) << "the selector names the drum kit";
  Save("list_controls_drums.png");

  // A preset chosen on the oscillator reaches the preset controls.
  sf->SetMenuKind(2);
  const int second = sf->MenuItems(2).size() > 1 ? sf->MenuItems(2)[1].id - 34927 : 0;
  sf->OnCommand(34927 + second);
  EXPECT_EQ(patch->GetIntValue(-1), second);
  EXPECT_EQ(combo->GetItemData(combo->GetCurSel()), second);
}

}  // namespace
