// Shared pieces of the tests that build panel contents from documents: a
// module registry with a few module types, the panel's factories, a
// headless editor whose top window shows one skin as a panel (or a
// structure view), and the drawing of its snapshot.
#pragma once

#include <gtest/gtest.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "panel/views/CHostWnd.h"
#include "panel/PanelFactories.h"
#include "project/CDocOb.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "project/ProjectClasses.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/panel/SkinFixture.h"

namespace tw::test {

// The top window of a test editor: a panel (or another view kind) drawn
// with one skin.
class TestTop : public CHostWnd {
public:
  SkinInfo* skin = nullptr;
  int kind = 128;
  SkinInfo* GetSkin() override { return skin; }
  int GetViewKind() override { return kind; }
};

struct TestEditor {
  std::unique_ptr<platform::ui::Context> ctx = platform::ui::Context::CreateHeadless({0, 0});
  TestTop top;
  explicit TestEditor(platform::ui::Rect r = {0, 0, 300, 200}) {
    top.CVisualOb::SetRect(r);
    EXPECT_TRUE(top.CreateTop(*ctx));
  }
  ~TestEditor() { top.Close(); }
  platform::ui::HeadlessBackend& Headless() { return *ctx->Headless(); }
  // Paints what is pending and returns the snapshot (the caller keeps it).
  struct Shot {
    cairo_surface_t* image = nullptr;
    Shot() = default;
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    ~Shot() {
      if (image) cairo_surface_destroy(image);
    }
    uint32_t At(int x, int y) const { return platform::ui::HeadlessBackend::PixelAt(image, x, y); }
  };
  std::unique_ptr<Shot> Snapshot() {
    ctx->PaintPending();
    auto shot = std::make_unique<Shot>();
    shot->image = Headless().Snapshot(*ctx);
    return shot;
  }
  // Also saves it for a reviewer to look at.
  void Save(const std::string& name) {
    ctx->PaintPending();
    Headless().SavePng(*ctx, std::string(TW_BINARY_DIR) + "/tests/panel/" + name);
  }
};

// The document services of a test document shown by the panel: only the
// panel's services, as the plug-in gives them to its document. A test
// hands them to its root container (SetDocumentServices).
struct PanelDocumentServices : IDocumentServices {
  panel::PanelServices panel;
  IPanelServices* GetPanelServices() override { return &panel; }
};

// One object read from a project stream of that file version, as its
// owner would read it.
inline std::unique_ptr<CObject> ReadProjectObject(std::vector<uint8_t> bytes, int32_t version,
                                                  const CRuntimeClass* cls) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ScopedArchiveVersion v(version);
  ProjectLoadScope scope(ar);
  return std::unique_ptr<CObject>(ReadOwnedObject(ar, cls));
}

// Skins in a scratch folder, the module types below and the panel's
// factories installed.
//   "Framed"  flags 0x180 (panel and structure), pins In (float) and Out
//   "Hidden"  flags 0x100 (structure only)
//   "Titled"  flags 0x80, a pin "Show Title On Panel" (default "0")
class PanelContentsTest : public SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    ModuleRegistry::ResetForTests();
    RegisterProjectClasses();
    RegisterAppClasses();
    static const ModulePinRecord kPins[] = {
        {"In", 0, 6, "1", nullptr, 0},
        {"Out", 1, 6, nullptr, nullptr, 0},
    };
    static const ModulePinRecord kShowTitle[] = {
        {"Show Title On Panel", 0, 4, "0", nullptr, 0},
    };
    Register("Framed", 0x180, kPins, 2);
    Register("Hidden", 0x100, kPins, 2);
    Register("Titled", 0x80, kShowTitle, 1);
  }
  // The panel's services for the test's document; a member of the base
  // fixture, so it outlives the documents of derived fixtures.
  PanelDocumentServices panelDocument;
  // A document object made outside a container, shown by this test's
  // panel: it takes the test document's services as its own.
  template <class T>
  T* Served(T* ob) {
    if (ob) ob->SetDocumentServices(&panelDocument);
    return ob;
  }
  void TearDown() override {
    ModuleRegistry::ResetForTests();
    SkinTest::TearDown();
  }
  static void Register(const char* id, int32_t flags, const ModulePinRecord* pins, int32_t count) {
    ModuleDescriptor d;
    d.id = id;
    d.flags = flags;
    d.pins = pins;
    d.pinCount = count;
    ModuleRegistry::Instance().RegisterDescriptor(d);
  }
  static Module_Info* Type(const char* id) { return ModuleRegistry::Instance().GetModuleInfo(id); }
  // The registered skin of that name (registered now when new), reading
  // its folder.
  static SkinInfo* Skin(const CString& name) {
    SkinRegistry& registry = GetSkinRegistry();
    if (registry.IndexOf(name) < 0)
      registry.AddSkin(std::make_unique<SkinInfo>(&registry, name, registry.GetSkinCount()));
    return registry.FindSkin(name);
  }
};

}  // namespace tw::test
