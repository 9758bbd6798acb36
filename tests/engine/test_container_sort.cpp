// Containers: sort orders and feedback errors, boundary plugs, controller
// lists.
#include <gtest/gtest.h>

#include <random>

#include "EngineFixture.h"
#include "engine/graph/TwException.h"
#include "engine/modules/ug_control.h"
#include "engine/modules/ug_notesource.h"

using namespace tw::test;

namespace {
// One multi-input audio input and one output, so any wiring is possible.
class Node : public ug_base {
public:
  // The tests here look only at wiring and sort orders, so a node does no audio work.
  Node() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }
  ug_base* Create() override { return new Node; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    // The order of these two entries fixes the plug numbers Link uses: 0 is the input, 1 the
    // output. IO_MULTI_INPUT lets several edges end at one node, which the diamond and the random
    // graphs need.
    l.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_FLOAT, "In", "0", "", IO_MULTI_INPUT));
    l.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_FLOAT, "Out", "0"));
  }
};

// Makes a feed b, so a sorted graph must give a the higher m_sort_order.
void Link(ug_base* a, ug_base* b) { ug_base::ConnectPlugs(a->GetPlug(1), b->GetPlug(0)); }
}  // namespace

TEST(SortOrder, ChainAndDiamondWhicheverModuleTheWalkStartsFrom) {
  // Adding the same chain in both directions shows that the orders come from the connections and
  // not from the order of the Add calls.
  for (bool reversed : {false, true}) {
    Graph g;
    Node *a, *b, *c;
    if (reversed) {
      c = g.Add<Node>();
      b = g.Add<Node>();
      a = g.Add<Node>();
    } else {
      a = g.Add<Node>();
      b = g.Add<Node>();
      c = g.Add<Node>();
    }
    Link(a, b);
    Link(b, c);
    g.top->SortModules();
    // Orders count up from the end of the chain: c feeds nothing and gets 0, b is one step above
    // it and gets 0 + 4, a gets 4 + 4 = 8.
    EXPECT_EQ(c->m_sort_order, 0);
    EXPECT_EQ(b->m_sort_order, 4);
    EXPECT_EQ(a->m_sort_order, 8);
  }
  Graph g;
  auto *a = g.Add<Node>(), *b = g.Add<Node>(), *c = g.Add<Node>(), *d = g.Add<Node>();
  Link(a, b);
  Link(a, c);
  Link(b, d);
  Link(c, d);
  g.top->SortModules();
  // Both paths from a to d have two steps, so b and c share the order 4 and a is 4 + 4 = 8. Equal
  // orders are fine for modules that don't feed each other.
  EXPECT_EQ(std::vector<int>({a->m_sort_order, b->m_sort_order, c->m_sort_order, d->m_sort_order}),
            std::vector<int>({8, 4, 4, 0}));
}

TEST(SortOrder, HighSortFlagAddsTwoHundred) {
  Graph g;
  auto *a = g.Add<Node>(), *b = g.Add<Node>();
  // Without the flag a would get 4, one step above b at 0. With it the result is 4 + 200 = 204.
  // The flag has to be set before SortModules runs.
  a->m_flags |= UGF_HIGH_SORT;
  Link(a, b);
  g.top->SortModules();
  EXPECT_EQ(a->m_sort_order, 204);
}

TEST(SortOrder, LoopsStopTheBuildNamingTheModules) {
  {
    Graph g;
    auto* a = g.Add<Node>();
    // The smallest loop is a module feeding itself, so the exception names it as both ends.
    Link(a, a);
    try {
      g.top->SortModules();
      // Reached only when the sort accepts the loop. FAIL leaves the test at once, so a missing
      // exception can't pass unnoticed.
      FAIL() << "no feedback error";
    } catch (const TwException& e) {
      EXPECT_EQ(e.m_code, 1);
      EXPECT_EQ(e.m_first, a);
      EXPECT_EQ(e.m_second, a);
    }
  }
  Graph g;
  auto *a = g.Add<Node>(), *b = g.Add<Node>();
  Link(a, b);
  Link(b, a);
  try {
    g.top->SortModules();
    FAIL() << "no feedback error";
  } catch (const TwException& e) {
    EXPECT_EQ(e.m_code, 1);
    // Either module may be named first, as a loop has no natural start; what matters is that both
    // are reported.
    EXPECT_TRUE((e.m_first == a && e.m_second == b) || (e.m_first == b && e.m_second == a));
    EXPECT_NE(std::string(e.what()).find("Node"), std::string::npos) << e.what();
  }
}

TEST(SortOrder, RandomAcyclicGraphsOrderFallsAlongEveryEdge) {
  // A fixed seed gives the same graphs on each run with the same standard library, so a failing
  // trial can be repeated.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 30; ++trial) {
    Graph g;
    // Gives 5 to 44 nodes.
    const int n = 5 + static_cast<int>(rng() % 40);
    std::vector<Node*> nodes;
    for (int i = 0; i < n; ++i) nodes.push_back(g.Add<Node>());
    std::vector<int> rank(n);
    for (int i = 0; i < n; ++i) rank[i] = i;
    std::shuffle(rank.begin(), rank.end(), rng);  // topological rank of each node
    // Two tries per node. The draw may pick the same pair more than once, and such repeats are
    // linked again.
    for (int e = 0; e < n * 2; ++e) {
      int x = static_cast<int>(rng() % n), y = static_cast<int>(rng() % n);
      // Ranks are a permutation, so equal ranks mean x and y are the same node. Linking it to
      // itself would be a loop and make the sort throw.
      if (rank[x] == rank[y]) continue;
      // Each edge runs from the lower rank to the higher, which rules out loops. With rank[x] = 9
      // and rank[y] = 2 the two are swapped, and the node of rank 2 feeds the one of rank 9.
      if (rank[x] > rank[y]) std::swap(x, y);
      Link(nodes[x], nodes[y]);
    }
    ASSERT_NO_THROW(g.top->SortModules());
    for (Node* m : nodes) {
      ASSERT_GE(m->m_sort_order, 0);
      // Each connection leads from the output to an input plug, whose UG is the module fed. The
      // order must be strictly greater, since an equal one would not say which of the two comes
      // first.
      for (connector* c : m->GetPlug(1)->connections)
        EXPECT_GT(m->m_sort_order, c->destination->UG->m_sort_order) << "trial " << trial;
    }
  }
}

TEST(Containers, SecondNoteSourceInAVoiceStopsTheBuildWithCodeTwo) {
  Graph g;
  g.Add<ug_notesource>();
  try {
    // The exception is due from adding the module itself, with no sort or start in between.
    g.Add<ug_notesource>();
    FAIL() << "second note source accepted";
  } catch (const TwException& e) {
    EXPECT_EQ(e.m_code, 2);
    // The container that holds both sources is reported, not one of the sources.
    EXPECT_EQ(e.m_first, g.top.get());
    EXPECT_NE(std::string(e.what()).find(" : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' "
                                         "modules together. Put each in it's own container."),
              std::string::npos)
        << e.what();
  }
}

TEST(Containers, BoundaryPlugsLeaveThePath) {
  Graph g;
  auto* outside = g.Add<TestSource>();
  auto* inner = new ug_container;
  inner->SetAudioMaster(g.master.get());
  inner->CreatePlugsFromDescriptions();
  g.top->AddModule(inner);
  auto* rec = g.Add<Recorder>(inner);
  // A container input: its plug outside, the IO module's plug inside.
  UPlug* boundary = new UPlug(inner, DR_CONTAINER_IO, DT_AUDIO);
  // The path built below is outside -> boundary, then across io_plug to partner -> rec. Resolving
  // must replace it with one direct connection from outside to rec.
  boundary->CreateVariable();
  inner->AddPlug(boundary);
  ug_base* io = inner->GetIoModule();
  UPlug* partner = new UPlug(io, DR_OUT, DT_AUDIO);
  partner->CreateVariable();
  io->AddPlug(partner);
  // This pointer is what ties the outer plug to the inner one; no connector joins them.
  boundary->io_plug = partner;
  ug_base::ConnectPlugs(outside->GetPlug(0), boundary);
  ug_base::ConnectPlugs(partner, rec->GetPlug(0));
  g.top->ResolveIoConnections();
  // Exactly one connection must be left, and the next line indexes it, so a wrong count has to
  // stop the test here.
  ASSERT_EQ(rec->GetPlug(0)->connections.size(), 1u);
  EXPECT_EQ(rec->GetPlug(0)->connections[0]->source, outside->GetPlug(0));
  EXPECT_FALSE(boundary->IsConnected());
  EXPECT_FALSE(partner->IsConnected());
}

namespace {
class TestControl : public ug_control {
public:
  // Records what the control is given, so that the test can tell which controls a dispatch
  // reached.
  bool OnControllerValue(float x, uint64_t = 0) override {
    values.push_back(x);
    return true;
  }
  void ApplyPatchValue(int patch, bool ramp) override { applied.push_back({patch, ramp}); }
  std::vector<float> values;
  std::vector<std::pair<int, bool>> applied;
};
}  // namespace

TEST(ControllerLists, FilingAndDispatchFollowControllerAndParameterNumbers) {
  Graph g;
  auto* vol = g.Add<TestControl>();
  auto* nrpn5 = g.Add<TestControl>();
  auto* nrpn6 = g.Add<TestControl>();
  auto* rpn1 = g.Add<TestControl>();
  auto* wild = g.Add<TestControl>();
  // Controllers 99 and 101 mark a control as driven by an NRPN or an RPN, and m_nrpn holds the
  // parameter number in both cases.
  vol->m_controller = 7;
  nrpn5->m_controller = 99;
  nrpn5->m_nrpn = 5;
  nrpn6->m_controller = 99;
  nrpn6->m_nrpn = 6;
  rpn1->m_controller = 101;
  rpn1->m_nrpn = 1;
  wild->m_controller = 300;  // not a controller number: filed nowhere
  for (TestControl* c : {vol, nrpn5, nrpn6, rpn1, wild}) c->RegisterWithContainer();
  EXPECT_EQ(g.top->ControllerList(7).size(), 1u);
  // The two NRPN controls and the RPN one are filed under 6, the MIDI data entry controller,
  // because their values arrive through it.
  EXPECT_EQ(g.top->ControllerList(6).size(), 3u);
  g.Start();
  // 0x3FFF is the MIDI number for no parameter selected. With RPN unset and NRPN 5 chosen, only
  // nrpn5 of the three controls filed under 6 may take the value.
  g.top->DispatchController(0, 6, /*rpn*/ 0x3FFF, /*nrpn*/ 5, 0.5f);
  g.top->DispatchController(0, 7, 0x3FFF, 0x3FFF, 0.25f);
  g.top->DispatchController(0, 200, 0, 0, 1.0f);  // ignored
  g.master->ProcessSamples(64);
  EXPECT_EQ(nrpn5->values, std::vector<float>({0.5f}));
  EXPECT_TRUE(nrpn6->values.empty());
  EXPECT_TRUE(rpn1->values.empty());
  EXPECT_EQ(vol->values, std::vector<float>({0.25f}));

  // Re-filing: from controller 7 to 10.
  vol->m_controller = 10;
  // Changing m_controller alone doesn't move the control; registering again must also take it out
  // of its old list.
  vol->RegisterWithContainer();
  EXPECT_TRUE(g.top->ControllerList(7).empty());
  EXPECT_EQ(g.top->ControllerList(10).size(), 1u);

  // Program changes reach a control unless it ignores them.
  nrpn6->m_ignore_program_change = true;
  g.top->SendProgramChange(nullptr, 3);
  g.master->ProcessSamples(64);
  ASSERT_FALSE(vol->applied.empty());
  // Only the last entry is compared, so patch values applied earlier, if there are any, don't
  // matter here.
  EXPECT_EQ(vol->applied.back(), std::make_pair(3, false));
  EXPECT_TRUE(nrpn6->applied.empty());
}
