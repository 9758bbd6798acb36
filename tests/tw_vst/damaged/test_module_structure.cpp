// Projects whose structure is wrong while every byte is well formed: a
// module stored with fewer pins than its type has, with pins its type does
// not have or with one pin twice, and wires that join two inputs (both
// ways, which made the query that follows wires back to their source run
// until the stack gave out). The loader holds each module's pins against
// its type's table (adding the missing ones with their defaults, dropping
// the others), drops wires that cannot carry a signal and holds places
// beyond any screen to reach, saying what it did; then the plug-in plays as
// usual.
//
// The table test takes every registered module type through the shapes a
// stored project can give it and a whole life of the plug-in with the
// editor open; the sanitizer build (make test-asan) checks that no module
// reads past its pins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CLine2.h"
#include "tests/tw_vst/DamagedProjects.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/QuietMessagesFixture.h"
#include "tests/tw_vst/StructureProject.h"

namespace tw::test {
namespace {

std::string Said() {
  std::string text;
  for (const platform::PendingMessage& m : platform::MessageSink::Drain()) text += m.text + "\n";
  return text;
}

class ModuleStructure : public QuietMessagesTest {
protected:
  // The module of the given type among the top module's children.
  static CUG* FindModule(DocPlugin& p, const std::string& typeId) {
    for (CDocOb* child : p.Project()->GetTopModule()->GetChildren()) {
      Module_Info* t = child->GetModuleType();
      if (t && t->GetId().str() == typeId) return dynamic_cast<CUG*>(child);
    }
    return nullptr;
  }
  static std::vector<int> PinIndexes(CUG* m) {
    std::vector<int> out;
    for (CPlug2* pin : m->GetPlugs()) out.push_back(pin->GetPinIndex());
    return out;
  }
  static int CountWires(DocPlugin& p) {
    int n = 0;
    for (CDocOb* child : p.Project()->GetTopModule()->GetChildren()) n += dynamic_cast<CLine2*>(child) != nullptr;
    return n;
  }
};

// A module stored with only its first pin gets the rest from its type's
// table, with their defaults, and the loader names the module and each pin
// it added.
TEST_F(ModuleStructure, MissingPinsAreAddedFromTheTypeWithTheirDefaultsAndNamed) {
  DocPlugin boot(PassThroughProject());  // fills the registry
  StructureContainer top;
  top.modules.push_back(ModuleOf("Inverter", {{0, "3.5"}}));
  DocPlugin p(StructureProject(top));
  ASSERT_NE(p.effect, nullptr);
  const std::string said = Said();
  CUG* m = FindModule(p, "Inverter");
  ASSERT_NE(m, nullptr);
  Module_Info* type = m->GetModuleType();
  std::vector<int> want;
  for (int i = 0; i < type->GetPlugCount(); ++i)
    if (!(type->GetPlug(i)->flags & 0x8)) want.push_back(i);
  ASSERT_GT(want.size(), 1u);
  EXPECT_EQ(PinIndexes(m), want);
  EXPECT_EQ(m->GetPlug(0)->GetStoredValueText(), CString("3.5")) << "the stored pin keeps its value";
  for (size_t k = 1; k < want.size(); ++k) {
    const InterfaceObject* d = type->GetPlug(want[k]);
    EXPECT_EQ(m->GetPlug(int(k))->GetStoredValueText().str(), d->defaultText);
    EXPECT_NE(said.find("Module 'Inverter' (Inverter): pin " + std::to_string(want[k]) + " \"" + d->name +
                        "\" was missing; added with its default value"),
              std::string::npos)
        << said;
  }
  p.Resume(44100.0f, 64);
  p.Dispatch(effMainsChanged, 0, 0);
}

// Pins past the table and a second copy of a pin that may not repeat are
// dropped with their wires; a project without such faults says nothing.
TEST_F(ModuleStructure, StrayAndRepeatedPinsAreDroppedWithTheirWires) {
  DocPlugin boot(PassThroughProject());
  StructureContainer top;
  std::vector<StructurePin> pins = TablePins("Inverter");
  ASSERT_GE(pins.size(), 2u);
  const size_t full = pins.size();
  pins.push_back({0, "7"});   // pin 0 again
  pins.push_back({40, "1"});  // past the table
  top.modules.push_back(ModuleOf("Inverter", pins));
  top.modules.push_back(ModuleOf("Inverter", TablePins("Inverter")));
  // The second module's output into the stray pin of the first.
  top.wires.push_back({1, 1, 0, full + 1});
  DocPlugin p(StructureProject(top));
  ASSERT_NE(p.effect, nullptr);
  const std::string said = Said();
  EXPECT_NE(said.find("pin 0 \"" + ModuleRegistry::Instance().GetModuleInfo("Inverter")->GetPlug(0)->name +
                      "\" is stored twice; the copy dropped"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("pin 40 is not one of its type's " + std::to_string(full) + " pins; dropped"), std::string::npos)
      << said;
  EXPECT_EQ(CountWires(p), 3) << "the pass-through's three wires, none to the dropped pin";
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<CUG*>(child); m && child->GetModuleType()->GetId() == CString("Inverter")) {
      EXPECT_EQ(PinIndexes(m).size(), full);
    }
  p.Resume(44100.0f, 64);
  p.Dispatch(effMainsChanged, 0, 0);

  // The same two modules stored right: nothing to say.
  StructureContainer right;
  right.modules = {ModuleOf("Inverter", TablePins("Inverter")), ModuleOf("Inverter", TablePins("Inverter"))};
  right.wires.push_back({1, 1, 0, 0});
  DocPlugin q(StructureProject(right));
  ASSERT_NE(q.effect, nullptr);
  EXPECT_EQ(Said(), "");
  EXPECT_EQ(CountWires(q), 4);
}

// Two wires in opposite directions between two inputs: the loader drops
// both, naming the pins; the load no longer runs out of stack.
TEST_F(ModuleStructure, WiresJoiningTwoInputsAreDroppedAndNamed) {
  DocPlugin boot(PassThroughProject());
  StructureContainer top;
  top.modules = {ModuleOf("Inverter", TablePins("Inverter")), ModuleOf("Inverter", TablePins("Inverter"))};
  top.wires = {{0, 0, 1, 0}, {1, 0, 0, 0}};
  DocPlugin p(StructureProject(top));
  ASSERT_NE(p.effect, nullptr);
  const std::string said = Said();
  const std::string name = ModuleRegistry::Instance().GetModuleInfo("Inverter")->GetPlug(0)->name;
  const std::string line = "a wire joining two inputs (Module 'Inverter' (Inverter) \"" + name +
                           "\", Module 'Inverter' (Inverter) \"" + name + "\"); dropped";
  const size_t first = said.find(line);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_NE(said.find(line, first + 1), std::string::npos) << "both wires: " << said;
  EXPECT_EQ(CountWires(p), 3);
  p.Resume(44100.0f, 64);
  p.Dispatch(effMainsChanged, 0, 0);
}

// The query that follows wires back to their source visits each pin once,
// whatever the wires make of the pins (built here in code, where the
// loader's checks do not reach): two inputs wired to each other both ways,
// and an input wired to itself through a third.
TEST_F(ModuleStructure, AQueryAlongWiresInALoopEnds) {
  DocPlugin boot(PassThroughProject());
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("Inverter");
  ASSERT_NE(type, nullptr);
  CUG a(type), b(type), c(type);
  CPlug2* ia = a.GetPlug(0);
  CPlug2* ib = b.GetPlug(0);
  CPlug2* ic = c.GetPlug(0);
  ASSERT_EQ(ia->GetDirection(), 0);
  // Wires as a damaged stream leaves them: both ends listed, each end an
  // input.
  struct LooseWire : tw::IWire {
    LooseWire(CPlug2* s, CPlug2* d) : s(s), d(d) {}
    CPlug2* GetSourcePlug() override { return s; }
    CPlug2* GetDestPlug() override { return d; }
    void NotifyWire(int32_t, intptr_t) override {}
    void DeleteWire() override {}
    CPlug2 *s, *d;
  };
  LooseWire w1(ia, ib), w2(ib, ia), w3(ib, ic), w4(ic, ia);
  for (auto [pin, wire] : {std::pair<CPlug2*, tw::IWire*>{ia, &w1},
                           {ib, &w1},
                           {ib, &w2},
                           {ia, &w2},
                           {ib, &w3},
                           {ic, &w3},
                           {ic, &w4},
                           {ia, &w4}})
    pin->AddStreamLine(wire);
  for (int32_t code : {tw::PQ_AUTO_LIST, tw::PQ_BIND_GUI, tw::PQ_GUI_UNWIRED}) {
    EXPECT_EQ(ia->Query(ia, code), 0);
    EXPECT_EQ(ic->Query(nullptr, code), 0);
  }
  for (CPlug2* pin : {ia, ib, ic}) pin->ForgetLines();
}

// --- every module type ----------------------------------------------------------------------

enum class Shape { Bare, Full, FirstPinOnly, InputLoop, CutInSubContainer };

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::Bare: return "bare";
    case Shape::Full: return "full table";
    case Shape::FirstPinOnly: return "first pin only";
    case Shape::InputLoop: return "input loop";
    case Shape::CutInSubContainer: return "first pin only, in a sub-container";
  }
  return "";
}

StructureContainer ShapeOf(const std::string& typeId, Shape shape) {
  StructureContainer top;
  std::vector<StructurePin> table = TablePins(typeId);
  switch (shape) {
    case Shape::Bare: top.modules.push_back(ModuleOf(typeId, {})); break;
    case Shape::Full: top.modules.push_back(ModuleOf(typeId, table)); break;
    case Shape::FirstPinOnly:
      table.resize(std::min<size_t>(table.size(), 1));
      top.modules.push_back(ModuleOf(typeId, table));
      break;
    case Shape::InputLoop: {
      // The first input of two modules of the type, wired both ways.
      Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(typeId.c_str()));
      size_t input = table.size();
      for (size_t i = 0; i < table.size(); ++i)
        if (info->GetPlug(int(i))->direction == 0 && !(info->GetPlug(int(i))->flags & 0x400)) {
          input = i;
          break;
        }
      top.modules = {ModuleOf(typeId, table), ModuleOf(typeId, table)};
      if (input < table.size()) top.wires = {{0, input, 1, input}, {1, input, 0, input}};
      break;
    }
    case Shape::CutInSubContainer: {
      StructureContainer sub;
      table.resize(std::min<size_t>(table.size(), 1));
      sub.modules.push_back(ModuleOf(typeId, table));
      top.containers.push_back(sub);
      break;
    }
  }
  return top;
}

// One life with the editor open: load (or a refusal that says why),
// resume, a few blocks with notes, the chunk out and in, the editor
// opened, idled and closed, suspend, close.
void LiveWithEditor(const std::vector<uint8_t>& bytes, const std::string& what) {
  platform::MessageSink::Drain();
  DocPlugin p(bytes);
  if (!p.effect) {
    EXPECT_GT(platform::MessageSink::PendingCount(), 0u) << what << ": refused without a message";
    return;
  }
  p.Resume(44100.0f, 128);
  const size_t outs = size_t(std::max(p.effect->numOutputs, 0)), ins = size_t(std::max(p.effect->numInputs, 0));
  std::vector<float> in(128 * ins, 0.25f), out(128 * outs, 0.0f);
  std::vector<float*> inPtr(ins + 1, nullptr), outPtr(outs + 1, nullptr);
  for (size_t c = 0; c < ins; ++c) inPtr[c] = &in[c * 128];
  for (size_t c = 0; c < outs; ++c) outPtr[c] = &out[c * 128];
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1) << what;
  for (int b = 0; b < 3; ++b) {
    HostEvents ev({Midi(0, 0x90, 60, 100), Midi(64, 0x80, 60, 0)});
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    p.effect->processReplacing(p.effect, inPtr.data(), outPtr.data(), 128);
    p.Dispatch(effEditIdle);
  }
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  if (size > 0 && data) {
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    p.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), const_cast<uint8_t*>(chunk.data()));
  }
  p.Dispatch(effEditIdle);
  p.Dispatch(effEditClose);
  p.Dispatch(effMainsChanged, 0, 0);
}

TEST_F(ModuleStructure, EveryModuleTypeInEveryShapeLoadsOrIsRefusedAndPlaysWithItsEditorOpen) {
  DocPlugin boot(PassThroughProject());
  std::vector<std::string> types;
  for (const auto& [id, info] : ModuleRegistry::Instance().GetTypes())
    if (FormOfType(id).writable) types.push_back(id);
  ASSERT_GT(types.size(), 100u) << "the registry holds the built-in types";
  for (const std::string& id : types) {
    for (Shape shape : {Shape::Bare, Shape::Full, Shape::FirstPinOnly, Shape::InputLoop, Shape::CutInSubContainer}) {
      const std::string what = "\"" + id + "\", " + ShapeName(shape);
      SCOPED_TRACE(what);
      LiveWithEditor(StructureProject(ShapeOf(id, shape)), what);
      if (HasFatalFailure()) return;
    }
  }
  RecordProperty("types", int(types.size()));
}

// Panel places far beyond any screen overflowed the panel's sums of places
// and sizes (a width across the whole int range; a control at the range's
// end grown to its least size). The loader holds every coordinate to
// CContainer::kMaxCoordinate and names each place it held; the editor then
// opens over them. A place within reach is left as it is.
TEST_F(ModuleStructure, PlacesBeyondReachAreHeldAndNamed) {
  DocPlugin boot(PassThroughProject());
  constexpr int32_t k = CContainer::kMaxCoordinate;
  const std::vector<tw::Rect> held = {{-k, 0, k, 30}, {k, k, k, k}, PlacesBeyondReach()[2]};
  const std::vector<uint8_t> bytes = PlacesBeyondReachProject();
  {
    DocPlugin p(bytes);
    ASSERT_NE(p.effect, nullptr);
    const std::string said = Said();
    EXPECT_NE(said.find("Module 'Text Entry' (Text Entry): its panel place (-2147483648, 0, 2147483647, 30) lay beyond "
                        "reach; held to (-100000, 0, 100000, 30)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("its panel place (2147483645, 2147483645, 2147483647, 2147483647) lay beyond reach; held to "
                        "(100000, 100000, 100000, 100000)"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("(-100000, 5, 100000, 20)"), std::string::npos) << said;
    std::vector<tw::Rect> places;
    for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
      if (child->GetModuleType() && child->GetModuleType()->GetId() == CString("Text Entry"))
        places.push_back(child->GetRect(tw::VK_PANEL));
    EXPECT_THAT(places, ::testing::UnorderedElementsAreArray(held));
  }
  LiveWithEditor(bytes, "controls beyond reach");
}

}  // namespace
}  // namespace tw::test
