/*
 * Holds modules in voices and prepares them to run. Modules are made by type id from a registry,
 * given plugs, a master, a parent and buffers, and added to a voice. ResolveIoConnections replaces
 * links that end on the container's boundary with proxies to the real source plugs, and
 * SortModules numbers modules so that sources rank above what they feed. Clone copies voice 0 with
 * its inner wiring. At run time the controller lists route MIDI values to the controls filed under
 * each number; their capacity is reserved ahead, so refiling a control does not allocate.
 */
#include "engine/graph/ug_container.h"

#include <algorithm>
#include <map>

#include "engine/graph/ControlTarget.h"
#include "engine/modules/EngineModules.h"
#include "engine/master/TwAudioMaster.h"

namespace tw {
namespace {
struct FactoryTable {
  std::map<std::string, DspFactory> byId;
  bool engineTypes = false;  // the engine's own types are registered
};

// The table, with the engine's own types in it before anything else is
// registered or looked up, so a family's registration can replace them.
FactoryTable& Factories() {
  static FactoryTable table;
  if (!table.engineTypes) {
    // The static is fully constructed by now, so the nested call finds a usable table and skips
    // this branch. Registering from the static's own initialiser would re-enter it unfinished.
    table.engineTypes = true;  // first: their registration comes back here
    RegisterEngineModules();
  }
  return table;
}
}  // namespace

// A later registration under the same id replaces the earlier one.
void RegisterDspFactory(const std::string& typeId, DspFactory f) { Factories().byId[typeId] = f; }

ug_base* CreateDspModule(const std::string& typeId) {
  auto& f = Factories().byId;
  // find rather than operator[], so an unknown id yields null and leaves no empty factory behind
  // in the map.
  auto it = f.find(typeId);
  return it != f.end() ? it->second() : nullptr;
}
}  // namespace tw

ug_container::ug_container() {
  // Voice 0 exists from construction on: GetIoModule, the patch-parameter getters and Clone index
  // it without a check.
  m_voices[0] = new Voice(this, 0);
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  for (auto& l : m_controller_lists) l.reserve(4);
}

ug_container::~ug_container() {
  // Voices (with their modules) go first, while this container's plugs and
  // the master still exist for their connections.
  for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) delete *it;
  m_voices.clear();
  m_patch_manager.reset();
}

void ug_container::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_CONTAINER_IO, "Spare", "0", 0x4c, "Connection to a module inside"));
  list.push_back(InterfaceObject::Var(&m_polyphony, DR_PARAMETER, DT_LIST, "Polyphony", "6", "range 1,200", 0,
                                      "Limits the number of notes you can play at once. (Changes take effect "
                                      "next time you re-start the sound)"));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "MIDI Automation", "", "", 0x100));
  list.push_back(
      InterfaceObject::Var(nullptr, DR_PARAMETER, DT_LIST, "Show Controls", "0", "Off,On Panel,On Module", 0x100));
}

// Sets the parent only; the module is in no voice until one of the add calls files it.
void ug_container::Adopt(ug_base* m) { m->parent_container = this; }

ModuleParent* ug_base::GetModuleParent() const { return parent_container; }

void ug_container::AddModule(ug_base* m) {
  Adopt(m);
  VoiceList::AddModule(m);
}

void ug_container::AddModuleToVoice(int voice, ug_base* m) {
  // Fills any gap on the way: with one voice present and voice 3 asked for, voices 1, 2 and 3 are
  // created.
  Adopt(m);
  while (VoiceCount() <= voice) m_voices.push_back(new Voice(this, VoiceCount()));
  m_voices[voice]->AddModule(m);
}

void ug_container::ResolveIoConnections() {
  ResolveSubContainerIo();
  AssignVoices();
  for (auto it = plugs.rbegin(); it != plugs.rend(); ++it) {
    UPlug* p = *it;
    UPlug* partner = p->io_plug;
    if (!partner) continue;
    if (!partner->IsConnected()) {
      // An input that feeds nothing inside: its outside sources reach no
      // module, and no connection may end on the boundary.
      while (p->IsConnected() && p->connections.front()->destination == p) delete p->connections.front();
      continue;
    }
    // The end at which the partner sits tells the direction: as destination it takes a signal out
    // of the container, as source it passes one in. If it feeds modules inside but p has no
    // outside source, neither branch below applies and the inner links stay.
    connector* inner = partner->connections.front();
    if (inner->destination == partner) {
      // An output of the container: fed from inside.
      UPlug* src = inner->source;
      p->proxy = src;
      delete inner;
      if (p->IsConnected()) p->DisconnectAll();
    } else if (p->IsConnected() && p->connections.front()->destination == p) {
      // An input of the container: fed from outside.
      connector* outer = p->connections.front();
      UPlug* src = outer->source;
      // With outside module A feeding p and the partner feeding B inside, A's plug becomes the
      // partner's proxy. The source is read before the connector holding it is deleted.
      partner->proxy = src;
      delete outer;
      partner->DisconnectAll();
    }
  }
}

void ug_container::SortModules() {
  // Each pass starts from a module whose order is still negative and ends when none is left.
  for (;;) {
    std::vector<ug_base*> all;
    CollectModules(all);
    ug_base* m = nullptr;
    for (ug_base* x : all)
      if (x->m_sort_order < 0) {
        m = x;
        break;
      }
    if (!m) break;
    // Walk downstream to a sink.
    std::vector<ug_base*> path;
    for (;;) {
      // -2 marks modules already on this walk. Only -1 is followed, so a feedback loop cannot trap
      // the walk.
      m->m_sort_order = -2;
      path.push_back(m);
      ug_base* next = nullptr;
      for (UPlug* p : m->plugs) {
        if (p->Direction != DR_OUT) continue;
        for (connector* c : p->connections)
          if (c->destination->UG->m_sort_order == -1) {
            next = c->destination->UG;
            break;
          }
        if (next) break;
      }
      if (!next) break;
      m = next;
    }
    // Back to plain unsorted: a leftover -2 would hide these modules from later walks.
    for (ug_base* x : path) x->m_sort_order = -1;
    ug_base* sink = m;
    const int32_t h = sink->HighestDestinationOrder(nullptr);
    // One above the highest destination: destinations reaching 3 give 4, or 204 with
    // UGF_HIGH_SORT; no sorted destination gives 0, or 200.
    sink->m_sort_order = (h < 0 ? 0 : h + 1) + ((sink->m_flags & UGF_HIGH_SORT) ? 200 : 0);
    std::vector<ug_base*> queue;
    sink->CheckFeedback(queue);
    // Indexed, with the size read each turn, because the call receives the queue itself and may
    // append to it.
    for (size_t i = 0; i < queue.size(); ++i) queue[i]->ResolveSortOrderFromInputs(queue);
  }
}

void ug_container::InitService(ug_base* m) {
  m->CreatePlugsFromDescriptions();
  m->SetAudioMaster(m_audio_master);
  Adopt(m);
  m->patch_control_container = patch_control_container;
  // Last, once plugs, master and parent are set.
  m->AllocateAudioBuffers();
}

ug_base* ug_container::CreateServiceModule(const std::string& typeId) {
  ug_base* m = tw::CreateDspModule(typeId);
  if (m) InitService(m);
  return m;
}

ug_base* ug_container::CreateAdder(int32_t datatype) {
  const char* type = datatype == DT_MIDI ? "MIDI Adder2" : datatype == DT_AUDIO ? "Float Adder" : nullptr;
  if (!type) return nullptr;
  ug_base* m = CreateServiceModule(type);
  if (m) AddModule(m);
  return m;
}

ug_base* ug_container::GetIoModule() {
  if (ug_base* m = m_voices[0]->FindIoModule()) return m;
  ug_base* m = new ug_io_mod;
  InitService(m);
  AddModule(m);
  return m;
}

ug_base* ug_container::GetPatchParamSetter() {
  if (ug_base* m = m_voices[0]->FindPatchParamSetter()) return m;
  ug_base* m = CreateServiceModule(tw::kPatchParamSetterId);
  if (m) AddModule(m);
  return m;
}

ug_base* ug_container::GetPatchParamWatcher() {
  if (ug_base* m = m_voices[0]->FindPatchParamWatcher()) return m;
  ug_base* m = CreateServiceModule(tw::kPatchParamWatcherId);
  if (m) AddModule(m);
  return m;
}

tw::IDspPatchManager* ug_container::GetPatchManager() {
  // The nearest container upwards with its own manager answers; null when the chain has none.
  if (m_patch_manager) return m_patch_manager.get();
  return parent_container ? parent_container->GetPatchManager() : nullptr;
}

void ug_container::OnProgramChangeSent(ug_container* patchContainer, int program, uint64_t ticket, uint32_t time) {
  if (patchContainer == this && m_patch_manager) m_patch_manager->OnProgramChange(time, program, ticket);
}

void ug_container::HandleEvent(ug_event* e) {
  if (e->eventType == UET_PROG_CHANGE)
    SendProgramChange(patch_control_container, e->parm1, static_cast<uint64_t>(e->parm2));
  else
    ug_base::HandleEvent(e);
}

int ug_container::Open() {
  if (m_audio_master) m_audio_master->InsertActive(this);
  m_flags |= UGF_OPEN;
  // The container is already flagged open when its modules open; Close clears the flag only after
  // they have closed.
  OpenAll(m_audio_master);
  return 0;
}

void ug_container::Close() {
  CloseAll();
  m_flags &= ~UGF_OPEN;
}

ug_base* ug_container::Clone(CUGLookupList& lookup) {
  auto* c = static_cast<ug_container*>(ug_base::Clone(lookup));
  c->m_polyphony = m_polyphony;
  // Voice 0 of the clone becomes a copy of this container's voice 0.
  CUGLookupList inner;
  for (ug_base* m : m_voices[0]->m_modules) {
    ug_base* mc = m->Clone(inner);
    c->Adopt(mc);
    mc->SetPolyphonic(m->IsPolyphonic());
    c->m_voices[0]->AddModule(mc);
    inner.Add(m, mc);
  }
  // A second pass, since a connection may lead to a module cloned later in the first. The pairs
  // are searched directly because FindClone returns the original for a module that is not
  // polyphonic, which would tie the copy to this container's insides. Starting from outputs only
  // makes each connection once.
  for (const auto& p : inner.Pairs()) {
    // Inner wiring: every inner module counts as cloned.
    for (size_t i = 0; i < p.first->plugs.size() && i < p.second->plugs.size(); ++i) {
      UPlug* op = p.first->plugs[i];
      if (op->Direction != DR_OUT) continue;
      for (connector* con : std::vector<connector*>(op->connections)) {
        ug_base* target = nullptr;
        for (const auto& q : inner.Pairs())
          if (q.first == con->destination->UG) target = q.second;
        // Matches plugs by index, so a clone must keep its original's plug order. Destinations
        // outside voice 0 are skipped.
        if (target) ConnectPlugs(p.second->plugs[i], target->GetPlug(con->destination->GetIndex()));
      }
    }
  }
  return c;
}

void ug_container::ReserveControlSlot() {
  ++m_control_slots;
  // Any control may move to any number, so every list needs room for all of them. From a capacity
  // of 4, the fifth control reserves max(5, 8) = 8.
  for (auto& l : m_controller_lists)
    if (l.capacity() < m_control_slots) l.reserve(std::max(m_control_slots, 2 * l.capacity()));
}

void ug_container::MoveControl(ControlTarget* control) {
  for (auto& l : m_controller_lists) {
    auto it = std::find(l.begin(), l.end(), control);
    if (it != l.end()) {
      // Erasing keeps the capacity, so the slot stays available.
      l.erase(it);
      break;
    }
  }
  int n = control->GetControllerId();
  if (n < 0) return;
  // NRPN (99) and RPN (101) values arrive as data entry, controller 6, so such controls are filed
  // there and DispatchController tells them apart by parameter number.
  if (n == 99 || n == 101) n = 6;
  if (n > 127) return;  // not a MIDI controller number
  // Every control made room when it opened; the audio thread never grows a
  // list (a control that never opened is not filed).
  auto& list = m_controller_lists[n];
  if (list.size() < list.capacity()) list.push_back(control);
}

void ug_container::DispatchController(uint32_t time, int controller, int rpn, int nrpn, float value) {
  if (controller < 0 || controller > 127) return;
  // For controller 6 with nrpn 300, a control with id 99 takes the value only if its number is
  // 300, one with id 101 compares with rpn instead, and one with plain id 6 takes it regardless.
  for (ControlTarget* c : m_controller_lists[controller]) {
    const int id = c->GetControllerId();
    if (id == 99 && c->GetNrpn() != nrpn) continue;
    if (id == 101 && c->GetNrpn() != rpn) continue;
    c->QueueControllerValue(time, controller, value);
  }
}

// Covers filed controls only, and sends each one's own id, so an NRPN control reports 99 rather
// than the 6 it is filed under.
void ug_container::SendAllControllers(uint32_t time) {
  if (!m_automator) return;
  for (auto& l : m_controller_lists)
    for (ControlTarget* c : l)
      m_automator->SendController(time, c->GetControllerId(), c->GetNrpn(), c->GetNormalizedValue());
}

void ug_container::SendToAutomator(uint32_t time, int controller, int nrpn, float value) {
  if (m_automator) m_automator->SendController(time, controller, nrpn, value);
}

// --- ug_io_mod ---

ug_io_mod::ug_io_mod() {
  m_flags |= UGF_CONTAINER_IO | UGF_NO_POLYPHONY;
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_io_mod::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_CONTAINER_IO, "Spare", "0", 0x4c,
                                        "Connection to modules outside (at higher level of structure)"));
}

int ug_io_mod::Open() {
  ug_base::Open();
  // Queued with wake-up, because the process function set in the constructor is ProcessSleep.
  AddEvent(MakeEvent(m_clock, UET_UI_NOTIFY, 1), true);
  return 0;
}
