// Small document classes and the container's reading of very old files:
// old panel boxes and old lines turn into their present forms, group boxes
// and panel-control modules keep their panel rectangles, and hostile old
// wires are dropped or refused without a crash.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CControlPlugs.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/panel/CPanelBox2.h"
#include "modules/logic/LogicMathModules.h"
#include "modules/logic/CSwitch.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/CUG2.h"
#include "project/app/doc/CUG_with_patches.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"

namespace tw::test {
namespace {

using kit::GraphicSpec;
using kit::ModuleSpec;
using kit::PinSpec;
using kit::ProjectStreamWriter;

// Left, top, right and bottom, used for both written forms of the panel box. The conversion test
// compares against the literal {10, 20, 110, 220}, so the two must change together.
constexpr int32_t kBoxRect[4] = {10, 20, 110, 220};

// Fixture that turns hand-written streams into document objects through Read and then looks up
// children by type or title. The lookups return plain pointers into the container, so they are
// good only while the root lives.
class SmallDocumentTest : public ProjectTest {
protected:
  // The base fixture goes first, then the app's document classes are registered, before any test
  // reads a stream that names them.
  void SetUp() override {
    ProjectTest::SetUp();
    RegisterAppClasses();
  }

  // Reads one object of class cls in a load scope at the given version;
  // the archive error's cause, or 0.
  template <class T>
  int Read(const std::vector<uint8_t>& bytes, int32_t version, std::unique_ptr<T>& out, const CRuntimeClass* cls) {
    // CMemFile wants a writable buffer and does not copy it, so the bytes are duplicated here. The
    // copy is declared before the file and the archive and so outlives both.
    std::vector<uint8_t> copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    // The version comes from the caller and must be the one the bytes were written for, as the
    // layout of boxes, pins and lines depends on it.
    ScopedArchiveVersion v(version);
    try {
      // The scope lives inside the try block, so it has ended before the handler runs and before
      // success is reported.
      ProjectLoadScope scope(ar);
      // The cast is unchecked: cls must describe T or a class derived from it. If reading throws,
      // reset is not reached and out keeps its old value, which is why callers can expect null
      // after a failure.
      out.reset(static_cast<T*>(ReadOwnedObject(ar, cls)));
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return 0;
  }

  // Returns null when there is no wire. A second wire is a non-fatal failure: the search goes on
  // and returns the last one found.
  static CLine2* OnlyWire(CContainer& c) {
    CLine2* found = nullptr;
    for (CDocOb* child : c.GetChildren())
      if (auto* w = dynamic_cast<CLine2*>(child)) {
        EXPECT_EQ(found, nullptr) << "one wire expected";
        found = w;
      }
    return found;
  }
  // Takes the first module with that title and passes over children of other kinds. Null means no
  // match, so callers check before they dereference.
  static CUG* ModuleTitled(CContainer& c, const char* title) {
    for (CDocOb* child : c.GetChildren())
      if (auto* m = dynamic_cast<CUG*>(child); m && m->GetTitle() == title) return m;
    return nullptr;
  }
  // Compares by identity, not by ends: another wire joining the same two pins would not count.
  static bool Lists(CPlug2* pin, CLine2* wire) {
    for (IWire* w : pin->GetLines())
      if (w == wire) return true;
    return false;
  }
};

// A root container "Main" holding a panel box, modules A and B (pins In 0
// and Out 1) and a wire A.Out -> B.In, each in the form of version v: an
// old panel box up to 9, a group box after; an old line throughout, which
// the pins list (the line written inside A.Out's wire list) from 36 to 44.
std::vector<uint8_t> OldProject(int32_t v) {
  ProjectStreamWriter w(v);
  const uint32_t root = w.BeginContainer("Main");
  // Four children at every version: the box, A, B and the line. The line counts as a child even
  // when its body has already been written inside A.
  w.BeginChildren(4);
  GraphicSpec g;
  g.ownerRef = root;
  std::copy(std::begin(kBoxRect), std::end(kBoxRect), g.rect);
  if (v <= 9)
    w.WriteOldPanelBox(g, "Knobs");
  else
    w.WritePanelBox2("Knobs", kBoxRect);
  const bool listed = v > 35 && v < 45;
  GraphicSpec lineGraphic;
  lineGraphic.ownerRef = root;

  ModuleSpec a;
  a.title = "A";
  w.BeginModule(a);
  w.Count(2);
  PinSpec in;
  w.WritePin(in);
  // A.Out is written field by field because the line's body has to go inside its wire list. Its
  // index is known before the pin is complete, so the nested line can refer back to it.
  const uint32_t aOut = w.NewObject("CPlug2", 2);
  w.I16(1);
  w.Text("");
  uint32_t line = 0, bIn = 0;
  // Up to version 35 a pin has no wire count at all; from 45 on the count is present here but
  // zero.
  if (v > 35) w.Count(listed ? 1 : 0);
  if (listed) {
    // The line's two ends follow its graphic part: first A.Out as a back reference, then B.In as a
    // new object. B's pin therefore appears in the stream inside module A, before B itself, and
    // lists a line that is still being read.
    line = w.BeginOldLine(lineGraphic);
    w.Ref(aOut);
    PinSpec b0;
    b0.wireRefs = {line};
    bIn = w.WritePin(b0);
  }
  w.EndModule(a);

  ModuleSpec b;
  b.title = "B";
  w.BeginModule(b);
  w.Count(2);
  // Zero means B.In has not been written yet. For listed versions it came with the line, so B only
  // refers to it; writing it again would make a second pin that the line does not join.
  if (bIn)
    w.Ref(bIn);
  else
    bIn = w.WritePin(PinSpec{});
  PinSpec bOut;
  bOut.index = 1;
  w.WritePin(bOut);
  w.EndModule(b);

  // For listed versions the fourth child is just a reference to the line already written.
  // Otherwise the whole line goes here, where both pins exist and can be referred to.
  if (line) {
    w.Ref(line);
  } else {
    w.BeginOldLine(lineGraphic);
    w.Ref(aOut);
    w.Ref(bIn);
  }
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

// Loads the same small project at versions on both sides of each format change and checks the box,
// the wire's ends and the pins' lists after conversion.
TEST_F(SmallDocumentTest, OldChildrenTakeTheirPresentForms) {
  struct Case {
    int32_t version;
    bool wire;    // the old line became a wire
    bool listed;  // ... that both pins list
  };
  // 9 and 10 lie either side of the change of box form; 44 and 45 either side of the point where
  // an old line stops being converted. At 45 the line is dropped, leaving three children.
  const Case cases[] = {{9, true, false}, {10, true, false}, {40, true, true},
                        {41, true, true}, {44, true, true},  {45, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::unique_ptr<CContainer> root;
    ASSERT_EQ(Read(OldProject(c.version), c.version, root, RUNTIME_CLASS(CContainer)), 0);
    ASSERT_NE(root, nullptr);

    CPanelBox2* box = nullptr;
    for (CDocOb* child : root->GetChildren())
      if (auto* b = dynamic_cast<CPanelBox2*>(child)) box = b;
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetModuleType(), nullptr);
    EXPECT_EQ(box->GetModuleType()->GetId(), "Panel Group");
    EXPECT_EQ(box->GetTitle(), "Knobs");
    EXPECT_EQ(box->GetRect(VK_PANEL), (Rect{10, 20, 110, 220}));
    EXPECT_EQ(box->GetParent(), root.get());

    CUG* a = ModuleTitled(*root, "A");
    CUG* b = ModuleTitled(*root, "B");
    ASSERT_TRUE(a && b);
    CLine2* wire = OnlyWire(*root);
    EXPECT_EQ(root->GetChildren().size(), c.wire ? 4u : 3u);
    if (!c.wire) {
      EXPECT_EQ(wire, nullptr);
      EXPECT_TRUE(Pin(*a, 1)->GetLines().empty());
      continue;
    }
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(root->GetChildren().back(), wire) << "wires after all other children";
    EXPECT_EQ(wire->GetSourcePlug(), Pin(*a, 1));
    EXPECT_EQ(wire->GetDestPlug(), Pin(*b, 0));
    ASSERT_NE(wire->GetModuleType(), nullptr);
    EXPECT_EQ(wire->GetModuleType()->GetId(), "Line");
    EXPECT_EQ(Lists(Pin(*a, 1), wire), c.listed);
    EXPECT_EQ(Lists(Pin(*b, 0), wire), c.listed);
    // Together with the Lists check, a size of one proves that the new wire took the old line's
    // place in the list and was not added beside it.
    EXPECT_EQ(Pin(*a, 1)->GetLines().size(), c.listed ? 1u : 0u) << "the old line itself is listed nowhere";
  }
}

// Uses version 40 so that the converted wire is listed by its pins, then deletes it from the
// attached container. The final checks ask the pin and the container and do not touch the wire
// pointer again.
TEST_F(SmallDocumentTest, ALoadedOldWireGoesWithItsContainer) {
  std::unique_ptr<CContainer> root;
  ASSERT_EQ(Read(OldProject(40), 40, root, RUNTIME_CLASS(CContainer)), 0);
  root->Attach(nullptr);
  root->Init(true);
  CUG* a = ModuleTitled(*root, "A");
  ASSERT_NE(a, nullptr);
  CLine2* wire = OnlyWire(*root);
  ASSERT_NE(wire, nullptr);
  wire->Delete();
  EXPECT_TRUE(Pin(*a, 1)->GetLines().empty());
  EXPECT_EQ(OnlyWire(*root), nullptr);
}

// Hostile old wires at version 40 (modules A and B with pins In and Out,
// no wire lists) and an inflated count at version 9.
enum class Hostile { NullPin, PinOfNoModule, PinToItself, ModuleAsPin, PinInChildList, ListedByAStranger, LyingCount };

// Builds one stream per kind with a single thing wrong in it. Apart from the stranger case, which
// returns early, the kinds share A, B and the line's first end, and differ in the second end or
// the child count.
std::vector<uint8_t> HostileOldProject(Hostile kind, int32_t v) {
  ProjectStreamWriter w(v);
  const uint32_t root = w.BeginContainer("Main");
  const bool extraPin = kind == Hostile::PinInChildList;
  // The lying count promises a million children while three follow, so the reader runs out of
  // data. The stray pin needs a fourth place because it is a child of its own.
  w.BeginChildren(kind == Hostile::LyingCount ? 1000000 : extraPin ? 4 : 3);
  ModuleSpec a;
  a.title = "A";
  const uint32_t aIndex = w.BeginModule(a);
  w.Count(2);
  PinSpec in;
  uint32_t line = 0;
  GraphicSpec g;
  g.ownerRef = root;
  // Here the line's body sits in A.In's wire list although A.In is neither of its ends. The line
  // brings A.Out and B.In with it, so both modules refer back to those pins.
  if (kind == Hostile::ListedByAStranger) {
    // A.In lists a line that joins A.Out and B.In.
    w.NewObject("CPlug2", 2);
    w.I16(0);
    w.Text("");
    w.Count(1);
    line = w.BeginOldLine(g);
    PinSpec out;
    out.index = 1;
    const uint32_t aOut = w.WritePin(out);
    const uint32_t bIn = w.WritePin(PinSpec{});
    w.Ref(aOut);  // A's second pin
    w.EndModule(a);
    ModuleSpec b;
    b.title = "B";
    w.BeginModule(b);
    w.Count(1);
    w.Ref(bIn);
    w.EndModule(b);
    w.Ref(line);
    w.EndChildren();
    w.ContainerTail();
    return w.Bytes();
  }
  const uint32_t aIn = w.WritePin(in);
  PinSpec out;
  out.index = 1;
  const uint32_t aOut = w.WritePin(out);
  w.EndModule(a);
  ModuleSpec b;
  b.title = "B";
  w.BeginModule(b);
  w.Count(1);
  const uint32_t bIn = w.WritePin(PinSpec{});
  w.EndModule(b);
  uint32_t stray = 0;
  if (extraPin) stray = w.WritePin(PinSpec{});
  w.BeginOldLine(g);
  w.Ref(aOut);
  // The first end is a good A.Out in each case; only the second varies. The default branch writes
  // a sound B.In, so for the lying count the count alone is at fault.
  switch (kind) {
    case Hostile::NullPin: w.Null(); break;
    case Hostile::PinOfNoModule: w.WritePin(PinSpec{}); break;
    case Hostile::PinToItself: w.Ref(aOut); break;
    case Hostile::ModuleAsPin: w.Ref(aIndex); break;
    case Hostile::PinInChildList: w.Ref(stray); break;
    default: w.Ref(bIn); break;
  }
  (void)aIn;
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

// Bad pin ends lose the wire but keep the rest of the project, while a wrong class or a false
// count fails the whole load with the given cause.
TEST_F(SmallDocumentTest, HostileOldWiresAreDroppedOrRefused) {
  struct Case {
    Hostile kind;
    int32_t version;
    int cause;  // archive error, or 0 for a load whose wire is dropped
    bool wire;
  };
  const Case cases[] = {
      {Hostile::NullPin, 40, 0, false},
      {Hostile::PinOfNoModule, 40, 0, false},
      {Hostile::PinToItself, 40, 0, false},
      {Hostile::PinInChildList, 40, 0, false},
      {Hostile::ListedByAStranger, 40, 0, true},
      {Hostile::ModuleAsPin, 40, CArchiveException::badClass, false},
      {Hostile::LyingCount, 9, CArchiveException::endOfFile, false},
      {Hostile::NullPin, 9, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SCOPED_TRACE(c.version);
    std::unique_ptr<CContainer> root;
    ASSERT_EQ(Read(HostileOldProject(c.kind, c.version), c.version, root, RUNTIME_CLASS(CContainer)), c.cause);
    if (c.cause) {
      // Read sets root only on success, so a refused load leaves it null.
      EXPECT_EQ(root, nullptr);
      continue;
    }
    ASSERT_NE(root, nullptr);
    CLine2* wire = OnlyWire(*root);
    EXPECT_EQ(wire != nullptr, c.wire);
    CUG* a = ModuleTitled(*root, "A");
    ASSERT_NE(a, nullptr);
    // With no surviving wire the comparison is against null, so a leftover entry in A's pins fails
    // here too.
    for (CPlug2* p : a->GetPlugs())
      for (IWire* w : p->GetLines()) EXPECT_EQ(w, wire) << "a pin lists only the wire that exists";
    if (wire) {
      EXPECT_TRUE(Pin(*a, 0)->GetLines().empty()) << "a pin that is no end of the line does not list it";
    }
  }
}

// Tries each proper prefix, from the empty stream to one byte short. Version 9 covers the old box
// and a line written on its own, version 40 a line nested in a pin. An exception other than the
// archive's would escape Read and fail the test.
TEST_F(SmallDocumentTest, OldProjectsCutAnywhereFailCleanly) {
  for (int32_t v : {9, 40}) {
    const std::vector<uint8_t> good = OldProject(v);
    for (size_t n = 0; n < good.size(); ++n) {
      std::unique_ptr<CContainer> root;
      EXPECT_NE(Read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), v, root,
                     RUNTIME_CLASS(CContainer)),
                0)
          << "version " << v << " cut at " << n;
    }
  }
}

// Follows one box through its defaults, rectangle changes and title parameter, with separate
// recorders for the notices of the box and of the parameter.
TEST_F(SmallDocumentTest, PanelBoxGeometryTitleAndParameter) {
  NoticeRecorder boxHeard, paramHeard;  // outlive the box
  CPanelBox2 box(ModuleRegistry::Instance().GetModuleInfo("Panel Group"));
  EXPECT_EQ(box.GetTitle(), "Group");
  EXPECT_EQ(box.GetRect(VK_PANEL), (Rect{0, 0, 200, 150}));
  EXPECT_EQ(box.GetRect(VK_STRUCTURE), Rect{});
  box.AddListener(&boxHeard);
  box.GetTitleParameter().AddListener(&paramHeard);

  box.SetRect(VK_STRUCTURE, {1, 2, 3, 4});
  box.SetRect(VK_PANEL, {0, 0, 200, 150});
  EXPECT_TRUE(boxHeard.codes.empty()) << "another view's rectangle or the same one changes nothing";
  box.SetRect(VK_PANEL, {5, 5, 50, 50});
  EXPECT_EQ(boxHeard.codes, (std::vector<int32_t>{NC_RECT}));
  EXPECT_EQ(boxHeard.datas.back(), VK_PANEL);

  // The caller owns the iterator. The title is the box's only parameter: after one Next the
  // iteration is done.
  std::unique_ptr<GenericIterator<generic_parameter>> it(box.CreateParameterIterator());
  it->First();
  ASSERT_FALSE(it->IsDone());
  generic_parameter* title = it->CurrentItem();
  it->Next();
  EXPECT_TRUE(it->IsDone());
  EXPECT_EQ(title->GetName(), "Title");
  EXPECT_EQ(title->GetDataType(), 1);
  // The parameter writes through to the box: one change of text gives NC_TITLE to the box's
  // listeners and NC_VALUE_CHANGED to the parameter's own.
  title->SetValueFromText("Filters");
  EXPECT_EQ(box.GetTitle(), "Filters");
  EXPECT_EQ(title->GetValueAsText(), "Filters");
  EXPECT_EQ(boxHeard.codes.back(), NC_TITLE);
  EXPECT_EQ(paramHeard.codes, (std::vector<int32_t>{NC_VALUE_CHANGED}));
  box.GetTitleParameter().RemoveListener(&paramHeard);
  box.RemoveListener(&boxHeard);
}

TEST_F(SmallDocumentTest, PanelBoxTellsItsListenersWhenItGoes) {
  NoticeRecorder heard;
  {
    // The inner block ends the box while the recorder is still alive to hear it. The first notice
    // must be NC_GOING_AWAY, so adding a listener sends nothing by itself.
    CPanelBox2 box;
    box.AddListener(&heard);
  }
  ASSERT_FALSE(heard.codes.empty());
  EXPECT_EQ(heard.codes.front(), NC_GOING_AWAY);
}

// Checks that the panel rectangle is read apart from the structure one, and that each view's
// change is announced with its own kind.
TEST_F(SmallDocumentTest, PanelControlModuleKeepsItsPanelRectangle) {
  ProjectStreamWriter w(kCurrentFileVersion);
  ModuleSpec m;
  m.cls = "CUG2";
  m.typeId = "Test Module";
  m.title = "Knob";
  m.rect[0] = 1, m.rect[1] = 2, m.rect[2] = 21, m.rect[3] = 22;
  m.panelRect[0] = 40, m.panelRect[1] = 50, m.panelRect[2] = 140, m.panelRect[3] = 150;
  w.WriteModule(m);
  std::unique_ptr<CUG> read;
  // The base class is asked for and the stream names CUG2, so the cast below proves that the
  // derived class was made.
  ASSERT_EQ(Read(w.Bytes(), kCurrentFileVersion, read, RUNTIME_CLASS(CUG)), 0);
  auto* module = dynamic_cast<CUG2*>(read.get());
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->IsPanelControl());
  EXPECT_EQ(module->GetRect(VK_PANEL), (Rect{40, 50, 140, 150}));
  EXPECT_EQ(module->GetRect(VK_STRUCTURE), (Rect{1, 2, 21, 22}));

  NoticeRecorder heard;
  module->AddListener(&heard);
  // Setting the rectangle the module already has is silent; the next two calls change one view
  // each and give one notice each, in call order.
  module->SetRect(VK_PANEL, {40, 50, 140, 150});
  EXPECT_TRUE(heard.codes.empty());
  module->SetRect(VK_PANEL, {0, 0, 10, 10});
  module->SetRect(VK_STRUCTURE, {7, 7, 27, 27});
  EXPECT_EQ(heard.codes, (std::vector<int32_t>{NC_RECT, NC_RECT}));
  EXPECT_EQ(heard.datas, (std::vector<intptr_t>{VK_PANEL, VK_STRUCTURE}));
  EXPECT_EQ(module->GetRect(VK_STRUCTURE), (Rect{7, 7, 27, 27}));
  module->RemoveListener(&heard);

  // Cut anywhere inside its panel rectangle, it is an archive error.
  std::vector<uint8_t> cut = w.Bytes();
  cut.resize(cut.size() - 3);
  std::unique_ptr<CUG> none;
  EXPECT_EQ(Read(cut, kCurrentFileVersion, none, RUNTIME_CLASS(CUG)), CArchiveException::endOfFile);
}

// A stream may name the base class of modules with programs: it is made by
// name and reads the module record as a plain module does.
TEST_F(SmallDocumentTest, AModuleWithProgramsNamedByItsBaseClassLoads) {
  const CRuntimeClass* cls = CRuntimeClass::FromName("CUG_with_patches");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->Schema(), 1u);
  // The two records differ in the class name only, so the comparisons below show the effect of the
  // class alone.
  auto build = [](const char* name) {
    ProjectStreamWriter w(kCurrentFileVersion);
    ModuleSpec m;
    m.cls = name;
    m.typeId = "Test Module";
    m.title = "Programs";
    m.rect[0] = 1, m.rect[1] = 2, m.rect[2] = 129, m.rect[3] = 68;
    w.WriteModule(m);
    return w.Bytes();
  };
  std::unique_ptr<CUG> plain, withPatches;
  ASSERT_EQ(Read(build("CUG"), kCurrentFileVersion, plain, RUNTIME_CLASS(CUG)), 0);
  ASSERT_EQ(Read(build("CUG_with_patches"), kCurrentFileVersion, withPatches, RUNTIME_CLASS(CUG)), 0);
  ASSERT_NE(dynamic_cast<CUG_with_patches*>(withPatches.get()), nullptr);
  EXPECT_EQ(withPatches->GetTitle(), plain->GetTitle());
  EXPECT_EQ(withPatches->GetRect(VK_STRUCTURE), (Rect{1, 2, 129, 68}));
  // Compared with the plain module instead of a fixed number, so the check does not depend on how
  // many pins the test type has.
  EXPECT_EQ(withPatches->GetPlugCount(), plain->GetPlugCount());
}

TEST_F(SmallDocumentTest, ModuleTypesMakeTheirDocumentClasses) {
  // The switches' document class comes with the logic family.
  RegisterLogicMathModules();
  // By the types' document factories (the switches' DSP classes come
  // with their own area).
  auto make = [](const char* id) {
    Module_Info* t = ModuleRegistry::Instance().GetModuleInfo(id);
    // A lambda that returns a value cannot use ASSERT, so the failure is recorded here and the
    // condition tested again below to return null instead of calling a missing factory.
    EXPECT_TRUE(t && t->GetDocFactory()) << id;
    return std::unique_ptr<CDocOb>(t && t->GetDocFactory() ? t->GetDocFactory()(t) : nullptr);
  };
  // The temporary owner lives to the end of the statement, so the cast result is compared while
  // the object still exists.
  EXPECT_NE(dynamic_cast<CPanelBox2*>(make("Panel Group").get()), nullptr);
  EXPECT_NE(dynamic_cast<CSwitch*>(make("Switch (1->Many)").get()), nullptr);
  EXPECT_NE(dynamic_cast<CSwitch*>(make("Switch (Many->1)").get()), nullptr);
  EXPECT_NE(dynamic_cast<CControlPlugs*>(make("Control Plugs").get()), nullptr);
  // The old forms CLine, CPanelBox and CGraphicObject must stay known by name too, since old
  // streams are read by class name.
  for (const char* cls : {"CPanelBox2", "CUG2", "CSwitch", "CControlPlugs", "CLine", "CPanelBox", "CGraphicObject"})
    EXPECT_NE(CRuntimeClass::FromName(cls), nullptr) << cls;
}

// Views ask their document object for the stored scroll position through
// the base class: the container answers its panel and structure positions.
TEST_F(SmallDocumentTest, ContainerScrollPositionsAnswerThroughTheDocumentObjectBase) {
  CContainer container;
  container.SetScrollPosition(VK_PANEL, 10, 20);
  container.SetScrollPosition(VK_STRUCTURE, 30, 40);
  // The call goes through a const base reference, so it tests the override that views reach, not a
  // method found on the container alone.
  const CDocOb& asDocOb = container;
  struct Case {
    int32_t kind, x, y;
  };
  for (const Case& c : {Case{VK_PANEL, 10, 20}, Case{VK_STRUCTURE, 30, 40}, Case{VK_PROPERTIES, 0, 0}}) {
    // Starting from -1 tells an answer of 0, 0 from outputs left untouched; this matters for
    // VK_PROPERTIES, for which no position was set.
    int32_t x = -1, y = -1;
    asDocOb.GetScrollPosition(c.kind, x, y);
    EXPECT_EQ(x, c.x) << c.kind;
    EXPECT_EQ(y, c.y) << c.kind;
  }
}

}  // namespace
}  // namespace tw::test
