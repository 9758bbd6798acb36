// Loaded projects whose containers pass a signal straight from an input pin
// to an output pin inside: once the engine is built, the module before the
// container feeds the module after it directly, whether the container is
// folded into its parent or keeps its own DSP container (it holds a
// voice-driving module), and through chains and nests of such containers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/graph/UPlug.h"
#include "engine/graph/ug_container.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DspGraphBuild.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

namespace {

constexpr int32_t kVersion = 95710;

const ModulePinRecord kAudioPins[] = {
    {"In", 0, 5, "0", nullptr, 0},
    {"Out", 1, 5, nullptr, nullptr, 0},
};

// Writes project streams by hand, each wire inline in its source pin's
// wire list with its destination pin (when new) inline in the wire; owners
// later list those pins by reference.
class Writer {
public:
  using Body = std::function<void(uint32_t self)>;

  Writer() {
    w.I32(kVersion);
    w.Count(0);
    w.Text("");
    w.I32(0);
    w.I32(0);
    w.Text("TwIo");
    w.Text("");
    w.I32(0);
    w.Text("");
    w.I32(0);
    w.I32(400);
    w.I32(300);
    w.I32(2);
    w.I32(1);
    w.Text("");
    w.Text("");
    w.Text("");
    w.I32(0);
    w.U8(0);
  }

  // A pin's wire list: one wire to the pin that dest writes (or refers to).
  Body WireTo(std::function<uint32_t(uint32_t wire)> dest, std::vector<uint32_t>* into) {
    return [this, dest, into](uint32_t self) {
      w.Count(1);
      const uint32_t wire = w.NewObject("CLine2", 1);
      w.Text("Line");
      w.Ref(self);
      into->push_back(wire);
      dest(wire);
    };
  }
  static Body Listing(Writer* me, std::vector<uint32_t> wires) {
    return [me, wires](uint32_t) {
      me->w.Count(static_cast<uint32_t>(wires.size()));
      for (uint32_t x : wires) me->w.Ref(x);
    };
  }
  uint32_t IoPin(const char* name, uint16_t direction, uint32_t partner, const Body& wires) {
    return w.WriteIoPin(name, direction, partner, 5, wires);
  }
  uint32_t Pin(int16_t index, const Body& wires) {
    const uint32_t self = w.NewObject("CPlug2", 2);
    w.I16(index);
    w.Text(index == 0 ? "0" : "");
    wires(self);
    return self;
  }
  Body NoWires() {
    return [this](uint32_t) { w.Count(0); };
  }
  // A module of type `type` whose pins the caller writes (count first).
  void Module(const char* type, const std::function<void()>& pins) {
    w.NewObject("CUG", 1);
    w.Text(type);
    pins();
    Tail(type);
  }
  void Tail(const std::string& title) {
    w.Text(title);
    w.I16(0);
    for (int32_t r : {0, 0, 40, 40}) w.I32(r);
  }
  void BeginContainer(const std::string& title, const std::function<void()>& pins) {
    w.NewObject("CContainer", 1);
    w.Text("Container");
    pins();
    Tail(title);
    w.Null();  // patch memory: none of its own
  }
  void EndContainer(const std::vector<uint32_t>& wires) {
    for (uint32_t x : wires) w.Ref(x);
    w.Null();
    for (int i = 0; i < 4; ++i) w.I32(0);
    for (int32_t r : {30, 30, 530, 330, 0, 0, 500, 400}) w.I32(r);
    for (int i = 0; i < 4; ++i) w.I32(0);
    w.I32(0x100);
    w.Text("default");
    w.U8(0);
  }
  void Voice() {
    Module("Voice", [this] { w.Count(0); });
  }

  tw::kit::ProjectStreamWriter w{kVersion};
};

// The inside of a pass-through container with boundary pins in and out:
// an optional voice-driving module and the IO module whose pin facing the
// input is wired to its pin facing the output.
void PassInside(Writer& x, uint32_t in, uint32_t out, bool kept) {
  if (kept) x.Voice();
  std::vector<uint32_t> wires;
  x.Module("IO Mod", [&] {
    x.w.Count(2);
    uint32_t facingOut = 0;
    x.IoPin("In", 1, in,
            x.WireTo([&](uint32_t wire) { return facingOut = x.IoPin("Out", 0, out, Writer::Listing(&x, {wire})); },
                     &wires));
    x.w.Ref(facingOut);
  });
  x.EndContainer(wires);
}

// Src -> one pass-through container per entry of `kept` in a chain -> Sink.
std::vector<uint8_t> ChainProject(const std::vector<bool>& kept) {
  Writer x;
  std::vector<uint32_t> rootWires;
  x.BeginContainer("Main", [&] { x.w.Count(0); });
  // Each link's destination pin is written inline; nextIn is the pin that
  // the next owner lists.
  uint32_t nextIn = 0;
  auto feedNext = [&](size_t stage) {
    return x.WireTo(
        [&, stage](uint32_t wire) {
          if (stage < kept.size()) return nextIn = x.IoPin("In", 0, 0, Writer::Listing(&x, {wire}));
          return nextIn = x.Pin(0, Writer::Listing(&x, {wire}));
        },
        &rootWires);
  };
  x.Module("Src", [&] {
    x.w.Count(2);
    x.Pin(0, x.NoWires());
    x.Pin(1, feedNext(0));
  });
  for (size_t i = 0; i < kept.size(); ++i) {
    const uint32_t in = nextIn;
    uint32_t out = 0;
    x.BeginContainer("Pass", [&] {
      x.w.Count(2);
      x.w.Ref(in);
      out = x.IoPin("Out", 1, 0, feedNext(i + 1));
    });
    PassInside(x, in, out, kept[i]);
  }
  x.Module("Sink", [&] {
    x.w.Count(2);
    x.w.Ref(nextIn);
    x.Pin(1, x.NoWires());
  });
  x.EndContainer(rootWires);
  return x.w.Bytes();
}

// Src -> [Outer: IO -> [Inner: pass-through] -> IO] -> Sink.
std::vector<uint8_t> NestedProject(bool outerKept, bool innerKept) {
  Writer x;
  std::vector<uint32_t> rootWires, outerWires;
  x.BeginContainer("Main", [&] { x.w.Count(0); });
  uint32_t outerIn = 0, sinkIn = 0, innerIn = 0, innerOut = 0;
  x.Module("Src", [&] {
    x.w.Count(2);
    x.Pin(0, x.NoWires());
    x.Pin(1, x.WireTo([&](uint32_t wire) { return outerIn = x.IoPin("In", 0, 0, Writer::Listing(&x, {wire})); },
                      &rootWires));
  });
  uint32_t outerOut = 0;
  x.BeginContainer("Outer", [&] {
    x.w.Count(2);
    x.w.Ref(outerIn);
    outerOut =
        x.IoPin("Out", 1, 0,
                x.WireTo([&](uint32_t wire) { return sinkIn = x.Pin(0, Writer::Listing(&x, {wire})); }, &rootWires));
  });
  if (outerKept) x.Voice();
  x.Module("IO Mod", [&] {
    x.w.Count(2);
    x.IoPin("In", 1, outerIn,
            x.WireTo([&](uint32_t wire) { return innerIn = x.IoPin("In", 0, 0, Writer::Listing(&x, {wire})); },
                     &outerWires));
    // The wire from the inner container's output into this pin is written
    // here, with that output pin.
    x.IoPin("Out", 0, outerOut, [&](uint32_t self) {
      x.w.Count(1);
      const uint32_t wire = x.w.NewObject("CLine2", 1);
      outerWires.push_back(wire);
      x.w.Text("Line");
      innerOut = x.IoPin("Out", 1, 0, Writer::Listing(&x, {wire}));
      x.w.Ref(self);
    });
  });
  x.BeginContainer("Inner", [&] {
    x.w.Count(2);
    x.w.Ref(innerIn);
    x.w.Ref(innerOut);
  });
  PassInside(x, innerIn, innerOut, innerKept);
  x.EndContainer(outerWires);
  x.Module("Sink", [&] {
    x.w.Count(2);
    x.w.Ref(sinkIn);
    x.Pin(1, x.NoWires());
  });
  x.EndContainer(rootWires);
  return x.w.Bytes();
}

class ContainerIoProjectTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    for (auto [id, flags] : {std::pair<const char*, int32_t>{"Src", 0x100}, {"Sink", 0x100}, {"Voice", 0x140}}) {
      ModuleDescriptor d;
      d.id = id;
      d.flags = flags;
      d.pins = kAudioPins;
      d.pinCount = std::string(id) == "Voice" ? 0 : 2;
      d.dspFactory = [] { return new ug_base; };
      ModuleRegistry::Instance().RegisterDescriptor(d);
    }
    app.SetProcessingGate(&gate);
  }
  void TearDown() override {
    app.DestroyEngine();
    engineRoot.reset();
    doc.reset();
    ProjectTest::TearDown();
  }
  // Loads the project and builds its engine; the source's and the sink's
  // DSP objects.
  std::pair<ug_base*, ug_base*> Build(const std::vector<uint8_t>& bytes) {
    doc = std::make_unique<CTonewrightDocVST>(&app);
    if (!doc->LoadProjectBytes(bytes.data(), bytes.size())) {
      std::string why;
      for (auto& m : platform::MessageSink::Drain()) why += m.text + "; ";
      ADD_FAILURE() << "project not loaded: " << why;
      return {};
    }
    engineRoot = std::make_unique<tw::ContainerEngineRoot>(doc->GetRoot());
    if (!app.StartEngine(engineRoot.get())) {
      ADD_FAILURE() << "engine not built: " << (app.shown.empty() ? "" : app.shown.back());
      return {};
    }
    ug_base *src = nullptr, *sink = nullptr;
    for (CDocOb* child : doc->GetRoot()->GetChildren()) {
      auto* m = dynamic_cast<CUG*>(child);
      if (m && m->GetTitle() == "Src") src = m->GetDspObject();
      if (m && m->GetTitle() == "Sink") sink = m->GetDspObject();
    }
    return {src, sink};
  }

  static void ExpectDirect(ug_base* src, ug_base* sink) {
    ASSERT_TRUE(src && sink);
    UPlug* in = sink->GetPlug(0);
    ASSERT_EQ(in->connections.size(), 1u);
    EXPECT_EQ(in->connections[0]->source, src->GetPlug(1));
    ASSERT_EQ(src->GetPlug(1)->connections.size(), 1u);
    EXPECT_GT(src->m_sort_order, sink->m_sort_order);
  }

  tw::test::RecordingApp app;
  tw::test::OpenGate gate;
  std::unique_ptr<CTonewrightDocVST> doc;
  std::unique_ptr<tw::ContainerEngineRoot> engineRoot;
};

}  // namespace

TEST_F(ContainerIoProjectTest, APassThroughContainerJoinsTheModulesAroundIt) {
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "folded");
    auto [src, sink] = Build(ChainProject({kept}));
    ExpectDirect(src, sink);
    // A kept container runs its own modules; a folded one leaves them to
    // the root.
    ug_container* pass = nullptr;
    for (CDocOb* child : doc->GetRoot()->GetChildren())
      if (auto* c = dynamic_cast<CContainer*>(child)) pass = dynamic_cast<ug_container*>(c->GetDspObject());
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->VoiceAt(0)->m_modules.empty(), !kept);
    app.DestroyEngine();
  }
}

TEST_F(ContainerIoProjectTest, ChainedAndNestedPassThroughsJoinTheModulesAroundThem) {
  for (std::vector<bool> chain : {std::vector<bool>{true, true}, {true, false}, {false, true}}) {
    SCOPED_TRACE(testing::Message() << "chain " << chain[0] << chain[1]);
    auto [src, sink] = Build(ChainProject(chain));
    ExpectDirect(src, sink);
    app.DestroyEngine();
  }
  for (auto [outer, inner] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(testing::Message() << "nested: outer kept " << outer << ", inner kept " << inner);
    auto [src, sink] = Build(NestedProject(outer, inner));
    ExpectDirect(src, sink);
    app.DestroyEngine();
  }
}
