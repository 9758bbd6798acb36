// Every module type the registry knows, made with its pins unconnected
// (each at its table's default) in a project of its own and played through
// the plug-in entry, before and after a stop and start: after each process
// call every output of its DSP module (each sample of an audio output, the
// number of a float, double or integer one) and every output of the
// plug-in is finite and below 1e6 in magnitude. A module that reads a byte
// it never wrote (a kept state made on heap bytes, a buffer not cleared)
// shows here, the more so as CTest runs the tests with MALLOC_PERTURB_ set
// and CI runs this program under Valgrind's memcheck as well.
//
// The types that cannot run bare are in the table below, each with why;
// the hosting module plays with the fixture plug-in and the add-on modules
// built with the tree in the add-on project, checked alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/addon/Module_Info_Plugin.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"
#include "tests/kit/BuiltPlugins.h"
#include "tests/tw_vst/AddOnProject.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/QuietMessagesFixture.h"
#include "tests/tw_vst/StructureProject.h"

namespace tw::test {
namespace {

constexpr int kBlock = 128;
constexpr double kLimit = 1e6;

// The types that are not played bare, and why.
const std::map<std::string, std::string>& Exclusions() {
  static const std::map<std::string, std::string> table = {
      {"Container", "a container: its outputs are those of the modules it holds, each played here"},
      {"Panel Group", "a container (of panel controls), as \"Container\""},
      {"Sub Panel", "a container (shown as a panel of its own), as \"Container\""},
      {"GenProg", "makes its DSP module only with a synth wired to its \"Clone\" input"},
      {"VST Plugin", "makes its DSP module only with a plug-in file: played with the fixture plug-in below"},
  };
  return table;
}

// Types that run only beside another module, which the project adds
// unconnected too.
const std::map<std::string, std::string>& Companions() {
  static const std::map<std::string, std::string> table = {
      // It runs only in the container holding the patch memory, which a
      // "Patch Select" gives the top module.
      {"MIDI Automator", "Patch Select"},
  };
  return table;
}

bool Bad(double v) { return !std::isfinite(v) || std::fabs(v) >= kLimit; }

// The first output of the module's DSP object (and of its voice clones)
// that is not finite or not below the limit, described; empty when all
// are.
std::string BadOutput(CUG* module) {
  for (ug_base* dsp = module->GetDspObject(); dsp; dsp = dsp->m_next_clone) {
    for (UPlug* p : dsp->plugs) {
      if (p->Direction != DR_OUT || !p->io_variable) continue;
      std::ostringstream what;
      what << "output " << p->GetIndex() << " (data type " << p->DataType << ") ";
      switch (p->DataType) {
        case DT_AUDIO:
          if (const USampBlock* b = p->GetSampleBlock())
            for (int i = 0; i < std::min(kBlock, b->GetSize()); ++i)
              if (Bad(b->Get(i))) return what.str() + "sample " + std::to_string(i) + " = " + std::to_string(b->Get(i));
          break;
        case DT_FLOAT:
          if (Bad(p->FloatValue())) return what.str() + "= " + std::to_string(p->FloatValue());
          break;
        case DT_DOUBLE:
          if (Bad(p->DoubleValue())) return what.str() + "= " + std::to_string(p->DoubleValue());
          break;
        case DT_INT:
          if (Bad(p->IntValue())) return what.str() + "= " + std::to_string(p->IntValue());
          break;
        default: break;
      }
    }
  }
  return {};
}

// The modules of the project's top module (its IO module among them).
std::vector<CUG*> ModulesOf(DocPlugin& p) {
  std::vector<CUG*> out;
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<CUG*>(child); m && m->GetModuleType()) out.push_back(m);
  return out;
}

std::vector<CUG*> OfType(const std::vector<CUG*>& modules, const std::string& id) {
  std::vector<CUG*> out;
  for (CUG* m : modules)
    if (m->GetModuleType()->GetId() == CString(id.c_str())) out.push_back(m);
  return out;
}

// Plays the plug-in: four calls, a stop and start, four more; after each
// call checks the plug-in's outputs and every output of `modules`, each
// of which must have a DSP module when its type has a DSP class. Returns
// the first fault found, described; empty when none.
std::string PlayAndCheck(DocPlugin& p, const std::vector<CUG*>& modules) {
  p.Resume(44100.0f, kBlock);
  const size_t outs = size_t(std::max(p.effect->numOutputs, 0)), ins = size_t(std::max(p.effect->numInputs, 0));
  std::vector<float> in(kBlock * ins, 0.0f), out(kBlock * outs, 0.0f);
  std::vector<float*> inPtr(ins + 1, nullptr), outPtr(outs + 1, nullptr);
  for (size_t c = 0; c < ins; ++c) inPtr[c] = &in[c * kBlock];
  for (size_t c = 0; c < outs; ++c) outPtr[c] = &out[c * kBlock];
  std::string fault;
  for (int call = 0; call < 8 && fault.empty(); ++call) {
    if (call == 4) {
      p.Dispatch(effMainsChanged, 0, 0);
      p.Dispatch(effMainsChanged, 0, 1);
    }
    p.effect->processReplacing(p.effect, inPtr.data(), outPtr.data(), kBlock);
    const std::string when = "call " + std::to_string(call) + ": ";
    for (size_t i = 0; i < out.size() && fault.empty(); ++i)
      if (Bad(out[i]))
        fault = when + "plug-in output " + std::to_string(i / kBlock) + " sample " + std::to_string(i % kBlock) +
                " = " + std::to_string(out[i]);
    for (CUG* m : modules) {
      if (!fault.empty()) break;
      const std::string name = "\"" + m->GetModuleType()->GetId().str() + "\" ";
      if (!m->GetDspObject() && m->GetModuleType()->HasDspFactory())
        fault = when + name + "made no DSP module";
      else if (std::string bad = BadOutput(m); !bad.empty())
        fault = when + name + bad;
    }
  }
  p.Dispatch(effMainsChanged, 0, 0);
  return fault;
}

using EveryModuleType = QuietMessagesTest;

TEST_F(EveryModuleType, UnconnectedPlaysFiniteOutputsBelowAMillion) {
  DocPlugin boot(PassThroughProject());  // fills the registry
  int played = 0;
  for (const auto& [id, info] : ModuleRegistry::Instance().GetTypes()) {
    // Add-on types an earlier test registered play in the add-on project
    // (the test below), with the libraries they come from.
    if (Exclusions().count(id) || dynamic_cast<const Module_Info_Plugin*>(info.get())) continue;
    SCOPED_TRACE("\"" + id + "\"");
    ASSERT_TRUE(FormOfType(id).writable) << "not written as a module with pins: give it a reason in Exclusions()";
    StructureContainer top;
    top.modules.push_back(ModuleOf(id, TablePins(id)));
    if (auto c = Companions().find(id); c != Companions().end())
      top.modules.push_back(ModuleOf(c->second, TablePins(c->second)));
    DocPlugin p(StructureProject(top));
    ASSERT_NE(p.effect, nullptr) << "refused";
    const std::vector<CUG*> modules = ModulesOf(p);
    ASSERT_FALSE(OfType(modules, id).empty());
    EXPECT_EQ(PlayAndCheck(p, modules), "");
    platform::MessageSink::Drain();
    ++played;
  }
  EXPECT_GT(played, 100) << "the registry holds the built-in types";
  RecordProperty("types", played);
}

// The hosting module with the fixture plug-in (a gate, two in, two out),
// and the three add-on modules passing audio through.
TEST_F(EveryModuleType, HostedPlugInAndAddOnModulesPlayFiniteOutputsBelowAMillion) {
  HostedPluginSpec gate;
  gate.inputs = 2;
  gate.outputs = 2;
  gate.plugin.library = BuiltPlugin("vst2test_gate.so");
  ASSERT_TRUE(std::filesystem::exists(gate.plugin.library)) << "the fixture plug-in is built with the tree";
  const std::vector<uint8_t> addOns = AddOnProject(TW_BINARY_DIR "/plugins");
  ASSERT_FALSE(addOns.empty()) << "the add-on libraries are built with the tree";
  const struct {
    std::vector<uint8_t> bytes;
    std::vector<std::string> types;
  } projects[] = {
      {HostedPluginProject(gate), {"VST Plugin"}},
      {addOns, {"LN_Stereo_Balance", "Sleeper", "RM_BooleanOr"}},
  };
  for (const auto& project : projects) {
    DocPlugin p(project.bytes);
    ASSERT_NE(p.effect, nullptr);
    const std::vector<CUG*> modules = ModulesOf(p);
    for (const std::string& id : project.types) EXPECT_EQ(OfType(modules, id).size(), 1u) << id;
    EXPECT_EQ(PlayAndCheck(p, modules), "");
  }
}

}  // namespace
}  // namespace tw::test
