// A small headless form for the standard-control wrappers: a top window
// object with the default skin and a dark backdrop, the children added
// where the test puts them, and a parameter that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/views/CHostWnd.h"
#include "panel/widgets/CPaintObject.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "project/generic_parameter.h"
#include "tests/panel/SkinFixture.h"

namespace std_controls_test {

using platform::ui::Point;
using platform::ui::Rect;

// A parameter of any data type whose value is a text. Types other than
// list (0), double (3) and bool (4) keep a normalised value of their own.
class Param : public generic_parameter {
public:
  Param(int32_t type, std::string value, std::string list = "")
      : type_(type), value_(std::move(value)), list_(std::move(list)) {}

  std::vector<std::string> writes;  // texts handed in, in order
  std::vector<float> normalizedSets;
  bool editable = true;
  std::string help;
  std::string extension = "wav";

  CString GetValueAsText() override { return CString(value_); }
  void SetValueFromText(const CString& text) override {
    writes.push_back(text.str());
    value_ = text.str();
    NotifyValueChanged();
  }
  float GetNormalized() override { return OwnNormalized() ? normalized_ : generic_parameter::GetNormalized(); }
  void SetNormalized(float x) override {
    normalizedSets.push_back(x);
    if (!OwnNormalized()) return generic_parameter::SetNormalized(x);
    normalized_ = x;
    NotifyValueChanged();
  }
  void SetList(const std::string& list) {
    list_ = list;
    NotifyListChanged();
  }
  CString GetHelpText() override { return CString(help); }
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return editable; }
  CString GetName() override { return CString("p"); }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return type_; }
  CString GetEnumList() override { return CString(list_); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(extension); }
  bool IsFilename() override { return type_ == 1 && !extension.empty(); }

private:
  bool OwnNormalized() const { return type_ != 0 && type_ != 3 && type_ != 4; }
  int32_t type_;
  std::string value_;
  std::string list_;
  float normalized_ = 0;
};

// A windowless dark backdrop, as a panel's background image would be.
class Backdrop : public CPaintObject {
public:
  void PaintSelf(CDC& dc) override { dc.FillSolidRect(platform::ui::ToCRect(GetClientRect()), RGB(60, 64, 72)); }
};

class SkinnedTop : public CHostWnd {
public:
  SkinInfo* skin = nullptr;
  SkinInfo* GetSkin() override { return skin; }
  int GetViewKind() override { return 128; }
};

class Form : public tw::test::SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    top.skin = GetSkinRegistry().FindSkin("default");
    top.CVisualOb::SetRect({0, 0, 320, 240});
    ASSERT_TRUE(top.CreateTop(*ctx));
    // Clicks of a test are far apart in time: none makes a double click.
    ctx->SetClock([this] { return now; });
    top.GetVisualState()->clock = [this] { return now; };
    auto* backdrop = new Backdrop;
    backdrop->CVisualOb::SetRect({0, 0, 320, 240});
    top.AddOwnedChild(backdrop, false);
  }
  void TearDown() override {
    top.Close();
    SkinTest::TearDown();
  }

  template <class T>
  T* Add(T* ob, Rect r, int tabIndex = -1) {
    ob->CVisualOb::SetRect(r);
    ob->SetTabIndex(tabIndex);
    top.AddOwnedChild(ob, true);
    return ob;
  }
  void Open() {
    top.Open();
    ctx->PaintPending();
  }
  // A point of an object's rectangle in the top window.
  static Point At(CVisualOb* ob, int dx, int dy) {
    Rect r = ob->GetRect();
    return {r.left + dx, r.top + dy};
  }
  void Click(Point p) {
    now += 1000;
    hl().InjectClick(*ctx, platform::ui::MouseButton::Left, p);
  }
  void Key(unsigned vk, unsigned mods = platform::ui::kModNone) {
    hl().InjectKeyDown(*ctx, vk, mods);
    hl().InjectKeyUp(*ctx, vk, mods);
  }
  void Type(const std::string& text) {
    for (char c : text) ctx->DispatchChar(static_cast<unsigned char>(c), platform::ui::kModNone);
  }
  template <class T>
  int CountChildren() {
    int n = 0;
    for (CVisualOb* c : *top.GetChildList()) n += dynamic_cast<T*>(c) != nullptr;
    return n;
  }
  template <class T>
  T* FindChild() {
    for (CVisualOb* c : *top.GetChildList())
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  platform::ui::HeadlessBackend& hl() { return *ctx->Headless(); }

  uint32_t now = 1000;
  std::unique_ptr<platform::ui::Context> ctx = platform::ui::Context::CreateHeadless();
  SkinnedTop top;
};

}  // namespace std_controls_test
