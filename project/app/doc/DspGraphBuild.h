// From the document tree to the DSP graph.
//
// When the engine starts, the application asks the root container for its
// DSP graph (ContainerEngineRoot, a tw::IEngineRoot). Each container makes
// its own DSP container and fills it from its children:
//   - one DSP object per enabled module through the module's own DSP link
//     (CUG::CreateDspObject, CUG::AddToDspContainer; classes that make two
//     DSP objects override them), with plugs built from the module's pins
//     and their value texts applied; the root keeps the engine's views of
//     the modules (CugDspDocument) for as long as the graph;
//   - sub-containers recursively; a sub-container without an enabled
//     voice-driving module (type flag 0x40) is built into its parent's DSP
//     container instead of its own;
//   - one connection per wire between two modules that both have DSP
//     objects; a wire into a container IO pin whose other side carries no
//     live wire connects nothing;
//   - MIDI links between the container's MIDI automation (the pair a
//     "MIDI Automator" registers with its patch container) and its panel
//     controls (those with a controller id whose document wants them) and
//     the modules flagged for it, after the wires;
//   - the DSP side of the patch memory, fed one "init" message per patch
//     parameter.
// Two note sources (type flag 0x20) in one container chain abort the build
// with TwException code 2 naming the container. Sorting, feedback checks
// and voices follow in FinishDspGraph.
//
// Threads: the thread that starts the engine, while no block is processed
// on the new graph.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "project/CUG.h"
#include "project/app/CTonewrightAppBase.h"

class CContainer;
class CUG;
class CPlug2;
class TwAudioMaster;
class UPlug;
class ug_base;
class ug_container;

namespace tw {

// The document root as the application's engine source.
class ContainerEngineRoot : public IEngineRoot, public IDspBuild {
public:
  explicit ContainerEngineRoot(CContainer* root) : m_root(root) {}
  ~ContainerEngineRoot() override;
  ContainerEngineRoot(const ContainerEngineRoot&) = delete;
  ContainerEngineRoot& operator=(const ContainerEngineRoot&) = delete;
  ug_container* CreateDspGraph(TwAudioMaster* master) override;
  void FinishDspGraph() override;
  ug_container* GetDspContainer() override;
  void ReleaseDspObject() override;
  bool HighlightWires(ug_base* from, ug_base* to) override;
  std::string ContainerTitleOf(ug_base* module) override;
  void TakeEngineNews() override;

  // IDspBuild: the master of the graph being built; the module views live
  // until the next build.
  TwAudioMaster* GetAudioMaster() override { return m_master; }
  CugDspDocument* AdoptLink(std::unique_ptr<CugDspDocument> link) override;

  // --- the steps, for the graph build and its tests ---
  // The module's DSP object made through its slot, with this root as the
  // build (for tests that build by hand).
  ug_base* CreateDspObject(CUG* module);
  void BuildDspGraph(CContainer* c, ug_container* dsp, ug_container* patchContainer);
  // Links the panel controls and flagged modules of voice 0 of dsp to the
  // MIDI automation pair registered with own (nothing without one): the
  // automator's "Hidden Output" feeds their "MIDI In", their "MIDI Out"
  // feeds the automator output's "Hidden Input". A control with no MIDI
  // controller yet is linked too (LinkControlsWithoutController), so that
  // one given a controller while the engine runs already sorts below the
  // automator, as it would had the project stored the controller.
  void LinkMidiAutomation(ug_container* own, ug_container* dsp);
  // Links the controls LinkMidiAutomation left for later, once the graph's
  // connections are resolved: each one whose links would close no
  // feedback path (a project that would not build with the controller
  // stored keeps that control unlinked).
  void LinkControlsWithoutController();
  // Controls with no MIDI controller and the automation pair they join.
  struct LaterLink {
    ug_base* automator;
    ug_base* output;
    ug_base* control;
  };
  // Links each control of the list to its pair, in list order, unless the
  // links would close a feedback path in the graph as the links before
  // left it; the work grows with the graph's size for each run of one
  // pair, not with the number of controls times the graph.
  static void LinkUnlessFeedback(const std::vector<LaterLink>& links);
  // The DSP plug of a document pin (null when there is none).
  static UPlug* GetUPlug(CPlug2* pin);
  // Sets the master for steps run by hand (CreateDspGraph sets it).
  void SetAudioMaster(TwAudioMaster* master) { m_master = master; }

private:
  CContainer* m_root;
  TwAudioMaster* m_master = nullptr;
  // One per module with a DSP twin; kept until the next build (the graph
  // may still point at them while it is torn down).
  std::vector<std::unique_ptr<CugDspDocument>> m_links;
  std::vector<LaterLink> m_later_links;
};

// The debug caption (CUG::DebugCaption) of a module with a DSP twin, e.g.
// "+12v3 Osc". Empty without a twin.
std::string DebugCaptionOf(CUG* module);
// Shows the captions of a module tree (CUG::UpdateDebugCaption): a
// container does its module children first, then itself.
void UpdateDebugCaption(CUG* module);

// True when no enabled child module of c has type flag 0x40.
bool HoldsNoVoiceModule(CContainer* c);

}  // namespace tw
