// Container boundaries: after IO resolution no connection ends on a
// container's own plugs, also where a container's input is wired straight
// to its output inside (a pass-through), where such containers are chained
// or nested, and where one side of the boundary is left open.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "engine/modules/ug_notesource.h"

using namespace tw::test;

namespace {

// A container with IO pairs made the way the graph builder makes them:
// each boundary plug outside has a partner plug on an IO module. A kept
// container holds a voice-driving module and its own IO module; a folded
// one leaves its IO module (like all its children) to its parent.
struct Box {
  ug_container* dsp = nullptr;
  ug_base* io = nullptr;
  std::vector<UPlug*> in, out;            // boundary plugs, seen from outside
  std::vector<UPlug*> innerIn, innerOut;  // their partners on the IO module

  Box(Graph& g, ug_container* parent, bool kept) {
    dsp = new ug_container;
    dsp->SetAudioMaster(g.master.get());
    dsp->CreatePlugsFromDescriptions();
    parent->AddModule(dsp);
    if (kept) {
      g.Add<ug_notesource>(dsp);
      io = dsp->GetIoModule();
    } else {
      io = g.Add<ug_io_mod>(parent);
    }
  }
  // Adds one boundary pair; the order of calls is the order of the plugs.
  void AddInput() { Pair(DR_OUT, in, innerIn); }
  void AddOutput() { Pair(DR_IN, out, innerOut); }

private:
  void Pair(int32_t innerDir, std::vector<UPlug*>& outside, std::vector<UPlug*>& inside) {
    UPlug* o = new UPlug(dsp, DR_CONTAINER_IO, DT_AUDIO);
    o->CreateVariable();
    dsp->AddPlug(o);
    UPlug* i = new UPlug(io, innerDir, DT_AUDIO);
    i->CreateVariable();
    io->AddPlug(i);
    o->io_plug = i;
    i->io_plug = o;
    outside.push_back(o);
    inside.push_back(i);
  }
};

Box PassThrough(Graph& g, ug_container* parent, bool kept, bool outputFirst = false) {
  Box b(g, parent, kept);
  if (outputFirst) b.AddOutput();
  b.AddInput();
  if (!outputFirst) b.AddOutput();
  ug_base::ConnectPlugs(b.innerIn[0], b.innerOut[0]);
  return b;
}

void Connect(UPlug* from, UPlug* to) { ug_base::ConnectPlugs(from, to); }

void ExpectNoConnectionOnContainers(ug_container* top) {
  std::vector<ug_base*> all;
  top->CollectModules(all);
  for (ug_base* m : all) {
    if (!dynamic_cast<ug_container*>(m)) continue;
    for (UPlug* p : m->plugs) EXPECT_FALSE(p->IsConnected()) << "a connection ends on a container's plug";
  }
}

std::vector<UPlug*> SourcesOf(UPlug* input) {
  std::vector<UPlug*> s;
  for (connector* c : input->connections)
    if (c->destination == input) s.push_back(c->source);
  return s;
}

}  // namespace

TEST(ContainerIo, PassThroughJoinsTheModulesAroundItWhateverThePlugOrder) {
  for (bool kept : {false, true}) {
    for (bool outputFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kept " << kept << ", output plug first " << outputFirst);
      Graph g;
      auto* src = g.Add<TestSource>();
      auto* rec1 = g.Add<Recorder>();
      auto* rec2 = g.Add<Recorder>();
      Box box = PassThrough(g, g.top.get(), kept, outputFirst);
      Connect(src->GetPlug(0), box.in[0]);
      Connect(box.out[0], rec1->GetPlug(0));
      Connect(box.out[0], rec2->GetPlug(0));
      g.top->ResolveIoConnections();
      ExpectNoConnectionOnContainers(g.top.get());
      EXPECT_TRUE(box.io->GetPlug(1)->connections.empty());
      EXPECT_EQ(SourcesOf(rec1->GetPlug(0)), std::vector<UPlug*>{src->GetPlug(0)});
      EXPECT_EQ(SourcesOf(rec2->GetPlug(0)), std::vector<UPlug*>{src->GetPlug(0)});
      EXPECT_NO_THROW(g.top->SortModules());
      EXPECT_GT(src->m_sort_order, rec1->m_sort_order);
    }
  }
}

TEST(ContainerIo, ChainedAndNestedPassThroughsJoinTheModulesAroundThem) {
  for (bool kept : {false, true}) {
    SCOPED_TRACE(testing::Message() << "kept " << kept);
    {  // src -> [A] -> [B] -> rec, siblings.
      Graph g;
      auto* src = g.Add<TestSource>();
      auto* rec = g.Add<Recorder>();
      Box a = PassThrough(g, g.top.get(), kept);
      Box b = PassThrough(g, g.top.get(), kept, true);
      Connect(src->GetPlug(0), a.in[0]);
      Connect(a.out[0], b.in[0]);
      Connect(b.out[0], rec->GetPlug(0));
      g.top->ResolveIoConnections();
      ExpectNoConnectionOnContainers(g.top.get());
      EXPECT_EQ(SourcesOf(rec->GetPlug(0)), std::vector<UPlug*>{src->GetPlug(0)});
    }
    for (bool innerKept : {false, true}) {  // src -> [A: -> [B] ->] -> rec, B inside A.
      SCOPED_TRACE(testing::Message() << "inner kept " << innerKept);
      Graph g;
      auto* src = g.Add<TestSource>();
      auto* rec = g.Add<Recorder>();
      Box a(g, g.top.get(), kept);
      a.AddInput();
      a.AddOutput();
      Box b = PassThrough(g, kept ? a.dsp : g.top.get(), innerKept);
      Connect(src->GetPlug(0), a.in[0]);
      Connect(a.innerIn[0], b.in[0]);
      Connect(b.out[0], a.innerOut[0]);
      Connect(a.out[0], rec->GetPlug(0));
      g.top->ResolveIoConnections();
      ExpectNoConnectionOnContainers(g.top.get());
      EXPECT_EQ(SourcesOf(rec->GetPlug(0)), std::vector<UPlug*>{src->GetPlug(0)});
    }
  }
}

TEST(ContainerIo, APassThroughOpenOnOneSideLeavesNoConnectionOnTheContainer) {
  for (bool kept : {false, true}) {
    for (bool outputFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kept " << kept << ", output plug first " << outputFirst);
      // Fed from outside, read by nobody outside.
      {
        Graph g;
        auto* src = g.Add<TestSource>();
        Box box = PassThrough(g, g.top.get(), kept, outputFirst);
        Connect(src->GetPlug(0), box.in[0]);
        g.top->ResolveIoConnections();
        ExpectNoConnectionOnContainers(g.top.get());
        EXPECT_FALSE(src->GetPlug(0)->IsConnected());
      }
      // Read outside, fed by nobody outside: the reader hangs on the IO
      // module, which leaves its input inactive.
      {
        Graph g;
        auto* rec = g.Add<Recorder>();
        Box box = PassThrough(g, g.top.get(), kept, outputFirst);
        Connect(box.out[0], rec->GetPlug(0));
        g.top->ResolveIoConnections();
        ExpectNoConnectionOnContainers(g.top.get());
        EXPECT_EQ(SourcesOf(rec->GetPlug(0)), std::vector<UPlug*>{box.innerIn[0]});
        EXPECT_FALSE(rec->GetPlug(0)->IsActive());
      }
    }
  }
}
