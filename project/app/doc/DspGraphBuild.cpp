#include "project/app/doc/DspGraphBuild.h"

#include "engine/master/TwAudioMaster.h"
#include "base/Notifier.h"
#include "engine/graph/TwException.h"
#include "engine/graph/UPlug.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_control.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "engine/patchmem/PatchMessages.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/CPatchManager.h"

#include <unordered_set>
#include <vector>

namespace {

int32_t TypeFlags(CDocOb* d) {
  Module_Info* t = d->GetModuleType();
  return t ? t->GetFlags() : 0;
}

bool DirectlyHoldsNoteSource(CContainer* c) {
  for (CDocOb* child : c->GetChildren())
    if (dynamic_cast<CUG*>(child) && (TypeFlags(child) & MI_NOTE_SOURCE)) return true;
  return false;
}

CugDspDocument* LinkOf(ug_base* m) { return m ? dynamic_cast<CugDspDocument*>(m->GetDocument()) : nullptr; }

}  // namespace

// --- the build ---------------------------------------------------------------------------------

namespace tw {

std::string DebugCaptionOf(CUG* module) {
  ug_base* dsp = module ? module->GetDspObject() : nullptr;
  if (!dsp) return {};
  return CUG::DebugCaption(module->GetTitle(), dsp->m_sort_order, dsp->m_voice_number, dsp->m_flags).str();
}

void UpdateDebugCaption(CUG* module) {
  if (auto* c = dynamic_cast<CContainer*>(module))
    for (CDocOb* child : c->GetChildren())
      if (auto* m = dynamic_cast<CUG*>(child)) UpdateDebugCaption(m);
  if (module) module->UpdateDebugCaption();
}

bool HoldsNoVoiceModule(CContainer* c) {
  for (CDocOb* child : c->GetChildren()) {
    auto* m = dynamic_cast<CUG*>(child);
    if (m && !m->IsDisabled() && (TypeFlags(m) & MI_VOICE_DRIVER)) return false;
  }
  return true;
}

ContainerEngineRoot::~ContainerEngineRoot() = default;

CugDspDocument* ContainerEngineRoot::AdoptLink(std::unique_ptr<CugDspDocument> link) {
  m_links.push_back(std::move(link));
  return m_links.back().get();
}

ug_base* ContainerEngineRoot::CreateDspObject(CUG* module) {
  DspBuildScope scope(this);
  return module->CreateDspObject();
}

UPlug* ContainerEngineRoot::GetUPlug(CPlug2* pin) {
  CUG* owner = pin ? pin->GetOwner() : nullptr;
  return owner ? owner->GetDspPlug(pin) : nullptr;
}

namespace {

// A plug a module lacks links nothing.
void Link(ug_base* from, const char* fromPlug, ug_base* to, const char* toPlug) {
  UPlug* a = from->GetPlugByName(fromPlug);
  UPlug* b = to->GetPlugByName(toPlug);
  if (a && b) ug_base::ConnectPlugs(a, b);
}

// A panel control joined to the automation pair: fed by the automator,
// feeding its output (the links carry nothing; they place the three in the
// sort order).
void LinkControl(ug_base* automator, ug_base* output, ug_base* control) {
  Link(automator, "Hidden Output", control, "MIDI In");
  Link(control, "MIDI Out", output, "Hidden Input");
}

// The modules a walk along the connections visits from `start` (itself
// included): forwards, to the modules its outputs feed; backwards, to the
// modules that feed it. Each connection is listed on both its plugs, so
// the two walks follow the same connections.
std::unordered_set<ug_base*> Walk(ug_base* start, bool forwards) {
  std::vector<ug_base*> stack{start};
  std::unordered_set<ug_base*> seen{start};
  while (!stack.empty()) {
    ug_base* m = stack.back();
    stack.pop_back();
    for (UPlug* p : m->plugs) {
      if (forwards && p->Direction != DR_OUT) continue;
      for (connector* c : p->connections) {
        if (!forwards && (c->destination != p || c->source->Direction != DR_OUT)) continue;
        ug_base* next = forwards ? c->destination->UG : c->source->UG;
        if (seen.insert(next).second) stack.push_back(next);
      }
    }
  }
  return seen;
}

}  // namespace

void ContainerEngineRoot::LinkMidiAutomation(ug_container* own, ug_container* dsp) {
  ug_base* automator = own->GetMidiAutomator();
  ug_base* output = own->GetMidiAutomatorOutput();
  if (!automator || !output || dsp->VoiceCount() == 0 || !dsp->VoiceAt(0)) return;
  for (ug_base* x : dsp->VoiceAt(0)->m_modules) {
    if (auto* control = dynamic_cast<ug_control*>(x)) {
      CugDspDocument* doc = LinkOf(x);
      if (doc && doc->GetModule()->WantsHiddenMidi()) {
        if (control->GetControllerId() >= 0)
          LinkControl(automator, output, x);
        else
          m_later_links.push_back({automator, output, x});
      }
    }
    if (x->m_flags & UGF_PATCH_PARAM_SETTER) Link(automator, "Hidden Output", x, "MIDI In");
    if (x->m_flags & UGF_PATCH_PARAM_WATCHER) Link(x, "MIDI Out", output, "Hidden Input");
  }
}

void ContainerEngineRoot::BuildDspGraph(CContainer* c, ug_container* dsp, ug_container* patchContainer) {
  DspBuildScope scope(this);
  auto* own = dynamic_cast<ug_container*>(c->GetDspObject());
  if (own && (!c->GetParent() || c->IgnoresProgramChange() || c->HasPatchSelect())) {
    patchContainer = own;
    own->patch_control_container = own;
  }
  // Modules, in child order (sub-containers complete before later ones).
  for (CDocOb* child : c->GetChildren()) {
    if (auto* sub = dynamic_cast<CContainer*>(child)) {
      // The module step only: the sub-container's children follow here.
      ug_base* subDsp = sub->CreateDspObject();
      if (!subDsp) continue;
      dsp->AddModule(subDsp);
      subDsp->patch_control_container = patchContainer;
      auto* subOwn = dynamic_cast<ug_container*>(subDsp);
      ug_container* target = (HoldsNoVoiceModule(sub) || !subOwn) ? dsp : subOwn;
      BuildDspGraph(sub, target, patchContainer);
      subDsp->SetPlugDefaultsFromDocument();
      if (DirectlyHoldsNoteSource(sub)) {
        for (CContainer* up = c; up; up = dynamic_cast<CContainer*>(up->GetParent())) {
          if (DirectlyHoldsNoteSource(up))
            throw TwException(TwException::SEVERAL_NOTE_SOURCES, c->GetDspObject(), nullptr);
        }
      }
    } else if (auto* module = dynamic_cast<CUG*>(child)) {
      module->AddToDspContainer(dsp, patchContainer);
    }
  }
  // Wires, once every module of this container exists.
  for (CDocOb* child : c->GetChildren()) {
    auto* m = dynamic_cast<CUG*>(child);
    if (!m || !m->GetDspObject()) continue;
    for (CPlug2* p : m->GetPlugs()) {
      if (p->GetDirection() != DR_OUT || p->IsGuiPlug()) continue;
      for (IWire* w : p->GetLines()) {
        CPlug2* r = w->GetOtherEnd(p);
        CUG* far = r ? r->GetOwner() : nullptr;
        if (!far || !far->GetDspObject()) continue;
        CPlug2* partner = r->GetPartner();
        if (partner && partner->CountLiveWires() == 0) continue;
        UPlug* from = GetUPlug(p);
        UPlug* to = GetUPlug(r);
        if (from && to) ug_base::ConnectPlugs(from, to);
      }
    }
  }
  // Automation MIDI links, once the wires are in.
  if (own) LinkMidiAutomation(own, dsp);
  // The DSP side of this container's patch memory.
  CPatchManager* pm = c->GetOwnPatchManager();
  if (pm && patchContainer) {
    // A sub-container that brought patch memory of its own from the file
    // but serves a patch container above it adds its parameters to that
    // container's DSP patch memory: replacing it would free the twins
    // already registered with the engine.
    auto* dspPm = dynamic_cast<dsp_patch_manager*>(patchContainer->GetOwnPatchManager());
    if (!dspPm) {
      auto made = std::make_unique<dsp_patch_manager>(pm->GetMessageHandle(), patchContainer, m_master);
      dspPm = made.get();
      patchContainer->SetPatchManager(std::move(made));
    }
    for (const auto& [id, p] : pm->GetParameters()) {
      if (!m_master) break;
      my_msg_que_output_stream out(m_master->GetUiQueue(), dspPm->m_handle, kMsgInit);
      p->WriteInit(out, m_master);
      out.Send();
    }
  }
}

ug_container* ContainerEngineRoot::CreateDspGraph(TwAudioMaster* master) {
  m_master = master;
  m_links.clear();
  m_later_links.clear();
  ug_base* dsp = CreateDspObject(m_root);
  auto* top = dynamic_cast<ug_container*>(dsp);
  if (!top) {
    delete dsp;
    m_root->SetDspObject(nullptr);
    return nullptr;
  }
  BuildDspGraph(m_root, top, top);
  return top;
}

void ContainerEngineRoot::FinishDspGraph() {
  ug_container* top = GetDspContainer();
  if (!top) return;
  top->ResolveIoConnections();
  LinkControlsWithoutController();
  top->SortModules();
  top->CreateVoices();
}

void ContainerEngineRoot::LinkControlsWithoutController() {
  LinkUnlessFeedback(m_later_links);
  m_later_links.clear();
}

void ContainerEngineRoot::LinkUnlessFeedback(const std::vector<LaterLink>& links) {
  // A control closes a feedback path when it reaches the automator, when
  // the output reaches it, or when the output reaches the automator. One
  // walk from the output and one back from the automator answer that for
  // every control of a pair: linking a control adds only paths that begin
  // at the automator and end at the output, so while the output does not
  // reach the automator, neither what the output reaches nor what reaches
  // the automator changes (a control is linked only when neither holds
  // it). A new pair walks the graph as its predecessors left it.
  for (size_t i = 0; i < links.size();) {
    const LaterLink& pair = links[i];
    size_t end = i + 1;
    while (end < links.size() && links[end].automator == pair.automator && links[end].output == pair.output) ++end;
    const std::unordered_set<ug_base*> fromOutput = Walk(pair.output, true);
    if (!fromOutput.contains(pair.automator)) {
      const std::unordered_set<ug_base*> toAutomator = Walk(pair.automator, false);
      for (size_t k = i; k < end; ++k)
        if (!fromOutput.contains(links[k].control) && !toAutomator.contains(links[k].control))
          LinkControl(pair.automator, pair.output, links[k].control);
    }
    i = end;
  }
}

ug_container* ContainerEngineRoot::GetDspContainer() { return dynamic_cast<ug_container*>(m_root->GetDspObject()); }

void ContainerEngineRoot::ReleaseDspObject() {
  std::vector<CUG*> stack{m_root};
  while (!stack.empty()) {
    CUG* m = stack.back();
    stack.pop_back();
    m->ReleaseDspObject();
    if (auto* c = dynamic_cast<CContainer*>(m))
      for (CDocOb* child : c->GetChildren())
        if (auto* cm = dynamic_cast<CUG*>(child)) stack.push_back(cm);
  }
}

bool ContainerEngineRoot::HighlightWires(ug_base* from, ug_base* to) {
  CugDspDocument* a = LinkOf(from);
  CugDspDocument* b = LinkOf(to);
  if (!a || !b) return false;
  bool any = false;
  for (CPlug2* p : a->GetModule()->GetPlugs()) {
    if (p->GetDirection() != DR_OUT) continue;
    for (IWire* w : p->GetLines()) {
      CPlug2* r = w->GetOtherEnd(p);
      if (r && r->GetOwner() == b->GetModule()) {
        if (auto* line = dynamic_cast<CLine2*>(w)) {
          line->Highlight();
          any = true;
        }
      }
    }
  }
  return any;
}

void ContainerEngineRoot::TakeEngineNews() {
  if (m_root) m_root->TakeEngineNews();
}

std::string ContainerEngineRoot::ContainerTitleOf(ug_base* module) {
  CugDspDocument* link = LinkOf(module);
  CDocOb* parent = link ? link->GetModule()->GetParent() : nullptr;
  return parent ? parent->GetTitle().str() : std::string();
}

}  // namespace tw
