// A graph that hosts a VST 2 plug-in in the "VST Plugin" module:
// VST Input -> ug_vst_plugin -> VST Output, the input's MIDI into the
// module and the module's MIDI out into a Recorder. The owner plays the
// document module's part (hands the plug-in's MIDI to the DSP module).
// Also a plug-in driven directly through the platform host, for reference.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/hosting/VST_Wrapper.h"
#include "modules/hosting/ug_vst_plugin.h"
#include "platform/vst2/VstEventBlock.h"
#include "tests/modules/io/VstIoFixture.h"
#include "tests/kit/BuiltPlugins.h"

namespace tw::test {

inline bool Installed(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
inline std::string FixturePlugin(const std::string& name) { return BuiltPlugin(name + ".so"); }

class PluginOwner : public VST_HostApp {
public:
  void ProcessEvents(VstEvents* events) override {
    if (dsp) dsp->SendPluginMidi(events);
  }
  bool CopyBeforeLoading() override { return copy; }
  // The file "chosen" for the plug-in (empty: cancelled); records what was
  // asked.
  bool BrowseForFile(bool open, const std::string& extension, std::string& path) override {
    asked.push_back({open, extension});
    if (chosen.empty()) return false;
    path = chosen;
    return true;
  }
  ug_vst_plugin* dsp = nullptr;
  bool copy = false;
  std::string chosen;
  std::vector<std::pair<bool, std::string>> asked;
};

struct HostedGraph {
  static constexpr size_t kMaxChannels = 16;
  // Loads the plug-in; on success builds and starts the graph. `setup`
  // runs on the module before the graph opens.
  template <class Setup>
  HostedGraph(const std::string& path, int hostBlock, Setup setup) : g(hostBlock), wrapper(&owner) {
    loaded = wrapper.Load(path, error);
    if (!loaded) return;
    ins = wrapper.GetNumInputs();
    outs = wrapper.GetNumOutputs();
    in = g.Add<ug_vst_in>();
    HostGraph::AddAudioPlugs(in, DR_OUT, std::max(ins, 1));
    out = g.Add<ug_vst_out>();
    HostGraph::AddAudioPlugs(out, DR_IN, outs);
    dsp = g.Add<ug_vst_plugin>();
    HostGraph::AddAudioPlugs(dsp, DR_IN, ins);
    HostGraph::AddAudioPlugs(dsp, DR_OUT, ins + outs);
    midi = g.Add<Recorder>();
    std::vector<UPlug*> dspIns, dspOuts;
    for (UPlug* p : dsp->plugs)
      if (p->DataType == DT_AUDIO) (p->Direction == DR_OUT ? dspOuts : dspIns).push_back(p);
    for (int i = 0; i < ins; ++i) ug_base::ConnectPlugs(in->GetPlug(i + 1), dspIns[i]);
    for (int i = 0; i < outs; ++i) ug_base::ConnectPlugs(dspOuts[i], out->GetPlug(i + 1));
    ug_base::ConnectPlugs(in->GetPlug(0), dsp->GetPlugByName("MIDI In"));
    ug_base::ConnectPlugs(dsp->GetPlugByName("MIDI Out"), midi->GetPlug(2));
    dsp->SetWrapper(&wrapper);
    owner.dsp = dsp;
    setup(dsp);
    g.Start();
  }
  HostedGraph(const std::string& path, int hostBlock) : HostedGraph(path, hostBlock, [](ug_vst_plugin*) {}) {}
  ~HostedGraph() { owner.dsp = nullptr; }

  // One host block: `frames` samples of every input channel (all from
  // `input` at `offset`), outputs into `output` (channel-major, `stride`
  // apart).
  void Block(std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output, int offset, int frames) {
    // Fixed arrays: the allocation tests count every heap call in here.
    float* ip[kMaxChannels];
    float* op[kMaxChannels];
    const size_t ni = std::min(input.size(), kMaxChannels), no = std::min(output.size(), kMaxChannels);
    for (size_t i = 0; i < ni; ++i) ip[i] = input[i].data() + offset;
    for (size_t i = 0; i < no; ++i) op[i] = output[i].data() + offset;
    in->SetInputBuffers(ip, static_cast<int>(ni));
    out->SetOutputBuffers(op, static_cast<int>(no), true);
    g.master->ProcessSamples(frames);
  }
  // MIDI from the host at sample `offset` of the next block.
  void Midi(int offset, int32_t message) { in->SendHostMidi(dsp->m_clock + static_cast<uint32_t>(offset), message); }

  HostGraph g;
  PluginOwner owner;
  VST_Wrapper wrapper;
  bool loaded = false;
  std::string error;
  int ins = 0, outs = 0;
  ug_vst_in* in = nullptr;
  ug_vst_out* out = nullptr;
  ug_vst_plugin* dsp = nullptr;
  Recorder* midi = nullptr;
};

// The same plug-in driven straight through the platform host.
struct DirectPlugin {
  DirectPlugin(const std::string& path, int block) {
    loaded = host.load(path, error);
    if (!loaded) return;
    host.setSampleRate(44100.0);
    host.setBlockSize(block);
    host.resume();
  }
  void Block(std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output, int offset, int frames) {
    std::vector<float*> ip, op;
    for (auto& c : input) ip.push_back(c.data() + offset);
    for (auto& c : output) op.push_back(c.data() + offset);
    if (!events.empty()) host.processEvents(events.events());
    host.process(ip.data(), op.data(), frames);
    events.clear();
  }
  platform::vst2::VstHost host;
  platform::vst2::VstEventBlock events{64, 0};
  bool loaded = false;
  std::string error;
};

}  // namespace tw::test
