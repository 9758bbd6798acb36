// The console, volt meter and keyboard documents: the registry creates
// them and their DSP twins reach them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/Modules.h"
#include "modules/display/DisplaySources.h"
#include "modules/display/SelfDrawingControlDocuments.h"
#include "modules/midi/Ctl_Keyboard2.h"
#include "project/ProjectClasses.h"
#include "tests/modules/ControlDocumentFixture.h"

namespace {

// Gives these tests their own suite name; Make comes from the base fixture.
class SelfDrawingControlDocuments : public tw::test::ControlDocumentTest {};

TEST_F(SelfDrawingControlDocuments, MonitorPrintsIntoTheConsoleDisplay) {
  auto tty = Make<Ctl_tty>("Monitor");
  ASSERT_NE(tty, nullptr);
  EXPECT_NE(Make<Ctl_tty>("MIDI Monitor"), nullptr);
  // Created through the document, not directly, so that the two are linked and GetDocument below
  // leads back to the console.
  std::unique_ptr<ug_base> dsp(tty->CreateDspObject());
  ASSERT_NE(dsp, nullptr);
  auto* console = dynamic_cast<tw::IConsoleDocument*>(dsp->GetDocument());
  ASSERT_NE(console, nullptr);
  // Ten lines go in and the display keeps the last seven, l3 to l9, which is why the front is l3.
  for (int i = 0; i < 10; ++i) console->GetConsoleLines()->Put(("l" + std::to_string(i)).c_str());
  // The lines wait in the console's buffer until a refresh moves them to the display.
  tty->Refresh();
  ASSERT_EQ(tty->Display().Lines().size(), 7u);
  EXPECT_EQ(tty->Display().Lines().front(), "l3");
  // The document lets go of its twin while that still exists: dsp is declared after tty and is
  // destroyed first at the end of the scope.
  tty->ReleaseDspObject();
}

TEST_F(SelfDrawingControlDocuments, VoltMeterIsCreatedAndStaysStillWithoutAnEngine) {
  auto vm = Make<Ctl_VoltMeter>("Volt Meter");
  ASSERT_NE(vm, nullptr);
  vm->Refresh();  // no DSP object: nothing happens
  // Without a DSP object there is no measured value, and the text stays at zero.
  EXPECT_EQ(vm->GetValueText(-1).str(), "0.000");
}

TEST_F(SelfDrawingControlDocuments, KeyboardPlaysOnlyWithItsTwin) {
  auto kb = Make<Ctl_Keyboard2>("KeyBoard");
  ASSERT_NE(kb, nullptr);
  const tw::Rect r = kb->GetRect(tw::VK_PANEL);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 35);
  std::unique_ptr<ug_base> dsp(kb->CreateDspObject());
  ASSERT_NE(dsp, nullptr);
  // The last argument tells the keys whether a twin is there to play. With it, 'Q' presses note
  // 60.
  kb->Keys().KeyDown('Q', 0, false, kb->GetDspObject() != nullptr);
  EXPECT_TRUE(kb->Keys().Pressed(60));
  kb->ReleaseDspObject();
  // Releasing the twin also lifts the held key, so no note stays pressed with nothing left to play
  // it.
  EXPECT_FALSE(kb->Keys().Pressed(60));

  // Older projects name "Ctl_Keyboard": it is created by class name and is
  // a plain self-drawing control.
  const CRuntimeClass* old = CRuntimeClass::FromName("Ctl_Keyboard");
  ASSERT_NE(old, nullptr);
  // CreateObject hands over a new object, which the unique_ptr deletes.
  std::unique_ptr<CObject> made(old->CreateObject());
  EXPECT_NE(dynamic_cast<Ctl_SelfDrawing*>(made.get()), nullptr);
}

}  // namespace
