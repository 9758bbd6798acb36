/*
 * Holds the document side of add-on modules: one class keeps the module's type and can reload its
 * library, and a derived one also runs the add-on's GUI part. Control passes both ways between
 * document and part. CallGui sends pin changes, mouse input, painting and DSP messages into the
 * part's dispatcher, and the part's own requests come back through AddOnGuiHostCallback to
 * HostCallback. The part has to exist before GUI_OPEN is sent, and it has to be closed before its
 * library is reloaded. What the part sets through its requests, its size and flags, later decides
 * which views get a drawing area.
 */
#include "project/app/doc/CPlugin.h"

#include <algorithm>
#include <cstring>

#include "engine/master/TwAudioMaster.h"
#include "engine/addon/AddOnHost.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/gfx/CDC.h"
#include "project/CPlug2.h"
#include "project/CPlugFeature.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CPatchManager.h"

IMPLEMENT_SERIAL(CPlugin, CUG, 1)
IMPLEMENT_SERIAL(CPlugin2, CPlugin, 1)

namespace {
// A resolved type with this id counts as not loaded, see IsLoaded.
const char kPlaceholderId[] = "Plugin";

// The host callback every GUI part is given: the part's structure names
// the document object in its host-handle field.
intptr_t AddOnGuiHostCallback(void* part, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  auto* gui = static_cast<TWPluginGuiStruct*>(part);
  // Without a part or a document object behind it the request is answered with 0, the same as an
  // unknown opcode.
  auto* module = gui ? static_cast<CPlugin2*>(gui->host_handle) : nullptr;
  if (!module) return 0;
  try {
    return module->HostCallback(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;  // nothing crosses back into the add-on
  }
}

// The holder's value as the part reads it (an int32), by the pin's type.
bool ReadPinValue(generic_feature* holder, int32_t type, void* out) {
  // Each successful case writes exactly four bytes, so out needs room for four. A null holder, or
  // one whose class does not fit the type, fails the cast: out stays untouched and the result is
  // false.
  switch (type) {
    case 0:
      if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(holder)) {
        // Widened first so that all four bytes are defined and the sign survives: a short -1
        // arrives as an int32 -1.
        const int32_t i = v->GetValue();
        std::memcpy(out, &i, 4);
        return true;
      }
      break;
    case 4:
      if (auto* v = dynamic_cast<variable_base<bool, MetaData_none>*>(holder)) {
        const int32_t i = v->GetValue() ? 1 : 0;
        std::memcpy(out, &i, 4);
        return true;
      }
      break;
    case 6:
      if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(holder)) {
        const float f = v->GetValue();
        // The bits are copied, not converted: 0.5 arrives as 0x3F000000, and the part must read it
        // back as a float.
        std::memcpy(out, &f, 4);
        return true;
      }
      break;
    case 8:
      if (auto* v = dynamic_cast<variable_base<int32_t, MetaData_none>*>(holder)) {
        const int32_t i = v->GetValue();
        std::memcpy(out, &i, 4);
        return true;
      }
      break;
    default: break;
  }
  return false;
}

// The pin type decides which argument carries the value: type 6 takes opt and ignores value, the
// other types take value and ignore opt. A holder of the wrong class is left unchanged.
void WritePinValue(generic_feature* holder, int32_t type, intptr_t value, float opt) {
  switch (type) {
    case 0:
      if (auto* v = dynamic_cast<variable_base<short, MetaData_enum>*>(holder)) v->SetValue(static_cast<short>(value));
      break;
    case 4:
      if (auto* v = dynamic_cast<variable_base<bool, MetaData_none>*>(holder)) v->SetValue(value != 0);
      break;
    case 6:
      if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(holder)) v->SetValue(opt);
      break;
    case 8:
      if (auto* v = dynamic_cast<variable_base<int32_t, MetaData_none>*>(holder))
        v->SetValue(static_cast<int32_t>(value));
      break;
    default: break;
  }
}

using TextHolder = variable_base<CString, MetaData_filename>;
}  // namespace

// The event calls the virtual ReloadDll, so for a CPlugin2 the override that closes and remakes
// the GUI part runs.
CPlugin::CPlugin(Module_Info* type) : CUG(type), m_reloadEvent([this] { ReloadDll(); }) {
  if (type) m_moduleId = type->GetUniqueId();
}

CPlugin::~CPlugin() = default;

// Reads only. The base record comes first in the stream, then the module id from which the type is
// looked up.
void CPlugin::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  CString id;
  ar >> id;
  BindModuleType(id);
}

// The id is kept whatever the lookup yields, so ReloadDll can try the same id again later.
void CPlugin::BindModuleType(const CString& id) {
  m_moduleId = id;
  m_type = tw::ResolveAddOnModuleType(id);
}

bool CPlugin::IsLoaded() const { return m_type && m_type->GetUniqueId() != kPlaceholderId; }

bool CPlugin::IsDisabled() { return !IsLoaded() || CUG::IsDisabled(); }

// The engine is stopped before the library is touched and restarted only if it was running on
// entry. The parent is told last, when the type is in place again.
void CPlugin::ReloadDll() {
  tw::IDocumentServices& services = tw::DocumentServices(this);
  const bool running = services.IsEngineRunning();
  if (running) services.StopEngine();
  // A bound add-on type reloads itself and m_type stays as it is. With no type, or one of another
  // class, the stored id is looked up afresh, which picks up a module that has become available
  // since.
  if (auto* addOn = dynamic_cast<Module_Info_Plugin*>(m_type))
    addOn->Reload();
  else
    BindModuleType(m_moduleId);
  if (running) services.RestartEngine();
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(this));
}

bool CPlugin::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info = feature_info();
  info.name = "Reload DLL";
  info.datatype = 4;
  // Points at a member, so the info must not be used after this module is gone.
  info.value = &m_reloadEvent;
  return true;
}

// --- CPlugin2 ---------------------------------------------------------------------------------

CPlugin2::CPlugin2(Module_Info* type) : CPlugin(type), hasOwnerDrawn(this, false) {}

// Closed here, while this object's members still exist, because the part may call HostCallback
// while it handles GUI_CLOSE.
CPlugin2::~CPlugin2() { CloseGuiPart(); }

void CPlugin2::Serialize(CArchive& ar) {
  CPlugin::Serialize(ar);
  tw::Rect r;
  ar >> r.left >> r.top >> r.right >> r.bottom;
  // Assigned directly instead of through SetRect, so loading sends no NC_RECT.
  m_panelRect = r;
}

void CPlugin2::Init(bool loaded) {
  CUG::Init(loaded);
  MakeGuiPart();
  // Index tells the part whether its module was loaded (1) or is new (0). Only a new module has
  // its rectangles fitted, after the part had its chance to set a size; a loaded one keeps those
  // it has.
  CallGui(GUI_OPEN, loaded ? 1 : 0);
  if (!loaded) FitModuleRects(this);
}

// Without a loaded add-on type m_gui is not set here, and CallGui then answers 0.
void CPlugin2::MakeGuiPart() {
  if (auto* addOn = dynamic_cast<Module_Info_Plugin*>(m_type); addOn && IsLoaded())
    m_gui = addOn->MakeGuiModule(this, &AddOnGuiHostCallback);
}

void CPlugin2::CloseGuiPart() {
  TWPluginGuiStruct* gui = m_gui;
  m_gui = nullptr;  // the part must not be called while it closes
  // The dispatcher is called directly because CallGui would return at once now that m_gui is null.
  if (gui && gui->dispatcher) gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f);
}

intptr_t CPlugin2::CallGui(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (!m_gui || !m_gui->dispatcher) return 0;
  return m_gui->dispatcher(m_gui, opcode, index, value, ptr, opt);
}

void CPlugin2::ReloadDll() {
  // The old part is closed while its library is still mapped; the reload
  // may unmap it.
  CloseGuiPart();
  CPlugin::ReloadDll();
  MakeGuiPart();
  // A reloaded part is opened with 0, even if the module itself came from a file.
  CallGui(GUI_OPEN, 0);
}

tw::Rect CPlugin2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CPlugin::GetRect(kind); }

void CPlugin2::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) return CPlugin::SetRect(kind, r);
  // An unchanged rectangle ends here, so a view that reacts to NC_RECT by setting the same
  // rectangle starts no endless round.
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

CVisualOb* CPlugin2::CreateVisualObject(int32_t kind) {
  CVisualOb* ob = CPlugin::CreateVisualObject(kind);
  // Bit 1 of the part's flags asks for view flag 32, and bit 2 limits that to the panel view. With
  // flags 1 each kind of view gets it, with 3 only the panel, with 2 none.
  if (ob && (m_guiFlags & 1) && (kind == tw::VK_PANEL || (m_guiFlags & 2) == 0))
    if (tw::IVisualFactory* f = tw::VisualFactoryOf(this)) f->SetFlags(ob, 32, true);
  return ob;
}

void CPlugin2::PopulateVisualObject(CVisualOb* ob) {
  CPlugin::PopulateVisualObject(ob);
  // The width is set by GUIHOST_SET_SIZE, so a part that wants a drawing area must have sent it
  // before the view is filled. With flag bit 2 only the panel view gets the area.
  if (m_width <= 0) return;
  tw::IVisualFactory* f = tw::VisualFactoryOf(this);
  if ((m_guiFlags & 2) && f && f->GetViewKind(ob) != tw::VK_PANEL) return;
  hasOwnerDrawn::CreateVisualObject(ob);
}

// --- pins -------------------------------------------------------------------------------------

void CPlugin2::OnFeatureValueChanged(generic_control* control) {
  CPlugin::OnFeatureValueChanged(control);
  // The part is told the index of the first pin using this control. The null test matters because
  // a pin without a control would otherwise match a null argument.
  for (int i = 0; i < GetPlugCount(); ++i)
    if (control && GetPlug(i)->GetControl() == control) {
      CallGui(GUI_PIN_CHANGED, i);
      return;
    }
}

void CPlugin2::OnFeatureChanged(generic_feature* value) {
  CUG::OnFeatureChanged(value);
  // Same search by value object, for changes that arrive from a pin's own holder and not through a
  // control.
  for (int i = 0; i < GetPlugCount(); ++i)
    if (value && GetPlug(i)->GetValueObject() == value) {
      CallGui(GUI_PIN_CHANGED, i);
      return;
    }
}

// An output pin is reached through the feature its control is attached to, any other pin through
// its own value object. Null for an index out of range or an unattached output; callers pass the
// result through dynamic_cast, which keeps it null.
generic_feature* CPlugin2::PinHolder(intptr_t pin) {
  if (pin < 0 || pin >= GetPlugCount()) return nullptr;
  CPlug2* p = GetPlug(static_cast<int>(pin));
  if (p->GetDirection() == DR_OUT) {
    generic_control* c = p->GetControl();
    return c ? c->GetFeature() : nullptr;
  }
  return p->GetValueObject();
}

// --- messages ---------------------------------------------------------------------------------

void CPlugin2::OnUiMessage(int32_t id, my_input_stream& strm) {
  // Eight bytes are the two int32 header fields, message id and size, read next.
  if (id != tw::AddOnSdkMessageId() || strm.Remaining() < 8) return;
  const int32_t messageId = strm.ReadInt32();
  const int32_t size = strm.ReadInt32();
  // The count comes from the message: never allocate more than it holds.
  if (size < 0 || size > strm.Remaining()) return;
  std::vector<char> bytes(static_cast<size_t>(size));
  if (size > 0) strm.Read(bytes.data(), size);
  // Size travels as index and the message id as value. The bytes live only for this call, so the
  // part must copy what it wants to keep.
  CallGui(GUI_DSP_NOTIFY, size, messageId, bytes.data());
}

// Returns 1 when the message was queued, else 0: no DSP object or queue, a negative size, or a
// size without bytes. The part has to handle 0 as not delivered.
intptr_t CPlugin2::SendDspMessage(intptr_t size, intptr_t id, const void* bytes) {
  ug_base* dsp = GetDspObject();
  TwAudioMaster* master = dsp ? dsp->m_audio_master : nullptr;
  lock_free_fifo* queue = master ? master->GetUiQueue() : nullptr;
  if (!queue || size < 0 || (size > 0 && !bytes)) return 0;
  // A message larger than the queue is refused here; one that does not fit
  // with its header is dropped whole by the queue, never written in part.
  if (size > queue->Size()) return 0;
  my_msg_que_output_stream out(queue, GetMessageHandle(), tw::AddOnSdkMessageId());
  // Id, then size, then the bytes: the same layout OnUiMessage reads in the other direction.
  out.WriteInt32(static_cast<int32_t>(id));
  out.WriteInt32(static_cast<int32_t>(size));
  if (size > 0) out.Write(bytes, static_cast<int>(size));
  return out.Send() ? 1 : 0;
}

// --- drawing area -----------------------------------------------------------------------------

void CPlugin2::WindowRecord(CVisualOb* host, TWGuiWindow& w) {
  // Cleared first, so width and height stay as initialised when there is no host or no factory to
  // ask.
  w = TWGuiWindow{};
  if (tw::IVisualFactory* f = tw::VisualFactoryOf(this); f && host) f->GetClientSize(host, w.width, w.height);
  w.host_window = host;
}

void CPlugin2::Mouse(int32_t opcode, CVisualOb* host, unsigned flags, int x, int y) {
  TWGuiWindow w;
  WindowRecord(host, w);
  // The flags' 32 bits travel in the float argument.
  float opt;
  const uint32_t bits = flags;
  // Copied bit by bit: flags 1 becomes the float with bits 0x00000001, not 1.0. The part must copy
  // the bits back and not convert the number.
  std::memcpy(&opt, &bits, 4);
  CallGui(opcode, x, y, &w, opt);
}

void CPlugin2::OnLButtonDown(CVisualOb* host, unsigned flags, int x, int y) {
  Mouse(GUI_LBUTTON_DOWN, host, flags, x, y);
}
void CPlugin2::OnLButtonUp(CVisualOb* host, unsigned flags, int x, int y) { Mouse(GUI_LBUTTON_UP, host, flags, x, y); }
void CPlugin2::OnMouseMove(CVisualOb* host, unsigned flags, int x, int y) { Mouse(GUI_MOUSE_MOVE, host, flags, x, y); }

void CPlugin2::OnPaint(CVisualOb* host, CDC& dc) {
  if (!m_gui) return;
  TWGuiWindow w;
  WindowRecord(host, w);
  const int saved = dc.SaveDC();
  // Keeps the part's drawing inside its own area. The cairo save and restore below undo whatever
  // state the part changes in the context, and RestoreDC removes the clip even when there is no
  // native context to paint on.
  dc.IntersectClipRect(0, 0, w.width, w.height);
  if (cairo_t* cr = dc.GetNativeContext()) {
    cairo_save(cr);
    CallGui(GUI_PAINT, reinterpret_cast<intptr_t>(cr), 0, &w);
    cairo_restore(cr);
  }
  dc.RestoreDC(saved);
}

void CPlugin2::OnWindowOpened(CVisualOb* host) {
  // Only the host window is filled in; the part gets the size with mouse and paint calls.
  TWGuiWindow w{};
  w.host_window = host;
  CallGui(GUI_WINDOW_OPENED, 0, 0, &w);
}

void CPlugin2::OnWindowClosed(CVisualOb* host) {
  TWGuiWindow w{};
  w.host_window = host;
  CallGui(GUI_WINDOW_CLOSED, 0, 0, &w);
}

// --- the part's requests ----------------------------------------------------------------------

intptr_t CPlugin2::HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  // For the capture requests ptr is a window record as WindowRecord fills it, and its host_window
  // names the drawing area.
  auto windowOf = [](void* record) {
    return record ? static_cast<CVisualOb*>(static_cast<TWGuiWindow*>(record)->host_window) : nullptr;
  };
  switch (opcode) {
    case GUIHOST_REPAINT: Notify(kOwnerDrawnRepaint, 0); return 0;
    case GUIHOST_GET_HANDLE: return GetMessageHandle();
    case GUIHOST_SEND_DSP_MESSAGE: return SendDspMessage(index, value, ptr);
    case GUIHOST_SET_SIZE:
      // Limited to 0..16384: -5 becomes 0, which PopulateVisualObject takes as no drawing area,
      // and 20000 becomes 16384.
      m_width = static_cast<int32_t>(std::clamp<intptr_t>(index, 0, 16384));
      m_height = static_cast<int32_t>(std::clamp<intptr_t>(value, 0, 16384));
      return 0;
    // Changes bit 1 only: flags 3 with index 0 become 2. GUIHOST_SET_FLAGS replaces the whole word
    // instead.
    case GUIHOST_SET_FLAG: m_guiFlags = index >= 1 ? (m_guiFlags | 1) : (m_guiFlags & ~1); return 0;
    case GUIHOST_GET_PIN_COUNT: return GetPlugCount();
    case GUIHOST_SET_PIN_TEXT:
      if (auto* t = dynamic_cast<TextHolder*>(PinHolder(index)); t && ptr)
        t->SetValue(CString(static_cast<const char*>(ptr)));
      return 0;
    case GUIHOST_GET_PIN_TEXT: {
      auto* t = dynamic_cast<TextHolder*>(PinHolder(index));
      // The text is kept in a member so that the returned pointer outlives this call. It holds
      // until the next request of this kind, so the part must copy it. A pin without a text holder
      // gives an empty string, not null.
      m_pinText = t ? t->GetValue().str() : std::string();
      return reinterpret_cast<intptr_t>(m_pinText.c_str());
    }
    case GUIHOST_ADD_PIN: {
      if (!ptr) return 0;
      auto* pin = new CPlugFeature4(-1, -1, CString(), CString(static_cast<const char*>(ptr)),
                                    static_cast<int32_t>(value), static_cast<int32_t>(index), CString());
      AddPlug(pin);
      pin->CreateValueObjects();
      return 0;
    }
    case GUIHOST_ADD_PATCH_PIN:
      // Asking again for the same pin is harmless, as the manager makes the parameter on the first
      // call only.
      if (index >= 0 && index < GetPlugCount())
        if (CPatchManager* pm = GetPatchManager()) pm->GetOrCreateParameter(GetPlug(static_cast<int>(index)), 0);
      return 0;
    case GUIHOST_SET_WINDOWED:
      // Drawing areas made from now on (views opened later) follow it.
      m_windowed = index != 0;
      SetWindowed(m_windowed);
      return 0;
    case GUIHOST_GET_FONT_INFO: return FontInfo(index, value, ptr);
    case GUIHOST_GET_HWND: {
      // Only a drawing area of this module is asked; any other pointer is
      // never followed.
      auto* area = reinterpret_cast<CVisualOb*>(index);
      return factory && IsHost(area) ? static_cast<intptr_t>(factory->GetNativeWindow(area)) : 0;
    }
    case GUIHOST_SET_FLAGS: m_guiFlags = static_cast<int32_t>(index); return 0;
    case GUIHOST_GET_PIN_VALUE:
      // The index is tested here as well as in PinHolder because GetPlug is called with it too.
      // The answer is 0 whether or not a value was read, so a part should preset the four bytes at
      // ptr.
      if (ptr && index >= 0 && index < GetPlugCount())
        ReadPinValue(PinHolder(index), GetPlug(static_cast<int>(index))->GetDataType(), ptr);
      return 0;
    case GUIHOST_SET_PIN_VALUE:
      if (index >= 0 && index < GetPlugCount())
        WritePinValue(PinHolder(index), GetPlug(static_cast<int>(index))->GetDataType(), value, opt);
      return 0;
    case GUIHOST_SET_PIN_METADATA: {
      if (!ptr || index < 0 || index >= GetPlugCount()) return 0;
      CPlug2* p = GetPlug(static_cast<int>(index));
      if (p->GetDirection() == DR_OUT) return 0;
      const CString text(static_cast<const char*>(ptr));
      // The text's meaning follows the pin type: the entries of the list for type 0, the file
      // extension for type 1. Other types ignore it.
      if (p->GetDataType() == 0)
        if (auto* e = dynamic_cast<variable<short, MetaData_enum>*>(p->GetValueObject())) e->SetEnumList(text);
      if (p->GetDataType() == 1)
        if (auto* t = dynamic_cast<variable<CString, MetaData_filename>*>(p->GetValueObject()))
          t->SetFileExtension(text);
      return 0;
    }
    case GUIHOST_GET_PIN_TEXT_W: {
      // Answers with the pin's enum list. Value is the room at ptr in characters and must be at
      // least 1, for the terminator.
      if (!ptr || value <= 0 || index < 0 || index >= GetPlugCount()) return 0;
      const CString list = GetPlug(static_cast<int>(index))->GetEnumList();
      auto* out = static_cast<char16_t*>(ptr);
      // At most value characters, the terminator included.
      const size_t n = std::min(static_cast<size_t>(list.GetLength()), static_cast<size_t>(value - 1));
      // The cast to unsigned char keeps bytes above 127 from turning negative: 0x80 must reach the
      // table as 128 to become the euro sign, U+20AC.
      for (size_t i = 0; i < n; ++i) out[i] = platform::Cp1252ToUnicode(static_cast<unsigned char>(list.str()[i]));
      out[n] = 0;
      return 0;
    }
    case GUIHOST_SET_CAPTURE:
      if (factory) factory->SetCapture(windowOf(ptr), true);
      return 0;
    case GUIHOST_RELEASE_CAPTURE:
      if (factory) factory->SetCapture(windowOf(ptr), false);
      return 0;
    case GUIHOST_HAS_CAPTURE: return factory && factory->HasCapture(windowOf(ptr)) ? 1 : 0;
    default: return 0;
  }
}

intptr_t CPlugin2::FontInfo(intptr_t area, intptr_t style, void* record) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  auto* ob = reinterpret_cast<CVisualOb*>(area);
  // The area is checked against this module's own drawing areas before the factory gets it. Style
  // is a pointer to a zero-terminated name passed as an integer.
  if (!factory || !style || !record || !IsHost(ob)) return 0;
  // Skin styles are named in lower case.
  std::string name(reinterpret_cast<const char*>(style));
  // Only A to Z are changed, independent of the locale: "Heading" becomes "heading", other bytes
  // stay.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  tw::SkinFontRecord font;
  if (!factory->GetFontRecord(ob, CString(name), font)) return 0;
  TWFontInfo info{font.size, font.colour, font.background, font.flags, font.charHeight};
  // The record must have room for a whole TWFontInfo; on the failure paths above it is not
  // written.
  std::memcpy(record, &info, sizeof info);
  return reinterpret_cast<intptr_t>(font.style);
}

namespace tw {
void RegisterAddOnDocumentClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPlugin));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPlugin2));
  // The placeholder type gets its empty DSP wrapper; add-on types get
  // their document class.
  BindAddOnPlaceholderType();
  // Modules from the first factory have no GUI part; those from the second make theirs in Init.
  Module_Info_Plugin::SetDocumentFactories([](Module_Info* t) -> CDocOb* { return new CPlugin(t); },
                                           [](Module_Info* t) -> CDocOb* { return new CPlugin2(t); });
}
}  // namespace tw
