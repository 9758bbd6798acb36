/*
 * Keeps a container's modules and wires in one list, loads them from a project stream, mends what
 * a damaged project left inconsistent, and passes program changes down the tree. Serialize builds
 * the list and converts old object forms; the Mend methods then drop bad pins and wires and hold
 * rectangles within range; Init prepares the children for use. Modules stand at the front of the
 * list and wires at the end, and several loops walk it backward for that reason. Patch memory is
 * either the container's own or the nearest one above it, so program calls on an inner container
 * may act on memory it shares with others.
 */
#include "project/app/doc/CContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Notifier.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/CPlug2.h"
#include "project/CPlugNameable.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/ui/PanelServices.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CControl.h"
#include "project/app/doc/panel/CGraphicObject.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/panel/CPanelBox2.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DocIterators.h"
#include "project/app/doc/ProgramChunk.h"
#include "project/app/doc/parameter_cug_xtra.h"

IMPLEMENT_SERIAL(CContainer, CUG_with_patches, 1)

namespace {
tw::Rect ReadRect(CArchive& ar) {
  tw::Rect r;
  ar >> r.left >> r.top >> r.right >> r.bottom;
  return r;
}
}  // namespace

CContainer::CContainer(Module_Info* type) : CUG_with_patches(type) {
  // After "Title": "Skin", "Program", "Program Name".
  for (int32_t kind = 0; kind < 3; ++kind) {
    // The index is the parameter's kind, so the kProgram and kProgramName constants index this
    // array directly. The pointers here are for lookup; the destructor does not delete through
    // them.
    m_extra[kind] = new parameter_cug_xtra(this, kind);
    AddOwnedParameter(m_extra[kind]);
  }
}

CContainer::~CContainer() {
  // Observers hear of the end first, while the child list is still whole.
  DetachAll(NC_GOING_AWAY);
  // Last to first: wires (at the end) go before the modules they join.
  while (!m_children.empty()) {
    CDocOb* child = m_children.back();
    // Taken off the list and freed of its parent before the delete, so that nothing running in the
    // child's destructor finds a half-destroyed entry in this container.
    m_children.pop_back();
    child->SetContainer(nullptr);
    delete child;
  }
  m_patchManager.reset();
}

// --- stream ---------------------------------------------------------------------------------

void CContainer::Serialize(CArchive& ar) {
  // The base part comes first. The order of the reads in this method is the stream's layout: a
  // read moved, added or left out shifts every field behind it.
  CUG::Serialize(ar);
  const int32_t v = GetArchiveVersion();
  // Objects the container has finished with (old forms it converted,
  // objects of classes it does not hold) stay alive as long as the read:
  // later records may still refer back to them. The load scope deletes
  // them at its end; without one they go when this call ends.
  tw::ProjectLoadScope* scope = tw::ProjectLoadScope::Find(ar);
  const tw::ProjectLoadScope::Reading reading(ar, this);
  std::vector<CObject*> finished;
  // The deleting is done in a destructor so that it also happens when a read below throws. Objects
  // go in the reverse order of their reading.
  struct Finisher {
    std::vector<CObject*>& list;
    ~Finisher() {
      for (auto it = list.rbegin(); it != list.rend(); ++it) tw::DeleteLoadedObject(*it);
    }
  } finisher{finished};
  auto letGo = [&](CObject* obj) {
    if (scope)
      scope->DeleteWhenDone(obj);
    else
      finished.push_back(obj);
  };
  std::vector<const CLine*> oldLines;  // replaced once every child is read
  // Sorts one object from the stream. A document object becomes a child at once, with this
  // container as parent; anything else is at most noted for conversion or converted, and then let
  // go. The null test matters for the oldest lists, whose loop passes on null entries.
  auto take = [&](CObject* obj) {
    if (!obj) return;
    if (auto* d = dynamic_cast<CDocOb*>(obj)) {
      AddChild(d);
      d->SetContainer(this);
      return;
    }
    if (auto* line = dynamic_cast<CLine*>(obj); line && v < 45) oldLines.push_back(line);
    if (auto* box = dynamic_cast<CPanelBox*>(obj); box && v <= 9) AdoptOldPanelBox(*box);
    letGo(obj);
  };
  if (v <= 9) {
    const DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) take(tw::ReadOwnedObject(ar, nullptr));
  } else {
    if (v > 95269) {
      CObject* pm = tw::ReadOwnedObject(ar, RUNTIME_CLASS(CPatchManager));
      m_patchManager.reset(static_cast<CPatchManager*>(pm));
      // The reader made this manager without knowing its container, so the owner is set here.
      if (m_patchManager) m_patchManager->SetOwner(this);
    }
    // The value -1 means that no count was stored: from version 95321 on, the list simply ends
    // with a null object. Older lists stop at their count, or earlier at a null. A stored count of
    // 1000 is checked against 2000 remaining bytes before the loop starts.
    int32_t count = -1;
    if (v < 95321) {
      ar >> count;
      if (count < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
      ar.EnsureRemaining(static_cast<ULONGLONG>(count) * 2);  // each object takes a tag
    }
    for (int32_t i = 0; count < 0 || i < count; ++i) {
      CObject* obj = tw::ReadOwnedObject(ar, nullptr);
      if (!obj) break;
      take(obj);
    }
  }
  // This waits until all children are in: HoldsPlug accepts a pin only if its owner is this
  // container or already has it as parent, and a line may stand in the stream before the modules
  // it joins.
  for (const CLine* old : oldLines) AdoptOldLine(*old);
  // Wires whose pins are missing or belong to no module of this container
  // join nothing: they are dropped.
  for (size_t i = m_children.size(); i-- > 0;) {
    // Going from the end keeps the index good when the wire at i is erased, since the entries
    // still to visit lie below it. A wire with both ends on the same pin is dropped too.
    auto* wire = dynamic_cast<CLine2*>(m_children[i]);
    if (wire && !(HoldsPlug(wire->GetSourcePlug()) && HoldsPlug(wire->GetDestPlug()) &&
                  wire->GetSourcePlug() != wire->GetDestPlug())) {
      if (scope)
        scope->NoteRepair("Container '" + GetTitle().str() + "': a wire to a pin that does not exist; dropped");
      DropBrokenWire(wire);
    }
  }
  if (v > 94950) m_panelRect = ReadRect(ar);
  m_panelWindow = ReadRect(ar);
  m_structureWindow = ReadRect(ar);
  if (v > 27) ar >> m_panelScroll[0] >> m_panelScroll[1] >> m_structureScroll[0] >> m_structureScroll[1];
  if (v > 8) ar >> m_viewFlags;
  // Projects up to version 47 store no skin name and get this one.
  m_skinName = "default";
  if (v > 47) ar >> m_skinName;
  Notify(NC_SKIN, 0);
  // Versions 50 to 95269 store the program names and the current program here. From 95270 on the
  // patch manager read above takes their place, so the two branches never both apply.
  if (v > 49 && v < 95270) {
    std::vector<CString> names;
    ar.ReadStringArray(names);
    int32_t current = 0;
    ar >> current;
    if (!m_patchManager) m_patchManager = std::make_unique<CPatchManager>(this);
    for (size_t i = 0; i < names.size(); ++i) m_patchManager->SetPatchName(names[i], static_cast<int32_t>(i));
    m_patchManager->SetCurrentPatch(current);
  }
  if (v > 94950) {
    uint8_t hide = 0;
    ar >> hide;
    m_hideSpare = hide != 0;
  }
  // Older streams get their type from the registry by name, whatever m_type held until now.
  if (v < 94811) m_type = ModuleRegistry::Instance().GetModuleInfo("Container");
}

namespace {
// MendWires calls this only for two pins of equal direction, 0 or 1, so the second word never
// stands for another value.
const char* DirectionWord(int32_t direction) { return direction == 0 ? "inputs" : "outputs"; }

std::string RectText(const tw::Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// Holds r to the coordinates a project may store; notes the change, naming
// the object and which rectangle it was, and says whether there was one.
bool HoldRect(tw::Rect& r, const std::string& what, std::vector<std::string>& notes) {
  constexpr int32_t k = CContainer::kMaxCoordinate;
  // Each edge is held on its own. A rectangle wholly beyond the limit k, say from k + 10 to k + 50
  // across, ends up with both edges at k and so with no width.
  const tw::Rect held{std::clamp(r.left, -k, k), std::clamp(r.top, -k, k), std::clamp(r.right, -k, k),
                      std::clamp(r.bottom, -k, k)};
  if (held == r) return false;
  notes.push_back(what + " " + RectText(r) + " lay beyond reach; held to " + RectText(held));
  r = held;
  return true;
}

// The same for an object's places on the panel and in the structure.
void HoldPlaces(CDocOb& ob, std::vector<std::string>& notes) {
  auto* module = dynamic_cast<CUG*>(&ob);
  const std::string who = module ? module->DescribeForLoad() : "'" + ob.GetTitle().str() + "'";
  for (int32_t kind : {tw::VK_PANEL, tw::VK_STRUCTURE}) {
    // Works on a copy and writes it back only when it changed, so objects whose places are in
    // range see no SetRect call.
    tw::Rect r = ob.GetRect(kind);
    if (HoldRect(r, who + ": its " + (kind == tw::VK_PANEL ? "panel" : "structure") + " place", notes))
      ob.SetRect(kind, r);
  }
}
}  // namespace

// Mends the whole tree when called on the root. The container's own pins and places are handled
// here only if it has no parent; for an inner container the walk of its parent does that.
void CContainer::MendLoadedStructure(std::vector<std::string>& notes) {
  // Every module's pins first, throughout the tree: a pin dropped takes its
  // wires with it, in whichever container they are. The wires are checked
  // after.
  if (!m_parent) MendPinsOf(*this, notes);
  MendModulePins(notes);
  MendWires(notes);
  MendRects(notes);
}

void CContainer::MendRects(std::vector<std::string>& notes) {
  if (!m_parent) HoldPlaces(*this, notes);
  HoldRect(m_panelWindow, DescribeForLoad() + ": its panel window", notes);
  HoldRect(m_structureWindow, DescribeForLoad() + ": its structure window", notes);
  for (CDocOb* child : m_children) {
    // A child's places are held here by its parent. The recursive call adds the child container's
    // own two windows and then its children.
    HoldPlaces(*child, notes);
    if (auto* container = dynamic_cast<CContainer*>(child)) container->MendRects(notes);
  }
}

void CContainer::MendPinsOf(CUG& module, std::vector<std::string>& notes) {
  // The pins returned have left their module and belong to this loop, which must free each one of
  // wires and partner before deleting it.
  for (CPlug2* pin : module.TakeStrayPins(notes)) {
    // A copy, because dropping a wire takes it out of the pin's own list while the loop runs.
    const std::vector<tw::IWire*> lines = pin->GetLines();
    for (tw::IWire* w : lines) {
      auto* line = dynamic_cast<CLine2*>(w);
      // The wire's parent decides which container drops it; that need not be the module's own
      // container, since a container's pins can be wired both inside and outside it.
      auto* holder = line ? dynamic_cast<CContainer*>(line->GetParent()) : nullptr;
      if (holder) {
        holder->DropBrokenWire(line);
      } else {
        // A wire no container took goes with the load; it forgets the pin.
        pin->DropLine(w);
        w->ForgetPlug(pin);
      }
    }
    // A container IO pin's partner stays, unpaired, as a fresh spare is.
    if (pin->GetPartner()) static_cast<CPlugIO2*>(pin)->Unlink();
    delete pin;
  }
  module.AddMissingPins(notes);
}

void CContainer::MendModulePins(std::vector<std::string>& notes) {
  // A child may be dropped by nothing here, but walk by index all the same.
  for (size_t i = 0; i < m_children.size(); ++i) {
    // MendPinsOf may drop wires from this very list. They stand behind the modules, so erasing
    // them does not move a module that is still to come.
    auto* module = dynamic_cast<CUG*>(m_children[i]);
    if (!module) continue;
    MendPinsOf(*module, notes);
    if (auto* container = dynamic_cast<CContainer*>(module)) container->MendModulePins(notes);
  }
}

void CContainer::MendWires(std::vector<std::string>& notes) {
  for (size_t i = m_children.size(); i-- > 0;) {
    if (i >= m_children.size()) continue;
    if (auto* container = dynamic_cast<CContainer*>(m_children[i])) {
      container->MendWires(notes);
      continue;
    }
    auto* wire = dynamic_cast<CLine2*>(m_children[i]);
    if (!wire) continue;
    CPlug2* source = wire->GetSourcePlug();
    CPlug2* dest = wire->GetDestPlug();
    // The value -1 stands for a missing pin, which keeps the direction readable without a null
    // test.
    const int32_t a = source ? source->GetDirection() : -1;
    const int32_t b = dest ? dest->GetDirection() : -1;
    // Directions 0 and 1 are a good pair and the wire stays; 1 and 1, or 0 and 0, are not. Equal
    // values other than 0 and 1 are let through as well.
    if (source && dest && !(a == b && (a == 0 || a == 1))) continue;
    std::string text = "Container '" + GetTitle().str() + "': a wire ";
    if (source && dest) {
      text += std::string("joining two ") + DirectionWord(a) + " (" + source->GetOwner()->DescribeForLoad() + " \"" +
              source->GetName().str() + "\", " + dest->GetOwner()->DescribeForLoad() + " \"" + dest->GetName().str() +
              "\")";
    } else {
      text += "to a pin that does not exist";
    }
    // The text was built while the wire and its pins could still be asked; the next call deletes
    // the wire.
    notes.push_back(text + "; dropped");
    DropBrokenWire(wire);
  }
}

// Accepts the container's own pins and those of its direct children. A pin of a module inside a
// nested container does not count, so a wire cannot reach through a container's border.
bool CContainer::HoldsPlug(CPlug2* pin) const {
  CUG* owner = pin ? pin->GetOwner() : nullptr;
  return owner && (owner == this || owner->GetParent() == this);
}

// Turns the old box into a "Panel Group" module: its caption becomes the title and its rectangle
// the panel place. The old object is not changed here; the caller lets it go.
void CContainer::AdoptOldPanelBox(const CPanelBox& old) {
  auto* box = new CPanelBox2(ModuleRegistry::Instance().GetModuleInfo("Panel Group"));
  box->SetTitle(old.GetCaption());
  box->SetRect(tw::VK_PANEL, old.GetRect());
  AddChild(box);
  box->SetContainer(this);
}

void CContainer::AdoptOldLine(const CLine& old) {
  CPlug2* source = old.GetFirstPlug();
  CPlug2* dest = old.GetSecondPlug();
  if (!HoldsPlug(source) || !HoldsPlug(dest) || source == dest) return;  // joins nothing: dropped
  auto* wire = new CLine2(old);
  AddChild(wire);
  wire->SetContainer(this);
  // The pins that listed the old wire list the new one.
  if (old.IsListedBy(source)) source->AddStreamLine(wire);
  if (old.IsListedBy(dest)) dest->AddStreamLine(wire);
}

// The argument must be a CLine2, as the cast is unchecked, and it is deleted here, so callers must
// not use it afterwards. Each pin of each child module is asked, not just the wire's two ends,
// because a damaged project can leave a wire in the list of a pin that the wire itself does not
// name.
void CContainer::DropBrokenWire(CDocOb* wire) {
  auto* line = static_cast<CLine2*>(wire);
  auto letGo = [line](CPlug2* p) {
    auto& lines = p->GetLines();
    // Looked up before the wire forgets the pin, so the answer describes the state as it was
    // found. RemoveLine is called just for pins that do list the wire.
    const bool listed = std::find(lines.begin(), lines.end(), static_cast<tw::IWire*>(line)) != lines.end();
    if (p == line->GetSourcePlug() || p == line->GetDestPlug()) line->ForgetPlug(p);
    if (listed) p->RemoveLine(line);
  };
  for (CDocOb* child : m_children) {
    if (auto* module = dynamic_cast<CUG*>(child)) {
      for (CPlug2* p : module->GetPlugs()) letGo(p);
    }
  }
  // Ends outside the container (pins of no module, or of another one) let
  // the wire go too, so neither side keeps a pointer to the other.
  for (CPlug2* end : {line->GetSourcePlug(), line->GetDestPlug()}) {
    if (end) letGo(end);
  }
  m_children.erase(std::remove(m_children.begin(), m_children.end(), wire), m_children.end());
  wire->SetContainer(nullptr);
  delete wire;
}

// --- tree -----------------------------------------------------------------------------------

void CContainer::AddChild(CDocOb* child) {
  // Modules A and B and a wire W, added in that order, stand as B, A, W. A backward walk therefore
  // meets the wire first and then the modules in the order they were added. The parent is not set
  // here and nobody is told; InsertChild does both.
  if (dynamic_cast<CLine2*>(child))
    m_children.push_back(child);
  else
    m_children.insert(m_children.begin(), child);
}

void CContainer::InsertChild(CDocOb* child) {
  AddChild(child);
  // The parent is set before the notification, so observers find the child already in its place.
  // Init is left to the caller.
  child->SetContainer(this);
  Notify(NC_CHILD_ADDED, reinterpret_cast<intptr_t>(child));
}

void CContainer::AcceptVisitor(NodeVisitor& visitor) {
  visitor.Visit(this);
  // The walk uses a copy because a visit may change the list. The search before each visit
  // compares pointers only, so a child that was removed or deleted meanwhile is passed over
  // untouched. Children added during the walk are not visited.
  const std::vector<CDocOb*> children = m_children;
  for (CDocOb* child : children) {
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) continue;
    if (auto* container = dynamic_cast<CContainer*>(child))
      container->AcceptVisitor(visitor);
    else
      visitor.Visit(child);
  }
}

// Takes the child out without deleting it: from here on the caller is responsible for it. Its
// observers are told first, while it still has its parent.
void CContainer::RemoveChild(CDocOb* child) {
  if (!child) return;
  child->DetachAll(NC_GOING_AWAY);
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
  if (child->GetParent() == this) child->SetContainer(nullptr);
}

void CContainer::Attach(CDocOb* parent) {
  SetContainer(parent);
  if (m_patchManager) m_patchManager->SetOwner(this);
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) (*it)->Attach(this);
}

void CContainer::Init(bool loaded) {
  // Only the root and containers holding "Patch Select" get patch memory of their own.
  // HasPatchSelect looks at the children, so these must be in the list before Init runs.
  if ((!m_parent || HasPatchSelect()) && !m_patchManager) m_patchManager = std::make_unique<CPatchManager>(this);
  // While this is set, OnFeatureChanged does not tell the parent about changes to the two control
  // switches.
  m_initialising = true;
  CUG::Init(loaded);
  m_initialising = false;
  // A new container needs no walk over its children: AddIoModule has already initialised the
  // module it made.
  if (!loaded) {
    CreateFeaturePlugs();
    return;
  }
  if (CPlug2* spare = FindPlugByName("Spare")) spare->SetHidden(m_hideSpare);
  // A child's Init may add children (an IO module): walk by index.
  for (size_t i = m_children.size(); i-- > 0;) {
    if (i < m_children.size()) m_children[i]->Init(true);
  }
}

CTonewrightDocBase* CContainer::GetDocument() {
  if (m_document) return m_document;
  return m_parent ? m_parent->GetDocument() : nullptr;
}

// Climbs until a container has patch memory of its own. Null comes back only when none up to the
// root has one, and callers in this class test for it.
CPatchManager* CContainer::GetPatchManager() {
  if (m_patchManager) return m_patchManager.get();
  return m_parent ? m_parent->GetPatchManager() : nullptr;
}

void CContainer::AddPatchPin(CPlug2* pin) {
  if (m_patchManager)
    m_patchManager->GetOrCreateParameter(pin, 0);
  else
    CUG::AddPatchPin(pin);
}

// Looks at direct children only; a "Patch Select" inside a nested container belongs to that
// container.
bool CContainer::HasPatchSelect() const {
  for (CDocOb* child : m_children) {
    Module_Info* t = child->GetModuleType();
    if (t && t->GetId() == "Patch Select") return true;
  }
  return false;
}

CUG* CContainer::AddIoModule() {
  // A child whose type carries flag 0x4 is returned as it is, so a second call does not add
  // another module.
  for (CDocOb* child : m_children) {
    Module_Info* t = child->GetModuleType();
    if (t && (t->GetFlags() & 0x4))
      if (auto* m = dynamic_cast<CUG*>(child)) return m;
  }
  auto* io = dynamic_cast<CUG*>(CDocOb::CreateModule("IO Mod"));
  if (!io) return nullptr;
  // Inserted before Init, so that the module already knows its container when it initialises.
  InsertChild(io);
  io->Init(false);
  tw::Rect r = io->GetRect(tw::VK_STRUCTURE);
  // Moves the module by 20 in both directions and keeps its size: 10 to 60 across becomes 30 to
  // 80.
  io->SetRect(tw::VK_STRUCTURE, {r.left + 20, r.top + 20, r.right + 20, r.bottom + 20});
  return io;
}

// Climbs from this container. "Patch Select" is tested before the ignore switch, so a container
// with both still answers true. A container that ignores program changes, or a root without the
// module, ends the search with false.
bool CContainer::ProgramsApply() {
  for (CContainer* c = this; c; c = dynamic_cast<CContainer*>(c->GetParent())) {
    if (c->HasPatchSelect()) return true;
    if (!c->GetParent() || c->IgnoresProgramChange()) return false;
  }
  return false;
}

// The form in which a change arrives from the parent. A container that ignores it stops it for
// everything inside as well. The root does nothing here: its program is changed through SetProgram
// or FollowProgram.
void CContainer::SelectProgram(int32_t program) {
  if (m_parent && !IgnoresProgramChange()) SetProgram(program);
}

void CContainer::SetProgram(int32_t program) { SelectProgramFrom(program, false); }

void CContainer::FollowProgram(int32_t program) { SelectProgramFrom(program, true); }

void CContainer::SelectProgramFrom(int32_t program, bool follow) {
  // Its own patch memory, else (unless it ignores program changes) the one
  // it uses: a top module without its own keeps its programs in the
  // root's. Selecting the patch already shown changes nothing shown.
  CPatchManager* pm = m_patchManager ? m_patchManager.get() : (IgnoresProgramChange() ? nullptr : GetPatchManager());
  if (pm && follow)
    pm->FollowCurrentPatch(program);
  else if (pm)
    pm->SetCurrentPatch(program);
  // The notifications come after the patch memory has switched, so whoever reads the program or
  // its name in response gets the new one.
  m_extra[parameter_cug_xtra::kProgram]->NotifyValueChanged();
  OnProgramChanged();
  // Modules hear of the change only after the memory has switched. Nested containers go on through
  // SelectProgram and so through SetProgram, even when this container was asked to follow.
  for (CDocOb* child : m_children)
    if (auto* module = dynamic_cast<CUG*>(child)) module->SelectProgram(program);
  Notify(NC_PROGRAMS, 0);
}

void CContainer::OnProgramChanged() {
  Notify(NC_PROGRAMS, 0);
  m_extra[parameter_cug_xtra::kProgramName]->NotifyValueChanged();
}

int32_t CContainer::GetCurrentProgram() {
  CPatchManager* pm = GetPatchManager();
  return pm ? pm->GetCurrentPatch() : 0;
}

CString CContainer::GetProgramName() {
  CPatchManager* pm = GetPatchManager();
  // Index -1 asks for the current program's name; without any patch memory the name is empty.
  return pm ? pm->GetPatchName(-1) : CString();
}

void CContainer::SetProgramName(const CString& name) {
  CPatchManager* pm = GetPatchManager();
  if (!pm) return;
  pm->SetPatchName(name, -1);
  Notify(NC_PROGRAMS, 0);
}

void CContainer::SetPatchNameAt(int32_t program, const CString& name) {
  CPatchManager* pm = GetPatchManager();
  if (!pm) return;
  pm->SetPatchName(name, program);
  // The two extra parameters describe the current program only, so renaming another one needs no
  // notification.
  if (program != pm->GetCurrentPatch()) return;
  m_extra[parameter_cug_xtra::kProgram]->NotifyValueChanged();
  m_extra[parameter_cug_xtra::kProgramName]->NotifyValueChanged();
}

void CContainer::SetSkin(const CString& name) {
  m_skinName = name;
  Notify(NC_SKIN, 0);
}

parameter_cug_xtra* CContainer::GetExtraParameter(int32_t kind) const {
  return kind >= 0 && kind < 3 ? m_extra[kind] : nullptr;
}

GenericIterator<generic_parameter>* CContainer::CreateParameterIterator() {
  return new DualIterator<generic_parameter>(CUG::CreateParameterIterator(),
                                             new it_parameter_container(new it_imbedded_doc_ob_recursive(this)));
}

void CContainer::ListHostParameters(std::vector<generic_parameter*>& list) {
  it_parameter_container it(new it_imbedded_doc_ob_recursive(this));
  for (it.First(); !it.IsDone(); it.Next())
    if (generic_parameter* p = it.CurrentItem()) list.push_back(p);
}

void CContainer::CopyPatch(int32_t first, int32_t last) {
  CPatchManager* pm = GetPatchManager();
  if (!pm) return;
  // The range is clipped to the patches that exist: -3 to 2 becomes 0 to 2. If it lies wholly
  // outside, first ends up above last and no name is changed.
  first = std::max(first, 0);
  last = std::min(last, PatchParameter_base::kPatches - 1);
  int counter = 1;
  for (int32_t i = first; i <= last; ++i) {
    char text[600];
    std::snprintf(text, sizeof text, "(Copy %d) %s", counter++, pm->GetPatchName(-1).GetString());
    SetPatchNameAt(i, text);
  }
  pm->CopyPatch(first, last);
  // The panel controls that keep a value per program copy theirs too.
  const int32_t current = pm->GetCurrentPatch();
  std::vector<generic_parameter*> controls;
  ListHostParameters(controls);
  for (generic_parameter* p : controls)
    if (auto* control = dynamic_cast<CControl*>(p); control && control->GetPatchCount() > 1)
      control->CopyPatchValue(current, first, last);
}

// Beyond the last row it returns false. The value handed out points at the member itself, which is
// how OnFeatureChanged later tells by address which feature changed.
bool CContainer::GetFeatureInfo(int index, feature_info& info) {
  struct Row {
    const char* name;
    variable_addin<bool, MetaData_none>* value;
    int32_t flags;
  };
  const Row rows[] = {{"Controls on Parent", &m_controlsOnParent, 4096},
                      {"Controls on Module", &m_controlsOnModule, 8192},
                      {"Ignore Program Change", &m_ignoreProgramChange, 8192}};
  if (index < 0 || index > 2) return false;
  info.name = rows[index].name;
  info.datatype = 4;
  info.enumList = CString();
  info.control = nullptr;
  info.value = rows[index].value;
  info.unused = 0;
  info.flags = rows[index].flags;
  return true;
}

void CContainer::OnFeatureChanged(generic_feature* value) {
  if (value == &m_controlsOnParent || value == &m_controlsOnModule) {
    // Tells the parent, since these switches decide where the container's controls are shown.
    // Without a parent, or during Init, nothing is sent.
    if (!m_initialising && m_parent) m_parent->Notify(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(this));
  } else if (value == &m_ignoreProgramChange) {
    if (tw::DocumentServices(this).IsEngineRunning()) tw::DocumentServices(this).RestartEngine();
  } else {
    CUG::OnFeatureChanged(value);
  }
}

// --- geometry -------------------------------------------------------------------------------

tw::Rect CContainer::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void CContainer::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) {
    CUG::SetRect(kind, r);
    return;
  }
  // An unchanged rectangle sends no notification, so an observer that writes back what it was told
  // cannot start an endless exchange.
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

tw::Rect CContainer::GetViewWindowRect(int32_t kind) {
  if (kind == tw::VK_PANEL) return m_panelWindow;
  if (kind == tw::VK_STRUCTURE) return m_structureWindow;
  return {};
}

// Any kind other than the panel is stored as the structure window. No observers are notified, but
// the project counts as modified.
void CContainer::SetViewWindowRect(int32_t kind, const tw::Rect& r) {
  (kind == tw::VK_PANEL ? m_panelWindow : m_structureWindow) = r;
  SetModified();
}

void CContainer::SelectAllExcept(bool selected, CDocOb* except) {
  // Runs over a copy, since whatever reacts to a selection may change the child list.
  for (CDocOb* child : std::vector<CDocOb*>(m_children))
    if (child != except) child->SetSelected(selected, false);
}

void CContainer::OpenPanel(CVisualOb* view) {
  if (tw::IPanelServices* panel = tw::PanelServicesOf(this)) panel->OpenContainerPanel(this, view);
}

void CContainer::GetScrollPosition(int32_t kind, int32_t& x, int32_t& y) const {
  if (kind != tw::VK_PANEL && kind != tw::VK_STRUCTURE) {
    x = y = 0;
    return;
  }
  const int32_t* p = kind == tw::VK_PANEL ? m_panelScroll : m_structureScroll;
  x = p[0];
  y = p[1];
}

// As with the windows, any kind but the panel means the structure. Unlike a window change,
// scrolling does not mark the project as modified.
void CContainer::SetScrollPosition(int32_t kind, int32_t x, int32_t y) {
  int32_t* p = kind == tw::VK_PANEL ? m_panelScroll : m_structureScroll;
  p[0] = x;
  p[1] = y;
}

// --- programs as one block ------------------------------------------------------------------

namespace {

// Guards direct access to the Values() slots. It also refuses -1, which the patch memory's name
// calls accept for the current program.
bool ValidPatch(int patch) { return patch >= 0 && patch < PatchParameter_base::kPatches; }

// The program chunk's view of a container: its patch memory and its chunk
// parameters. A parameter without per-patch values gives its current value
// for every patch and takes the last text it is given.
class ContainerChunkOwner : public tw::IProgramChunkOwner {
public:
  // The parameter list is taken once, so an index means the same parameter for as long as this
  // object lives. The object keeps references and plain pointers and is made for a single chunk;
  // modules must not come or go meanwhile.
  ContainerChunkOwner(CContainer& container, CPatchManager& patches) : m_container(container), m_patches(patches) {
    container.ListChunkParameters(m_parameters);
  }

  int GetCurrentPatch() override { return m_patches.GetCurrentPatch(); }
  CString GetPatchName(int patch) override { return m_patches.GetPatchName(patch); }
  void SetPatchName(const CString& name, int patch) override {
    // Goes through the container and not straight to the patch memory, so that a new name for the
    // current program is also announced.
    if (ValidPatch(patch)) m_container.SetPatchNameAt(patch, name);
  }

  int GetChunkParameterCount() override { return static_cast<int>(m_parameters.size()); }
  // An index out of range gives 0 here and empty text in the calls below.
  int32_t GetChunkParameterId(int index) override { return At(index) ? At(index)->GetParameterId() : 0; }
  CString GetChunkParameterName(int index) override { return At(index) ? At(index)->GetName() : CString(); }
  // A panel control that keeps a value per patch reads and writes each
  // patch's own slot; one that keeps a single value behaves as any other
  // parameter.
  CString GetChunkParameterText(int index, int patch) override {
    if (CControl* control = PerPatch(index)) return control->GetValueText(patch);
    return At(index) ? At(index)->GetValueAsText() : CString();
  }
  void SetChunkParameterText(int index, int patch, const CString& text) override {
    if (CControl* control = PerPatch(index))
      control->SetValueFromText(patch, text);
    else if (At(index))
      At(index)->SetValueFromText(text);
  }

  std::vector<int32_t> GetPatchParameterIds() override {
    std::vector<int32_t> ids;
    for (auto& [id, p] : m_patches.GetParameters()) ids.push_back(id);
    return ids;
  }
  bool GetPatchParameterType(int32_t id, tw::PatchValueType& type) override {
    PatchParameter_base* p = Find(id);
    // Find may return null, and a dynamic_cast of null is null again, so an unknown id falls
    // through to false and leaves type untouched.
    if (dynamic_cast<PatchParameter<float>*>(p))
      type = tw::PatchValueType::Float;
    else if (dynamic_cast<PatchParameter<short>*>(p))
      type = tw::PatchValueType::List;
    else if (dynamic_cast<PatchParameter<CString>*>(p))
      type = tw::PatchValueType::Text;
    else
      return false;
    return true;
  }
  tw::PatchValue GetPatchValue(int32_t id, int patch) override {
    tw::PatchValue v;
    PatchParameter_base* p = Find(id);
    // An unknown id or patch gives a default value. Otherwise only the field that fits the
    // parameter's type is filled.
    if (!p || !ValidPatch(patch)) return v;
    const size_t i = static_cast<size_t>(patch);
    if (auto* f = dynamic_cast<PatchParameter<float>*>(p))
      v.f = f->Values()[i];
    else if (auto* l = dynamic_cast<PatchParameter<short>*>(p))
      v.list = l->Values()[i];
    else if (auto* t = dynamic_cast<PatchParameter<CString>*>(p))
      v.text = t->Values()[i];
    return v;
  }
  void SetPatchValue(int32_t id, int patch, const tw::PatchValue& value) override {
    PatchParameter_base* p = Find(id);
    if (!p || !ValidPatch(patch)) return;
    p->TakeEngineNews();  // what the engine did before the chunk came is older
    const size_t i = static_cast<size_t>(patch);
    // Writes the stored slot directly; selecting a patch is the separate step SelectPatch.
    if (auto* f = dynamic_cast<PatchParameter<float>*>(p))
      f->Values()[i] = value.f;
    else if (auto* l = dynamic_cast<PatchParameter<short>*>(p))
      l->Values()[i] = value.list;
    else if (auto* t = dynamic_cast<PatchParameter<CString>*>(p))
      t->Values()[i] = value.text;
  }
  void SelectPatch(int32_t id, int patch) override {
    if (PatchParameter_base* p = Find(id))
      if (ValidPatch(patch)) p->SelectPatch(patch);
  }
  void ShowMessage(const char* text) override { tw::DocumentServices(&m_container).ShowMessage(text ? text : ""); }

private:
  generic_parameter* At(int index) {
    return index >= 0 && index < static_cast<int>(m_parameters.size()) ? m_parameters[static_cast<size_t>(index)]
                                                                       : nullptr;
  }
  // A control with a single value gives null here, which sends the callers on to the handling for
  // ordinary parameters.
  CControl* PerPatch(int index) {
    auto* control = dynamic_cast<CControl*>(At(index));
    return control && control->GetPatchCount() > 1 ? control : nullptr;
  }
  PatchParameter_base* Find(int32_t id) {
    auto it = m_patches.GetParameters().find(id);
    return it == m_patches.GetParameters().end() ? nullptr : it->second.get();
  }

  CContainer& m_container;
  CPatchManager& m_patches;
  std::vector<generic_parameter*> m_parameters;
};

}  // namespace

// Gives the chunk a fixed order: parameters open to automation first, the excluded ones after,
// each group by name. The comparison goes by byte value, so "Cutoff", "Gain" and "attack" stand in
// that order. Equal names keep the order of the walk through the tree, because the sort is stable.
// What list already held stays in front, unsorted.
void CContainer::ListChunkParameters(std::vector<generic_parameter*>& list) {
  std::vector<generic_parameter*> found;
  ListHostParameters(found);
  std::stable_sort(found.begin(), found.end(), [](generic_parameter* a, generic_parameter* b) {
    const bool ea = a->IsExcludedFromAutomation(), eb = b->IsExcludedFromAutomation();
    if (ea != eb) return !ea;
    return std::strcmp(a->GetName().GetString(), b->GetName().GetString()) < 0;
  });
  list.insert(list.end(), found.begin(), found.end());
}

void CContainer::TakeEngineNews() {
  // Uses the container's own memory only and not GetPatchManager, so memory shared by several
  // containers is asked once, by the container that owns it.
  if (m_patchManager) m_patchManager->TakeEngineNews();
  for (CDocOb* child : m_children)
    if (auto* inner = dynamic_cast<CContainer*>(child)) inner->TakeEngineNews();
}

int32_t CContainer::GetFxId() {
  CTonewrightDocBase* doc = GetDocument();
  return doc ? doc->GetUniqueId() : 0;
}

int32_t CContainer::GetChunk(void** data, bool program) {
  CPatchManager* pm = GetPatchManager();
  // Without patch memory an empty chunk is kept and returned.
  if (!pm) return KeepChunk({}, data);
  ContainerChunkOwner owner(*this, *pm);
  return KeepChunk(tw::WriteProgramChunkBytes(owner, program), data);
}

bool CContainer::SetChunk(const void* data, size_t length, bool program) {
  std::string refusal;
  return SetChunk(data, length, program, refusal);
}

// Each way of returning false also sets refusal to a phrase for the user; on success it is left
// alone. Exceptions from the reader are turned into such a phrase and do not leave this method.
// Null data is refused only with a length above zero; an empty chunk goes to the reader, which
// judges it.
bool CContainer::SetChunk(const void* data, size_t length, bool program, std::string& refusal) {
  CPatchManager* pm = GetPatchManager();
  if (!pm) {
    refusal = "the module keeps no programs";
    return false;
  }
  if (!data && length > 0) {
    refusal = "there is no data";
    return false;
  }
  ContainerChunkOwner owner(*this, *pm);
  // The chunk reader changes nothing until it has read the whole chunk.
  try {
    if (tw::ReadProgramChunkBytes(owner, data, length, program) == tw::ChunkReadResult::Applied) return true;
    refusal = "it is not a program chunk of this plug-in";
  } catch (const CException& e) {
    refusal = std::string("it is damaged (") + e.what() + ")";
  } catch (...) {
    refusal = "it could not be read";
  }
  return false;
}

namespace tw {
void RegisterContainerClass() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CContainer));
  // A container made from its type (not by the reader) comes with its IO
  // module.
  ModuleRegistry::Instance().BindFactories(
      "Container",
      [](Module_Info* t) -> CDocOb* {
        auto* c = new CContainer(t);
        // At this point the container has no parent and has not been initialised; the IO module is
        // complete in itself, as AddIoModule initialises it.
        c->AddIoModule();
        return c;
      },
      nullptr);
}
}  // namespace tw

void CContainer::OnCommand(int32_t id) {
  constexpr int32_t kCopyPrograms = 32788, kFirstProgram = 34927, kLastProgram = 35126;
  // Only the bank and program file commands, the copy command and the 200 ids from 34927 to 35126
  // go to the base class. Any other id is ignored.
  const bool fileCommand = id >= kCmdLoadBank && id <= kCmdSaveProgram;
  if (fileCommand || id == kCopyPrograms || (id >= kFirstProgram && id <= kLastProgram))
    CUG_with_patches::OnCommand(id);
}

// --- views -------------------------------------------------------------------

CVisualOb* CContainer::CreateVisualObject(int32_t kind) {
  if (kind != tw::VK_PANEL) return CUG::CreateVisualObject(kind);
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  // With "Controls on Parent" off, the container has no visual of its own on a panel, and callers
  // must accept null.
  return factory && m_controlsOnParent.GetValue() ? factory->CreateControlFrame(this) : nullptr;
}

void CContainer::AddPanelContents(CVisualOb* ob) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  if (!factory || !ob) return;
  const int32_t kind = factory->GetViewKind(ob);
  // Which switch counts depends on the view the contents are to go into: "Controls on Parent" for
  // a panel, "Controls on Module" for the structure.
  const bool shown = (kind == tw::VK_PANEL && m_controlsOnParent.GetValue()) ||
                     (kind == tw::VK_STRUCTURE && m_controlsOnModule.GetValue());
  if (!shown) return;
  CVisualOb* group = factory->CreateAutoSizeGroup(this);
  if (!group) return;
  for (CDocOb* child : std::vector<CDocOb*>(m_children)) {
    // A panel control that is a module gets a control frame, as a container does; other children
    // make their own panel visual, which may be null and is then left out.
    CUG* module = child->IsPanelControl() ? dynamic_cast<CUG*>(child) : nullptr;
    CVisualOb* item = module ? factory->CreateControlFrame(module) : child->CreateVisualObject(tw::VK_PANEL);
    if (item) factory->AddOwnedChild(group, item, false);
  }
  // The group joins the view only once it holds all its items.
  factory->AddOwnedChild(ob, group, false);
  factory->SetFlags(group, 0x4, true);
}

void CContainer::PopulateVisualObject(CVisualOb* frame) {
  // A container holding "Patch Select" shows the program selector in its
  // frame.
  if (HasPatchSelect())
    CUG_with_patches::PopulateVisualObject(frame);
  else
    CUG::PopulateVisualObject(frame);
  // The switch alone does not decide: AddPanelContents checks again against the kind of view the
  // frame belongs to.
  if (m_controlsOnModule.GetValue()) AddPanelContents(frame);
  // The message carries the address of the flag, not its value, so it can be used only while this
  // container exists.
  Notify(NC_SPARE_FLAG, reinterpret_cast<intptr_t>(&m_hideSpare));
}

bool CContainer::AddChildVisualObjects(CVisualOb* view, int32_t kind) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  bool patchSelect = false;
  for (CDocOb* child : std::vector<CDocOb*>(m_children)) {
    Module_Info* type = child->GetModuleType();
    if (type && type->GetId() == "Patch Select") patchSelect = true;
    // Without a factory or view no visuals are made, but the loop runs on, because the return
    // value must still tell whether a "Patch Select" is among the children.
    if (!factory || !view) continue;
    if (CVisualOb* ob = child->CreateVisualObject(kind)) factory->AddOwnedChild(view, ob, false);
  }
  return patchSelect;
}
